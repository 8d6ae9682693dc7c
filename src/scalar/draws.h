// What ROLL and RANDOM share: the divisors of their draws, and a character
// drawn between the blank and a given one.
#pragma once

#include <cstdint>

#include "foundation/prngs.h"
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

}  // namespace draws
