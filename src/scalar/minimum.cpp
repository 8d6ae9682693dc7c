// MINIMUM: the smaller of two elements, characters by their codes and
// numbers up to quaternions, these by their signed magnitudes (see
// extremes.h).
#include "foundation/tokens.h"
#include "scalar/extremes.h"

namespace {

using minimum_member = extremes::member<true, QUATERNION, MINIMUM, minimum>;

}  // namespace

void minimum(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<minimum_member>(spp, pc, quads, newalloc);
}

void vec_minimum(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<minimum_member>(spp, pc, quads, this_processor);
}
