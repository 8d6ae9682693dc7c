// The pseudo-random generator: Park and Miller's minimal standard
// (multiplier 48271, modulus 2^31 - 1) by Schrage's method, one state per
// thread.
#pragma once

#include <cstdint>

extern int64_t prngs_seed;  // the main thread's state

// Advances the state and returns it, 1 to 2147483647.
uint64_t PRNGS(int64_t *state);
// Seeds processor this_processor's state from x: x > 0 its residue, 0 a
// fixed base, x < 0 the clock; each processor is offset by its number.
void SEED_PRNGS(uint32_t this_processor, int64_t *state, int64_t x);
void GetSeed(int64_t *x, const int64_t *state);
