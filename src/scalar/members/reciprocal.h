// RECIPROCAL: 1 / x. Integers give reals, divided in extended precision;
// zero gives the infinity of its sign. Hypercomplex values are their
// conjugate over the sum of their squares.
#pragma once

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/monadic.h"

namespace {

using scalar::value;

// Inverts one element, choosing the method by its kind and the formula by its form. Cartesian
// values are divided by the sum of their squares with the signs of the imaginary parts turned. A
// polar complex is inverted directly on its magnitude and angle, whereas polar quaternions and
// octonions go through a cartesian copy and back. Divisions are left out of the returned counts,
// so integers, reals and polar complex numbers return 0.
struct reciprocal_member : monadic_member {
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, REAL, a.Integer.subtype, propag(a.Integer.subdetail));
    // The quotient is rounded to double only at the end. An integer has no negative zero, so 0
    // gives +infinity.
    r.c[0] = static_cast<double>(1.0L / static_cast<long double>(a.Integer.number));
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    head(r, REAL, a.Real.subtype, propag(a.Real.subdetail));
    r.c[0] = 1.0 / a.Real.number;
    return 0;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    const complex_number &z = a.Complex.number;
    head(r, COMPLEX, a.Complex.subtype, propag(a.Complex.subdetail));
    if (a.Complex.subtype == POLAR_) {
      // Magnitude 4 at angle 0.5 becomes 0.25 at -0.5, with no conversion needed.
      r.c[0] = 1.0 / z.real;
      r.c[1] = -z.imaginary;
      return 0;
    }
    // For 3 + 4i, d is 25 and the result 0.12 - 0.16i. The 3 returned is two squares and one
    // addition.
    double d = z.real * z.real + z.imaginary * z.imaginary;
    r.c[0] = z.real / d;
    r.c[1] = -z.imaginary / d;
    return 3;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    uint64_t f = 0;
    quaternion_number q = a.Quaternion.number;
    bool polar = a.Quaternion.subtype == POLAR_;
    if (polar) f += cartesianquat(&q, &q);
    double d = q.real * q.real + q.i * q.i + q.j * q.j + q.k * q.k;
    // The braces are evaluated in full before q is overwritten, so each quotient uses the old
    // components.
    q = {q.real / d, -q.i / d, -q.j / d, -q.k / d};
    if (polar) f += polarquat(&q, &q);
    head(r, QUATERNION, form_kept(a.Quaternion.subtype), notnamed(a.Quaternion.subdetail));
    r.c[0] = q.real;
    r.c[1] = q.i;
    r.c[2] = q.j;
    r.c[3] = q.k;
    return 7 + f;
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    uint64_t f = 0;
    octonion o = x;
    bool polar = a.Subarray.subtype == POLAR_;
    if (polar) f += cartesianocto(&o, &o);
    double d = o.real * o.real + o.i * o.i + o.j * o.j + o.k * o.k + o.l * o.l + o.m * o.m +
               o.n * o.n + o.o * o.o;
    octonion y = {o.real / d, -o.i / d, -o.j / d, -o.k / d, -o.l / d, -o.m / d, -o.n / d, -o.o / d};
    if (polar) f += polarocto(&y, &y);
    head(r, OCTONION, form_kept(a.Subarray.subtype), notnamed(a.Subarray.subdetail));
    put(r, y);
    // Eight squares and seven additions make 15; f adds what the polar conversions report.
    return 15 + f;
  }
};

}  // namespace
