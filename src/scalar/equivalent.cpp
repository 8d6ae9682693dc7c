// EQUIVALENT: a graded truth of each pair, 1 - |d| while the difference d
// is below #CT, exact for two integers or two characters.
#include "scalar/equality.h"

namespace {
using member = equality::graded<false, EQUIVALENT, equivalent>;
}  // namespace

void equivalent(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<member>(spp, pc, quads, newalloc);
}

void vec_equivalent(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<member>(spp, pc, quads, this_processor);
}
