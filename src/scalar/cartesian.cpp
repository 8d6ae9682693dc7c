// CARTESIAN: the components of a plain complex number, quaternion or
// octonion read as magnitude and angles and turned into cartesian ones
// (marked _CARTESIAN_ | _NUMBER_); any other only marked _CARTESIAN_.
#include "foundation/tokens.h"
#include "scalar/forms.h"

namespace {

struct cartesian_member : forms::to_form<false> {
  static constexpr uint16_t verb = CARTESIAN;
};

}  // namespace

void cartesian(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<cartesian_member>(sp, pc, quads, newalloc);
}

void vec_cartesian(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<cartesian_member>(sp, pc, quads, this_processor);
}
