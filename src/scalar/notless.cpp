// NOTLESS: the complement of LESS, element by element: the left element
// is at most #CT below the right one.
#include "foundation/tokens.h"
#include "scalar/order.h"

namespace {
using member = order::member<order::direction::less, true, NOTLESS, notless>;
}  // namespace

void notless(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<member>(spp, pc, quads, newalloc);
}

void vec_notless(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<member>(spp, pc, quads, this_processor);
}
