// NOTEQUIVALENT: 1 minus EQUIVALENT's truth, |d| while the difference d
// is below #CT; octonions are not compared.
#include "scalar/equality.h"

namespace {
using member = equality::graded<true, NOTEQUIVALENT, notequivalent>;
}  // namespace

void notequivalent(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<member>(spp, pc, quads, newalloc);
}

void vec_notequivalent(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {
  dyadic::VEC_DYADICS<member>(spp, pc, quads, this_processor);
}
