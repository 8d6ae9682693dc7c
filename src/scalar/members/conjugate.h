// CONJUGATE: the hypercomplex conjugate; integers and reals are their own.
// A polar value's angles are negated as they stand.
#pragma once

#include "foundation/tokens.h"
#include "scalar/forms.h"
#include "scalar/monadic.h"

namespace {

using scalar::value;

// Flips the sign of every component but the real one and keeps the kind, with one method per
// hypercomplex kind; integers and reals have no method here and are left to the base.
struct conjugate_member : forms::numbers_kept {
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    head(r, COMPLEX, form_bits_kept(a.Complex.subtype), notnamed(a.Complex.subdetail));
    r.c[0] = a.Complex.number.real;
    // A polar number needs no conversion: magnitude 2 at angle 0.5 becomes 2 at -0.5, which is the
    // conjugate in either form.
    r.c[1] = -a.Complex.number.imaginary;
    return 0;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    const quaternion_number &q = a.Quaternion.number;
    head(r, QUATERNION, form_bits_kept(a.Quaternion.subtype), notnamed(a.Quaternion.subdetail));
    r.c[0] = q.real;
    r.c[1] = -q.i;
    r.c[2] = -q.j;
    r.c[3] = -q.k;
    return 0;
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    head(r, OCTONION, form_bits_kept(a.Subarray.subtype), notnamed(a.Subarray.subdetail));
    put(r, {x.real, -x.i, -x.j, -x.k, -x.l, -x.m, -x.n, -x.o});
    return 0;
  }
};

}  // namespace
