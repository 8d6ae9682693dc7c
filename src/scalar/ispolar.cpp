// ISPOLAR: 1 for a hypercomplex number marked _POLAR_ alone; never an integer or a real.
// Characters are not asked (994).
#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

struct ispolar_member : subtype_test<POLAR_, false, true> {
  static constexpr uint16_t verb = ISPOLAR;
};

}  // namespace

void ispolar(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<ispolar_member>(sp, pc, quads, newalloc);
}

void vec_ispolar(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<ispolar_member>(sp, pc, quads, this_processor);
}
