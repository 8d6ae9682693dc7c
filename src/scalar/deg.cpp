// DEG: integers and reals read as radians and turned into degrees; the
// angles of hypercomplex values shown in degrees.
#include "foundation/tokens.h"
#include "scalar/forms.h"

namespace {

struct deg_member : forms::to_unit<true> {
  static constexpr uint16_t verb = DEG;
};

}  // namespace

void deg(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<deg_member>(sp, pc, quads, newalloc);
}

void vec_deg(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<deg_member>(sp, pc, quads, this_processor);
}
