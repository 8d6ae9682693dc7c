// MAXIMUM: the larger of two elements, characters by their codes and
// numbers up to complex numbers, these by their signed magnitudes (see
// extremes.h); a quaternion or an octonion has no order here.
#include "foundation/tokens.h"
#include "scalar/extremes.h"

namespace {

using maximum_member = extremes::member<false, COMPLEX, MAXIMUM, maximum>;

}  // namespace

void maximum(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<maximum_member>(spp, pc, quads, newalloc);
}

void vec_maximum(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<maximum_member>(spp, pc, quads, this_processor);
}
