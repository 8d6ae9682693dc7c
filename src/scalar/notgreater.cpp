// NOTGREATER: the complement of GREATER, element by element: the left
// element is at most #CT above the right one.
#include "foundation/tokens.h"
#include "scalar/order.h"

namespace {
using member = order::member<order::direction::greater, true, NOTGREATER, notgreater>;
}  // namespace

void notgreater(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<member>(spp, pc, quads, newalloc);
}

void vec_notgreater(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<member>(spp, pc, quads, this_processor);
}
