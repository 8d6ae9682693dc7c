// The pseudo-random generator: Park and Miller's minimal standard
// (multiplier 48271, modulus 2^31 - 1) by Schrage's method, one state per
// thread.
#pragma once

#include <cstdint>

extern int64_t prngs_seed;  // the main thread's state

namespace prngs_detail {
constexpr int64_t MODULUS = 2147483647;  // 2^31 - 1
constexpr int64_t QUOTIENT = 44488;      // MODULUS / 48271
constexpr int64_t REMAINDER = 3399;      // MODULUS % 48271
// A state outside 1 .. MODULUS - 1 reduced into 0 .. MODULUS - 1.
int64_t reduced(int64_t s);
}  // namespace prngs_detail

// Advances the state and returns it, 1 to 2147483647. Inline, since the
// random functions draw once per element and the step is a few operations.
inline uint64_t PRNGS(int64_t *state) {
  using namespace prngs_detail;
  int64_t s = *state;
  // Any other state reduces first, so that no stored value can overflow
  // the step; 0 and multiples of the modulus stay at the fixed point
  // 2147483647.
  if (s <= 0 || s >= MODULUS) s = reduced(s);
  int64_t hi = s / QUOTIENT;
  int64_t lo = s - QUOTIENT * hi;
  int64_t t = 48271 * lo - REMAINDER * hi;
  if (t <= 0) t += MODULUS;
  *state = t;
  return static_cast<uint64_t>(t);
}
// Seeds processor this_processor's state from x: x > 0 its residue, 0 a
// fixed base, x < 0 the clock; each processor is offset by its number.
void SEED_PRNGS(uint32_t this_processor, int64_t *state, int64_t x);
void GetSeed(int64_t *x, const int64_t *state);
