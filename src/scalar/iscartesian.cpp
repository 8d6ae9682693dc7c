// ISCARTESIAN: 1 for a hypercomplex number marked _CARTESIAN_ alone; never an integer or a real.
// Characters are not asked (994).
#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

struct iscartesian_member : subtype_test<CARTESIAN_, false, true> {
  static constexpr uint16_t verb = ISCARTESIAN;
};

}  // namespace

void iscartesian(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<iscartesian_member>(sp, pc, quads, newalloc);
}

void vec_iscartesian(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<iscartesian_member>(sp, pc, quads, this_processor);
}
