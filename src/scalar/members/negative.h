// NEGATIVE: negation of every number kind, and of binary characters as
// 8-bit numbers. Polar values are negated through their cartesian form.
#pragma once

#include <bit>

#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/monadic.h"

namespace {

using scalar::value;

// Flips the sign of one element, with a method per kind that passes the result's kind and marks to
// head, stores the value in r and returns an operation count. The hypercomplex methods share one
// path: copy the operand, bring a polar copy into cartesian form, negate its components, and bring
// it back, so the operand itself is not changed. Characters and integers wrap around and count
// nothing; the hypercomplex counts are one per component plus what the two conversions report.
struct negative_member : monadic_member {
  static uint64_t character(const data &a, value &r, monadic_state &) {
    if (a.Ascii.subtype != BINARY_) return refuse(r, errors::non_binary_characters);
    head(r, ASCII, a.Ascii.subtype, notnamed(a.Ascii.subdetail));
    // Taken modulo 256: 1 gives 255, 128 stays 128, and for 0 the cast brings 256 back to 0.
    r.integer = static_cast<uint8_t>(256u - a.Ascii.character);
    return 0;
  }
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, binary_kept(a.Integer.subtype), propag(a.Integer.subdetail));
    // Two's complement: the most negative integer stays itself.
    r.integer = static_cast<int64_t>(0 - static_cast<uint64_t>(a.Integer.number));
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    head(r, REAL, binary_kept(a.Real.subtype), propag(a.Real.subdetail));
    // Only the sign bit flips, so 0.0 becomes -0.0, where 0 - x would give +0.
    r.c[0] = std::bit_cast<double>(a.BinaryReal.number ^ (uint64_t{1} << 63));
    return 1;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    uint64_t f = 0;
    complex_number z = a.Complex.number;
    bool polar = a.Complex.subtype == POLAR_;
    // Negating the stored polar parts would be wrong: magnitude 2 at angle 0.5 would become -2 at
    // -0.5, which is the negated conjugate.
    if (polar) f += cartesiancomplex(&z, &z);
    z.real = -z.real;
    z.imaginary = -z.imaginary;
    if (polar) f += polarcomplex(&z, &z);
    head(r, COMPLEX, form_kept(a.Complex.subtype), notnamed(a.Complex.subdetail));
    r.c[0] = z.real;
    r.c[1] = z.imaginary;
    return 2 + f;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    uint64_t f = 0;
    quaternion_number q = a.Quaternion.number;
    bool polar = a.Quaternion.subtype == POLAR_;
    if (polar) f += cartesianquat(&q, &q);
    q = {-q.real, -q.i, -q.j, -q.k};
    if (polar) f += polarquat(&q, &q);
    head(r, QUATERNION, form_kept(a.Quaternion.subtype), notnamed(a.Quaternion.subdetail));
    r.c[0] = q.real;
    r.c[1] = q.i;
    r.c[2] = q.j;
    r.c[3] = q.k;
    return 4 + f;
  }
  // The components come from x; a is read for its subtype and subdetail only.
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    uint64_t f = 0;
    bool polar = a.Subarray.subtype == POLAR_;
    octonion o = x;
    if (polar) f += cartesianocto(&o, &o);
    octonion y = {-o.real, -o.i, -o.j, -o.k, -o.l, -o.m, -o.n, -o.o};
    if (polar) f += polarocto(&y, &y);
    head(r, OCTONION, form_kept(a.Subarray.subtype), notnamed(a.Subarray.subdetail));
    put(r, y);
    return 8 + f;
  }
};

}  // namespace
