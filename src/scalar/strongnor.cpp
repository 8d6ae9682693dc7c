// STRONGNOR: one less the bounded disjunction of two truths,
// 1 - min(1, a + b), element by element and component by component; two
// integers give a two-valued result. A NaN truth gives 0, since a NaN sum
// is not below 1.
#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct strongnor_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f || s); }
  static constexpr double graded(double f, double s) {
    const double sum = f + s;
    return sum < 1.0 ? 1.0 - sum : 0.0;
  }
};

struct strongnor_member : logic::numbers_only<strongnor_rule> {
  static constexpr uint16_t verb = STRONGNOR;
  static constexpr dyadic_function serial = strongnor;
};

}  // namespace

void strongnor(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<strongnor_member>(spp, pc, quads, newalloc);
}

void vec_strongnor(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<strongnor_member>(spp, pc, quads, this_processor);
}
