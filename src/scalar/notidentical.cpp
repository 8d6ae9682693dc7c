// NOTIDENTICAL: 1 where IDENTICAL gives 0; it counts no operations.
#include "scalar/equality.h"

namespace {
using member = equality::exact<true, NOTIDENTICAL, notidentical>;
}  // namespace

void notidentical(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<member>(spp, pc, quads, newalloc);
}

void vec_notidentical(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<member>(spp, pc, quads, this_processor);
}
