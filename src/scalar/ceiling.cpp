// CEILING: the smallest whole number not below a real, as an integer
// where it fits. A hypercomplex number is rounded as a whole: its
// components go up, and the one furthest from where it was goes down again
// when the distances add up to 1 (complex numbers), or to within #CT of 1.
#include "foundation/tokens.h"
#include "scalar/monadic.h"
#include "scalar/rounding.h"

namespace {

using scalar::value;

struct ceiling_member : monadic_member {
  static constexpr uint16_t verb = CEILING;

  static void prelude(pointer *, pointer *, pointer *quads, monadic_state &s) {
    s.ct = settle_tolerance(quads);
  }

  // m components, from the record's own (read before the result is).
  static uint64_t whole(uint32_t kind, const data &a, const double *q, int m, double threshold,
                        value &r) {
    head(r, kind, a.Filler.subtype, notnamed(a.Filler.subdetail));
    rounding::ceil_whole(q, r.c, m, threshold);
    return 0;
  }

  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, a.Integer.subtype, notnamed(a.Integer.subdetail));
    r.integer = a.Integer.number;
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    rounding::whole_into(r, rounding::ceiled(a.Real.number), a.Real.subtype,
                         notnamed(a.Real.subdetail));
    return 0;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    const double q[2] = {a.Complex.number.real, a.Complex.number.imaginary};
    return whole(COMPLEX, a, q, 2, 1.0, r);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &s) {
    const quaternion_number &n = a.Quaternion.number;
    const double q[4] = {n.real, n.i, n.j, n.k};
    return whole(QUATERNION, a, q, 4, 1 - s.ct, r);
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &s) {
    const double q[8] = {x.real, x.i, x.j, x.k, x.l, x.m, x.n, x.o};
    return whole(OCTONION, a, q, 8, 1 - s.ct, r);
  }
};

}  // namespace

void ceiling(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<ceiling_member>(sp, pc, quads, newalloc);
}

void vec_ceiling(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<ceiling_member>(sp, pc, quads, this_processor);
}
