// DIVIDE: left ÷ right, element by element; the left is the dividend. A
// quotient of two integers, formed in double precision, stays an integer
// when it is whole and not negative. A division by zero is no error: the
// IEEE result stands. Two NaNs give 1.0, except where the divisor is the
// one element of a scalar extension. A polar complex dividend keeps the
// quotient polar; quaternions and octonions are divided on the right,
// left × conj(right) ÷ |right|², by their stored components.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/hypercomplex.h"
#include "foundation/products.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"
#include "scalar/members/hypercomplex_pair.h"

namespace {

using dyadic::number_of;
using dyadic::pair_context;
using dyadic::value;


using hypercomplex_pair::put_complex;

uint64_t complex_over_number(const complex &a, double x, value &r) {
  double z[2];
  uint64_t f;
  if (a.subtype == POLAR_) {
    z[0] = a.number.real / x;
    z[1] = a.number.imaginary;
    f = 1;
  } else {
    z[0] = a.number.real / x;
    z[1] = a.number.imaginary / x;
    f = 2;
  }
  put_complex(r, z, a);
  return f;
}

uint64_t number_over_complex(double x, const complex &b, value &r) {
  double z[2];
  uint64_t f;
  if (b.subtype == POLAR_) {
    z[0] = x / b.number.real;
    z[1] = -b.number.imaginary;
    f = 2;
  } else {
    products::real_over_complex(x, b.number.real, b.number.imaginary, z);
    f = 8;
  }
  put_complex(r, z, b);
  return f;
}

// The dividend decides the form: the divisor is brought into it.
uint64_t complex_over_complex(const complex &a, const complex &b, value &r) {
  uint64_t f = 0;
  complex_number y = b.number;
  double z[2];
  if (a.subtype == POLAR_) {
    if (b.subtype != POLAR_) f += polarcomplex(&y, &y);
    z[0] = a.number.real / y.real;
    z[1] = a.number.imaginary - y.imaginary;
    f += 2;
  } else {
    if (b.subtype == POLAR_) f += cartesiancomplex(&y, &y);
    f += products::complex_quotient(a.number.real, a.number.imaginary, y.real, y.imaginary, z);
  }
  put_complex(r, z, a);
  return f;
}

struct divide_member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool ordered = true;

  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    if constexpr (KA <= REAL && KB <= REAL) {
      // Integer and real quotients keep the header of their slot.
      r.subtype = GENERIC_;
      r.subdetail = scalar::SLOT_HEADER;
      const double x = number_of<KA>(a), y = number_of<KB>(b);
      double q = x / y;
      if constexpr (KA == INTEGER && KB == INTEGER) {
        // Whole and not negative (-0 counts as 0), and within range.
        if (q >= 0 && q < TWO_63 && q == std::trunc(q)) {
          r.type = INTEGER;
          r.integer = static_cast<int64_t>(q);
          return 0;
        }
      } else if constexpr (KA == REAL && KB == REAL) {
        if (std::isnan(x) && std::isnan(y)) q = ctx.scalar_ext && ctx.rightscalar ? q : 1.0;
      }
      r.type = REAL;
      r.c[0] = q;
      return 1;
    } else if constexpr (KA == COMPLEX && KB == COMPLEX) {
      return complex_over_complex(a.Complex, b.Complex, r);
    } else if constexpr (KA == COMPLEX && KB <= REAL) {
      return complex_over_number(a.Complex, number_of<KB>(b), r);
    } else if constexpr (KA <= REAL && KB == COMPLEX) {
      return number_over_complex(number_of<KA>(a), b.Complex, r);
    } else {
      return hypercomplex_pair::pair<hypercomplex_pair::quotient, KA, KB>(a, b, r);
    }
  }
};

}  // namespace
