// ISNUMBER: 1 for a plain number, marked _NUMBER_ alone.
// Characters are not asked (994).
#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

struct isnumber_member : subtype_test<NUMBER_, true, true> {
  static constexpr uint16_t verb = ISNUMBER;
};

}  // namespace

void isnumber(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<isnumber_member>(sp, pc, quads, newalloc);
}

void vec_isnumber(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<isnumber_member>(sp, pc, quads, this_processor);
}
