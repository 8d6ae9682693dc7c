// CEILING: the smallest whole number not below a real, as an integer
// where it fits. A hypercomplex number is rounded as a whole: its
// components go up, and the one furthest from where it was goes down again
// when the distances add up to 1 (complex numbers), or to within #CT of 1.
#include "foundation/tokens.h"
#include "scalar/whole.h"

namespace {

struct direction {
  static double one(double x) { return rounding::ceiled(x); }
  static void whole(const double *q, double *out, int m, double threshold) {
    rounding::ceil_whole(q, out, m, threshold);
  }
};

using ceiling_member = rounding::whole_member<CEILING, direction>;

}  // namespace

void ceiling(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<ceiling_member>(sp, pc, quads, newalloc);
}

void vec_ceiling(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<ceiling_member>(sp, pc, quads, this_processor);
}
