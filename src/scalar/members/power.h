// POWER: the left argument, the base, raised to the right, the exponent,
// element by element. Results are reals, or complex numbers where a
// negative base meets a fractional exponent or an operand is complex;
// never integers. Two to a small integer power is a shift, and the
// exponents one half and one third (the hidden exponents of SQRT and
// CBRT) have roots of their own.
#pragma once

#include <cmath>

#include "foundation/tokens.h"
#include "scalar/dyadic.h"
#include "scalar/powers.h"

namespace {

using dyadic::layout;
using dyadic::number_of;
using dyadic::pair_context;
using dyadic::PROPAGATED;
using dyadic::section;
using dyadic::value;
using scalar::snapped;

constexpr double ONE_THIRD = 0.3333333333333333;

// floor(e) == e: every double of 2^52 or more in magnitude and both
// infinities are integral, NaN is not.
inline bool integral(double e) { return std::floor(e) == e; }

// The parts of magnitude `mulr` and angle `muli`; a sine or cosine that
// should be 0 is made 0 before it is scaled.
inline void polar_parts(double mulr, double muli, double *c) {
  c[0] = snapped(std::cos(muli)) * mulr;
  c[1] = snapped(std::sin(muli)) * mulr;
}

// A real base b to a real exponent e: the result's kind, its parts in c,
// its operations in f.
inline uint32_t real_power(double b, double e, double *c, uint64_t &f) {
  f = 1;
  c[1] = 0.0;  // what a real leaves in the second part
  if (e == ONE_THIRD) {
    c[0] = std::cbrt(b);
  } else if (b < 0 && !integral(e)) {
    polar_parts(std::exp(e * std::log(-b)), PI * e, c);
    f = 9;
    return COMPLEX;
  } else if (e == 0.5) {
    c[0] = std::sqrt(b);
  } else {
    c[0] = std::pow(b, e);
  }
  return REAL;
}

// An integer to a small integer power as an exact product, when there is
// one of at most 2^53 in magnitude: then it is the value pow gives too (pow
// errs by less than a unit in the last place, and the exact value is a
// double), only without the call.
inline bool exact_power(int64_t base, int64_t e, double &r) {
  constexpr int64_t EXACT = int64_t{1} << 53;
  if (e < 0 || e > 63) return false;
  int64_t p = 1;
  for (int64_t k = 0; k < e; ++k)
    if (__builtin_mul_overflow(p, base, &p) || p > EXACT || p < -EXACT) return false;
  r = static_cast<double>(p);
  return true;
}

// Number subtype, and the subdetail of `from` without its marks.
inline void number_header(const data &from, value &r) {
  r.subtype = NUMBER_;
  r.subdetail = static_cast<uint16_t>(from.Filler.subdetail & PROPAGATED);
}

struct power_member : powers::traits {
  // a is the base, b the exponent. Where the scalar is the exponent, the
  // pairs that mix integers and reals write only their value, as a real
  // base does to a real exponent; they count their operation all the same.
  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    const bool scalar_exponent = ctx.where() == section::scalar_right;
    if constexpr (KA == INTEGER && KB == INTEGER) {
      number_header(scalar_exponent ? b : a, r);
      r.type = REAL;
      int64_t base = a.Integer.number, e = b.Integer.number;
      if (base == 2 && e >= 1 && e <= 62) {
        r.c[0] = static_cast<double>(int64_t{2} << (e - 1));
        return 0;
      }
      if (!exact_power(base, e, r.c[0]))
        r.c[0] = std::pow(static_cast<double>(base), static_cast<double>(e));
      return 1;
    } else if constexpr (KA == REAL && KB == INTEGER) {
      r.type = REAL;
      r.c[0] = std::pow(a.Real.number, static_cast<double>(b.Integer.number));
      if (scalar_exponent) powers::keep_header(r.type, a, b, ctx, r);
      else number_header(a, r);
      return 1;
    } else if constexpr (KA <= REAL && KB == REAL) {
      uint64_t f;
      r.type = real_power(number_of<KA>(a), b.Real.number, r.c, f);
      if (KA == INTEGER && !scalar_exponent) number_header(a, r);
      else powers::keep_header(r.type, a, b, ctx, r);
      return f;
    } else if constexpr (KA == COMPLEX && KB == COMPLEX) {
      double logr, logi;
      scalar::complex_log(a.Complex.number.real, a.Complex.number.imaginary, logr, logi);
      double u = b.Complex.number.real, v = b.Complex.number.imaginary;
      r.type = COMPLEX;
      polar_parts(std::exp(u * logr - v * logi), v * logr + u * logi, r.c);
      powers::keep_header(r.type, a, b, ctx, r);
      return 18;
    } else if constexpr (KA == COMPLEX) {
      double logr, logi, e = number_of<KB>(b);
      scalar::complex_log(a.Complex.number.real, a.Complex.number.imaginary, logr, logi);
      r.type = COMPLEX;
      polar_parts(std::exp(logr * e), e * logi, r.c);
      powers::keep_header(r.type, a, b, ctx, r);
      return 14;
    } else {
      // A real base to a complex exponent: the real logarithm, so that a
      // negative base gives NaN and 0 gives -infinity.
      double la = std::log(number_of<KA>(a));
      r.type = COMPLEX;
      polar_parts(std::exp(b.Complex.number.real * la), b.Complex.number.imaginary * la, r.c);
      powers::keep_header(r.type, a, b, ctx, r);
      return 8;
    }
  }
};

}  // namespace
