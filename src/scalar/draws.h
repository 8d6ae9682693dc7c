// What ROLL and RANDOM share: the divisors of their draws, a character
// drawn between the blank and a given one, and the draw of a number's
// components, each on its own.
#pragma once

#include <cstdint>

#include "foundation/prngs.h"
#include "scalar/monadic.h"
#include "scalar/truth.h"

namespace draws {

// Draws divided by this scale the numbers, strictly inside (0, 1); the
// characters are scaled by a slightly larger divisor.
constexpr double MODULUS = truth::MODULUS;
constexpr double CHARACTERS = 2147483679.0;

// A character c from the blank up to c (for c below the blank, between
// c + 2 and the blank), drawn once; 3 operations.
inline uint64_t character(uint8_t c, scalar::value &r, int64_t *seed) {
  const int d = static_cast<int>(c) - 31;
  const double f = static_cast<double>(PRNGS(seed)) / CHARACTERS;
  r.type = ASCII;
  r.subtype = GENERIC_;
  r.subdetail = PROBABLE_;
  // |f d| < 224: the truncation is defined and the code fits a byte.
  r.integer = static_cast<uint8_t>(0x20 + static_cast<int>(f * d));
  return 3;
}

// The real and hypercomplex elements of a drawing member: each component
// drawn by Member::component, Cost operations each; the result keeps the
// number's kind, marked _PROBABLE_, and the value ISPROBABLE.
template <class Member, uint64_t Cost>
struct components : monadic_member {
  template <uint32_t K>
  static uint64_t numbers(const data &a, scalar::value &r, monadic_state &s) {
    s.flags |= ISPROBABLE;
    head(r, K, NUMBER_, PROBABLE_);
    double c[8];
    components_of<K>(a, c);
    constexpr int m = component_count(K);
    for (int k = 0; k < m; ++k) r.c[k] = Member::component(c[k], s.seed);
    return Cost * static_cast<uint64_t>(m);
  }
  static uint64_t real(const data &a, scalar::value &r, monadic_state &s) {
    return numbers<REAL>(a, r, s);
  }
  static uint64_t complex_(const data &a, scalar::value &r, monadic_state &s) {
    return numbers<COMPLEX>(a, r, s);
  }
  static uint64_t quaternion_(const data &a, scalar::value &r, monadic_state &s) {
    return numbers<QUATERNION>(a, r, s);
  }
  static uint64_t octonion_(const data &a, const octonion &, scalar::value &r,
                            monadic_state &s) {
    return numbers<OCTONION>(a, r, s);
  }
};

}  // namespace draws
