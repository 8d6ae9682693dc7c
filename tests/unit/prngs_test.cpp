// A seeded program must draw the same numbers on every machine and thread
// count, so the exact sequence and seeding rule are pinned here.
#include "foundation/prngs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

constexpr int64_t MODULUS = 2147483647;

// 48271·s mod (2^31 - 1), in 64 bits without Schrage's split.
uint64_t reference_step(int64_t state) {
  // Reducing the state first keeps the product below 48271·2^31, under 2^47; a start of INT64_MAX
  // would overflow without it.
  int64_t t = 48271 * (state % MODULUS) % MODULUS;
  // A zero residue is reported as MODULUS, so results run from 1 to MODULUS. The two are
  // congruent, so the next step is unaffected.
  return static_cast<uint64_t>(t == 0 ? MODULUS : t);
}

TEST(Prng, SequenceFromTheBaseState) {
  int64_t s = 123456789;
  for (uint64_t expected :
       {115541394ull, 283598515ull, 1523151587ull, 652633738ull, 1845549155ull}) {
    EXPECT_EQ(PRNGS(&s), expected);
    // The draw is the new state itself, unscaled.
    EXPECT_EQ(s, static_cast<int64_t>(expected));
  }
}

TEST(Prng, SeedingSetsTheState) {
  struct row {
    uint32_t processor;
    int64_t x, state;
    uint64_t first;
  };
  // Seed 0 selects the base state plus 22925 per processor: 123456789 + 22925 = 123479714. Seed
  // MODULUS also reduces to 0 but keeps that state, so zero is tested before the reduction.
  const row rows[] = {
      {0, 0, 123456789, 115541394},
      {1, 0, 123479714, 1222154069},
      {0, 5, 5, 241355},
      {0, 2147483652, 5, 241355},  // a positive seed is reduced
      {0, 1, 1, 48271},
      {0, MODULUS, 0, 2147483647},
      // The processor offset is formed in 32 bits: 22925·187349 wraps to 8529.
      {187349, 0, 123465318, 527244753},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "processor " << r.processor << ", seed " << r.x);
    // A junk start value shows that seeding overwrites the state whatever it held.
    int64_t s = -42;
    SEED_PRNGS(r.processor, &s, r.x);
    EXPECT_EQ(s, r.state);
    EXPECT_EQ(PRNGS(&s), r.first);
  }
}

TEST(Prng, MultiplesOfTheModulusStayFixed) {
  for (int64_t start : {int64_t{0}, MODULUS, 2 * MODULUS, 1000 * MODULUS}) {
    int64_t s = start;
    // Mismatches are counted so that a broken generator reports once per start, not a thousand
    // times.
    int differing = 0;
    for (int i = 0; i < 1000; ++i)
      if (PRNGS(&s) != 2147483647u) ++differing;
    EXPECT_EQ(differing, 0) << start;
    EXPECT_EQ(s, MODULUS);
  }
}

TEST(Prng, LargeStatesStayInRange) {
  int64_t seeded;
  SEED_PRNGS(64, &seeded, MODULUS - 1);
  // The offset is added after the reduction and not reduced again: 2147483646 + 1467200 =
  // 2148950846, a state above the modulus.
  EXPECT_EQ(seeded, MODULUS - 1 + 22925 * 64);
  for (int64_t start : {seeded, MODULUS + 1, 3 * MODULUS + 7, INT64_MAX}) {
    SCOPED_TRACE(start);
    // The expected chain advances through reference_step alone, so an error in s cannot carry over
    // into it.
    int64_t s = start, expected = start;
    for (int i = 0; i < 100; ++i) {
      uint64_t v = PRNGS(&s);
      ASSERT_GE(v, 1u);
      ASSERT_LE(v, 2147483647u);
      uint64_t want = reference_step(expected);
      ASSERT_EQ(v, want) << "draw " << i;
      expected = static_cast<int64_t>(want);
    }
  }
}

TEST(Prng, NegativeSeedTakesTheClock) {
  for (uint32_t processor : {0u, 2u}) {
    // Clock readings on both sides of the call bracket the one taken inside it.
    int64_t before = static_cast<int64_t>(std::time(nullptr)) % MODULUS;
    int64_t s = 0;
    SEED_PRNGS(processor, &s, -1);
    int64_t after = static_cast<int64_t>(std::time(nullptr)) % MODULUS;
    // Taking the processor's offset off again, 45850 for processor 2, leaves the clock's part.
    int64_t base = s - 22925 * static_cast<int64_t>(processor);
    EXPECT_GE(base, before) << processor;
    EXPECT_LE(base, after) << processor;
    EXPECT_GE(s, 1);
    EXPECT_LE(s, MODULUS - 1);
  }
}

}  // namespace
