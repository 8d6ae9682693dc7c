// TRUNCATE: every real, and every component of a hypercomplex number on
// its own, rounded toward zero; a real as an integer where it fits.
#pragma once

#include "foundation/tokens.h"
#include "scalar/monadic.h"
#include "scalar/rounding.h"

namespace {

using scalar::value;

// Integers pass through unchanged and a real may change kind, while the hypercomplex operations
// copy their components into an array for one shared loop and keep their kind. Characters have no
// operation here, so the base refuses them.
struct truncate_member : monadic_member {
  static uint64_t each(uint32_t kind, const data &a, const double *q, int m, value &r) {
    // The subtype is kept and nothing is converted, so a polar number has its stored components
    // truncated as they stand and stays polar.
    head(r, kind, a.Filler.subtype, propag(a.Filler.subdetail));
    for (int k = 0; k < m; ++k) r.c[k] = rounding::truncated(q[k]);
    // Two operations a component, so a quaternion counts 8.
    return 2 * static_cast<uint64_t>(m);
  }

  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, a.Integer.subtype, propag(a.Integer.subdetail));
    r.integer = a.Integer.number;
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    // The result's kind depends on the value, so no result_kind is declared and the loops take the
    // HAS flag from each result.
    rounding::whole_into(r, rounding::truncated(a.Real.number), a.Real.subtype,
                         propag(a.Real.subdetail));
    return 2;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    const double q[2] = {a.Complex.number.real, a.Complex.number.imaginary};
    return each(COMPLEX, a, q, 2, r);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    const quaternion_number &n = a.Quaternion.number;
    const double q[4] = {n.real, n.i, n.j, n.k};
    return each(QUATERNION, a, q, 4, r);
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    const double q[8] = {x.real, x.i, x.j, x.k, x.l, x.m, x.n, x.o};
    return each(OCTONION, a, q, 8, r);
  }
};

}  // namespace
