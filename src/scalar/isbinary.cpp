// ISBINARY: 1 for a _BINARY_ integer or real; never a hypercomplex number.
// Characters are not asked (994).
#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

struct isbinary_member : subtype_test<BINARY_, true, false> {
  static constexpr uint16_t verb = ISBINARY;
};

}  // namespace

void isbinary(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<isbinary_member>(sp, pc, quads, newalloc);
}

void vec_isbinary(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<isbinary_member>(sp, pc, quads, this_processor);
}
