/*
 * Seeds the state that PRNGS advances; the offset sum is stored unreduced, because PRNGS reduces
 * any state outside its range before the step.
 */
#include "foundation/prngs.h"

#include <ctime>

int64_t prngs_seed = 123456789;

namespace prngs_detail {

int64_t reduced(int64_t s) {
  s %= MODULUS;
  // The remainder keeps the dividend's sign: -1 stays -1, then becomes 2147483646.
  return s < 0 ? s + MODULUS : s;
}

}  // namespace prngs_detail

void SEED_PRNGS(uint32_t this_processor, int64_t *state, int64_t x) {
  using prngs_detail::MODULUS;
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
