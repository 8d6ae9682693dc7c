// STRONGOR: the bounded disjunction of two truths, min(1, a + b), element
// by element and component by component; two integers give a two-valued
// result. A NaN truth gives 1, since a NaN sum is not below 1.
#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct strongor_rule {
  static constexpr bool boolean(bool f, bool s) { return f || s; }
  static constexpr double graded(double f, double s) {
    const double sum = f + s;
    return sum < 1.0 ? sum : 1.0;
  }
};

struct strongor_member : logic::numbers_only<strongor_rule> {
  static constexpr uint16_t verb = STRONGOR;
  static constexpr dyadic_function serial = strongor;
};

}  // namespace

void strongor(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<strongor_member>(spp, pc, quads, newalloc);
}

void vec_strongor(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<strongor_member>(spp, pc, quads, this_processor);
}
