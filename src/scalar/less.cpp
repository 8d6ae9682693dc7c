// LESS: whether the left element is below the right one by more than #CT
// (two integers or two characters exactly).
#include "foundation/tokens.h"
#include "scalar/order.h"

namespace {
using member = order::member<order::direction::less, false, LESS, less>;
}  // namespace

void less(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<member>(spp, pc, quads, newalloc);
}

void vec_less(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<member>(spp, pc, quads, this_processor);
}
