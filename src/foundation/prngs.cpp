#include "foundation/prngs.h"

#include <ctime>

int64_t prngs_seed = 123456789;

namespace {
constexpr int64_t MODULUS = 2147483647;  // 2^31 - 1
constexpr int64_t QUOTIENT = 44488;      // MODULUS / 48271
constexpr int64_t REMAINDER = 3399;      // MODULUS % 48271
}  // namespace

uint64_t PRNGS(int64_t *state) {
  // Any state reduces first, so that no stored value can overflow the step;
  // 0 and multiples of the modulus stay at the fixed point 2147483647.
  int64_t s = *state % MODULUS;
  if (s < 0) s += MODULUS;
  int64_t hi = s / QUOTIENT;
  int64_t lo = s - QUOTIENT * hi;
  int64_t t = 48271 * lo - REMAINDER * hi;
  if (t <= 0) t += MODULUS;
  *state = t;
  return static_cast<uint64_t>(t);
}

void SEED_PRNGS(uint32_t this_processor, int64_t *state, int64_t x) {
  int64_t base;
  if (x > 0)
    base = x % MODULUS;
  else if (x == 0)
    base = 123456789;
  else
    base = static_cast<int64_t>(static_cast<uint64_t>(std::time(nullptr)) %
                                static_cast<uint64_t>(MODULUS));
  *state = base + static_cast<int64_t>(static_cast<uint32_t>(22925u * this_processor));
}

void GetSeed(int64_t *x, const int64_t *state) { *x = *state; }
