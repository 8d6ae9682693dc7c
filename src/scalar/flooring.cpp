// FLOOR: the largest whole number not above a real, as an integer where it
// fits. A hypercomplex number is rounded as a whole: its components go
// down, and the one with the largest fraction goes up again when the
// fractions add up to 1 (complex numbers), or to within #CT of 1.
#include "foundation/tokens.h"
#include "scalar/whole.h"

namespace {

struct direction {
  static double one(double x) { return rounding::floored(x); }
  static void whole(const double *q, double *out, int m, double threshold) {
    rounding::floor_whole(q, out, m, threshold);
  }
};

using flooring_member = rounding::whole_member<FLOOR, direction>;

}  // namespace

void flooring(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<flooring_member>(sp, pc, quads, newalloc);
}

void vec_flooring(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<flooring_member>(sp, pc, quads, this_processor);
}
