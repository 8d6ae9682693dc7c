// The slices that split a job's elements among the threads.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "machine/coprocessor.h"

namespace {

struct min_parallel {
  int64_t saved = MIN_PARALLEL;
  explicit min_parallel(int64_t m) { MIN_PARALLEL = m; }
  ~min_parallel() { MIN_PARALLEL = saved; }
};

std::vector<std::pair<int64_t, int64_t>> slices(uint32_t n, uint32_t p) {
  std::vector<std::pair<int64_t, int64_t>> s;
  for (uint32_t t = 0; t < p; ++t) s.emplace_back(LOWER(n, p, t), UPPER(n, p, t));
  return s;
}

using bounds = std::vector<std::pair<int64_t, int64_t>>;

TEST(Slices, WorkedCases) {
  struct {
    int64_t m;
    uint32_t n, p;
    bounds expected;
  } cases[] = {
      {3, 10, 3, {{0, 1}, {2, 4}, {5, 9}}},  // each would get more than M
      {5, 10, 3, {{0, 2}, {3, 5}, {6, 9}}},  // dealt out evenly
      {1001, 5001, 2, {{0, 2499}, {2500, 5000}}},
      {1001, 7, 1, {{0, 6}}},
  };
  for (const auto &c : cases) {
    min_parallel m(c.m);
    EXPECT_EQ(slices(c.n, c.p), c.expected) << c.n << " on " << c.p;
  }
}

// Every element lies in exactly one slice, in order, and no slice reaches
// outside the elements, for every thread count and size, also where the
// bounds' own arithmetic would overlap or overrun (p = 16, n = 28; M = 1).
TEST(Slices, DisjointAndCoveringForEveryCount) {
  for (int64_t m : {1, 2, 3, 1001, 5000}) {
    min_parallel guard(m);
    for (uint32_t p = 1; p <= 64; ++p) {
      for (uint32_t n = 0; n <= 5000; ++n) {
        int64_t next = 0;
        for (uint32_t t = 0; t < p; ++t) {
          int64_t lo = LOWER(n, p, t), hi = UPPER(n, p, t);
          ASSERT_EQ(lo, next) << "M " << m << " p " << p << " n " << n << " t " << t;
          ASSERT_GE(hi, lo - 1);
          ASSERT_LE(hi, int64_t{n} - 1);
          next = hi + 1;
        }
        ASSERT_EQ(next, n) << "M " << m << " p " << p << " n " << n;
        // Beyond the threads taking part there is nothing to do.
        ASSERT_GT(LOWER(n, p, p), UPPER(n, p, p));
      }
    }
  }
}

}  // namespace
