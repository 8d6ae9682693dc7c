// RESIDUE: the left (the dividend) less the right (the modulus) times the
// floor of their quotient, element by element. Two integers give the exact
// floored remainder, which has the modulus's sign; a zero modulus of an
// integer or a real leaves the dividend as it is. Reals go through the
// quotient's floor in double precision, without tolerance (the floor of
// -0 is -0). Complex numbers are taken by their stored parts and floored
// by the complex floor; they have no zero-modulus case.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/products.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"

namespace {

using dyadic::number_of;
using dyadic::pair_context;
using dyadic::value;

// The floored remainder of x by m, m not 0. -1 is taken apart, since
// INT64_MIN % -1 has no value.
int64_t integer_residue(int64_t x, int64_t m) {
  if (m == -1) return 0;
  int64_t r = x % m;
  // r and m of opposite signs: r + m lies between them.
  if (r != 0 && (r < 0) != (m < 0)) r += m;
  return r;
}

double real_residue(double x, double m) { return x - m * std::floor(x / m); }

// The complex floor of q into f: the floors of both parts, one of them
// raised when their fractions add up to 1 or more (a tie raises the real
// part; NaN the imaginary one). Returns 5, or 12 when it raises.
uint64_t complex_floor(const double *q, double *f) {
  const double fr = std::floor(q[0]), fi = std::floor(q[1]);
  const double x = q[0] - fr, y = q[1] - fi;
  if (x + y < 1) {
    f[0] = fr, f[1] = fi;
    return 5;
  }
  if (x >= y) f[0] = fr + 1, f[1] = fi;
  else f[0] = fr, f[1] = fi + 1;
  return 12;
}

struct residue_member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool ordered = true;

  static constexpr bool computed(uint32_t k) { return k >= INTEGER && k <= COMPLEX; }
  static constexpr bool accepts(uint32_t a, uint32_t b) { return computed(a) && computed(b); }
  static constexpr bool nests(uint32_t k) { return computed(k); }
  // Quaternions and octonions have no residue.
  static constexpr int32_t refusal(dyadic::layout, uint32_t a, uint32_t b) {
    const bool hyper = a == QUATERNION || a == OCTONION || b == QUATERNION || b == OCTONION;
    return hyper ? errors::implementation_restriction : 0;
  }

  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &) {
    // No header is written: the slot keeps its own.
    r.subtype = GENERIC_;
    r.subdetail = scalar::SLOT_HEADER;
    if constexpr (KA == INTEGER && KB == INTEGER) {
      const int64_t x = a.Integer.number, m = b.Integer.number;
      r.type = INTEGER;
      r.integer = m == 0 ? x : integer_residue(x, m);
      return 0;
    } else if constexpr (KA <= REAL && KB <= REAL) {
      const double x = number_of<KA>(a), m = number_of<KB>(b);
      if (m == 0) {
        // The dividend unchanged, of its own kind.
        r.type = KA;
        if constexpr (KA == INTEGER) r.integer = a.Integer.number;
        else r.c[0] = x;
        return 0;
      }
      r.type = REAL;
      r.c[0] = real_residue(x, m);
      return 0;
    } else {
      // At least one complex operand.
      uint64_t f = 0;
      double q[2], fl[2], p[2];
      r.type = COMPLEX;
      if constexpr (KB != COMPLEX) {
        const double xr = a.Complex.number.real, xi = a.Complex.number.imaginary;
        const double m = number_of<KB>(b);
        q[0] = xr / m, q[1] = xi / m;
        f += 2 + complex_floor(q, fl);
        p[0] = m * fl[0], p[1] = m * fl[1];
        r.c[0] = xr - p[0], r.c[1] = xi - p[1];
        return f + 4;
      } else {
        const double mr = b.Complex.number.real, mi = b.Complex.number.imaginary;
        if constexpr (KA != COMPLEX) {
          const double x = number_of<KA>(a);
          products::real_over_complex(x, mr, mi, q);
          f += 8 + complex_floor(q, fl);
          f += products::complex_product(mr, mi, fl[0], fl[1], p);
          r.c[0] = x - p[0], r.c[1] = -p[1];
          return f + 1;
        } else {
          const double xr = a.Complex.number.real, xi = a.Complex.number.imaginary;
          f += products::complex_quotient(xr, xi, mr, mi, q);
          f += complex_floor(q, fl);
          f += products::complex_product(mr, mi, fl[0], fl[1], p);
          r.c[0] = xr - p[0], r.c[1] = xi - p[1];
          return f + 2;
        }
      }
    }
  }
};

}  // namespace
