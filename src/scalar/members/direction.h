// DIRECTION: the unit direction x / |x|, the sign for integers and reals.
// A polar value keeps its angles and takes magnitude 1.
#pragma once

#include <cmath>

#include "foundation/tokens.h"
#include "scalar/monadic.h"

namespace {

using scalar::value;

// Scales a number to modulus 1 by dividing its components by the root of the sum of their squares,
// with one method per kind. The hypercomplex methods test for the polar subtype first, since that
// form needs no division, and treat the other forms after it. Each method writes the result's
// header and value and returns a count of operations.
struct direction_member : monadic_member {
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    int64_t x = a.Integer.number;
    head(r, INTEGER, a.Integer.subtype, notnamed(a.Integer.subdetail));
    // Each comparison counts as 1 or 0: -7 yields 0 - 1 = -1, and 0 yields 0.
    r.integer = (x > 0) - (x < 0);
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    double x = a.Real.number;
    head(r, INTEGER, a.Real.subtype, notnamed(a.Real.subdetail));
    // The result is an integer although the argument is a real: -2.5 gives -1. A NaN fails both
    // comparisons and gives 0.
    r.integer = (x > 0) - (x < 0);
    return 1;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    const complex_number &z = a.Complex.number;
    if (a.Complex.subtype == POLAR_) {
      head(r, COMPLEX, a.Complex.subtype, notnamed(a.Complex.subdetail));
      r.c[0] = 1.0;
      r.c[1] = z.imaginary;
      return 0;
    }
    // For 3 + 4i, m is 5 and the result 0.6 + 0.8i. Zero is not singled out: 0 / 0 makes both
    // components NaN.
    double m = std::sqrt(z.real * z.real + z.imaginary * z.imaginary);
    head(r, COMPLEX, form_kept(a.Complex.subtype), notnamed(a.Complex.subdetail));
    r.c[0] = z.real / m;
    r.c[1] = z.imaginary / m;
    return 4;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    const quaternion_number &q = a.Quaternion.number;
    if (a.Quaternion.subtype == POLAR_) {
      head(r, QUATERNION, a.Quaternion.subtype, notnamed(a.Quaternion.subdetail));
      r.c[0] = 1.0;
      r.c[1] = q.i;
      r.c[2] = q.j;
      r.c[3] = q.k;
      return 0;
    }
    double m = std::sqrt(q.real * q.real + q.i * q.i + q.j * q.j + q.k * q.k);
    head(r, QUATERNION, form_kept(a.Quaternion.subtype), notnamed(a.Quaternion.subdetail));
    r.c[0] = q.real / m;
    r.c[1] = q.i / m;
    r.c[2] = q.j / m;
    r.c[3] = q.k / m;
    return 8;
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    if (a.Subarray.subtype == POLAR_) {
      // x is const, so the angles travel in a copy in which only the magnitude is replaced.
      octonion y = x;
      y.real = 1.0;
      head(r, OCTONION, a.Subarray.subtype, notnamed(a.Subarray.subdetail));
      put(r, y);
      return 0;
    }
    double m = std::sqrt(x.real * x.real + x.i * x.i + x.j * x.j + x.k * x.k + x.l * x.l +
                         x.m * x.m + x.n * x.n + x.o * x.o);
    head(r, OCTONION, form_kept(a.Subarray.subtype), notnamed(a.Subarray.subdetail));
    put(r, {x.real / m, x.i / m, x.j / m, x.k / m, x.l / m, x.m / m, x.n / m, x.o / m});
    return 16;
  }
};

}  // namespace
