// POLAR: a plain complex number, quaternion or octonion turned into its
// magnitude and angles (marked _POLAR_ | _NUMBER_); any other only marked
// _POLAR_, the form the rest of the system reads as polar.
#include "foundation/tokens.h"
#include "scalar/forms.h"

namespace {

struct polar_member : forms::to_form<true> {
  static constexpr uint16_t verb = POLAR;
};

}  // namespace

void polar(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<polar_member>(sp, pc, quads, newalloc);
}

void vec_polar(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<polar_member>(sp, pc, quads, this_processor);
}
