// NOR: one less the larger of two truths, element by element and
// component by component; two all-or-nothing operands give a two-valued
// result. A NaN in the second operand gives NaN; one in the first alone is
// passed over.
#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct nor_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f || s); }
  static constexpr double graded(double f, double s) { return 1.0 - (f > s ? f : s); }
};

struct nor_member : logic::with_characters {
  static constexpr uint16_t verb = NOR;
  static constexpr dyadic_function serial = nor;

  // One operation per component combined.
  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, dyadic::value &r,
                       const dyadic::pair_context &) {
    return static_cast<uint64_t>(logic::combine<nor_rule, KA, KB>(a, b, r));
  }
};

}  // namespace

void nor(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<nor_member>(spp, pc, quads, newalloc);
}

void vec_nor(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<nor_member>(spp, pc, quads, this_processor);
}
