// SUBTRACT: left minus right, element by element. Integers wrap modulo
// 2^64; a component only the minuend has is copied, one only the
// subtrahend has is negated (its sign flipped, so 0 gives -0). An integer
// subtrahend meets a floating minuend in extended precision, where every
// 64-bit integer is exact, and the difference is rounded once.
#pragma once

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"

namespace {

using dyadic::pair_context;
using dyadic::value;
using dyadic::KEPT;
using dyadic::number_of;
using dyadic::cartesian;
using dyadic::parts;

// Floating-point operations counted per pair, minuend kind by subtrahend
// kind (INTEGER .. OCTONION).
constexpr uint64_t FLOPS[5][5] = {
    {0, 0, 1, 0, 8}, {0, 0, 1, 0, 8}, {1, 1, 2, 0, 8}, {0, 0, 0, 0, 8}, {1, 1, 2, 4, 8}};

// x minus the subtrahend's first component: exact integers are subtracted
// before rounding.
double minus_first(double x, const data &b, bool round_first) {
  if (record_type(&b) == INTEGER && !round_first)
    return static_cast<double>(static_cast<long double>(x) -
                               static_cast<long double>(b.Integer.number));
  return x - number_of(b);
}

void put_complex(value &r, complex_number z, const complex &from) {
  r.type = COMPLEX;
  r.subtype = from.subtype;
  r.subdetail = from.subdetail & KEPT;
  r.c[0] = z.real;
  r.c[1] = z.imaginary;
}

void complex_minus_number(const complex &a, const data &b, value &r, uint64_t &f) {
  complex_number z = cartesian(a, f);
  z.real = minus_first(z.real, b, false);
  if (a.subtype == POLAR_) f += polarcomplex(&z, &z);
  put_complex(r, z, a);
}

void number_minus_complex(double x, const complex &b, value &r, uint64_t &f) {
  complex_number z = cartesian(b, f);
  z = {x - z.real, -z.imaginary};
  if (b.subtype == POLAR_) f += polarcomplex(&z, &z);
  put_complex(r, z, b);
}

// The minuend decides the form: a difference is polar exactly when it is.
void complex_difference(const complex &a, const complex &b, value &r, uint64_t &f) {
  complex_number x = a.number, y = b.number;
  bool polar = false;
  if (a.subtype == b.subtype) {
    polar = a.subtype == POLAR_;
  } else if (a.subtype == POLAR_) {
    f += polarcomplex(&y, &y);
    polar = true;
  } else if (b.subtype == POLAR_) {
    f += cartesiancomplex(&y, &y);
  }
  if (polar) {
    f += cartesiancomplex(&x, &x);
    f += cartesiancomplex(&y, &y);
  }
  complex_number d{x.real - y.real, x.imaginary - y.imaginary};
  if (polar) f += polarcomplex(&d, &d);
  put_complex(r, d, a);
}

struct subtract_member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool ordered = true;

  // a is the minuend, b the subtrahend.
  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    r.subtype = NUMBER_;
    r.subdetail = MUTABLE;
    constexpr uint64_t flops = FLOPS[KA - INTEGER][KB - INTEGER];
    uint64_t f = 0;
    if constexpr (KA == INTEGER && KB == INTEGER) {
      r.type = INTEGER;
      r.integer = static_cast<int64_t>(static_cast<uint64_t>(a.Integer.number) -
                                       static_cast<uint64_t>(b.Integer.number));
    } else if constexpr (KA <= REAL && KB <= REAL) {
      r.type = REAL;
      if constexpr (KA == INTEGER) r.c[0] = number_of<KA>(a) - b.Real.number;
      else if constexpr (KB == INTEGER) r.c[0] = minus_first(a.Real.number, b, false);
      else r.c[0] = a.Real.number - b.Real.number;
    } else if constexpr (KA == COMPLEX && KB == COMPLEX) {
      complex_difference(a.Complex, b.Complex, r, f);
    } else if constexpr (KA == COMPLEX && KB <= REAL) {
      complex_minus_number(a.Complex, b, r, f);
    } else if constexpr (KA <= REAL && KB == COMPLEX) {
      number_minus_complex(number_of<KA>(a), b.Complex, r, f);
    } else {
      constexpr uint32_t high = KA > KB ? KA : KB;
      constexpr int na = component_count(KA), nb = component_count(KB);
      double x[8] = {}, y[8] = {};
      parts(a, x, f);
      parts(b, y, f);
      // An octonion scalar less integer elements rounds them first.
      bool round_first = KA == OCTONION && ctx.scalar_ext && !ctx.rightscalar;
      r.c[0] = KB == INTEGER ? minus_first(x[0], b, round_first) : x[0] - y[0];
      for (int k = 1; k < component_count(high); ++k)
        r.c[k] = k < na && k < nb ? x[k] - y[k] : k < na ? x[k] : -y[k];
      r.type = high;
    }
    return flops + f;
  }
};

}  // namespace
