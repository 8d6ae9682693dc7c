// NAND: one less the smaller of two truths, element by element and
// component by component; two all-or-nothing operands give a two-valued
// result. A NaN in the first operand gives NaN; one in the second alone
// is passed over.
#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct nand_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f && s); }
  static constexpr double graded(double f, double s) { return 1.0 - (f > s ? s : f); }
};

struct nand_member : logic::with_characters {
  static constexpr uint16_t verb = NAND;
  static constexpr dyadic_function serial = nand;

  // One operation per component combined.
  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, dyadic::value &r,
                       const dyadic::pair_context &) {
    return static_cast<uint64_t>(logic::combine<nand_rule, KA, KB>(a, b, r));
  }
};

}  // namespace

void nand(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<nand_member>(spp, pc, quads, newalloc);
}

void vec_nand(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<nand_member>(spp, pc, quads, this_processor);
}
