// DEAL: distinct values of the range from #IO on, the conversions of real
// operands and the order of the errors, operands that are never written,
// and draws that end and stay in the range for every origin, every count
// up to the range and a generator stuck at one value.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "arrays_support.h"
#include "foundation/prngs.h"
#include "machine/contexts.h"
#include "machine/statistics.h"

namespace {

using arrays::records_of;
using arrays::show;

class Deal : public arrays::Arrays {
 protected:
  void SetUp() override {
    Arrays::SetUp();
    seed_ = prngs_seed;
    prngs_seed = 42;
  }
  void TearDown() override {
    set_origin(1);
    prngs_seed = seed_;
    Arrays::TearDown();
  }
  void set_origin(int64_t io) {
    static_cast<data *>(quads[0][QUADIO].data_pointer)->Integer.number = io;
  }
  // The values on top, in order.
  std::vector<int64_t> values() {
    std::vector<int64_t> v;
    for (uint32_t i = 0; i < top().elements; ++i) v.push_back(records_of(top())[i].Integer.number);
    return v;
  }
  // Whether the values on top are distinct and lie in io .. io + n - 1.
  bool distinct_in_range(int64_t io, int64_t n) {
    std::vector<int64_t> v = values();
    std::sort(v.begin(), v.end());
    if (std::adjacent_find(v.begin(), v.end()) != v.end()) return false;
    return v.empty() || (v.front() >= io && v.back() <= io + n - 1);
  }
  int64_t seed_ = 0;
};

TEST_F(Deal, DistinctValuesOfTheRange) {
  struct {
    const char *text;
    int64_t n, k;
  } cases[] = {
      {"10 10 DEAL .", 10, 10}, {"10 3 DEAL .", 10, 3},  {"1 1 DEAL .", 1, 1},
      {"10.0 3.0 DEAL .", 10, 3}, {"10.0 3 DEAL .", 10, 3}, {"(10) (3) DEAL .", 10, 3},
      {"10.0 1 DEAL .", 10, 1}, {"10.0 10 DEAL .", 10, 10}, {"1.0 1.0 DEAL .", 1, 1},
      {"1000 1000 DEAL .", 1000, 1000},
      // Within #CT of a whole number.
      {"2.0000000000000004 2.0 DEAL .", 2, 2},
      {"1e18 5 DEAL .", 1000000000000000000, 5},
  };
  for (int64_t io : {1, 0, -3}) {
    set_origin(io);
    for (auto &c : cases) {
      operations = 0;
      run_text(c.text);
      EXPECT_EQ(err, "") << c.text;
      ASSERT_EQ(depth(), 1) << c.text;
      EXPECT_EQ(top().elements, static_cast<uint32_t>(c.k)) << c.text;
      EXPECT_EQ(top().type_details, ISVECTOR | HASINTEGER | ISPROBABLE |
                                        (c.k == 1 ? uint32_t{ISONEELEMENT} : 0u))
          << c.text;
      EXPECT_EQ(top().element.depth, 1);
      EXPECT_EQ(top().shape_pointer->Integer.number, c.k);
      EXPECT_TRUE(distinct_in_range(io, c.n)) << c.text << " from " << io;
      EXPECT_EQ(operations, static_cast<double>(c.k));
      clear_stack();
    }
  }
  for (const char *text : {"10 0 DEAL .", "0 0 DEAL .", "10.0 0.0 DEAL .", "10.0 0 DEAL .",
                           "0.0 0 DEAL .", "0.0 0.0 DEAL .", "-0.0 0 DEAL ."}) {
    run_text(text);
    EXPECT_EQ(top().type_details, uint32_t{ISVECTOR | ISEMPTY | ISPROBABLE}) << text;
    EXPECT_EQ(top().elements, 0u);
    EXPECT_EQ(top().data_pointer, nullptr);
    EXPECT_EQ(top().shape_pointer->Integer.number, 0);
    clear_stack();
  }
}

TEST_F(Deal, DrawsFollowTheGenerator) {
  // With #IO 1 each value is 1 + trunc(n u / 2^31), drawn again while it
  // is one drawn before.
  int64_t state = 42;
  std::vector<int64_t> expected;
  while (expected.size() < 6) {
    auto u = static_cast<double>(PRNGS(&state));
    int64_t v = 1 + static_cast<int64_t>(std::trunc(20.0 * u / 2147483648.0));
    if (std::find(expected.begin(), expected.end(), v) == expected.end()) expected.push_back(v);
  }
  run_text("20 6 DEAL .");
  EXPECT_EQ(values(), expected);
  EXPECT_EQ(prngs_seed, state);
}

TEST_F(Deal, AStuckGeneratorStillEnds) {
  // Seeded by a multiple of the modulus, every draw is the same.
  for (int64_t io : {1, 0}) {
    set_origin(io);
    for (const char *text : {"10 10 DEAL .", "300 200 DEAL .", "5 1 DEAL ."}) {
      SEED_PRNGS(0, &prngs_seed, 2147483647);
      run_text(text);
      EXPECT_EQ(err, "") << text;
      int64_t n = std::stoll(text);
      EXPECT_TRUE(distinct_in_range(io, n)) << text << " from " << io;
      clear_stack();
    }
  }
}

TEST_F(Deal, TheOperandsAreNotWritten) {
  // Constants of the instruction array: their shape and their records stay.
  run_text("(10.0) (3.0) DEAL .");
  ASSERT_EQ(depth(), 1);
  for (int i : {0, 1}) {
    const pointer &constant = cells()[i];
    EXPECT_EQ(constant.type_details & (HASREAL | HASINTEGER), uint32_t{HASREAL});
    EXPECT_EQ(constant.shape_pointer->Integer.number, 1);
    EXPECT_EQ(records_of(constant)->Real.type, uint32_t{REAL});
  }
  EXPECT_DOUBLE_EQ(records_of(cells()[0])->Real.number, 10.0);
  clear_stack();
  run_text("10.0 @n SET n 3.0 DEAL n .");
  EXPECT_EQ(show(top()), "10r");
}

TEST_F(Deal, Refusals) {
  struct {
    const char *operands;
    int number;
  } cases[] = {
      {"10 11", 43},
      {"10.0 11.0", 43},
      {"10.0 11", 43},
      {"0.0 1", 43},
      {"0 1", 43},
      {"10 3.0", 144},
      {"1i1 3", 144},
      {"-1 0", 144},
      {"10 -1", 144},
      {"'a' 1", 144},
      {"-1.0 0.0", 42},
      {"10.5 1.0", 42},
      {"10.0 2.5", 42},
      {"10.0 -1", 42},
      {"10.0 'a'", 42},
      {"1e300 1.0", 42},
      {"9223372036854775808.0 1.0", 42},
      {"(1 2) 1", 42},
      {"10 (1 2)", 42},
      {"'a' (1 2)", 42},
      {"'x' AT 1", 42},
      {"10000000000 5000000000", 994},
  };
  for (auto &c : cases) {
    run_text(std::string(c.operands) + " .");
    pointer left = at(1), right = top();
    int64_t state = prngs_seed;
    run_text("DEAL .");
    std::string head = std::to_string(c.number) + " - ";
    EXPECT_EQ(first_error().rfind(head, 0), 0u) << c.operands << ": " << err;
    ASSERT_EQ(depth(), 2) << c.operands;
    EXPECT_EQ(std::memcmp(&left, &at(1), sizeof left), 0) << c.operands;
    EXPECT_EQ(std::memcmp(&right, &top(), sizeof right), 0) << c.operands;
    EXPECT_EQ(prngs_seed, state) << c.operands;
    clear_stack();
  }
}

TEST_F(Deal, AWholeLargeRange) {
  run_text("100000 100000 DEAL .");
  std::vector<int64_t> v = values();
  std::sort(v.begin(), v.end());
  std::vector<int64_t> all(100000);
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(v, all);
}

}  // namespace
