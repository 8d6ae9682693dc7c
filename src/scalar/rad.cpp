// RAD: integers and reals read as degrees and turned into radians; the
// angles of hypercomplex values shown in radians again.
#include "foundation/tokens.h"
#include "scalar/forms.h"

namespace {

struct rad_member : forms::to_unit<false> {
  static constexpr uint16_t verb = RAD;
};

}  // namespace

void rad(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<rad_member>(sp, pc, quads, newalloc);
}

void vec_rad(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<rad_member>(sp, pc, quads, this_processor);
}
