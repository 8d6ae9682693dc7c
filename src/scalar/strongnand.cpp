// STRONGNAND: one less the bounded conjunction of two truths,
// 1 - max(0, a + b - 1), element by element and component by component;
// two integers give a two-valued result. A NaN truth gives NaN.
#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct strongnand_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f && s); }
  // The sum is rounded first: 0.6 and 0.7 give 0.7000000000000002.
  static constexpr double graded(double f, double s) {
    const double d = (f + s) - 1.0;
    return d < 0.0 ? 1.0 : 1.0 - d;
  }
};

struct strongnand_member : logic::numbers_only<strongnand_rule> {
  static constexpr uint16_t verb = STRONGNAND;
  static constexpr dyadic_function serial = strongnand;
};

}  // namespace

void strongnand(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<strongnand_member>(spp, pc, quads, newalloc);
}

void vec_strongnand(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<strongnand_member>(spp, pc, quads, this_processor);
}
