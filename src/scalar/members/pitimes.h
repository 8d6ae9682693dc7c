// PITIMES: pi times any number, component by component; a polar value's
// magnitude and angles are scaled as they are stored.
#pragma once

#include "foundation/tokens.h"
#include "scalar/monadic.h"
#include "scalar/transcendental.h"

namespace {

using scalar::value;

struct pitimes_member : monadic_member {
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, REAL, a.Integer.subtype, propag(a.Integer.subdetail));
    r.c[0] = PI * static_cast<double>(a.Integer.number);
    return 1;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    head(r, REAL, a.Real.subtype, propag(a.Real.subdetail));
    r.c[0] = PI * a.Real.number;
    return 1;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    head(r, COMPLEX, a.Complex.subtype, notnamed(a.Complex.subdetail));
    r.c[0] = PI * a.Complex.number.real;
    r.c[1] = PI * a.Complex.number.imaginary;
    return 2;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    const quaternion_number &q = a.Quaternion.number;
    head(r, QUATERNION, a.Quaternion.subtype, notnamed(a.Quaternion.subdetail));
    r.c[0] = PI * q.real;
    r.c[1] = PI * q.i;
    r.c[2] = PI * q.j;
    r.c[3] = PI * q.k;
    return 4;
  }
  // Counted as a quaternion is: the count users have always seen.
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    head(r, OCTONION, a.Subarray.subtype, notnamed(a.Subarray.subdetail));
    const double q[8] = {x.real, x.i, x.j, x.k, x.l, x.m, x.n, x.o};
    for (int k = 0; k < 8; ++k) r.c[k] = PI * q[k];
    return 4;
  }
};

}  // namespace
