// IDENTICAL: 1 where two elements are exactly the same number or
// character, without a tolerance.
#include "scalar/equality.h"

namespace {
using member = equality::exact<false, IDENTICAL, identical>;
}  // namespace

void identical(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<member>(spp, pc, quads, newalloc);
}

void vec_identical(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<member>(spp, pc, quads, this_processor);
}
