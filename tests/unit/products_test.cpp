// The products and quotients of every kind, pinned to the last bit: the
// octonion unit table as a whole, non-associativity, the quaternion forms
// that leave out a zero k, the complex branches, and every fixed count.
#include "foundation/products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace products;

const double inf = HUGE_VAL;
const double nan_ = std::nan("");

// Identical doubles: the sign of a zero counts, and a NaN equals a NaN.
// Equal ones: the sign of a zero does not count.
bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}
bool equal(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
testing::AssertionResult Same(const std::vector<double> &got, const std::vector<double> &want,
                              bool (*match)(double, double) = same) {
  bool ok = got.size() == want.size();
  for (std::size_t k = 0; ok && k < got.size(); ++k) ok = match(got[k], want[k]);
  if (ok) return testing::AssertionSuccess();
  std::string s;
  for (double x : got) s += " " + std::to_string(x);
  return testing::AssertionFailure() << "got" << s;
}

template <int NA, int NB>
std::vector<double> times(std::vector<double> a, std::vector<double> b) {
  a.resize(8);
  b.resize(8);
  double r[8];
  product<NA, NB>(a.data(), b.data(), r);
  return {r, r + (NA > NB ? NA : NB)};
}
template <int NA, int NB>
std::vector<double> over(std::vector<double> a, std::vector<double> b) {
  a.resize(8);
  b.resize(8);
  double r[8];
  quotient<NA, NB>(a.data(), b.data(), r);
  return {r, r + (NA > NB ? NA : NB)};
}

std::vector<double> unit(int u) {
  std::vector<double> e(8, 0.0);
  e[static_cast<std::size_t>(u)] = 1;
  return e;
}

// The products of the imaginary units as the table of the octonions
// writes them, the left factor by row.
const char *const TABLE[7][7] = {
    {"-1", "k", "-j", "m", "-l", "-o", "n"},   {"-k", "-1", "i", "n", "o", "-l", "-m"},
    {"j", "-i", "-1", "o", "-n", "m", "-l"},   {"-m", "-n", "-o", "-1", "i", "j", "k"},
    {"l", "-o", "n", "-i", "-1", "-k", "j"},   {"o", "l", "-m", "-j", "k", "-1", "-i"},
    {"-n", "m", "l", "-k", "-j", "i", "-1"},
};

std::vector<double> named(const std::string &s) {
  bool minus = s[0] == '-';
  char c = s.back();
  const int u = c == '1' ? 0 : 1 + static_cast<int>(std::string("ijklmno").find(c));
  std::vector<double> e = unit(u);
  if (minus) e[static_cast<std::size_t>(u)] = -1;
  return e;
}

TEST(Products, TheOctonionUnitsMultiplyAsTheirTable) {
  for (int p = 1; p < 8; ++p)
    for (int q = 1; q < 8; ++q) {
      SCOPED_TRACE(std::to_string(p) + " x " + std::to_string(q));
      EXPECT_TRUE(Same(times<8, 8>(unit(p), unit(q)), named(TABLE[p - 1][q - 1])));
    }
  // 1 times a unit is that unit, on either side.
  for (int u = 0; u < 8; ++u) {
    EXPECT_TRUE(Same(times<8, 8>(unit(0), unit(u)), unit(u)));
    EXPECT_TRUE(Same(times<8, 8>(unit(u), unit(0)), unit(u)));
  }
}

TEST(Products, OctonionsAreNotAssociative) {
  const auto i = unit(1), j = unit(2), l = unit(4);
  EXPECT_TRUE(Same(times<8, 8>(times<8, 8>(i, j), l), named("o")));
  EXPECT_TRUE(Same(times<8, 8>(i, times<8, 8>(j, l)), named("-o")));
}

// A lower kind takes part with its own components only: its missing ones
// never meet an infinity or a NaN.
TEST(Products, LowerKindsBringOnlyTheirComponents) {
  EXPECT_TRUE(Same(times<2, 8>({0, 1}, unit(2)), named("k")));
  EXPECT_TRUE(Same(times<8, 2>(unit(2), {0, 1}), named("-k")));
  EXPECT_TRUE(Same(times<4, 8>({0, 0, 0, 1}, unit(4)), named("o")));
  EXPECT_TRUE(Same(times<8, 4>(unit(4), {0, 0, 0, 1}), named("-o")));
  EXPECT_TRUE(Same(times<8, 2>(unit(4), {0, 1}), named("-m")));
  EXPECT_TRUE(Same(times<2, 8>({0, 1}, unit(4)), named("m")));
  EXPECT_TRUE(Same(times<2, 8>({2, 0}, {inf}), {inf, nan_, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Same(times<8, 2>({inf}, {2, 0}), {inf, nan_, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Same(times<1, 8>({0}, {inf, 1}), {nan_, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Same(times<1, 4>({0}, {inf, 1, 1, 1}), {nan_, 0, 0, 0}));
  EXPECT_TRUE(Same(times<2, 4>({0, 1}, {0, 0, 1, 0}), {0, 0, 0, 1}));
  EXPECT_TRUE(Same(times<4, 2>({0, 0, 1, 0}, {0, 1}), {0, 0, 0, -1}));
  // 2^53 + 1 enters as the double it rounds to.
  EXPECT_TRUE(Same(times<1, 8>({9007199254740993.0}, {1}), {9007199254740992.0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Products, QuaternionsLeaveOutTheTermsOfAZeroK) {
  double r[4];
  struct row {
    std::vector<double> a, b, want;
    uint64_t count;
  } rows[] = {
      {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, 14},
      {{0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, -1}, 14},
      {{1, 2, 3, 0}, {4, 5, 6, 0}, {4 - 10 - 18, 5 + 8, 6 + 12, 12 - 15}, 14},
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {5 - 12 - 21 - 32, 6 + 10 + 24 - 28, 7 + 15 + 24 - 16, 8 + 20 + 14 - 18}, 28},
      // The left k is zero: 0 × ∞ of the real part is never formed.
      {{1, 0, 0, 0}, {0, 0, 0, inf}, {0, nan_, nan_, inf}, 20},
      // -0 is zero; NaN is not.
      {{1, 0, 0, -0.0}, {0, 0, 0, inf}, {0, nan_, nan_, inf}, 20},
      {{1, 0, 0, nan_}, {0, 0, 0, inf}, {nan_, nan_, nan_, nan_}, 28},
      {{0, 0, 0, 2}, {1, 1, 1, 0}, {0, -2, 2, 2}, 20},
  };
  for (const row &w : rows) {
    EXPECT_EQ(quaternion_product(w.a.data(), w.b.data(), r), w.count);
    EXPECT_TRUE(Same({r, r + 4}, w.want));
  }
  struct quotient_row {
    std::vector<double> a, b, want;
    uint64_t count;
  } quotients[] = {
      {{0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, -1, 0}, 31},
      {{0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, 34},
      {{1, 2, 3, 0}, {4, 5, 6, 0}, {32.0 / 77, (8 - 5) / 77.0, (12 - 6) / 77.0, (15 - 12) / 77.0}, 26},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 0, 0, 0}, 42},
      {{1, 2, 3, 4}, {0, 0, 0, 0}, {nan_, nan_, nan_, nan_}, 31},
  };
  for (const quotient_row &w : quotients) {
    EXPECT_EQ(quaternion_quotient(w.a.data(), w.b.data(), r), w.count);
    EXPECT_TRUE(Same({r, r + 4}, w.want));
  }
}

TEST(Products, QuotientsAreRightDivisions) {
  const auto i = unit(1), j = unit(2), l = unit(4);
  // The conjugate's zeros are -0, and the sign of a zero result follows
  // them: where it is not pinned below, only the values count.
  EXPECT_TRUE(Same(over<8, 8>(i, j), named("-k"), equal));
  EXPECT_TRUE(Same(over<8, 8>(j, i), named("k"), equal));
  EXPECT_TRUE(Same(over<8, 8>(l, i), named("m"), equal));
  EXPECT_TRUE(Same(over<8, 8>(i, l), named("-m"), equal));
  EXPECT_TRUE(Same(over<1, 8>({1}, i), named("-i"), equal));
  EXPECT_TRUE(Same(over<1, 8>({2}, {1, 1, 1, 1, 1, 1, 1, 1}),
                   {0.25, -0.25, -0.25, -0.25, -0.25, -0.25, -0.25, -0.25}));
  EXPECT_TRUE(Same(over<8, 1>({1, 1, 1, 1, 1, 1, 1, 1}, {2}), std::vector<double>(8, 0.5)));
  EXPECT_TRUE(Same(over<8, 2>({1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}), {2, -1, -4, 3, -6, 5, 8, -7}));
  // Term by term as the numerator's sums are written: -0·0 - 1·0 is -0.
  EXPECT_TRUE(Same(over<2, 8>({0, 1}, i), {1, 0, 0, -0.0, 0, -0.0, -0.0, 0}));
  EXPECT_TRUE(Same(over<8, 1>({1, 0, -1, 2}, {0}), {inf, nan_, -inf, inf, nan_, nan_, nan_, nan_}));
  EXPECT_TRUE(Same(over<8, 8>(std::vector<double>(8, 1), {}), std::vector<double>(8, nan_)));
  EXPECT_TRUE(Same(over<1, 8>({3}, {}), std::vector<double>(8, nan_)));
  EXPECT_TRUE(Same(over<2, 8>({1, 0}, {inf}), {nan_, nan_, 0, 0, 0, 0, 0, 0}, equal));
  // The norm is not scaled: it overflows.
  EXPECT_TRUE(Same(over<8, 8>(std::vector<double>(8, 1), {1e200}), std::vector<double>(8, 0.0), equal));
  EXPECT_TRUE(Same(over<1, 4>({2}, {1, 1, 1, 1}), {0.5, -0.5, -0.5, -0.5}));
  EXPECT_TRUE(Same(over<4, 1>({1, 1, 1, 1}, {2}), {0.5, 0.5, 0.5, 0.5}));
  EXPECT_TRUE(Same(over<4, 1>({1, 2, 3, 4}, {0}), {inf, inf, inf, inf}));
  EXPECT_TRUE(Same(over<1, 4>({3}, {1, 2, 3, 4}), {0.1, -0.2, -0.3, -0.4}));
}

TEST(Products, ComplexBranchesAndCounts) {
  double r[2];
  struct row {
    double a, b, c, d, re, im;
    uint64_t count;
  } products_[] = {
      {3, 4, 1, 2, -5, 10, 6},
      {1, 0, 0, 1, 0, 1, 2},
      {2, 0, 5, 0, 10, 0, 1},
      {2, 3, 4, 0, 8, 12, 2},
      // A NaN from infinite operands is the infinity they stand for; a NaN
      // operand stays NaN.
      {inf, inf, 1, 1, inf, inf, 6},
      {nan_, 1, 1, 1, nan_, nan_, 6},
      {nan_, 0, 2, 0, nan_, 0, 1},
  };
  for (const row &w : products_) {
    EXPECT_EQ(complex_product(w.a, w.b, w.c, w.d, r), w.count);
    EXPECT_TRUE(Same({r[0], r[1]}, {w.re, w.im}));
  }
  row quotients[] = {
      {1, 0, 0, 1, 0, -1, 7},
      {1, 1, 1, 1, 1, 0, 11},
      {2, 2, 2, 0, 1, 1, 5},
      {3, 0, 2, 1, 1.2, -0.6, 7},
      {3, 1.5, 2, 0, 1.5, 0.75, 5},
      {3, 0, 2, 0, 1.5, 0, 1},
      {1, 0, 0, 0, inf, 0, 1},
      {1, 1, 0, 0, nan_, nan_, 5},
      {1, 1, 1e200, 1e200, 0, 0, 11},
  };
  for (const row &w : quotients) {
    EXPECT_EQ(complex_quotient(w.a, w.b, w.c, w.d, r), w.count);
    EXPECT_TRUE(Same({r[0], r[1]}, {w.re, w.im})) << w.a << " " << w.b << " / " << w.c << " " << w.d;
  }
  // A real over a complex has no shortcut for a zero imaginary part.
  real_over_complex(6, 2, 0, r);
  EXPECT_TRUE(Same({r[0], r[1]}, {3, -0.0}));
  real_over_complex(1, 0, 1, r);
  EXPECT_TRUE(Same({r[0], r[1]}, {0, -1}));
  real_over_complex(1, 0, 0, r);
  EXPECT_TRUE(Same({r[0], r[1]}, {nan_, nan_}));
}

// The counts of every pair, left by right, as they are stated: the two
// orders of a mixed octonion product differ.
TEST(Products, EveryPairCountsItsConstant) {
  struct row {
    int na, nb;
    uint64_t product, quotient;
  } rows[] = {
      {1, 4, 4, 18}, {4, 1, 4, 4},   {2, 4, 12, 26},  {4, 2, 12, 20},   {4, 4, 28, 42},
      {1, 8, 8, 38}, {8, 1, 8, 8},   {2, 8, 24, 54},  {8, 2, 26, 37},   {4, 8, 56, 86},
      {8, 4, 59, 74}, {8, 8, 120, 150},
  };
  for (const row &w : rows) {
    EXPECT_EQ(product_count(w.na, w.nb), w.product) << w.na << " x " << w.nb;
    EXPECT_EQ(quotient_count(w.na, w.nb), w.quotient) << w.na << " / " << w.nb;
  }
}

}  // namespace
