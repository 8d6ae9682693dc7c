// The member that FLOOR and CEILING both are, over the direction of the
// rounding: a real rounds alone and becomes an integer where it fits; a
// hypercomplex number rounds as a whole, its components moved back by the
// direction's rule when they add up to 1 (complex numbers) or to within
// #CT of 1, which is repaired before anything else.
#pragma once

#include "scalar/monadic.h"
#include "scalar/rounding.h"

namespace rounding {

// The directions, each with `one(x)`, a real rounded, and `whole(q, out,
// m, threshold)`, m components rounded as a whole. FLOOR goes down: the
// component with the largest fraction goes up again when the fractions
// add up to the threshold. CEILING goes up: the one furthest from where
// it was goes down again when the distances do.
struct down {
  static double one(double x) { return floored(x); }
  static void whole(const double *q, double *out, int m, double threshold) {
    floor_whole(q, out, m, threshold);
  }
};
struct up {
  static double one(double x) { return ceiled(x); }
  static void whole(const double *q, double *out, int m, double threshold) {
    ceil_whole(q, out, m, threshold);
  }
};

template <class Direction>
struct whole_member : monadic_member {
  static void prelude(pointer *, pointer *, pointer *quads, monadic_state &s) {
    s.ct = settle_tolerance(quads);
  }

  // m components, from the record's own (read before the result is).
  static uint64_t whole(uint32_t kind, const data &a, const double *q, int m, double threshold,
                        scalar::value &r) {
    head(r, kind, a.Filler.subtype, notnamed(a.Filler.subdetail));
    Direction::whole(q, r.c, m, threshold);
    return 0;
  }

  static uint64_t integer(const data &a, scalar::value &r, monadic_state &) {
    head(r, INTEGER, a.Integer.subtype, notnamed(a.Integer.subdetail));
    r.integer = a.Integer.number;
    return 0;
  }
  static uint64_t real(const data &a, scalar::value &r, monadic_state &) {
    whole_into(r, Direction::one(a.Real.number), a.Real.subtype, notnamed(a.Real.subdetail));
    return 0;
  }
  static uint64_t complex_(const data &a, scalar::value &r, monadic_state &) {
    const double q[2] = {a.Complex.number.real, a.Complex.number.imaginary};
    return whole(COMPLEX, a, q, 2, 1.0, r);
  }
  static uint64_t quaternion_(const data &a, scalar::value &r, monadic_state &s) {
    const quaternion_number &n = a.Quaternion.number;
    const double q[4] = {n.real, n.i, n.j, n.k};
    return whole(QUATERNION, a, q, 4, 1 - s.ct, r);
  }
  static uint64_t octonion_(const data &a, const octonion &x, scalar::value &r,
                            monadic_state &s) {
    const double q[8] = {x.real, x.i, x.j, x.k, x.l, x.m, x.n, x.o};
    return whole(OCTONION, a, q, 8, 1 - s.ct, r);
  }
};

}  // namespace rounding
