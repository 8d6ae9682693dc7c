// ROLL: a whole number drawn between 1 and each number (-1 and it, for a
// negative one), each component of a hypercomplex number on its own, and
// for a character one between the blank and it. A zero draws nothing and
// becomes NaN. Every result is marked _PROBABLE_ and its value ISPROBABLE.
#pragma once

#include <cmath>

#include "foundation/tokens.h"
#include "scalar/draws.h"

namespace {

using scalar::value;


struct roll_member : draws::components<roll_member, 5> {
  static uint64_t character(const data &a, value &r, monadic_state &s) {
    s.flags |= ISPROBABLE;
    return draws::character(a.Ascii.character, r, s.seed);
  }
  static uint64_t integer(const data &a, value &r, monadic_state &s) {
    s.flags |= ISPROBABLE;
    const int64_t n = a.Integer.number;
    if (n == 0) {
      head(r, REAL, NUMBER_, PROBABLE_);
      r.c[0] = std::nan("");
      return 0;
    }
    head(r, INTEGER, NUMBER_, PROBABLE_);
    const double q =
        static_cast<double>(PRNGS(s.seed)) * static_cast<double>(n) / draws::MODULUS;
    // Below n in magnitude, but for a generator stuck at its fixed point,
    // which draws the modulus itself: the quotient is then n, and where
    // n +- 1 would pass the integer range the result is n.
    if (!(std::fabs(q) < TWO_63)) {
      r.integer = n;
      return 3;
    }
    const auto t = static_cast<int64_t>(q);
    int64_t v;
    if (__builtin_add_overflow(t, n > 0 ? 1 : -1, &v)) v = n;
    r.integer = v;
    return 3;
  }
  // Whole numbers held as doubles: the truncation is taken as a double, so
  // that a NaN, an infinity or a quotient beyond every integer needs no
  // conversion (a NaN stays NaN, an infinity infinite). A product past the
  // largest double is divided first instead, so that a finite number never
  // rolls an infinity.
  static double component(double x, int64_t *seed) {
    if (x == 0) return std::nan("");
    const double r = static_cast<double>(PRNGS(seed));
    double q = r * x / draws::MODULUS;
    if (std::isinf(q) && std::isfinite(x)) q = r / draws::MODULUS * x;
    if (x > 0) return std::trunc(q) + 1.0;
    if (x < 0) return std::trunc(q) - 1.0;
    return q;
  }
};

}  // namespace
