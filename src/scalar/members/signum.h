// SIGNUM: the sign of any number as an integer -1, 0 or 1. Hypercomplex
// values are signed by their first component that is not zero.
#pragma once

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/monadic.h"

namespace {

using scalar::value;

// csgnquat and csgnocto give exactly -1.0, 0.0 or 1.0.
int64_t whole_sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

struct signum_member : monadic_member {
  static constexpr uint32_t result_kind = INTEGER;

  static void sign_into(value &r, int64_t sign, uint16_t subdetail) {
    head(r, INTEGER, NUMBER_, propag(subdetail));
    r.integer = sign;
  }

  static uint64_t integer(const data &a, value &r, monadic_state &) {
    int64_t x = a.Integer.number;
    sign_into(r, (x > 0) - (x < 0), a.Integer.subdetail);
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    double x = a.Real.number;
    sign_into(r, (x > 0) - (x < 0), a.Real.subdetail);
    return 1;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    uint64_t f = 0;
    complex_number z = a.Complex.number;
    if (a.Complex.subtype == POLAR_) f += cartesiancomplex(&z, &z);
    // A NaN component is not zero, and not positive.
    int64_t sign = 0;
    if (z.real != 0) sign = z.real > 0 ? 1 : -1;
    else if (z.imaginary != 0) sign = z.imaginary > 0 ? 1 : -1;
    sign_into(r, sign, a.Complex.subdetail);
    return (sign == 0 ? 2 : 3) + f;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    uint64_t f = 0;
    quaternion_number q = a.Quaternion.number;
    if (a.Quaternion.subtype == POLAR_) f += cartesianquat(&q, &q);
    sign_into(r, whole_sign(csgnquat(q.real, q.i, q.j, q.k, f)), a.Quaternion.subdetail);
    return f;
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    uint64_t f = 0;
    octonion o = x;
    if (a.Subarray.subtype == POLAR_) f += cartesianocto(&o, &o);
    sign_into(r, whole_sign(csgnocto(o.real, o.i, o.j, o.k, o.l, o.m, o.n, o.o, f)),
              a.Subarray.subdetail);
    return f;
  }
};

}  // namespace
