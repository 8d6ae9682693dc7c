// MAGNITUDE: the absolute value of integers and reals, the modulus of
// hypercomplex values (a real). The most negative integer stays itself.
#pragma once

#include <bit>
#include <cmath>

#include "foundation/tokens.h"
#include "scalar/monadic.h"

namespace {

using scalar::value;

// Reduces a number to its size, with one method per kind. Integers and reals lose their sign and
// keep their kind; the hypercomplex methods work out a modulus, or take the stored one of a polar
// value, and hand it to a shared helper that writes it as a real.
struct magnitude_member : monadic_member {
  static void modulus_into(value &r, double m, uint16_t subdetail) {
    head(r, REAL, NUMBER_, notnamed(subdetail));
    r.c[0] = m;
  }

  static uint64_t integer(const data &a, value &r, monadic_state &) {
    // Negation is done in unsigned arithmetic, which wraps, because negating the most negative
    // signed integer would be undefined behaviour.
    auto x = static_cast<uint64_t>(a.Integer.number);
    head(r, INTEGER, NUMBER_, propag(a.Integer.subdetail));
    r.integer = static_cast<int64_t>(a.Integer.number < 0 ? 0 - x : x);
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    head(r, REAL, NUMBER_, propag(a.Real.subdetail));
    // Clearing the top bit of the stored pattern removes the sign without arithmetic, so -0.0
    // becomes 0.0 and a NaN stays a NaN.
    r.c[0] = std::bit_cast<double>(a.BinaryReal.number & ~(uint64_t{1} << 63));
    return 0;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    const complex_number &z = a.Complex.number;
    if (a.Complex.subtype == POLAR_) {
      modulus_into(r, z.real, a.Complex.subdetail);
      return 0;
    }
    modulus_into(r, std::sqrt(z.real * z.real + z.imaginary * z.imaginary), a.Complex.subdetail);
    // Two squares, one sum and one root; the quaternion's 8 and the octonion's 16 are counted the
    // same way, as 4 + 3 + 1 and 8 + 7 + 1.
    return 4;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    const quaternion_number &q = a.Quaternion.number;
    if (a.Quaternion.subtype == POLAR_) {
      modulus_into(r, q.real, a.Quaternion.subdetail);
      return 0;
    }
    modulus_into(r, std::sqrt(q.real * q.real + q.i * q.i + q.j * q.j + q.k * q.k),
                 a.Quaternion.subdetail);
    return 8;
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    if (a.Subarray.subtype == POLAR_) {
      modulus_into(r, x.real, a.Subarray.subdetail);
      return 0;
    }
    modulus_into(r,
                 std::sqrt(x.real * x.real + x.i * x.i + x.j * x.j + x.k * x.k + x.l * x.l +
                           x.m * x.m + x.n * x.n + x.o * x.o),
                 a.Subarray.subdetail);
    return 16;
  }
};

}  // namespace
