// STRONGAND: the bounded conjunction of two truths, max(0, a + b - 1),
// element by element and component by component; two integers give a
// two-valued result. A NaN truth gives NaN.
#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct strongand_rule {
  static constexpr bool boolean(bool f, bool s) { return f && s; }
  // The sum is rounded before the 1 is taken off: 0.3 and 0.9 give
  // 0.19999999999999996.
  static constexpr double graded(double f, double s) {
    const double d = (f + s) - 1.0;
    return 0.0 > d ? 0.0 : d;
  }
};

struct strongand_member : logic::numbers_only<strongand_rule> {
  static constexpr uint16_t verb = STRONGAND;
  static constexpr dyadic_function serial = strongand;
};

}  // namespace

void strongand(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<strongand_member>(spp, pc, quads, newalloc);
}

void vec_strongand(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<strongand_member>(spp, pc, quads, this_processor);
}
