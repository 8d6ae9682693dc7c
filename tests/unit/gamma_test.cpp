// The factorial and binomial coefficient: the values users have always seen,
// the coefficient wherever it is finite, and a defined value or error number
// for every input, NaN, the infinities and the poles included.
#include "foundation/gamma.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

uint64_t bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// got is want to a relative `rel` (0: to the bit, the sign of a zero
// counting); a NaN matches a NaN and an infinity only itself.
testing::AssertionResult Near(double got, double want, double rel) {
  bool ok;
  if (std::isnan(want))
    ok = std::isnan(got);
  else if (rel == 0 || std::isinf(want) || want == 0)
    ok = bits(got) == bits(want);
  else
    ok = std::fabs(got - want) <= rel * std::fabs(want);
  if (ok) return testing::AssertionSuccess();
  char text[96];
  std::snprintf(text, sizeof text, "%.17g is not %.17g", got, want);
  return testing::AssertionFailure() << text;
}

TEST(Factor, Values) {
  struct row {
    double n, want, rel;
    int err;
  };
  const row rows[] = {
      {0, 1, 0, 0},
      {1, 1, 0, 0},
      {2, 2, 0, 0},
      {5, 120, 0, 0},
      {20, 2432902008176640000.0, 0, 0},
      {0.5, 0.886226925452758, 0, 0},
      {1e-9, 0.99999999942278434, DBL_EPSILON, 0},  // 1 - 0.5772e-9
      {-0.5, 1.772453850905516, 1e-15, 0},
      {-2.5, 2.363271801207355, 1e-15, 0},
      {-1, -0.0, 0, 36},
      {-3, -0.0, 0, 36},
      {170.5, 9.4833675668247993e307, 1e-13, 0},
      {171.2, inf, 0, 0},
      // Beyond the table of the recurrence: each ends at once.
      {nan_, nan_, 0, 0},
      {inf, inf, 0, 0},
      {1e300, inf, 0, 0},
      {0x1p60, inf, 0, 0},
      {-inf, -0.0, 0, 36},
      {-1e300, -0.0, 0, 36},
      {-0x1p52, -0.0, 0, 36},
      {-200.5, 0.0, 0, 0},             // below the smallest double, positive
      {-201.5, -0.0, 0, 0},            // and negative
      {-(0x1p51 + 0.5), 0.0, 0, 0},    // 2^51 negative factors
      {-(0x1p51 + 1.5), -0.0, 0, 0},
      {1e-300, 1, DBL_EPSILON, 0},
      {-1e-300, 1, DBL_EPSILON, 0},
  };
  for (const row &r : rows) {
    aplerr = -1;
    EXPECT_TRUE(Near(factor(r.n), r.want, r.rel)) << "factor(" << r.n << ")";
    EXPECT_EQ(aplerr, r.err) << "factor(" << r.n << ")";
    EXPECT_EQ(gamma_flops, 0u);
  }
}

TEST(Binom, Values) {
  struct row {
    double a, b, want, rel;
    int err;
  };
  const double tiny = 0x1p-70;
  const row rows[] = {
      // b over a, as the recurrences and products have always given it.
      {2, 5, 10, 0, 0},
      {6, 5, 0, 0, 0},
      {-1, 5, 0, 0, 0},
      {0, 7, 1, 0, 0},
      {7, 7, 1, 0, 0},
      {9, 7, 0, 0, 0},
      {2, -3, 6, 0, 0},
      {2, -5, 15, 0, 0},
      {3, -2, -4, 0, 0},
      {-3, -1, 1, 0, 0},
      {-3, -2, -2, 0, 0},
      {-4, -2, 3, 0, 0},
      {-2, -1, -1, 0, 0},
      {-1, -3, 0, 0, 0},
      {1, 2.5, 2.5, 1e-15, 0},
      {0.5, 0, 0.63661977236758134, 1e-15, 0},
      // None out of anything, all out of as many, and all but one: exactly
      // 1, 1 and b, fractional or whole.
      {0, 0, 1, 0, 0},
      {0, -3, 1, 0, 0},
      {-3, -3, 1, 0, 0},
      {0, 2.5, 1, 0, 0},
      {0, 0.5, 1, 0, 0},
      {0, 1.5, 1, 0, 0},
      {0, -2.5, 1, 0, 0},
      {2.5, 2.5, 1, 0, 0},
      {-0.5, -0.5, 1, 0, 0},
      {1, 3, 3, 0, 0},
      {1.5, 2.5, 2.5, 0, 0},
      {0.5, 1.5, 1.5, 0, 0},
      {2, 3, 3, 0, 0},
      {1.5, -2, 0, 0, 40},
      {0.5, -inf, 0, 0, 40},
      // Finite coefficients whose products or factorials leave the doubles.
      {200, 400, 1.0295250013541443e119, 1e-15, 0},
      {500, 1000, 2.7028824094543657e299, 1e-15, 0},
      {515, 1030, inf, 0, 0},
      {1000, 2000, inf, 0, 0},
      {3, 1e17, 1.6666666666666666e50, 1e-15, 0},
      {100.5, 200, 9.0323550445031249e58, 1e-14, 0},
      {1000, 1000.5, 35.695861302854496, 1e-13, 0},
      {1699.2, 1700.5, 13574.885914537107, 1e-13, 0},
      {2.5, 1e6, 300900547036039.27, 1e-14, 0},
      {0.5, 1e20, 11283791670.955126, 1e-14, 0},
      {0.5, 1e300, 1.1283791670955126e150, 1e-13, 0},
      {2, -1e6 - 0.5, 500001000000.375, 1e-15, 0},
      {3, -200.5, -1363525.3125, 1e-14, 0},
      {1e6, -2.5, 752254188.53801592, 1e-13, 0},
      {3, tiny, 2.8234431575143345e-22, 1e-15, 0},
      {5000, tiny, -1.6940658945086007e-25, 1e-13, 0},
      {1e15 + 0.25, 1e-20, 2.2507907903927646e-16, 1e-13, 0},
      // Zero coefficients: a pole of a! or of (b - a)! in the denominator.
      {-2, 0.5, 0, 0, 0},
      {2.5, 0.5, 0, 0, 0},
      {-1e300, 0.5, 0, 0, 0},
      // The infinities as limits, NaN where there is none.
      {nan_, 5, nan_, 0, 0},
      {2, nan_, nan_, 0, 0},
      {2, inf, inf, 0, 0},
      {inf, 5, 0, 0, 0},
      {inf, inf, 1, 0, 0},
      {-inf, inf, 0, 0, 0},
      {0.5, inf, inf, 0, 0},
      {-0.5, inf, 0, 0, 0},
      {inf, 0.5, 0, 0, 0},
      {-inf, 0.5, 0, 0, 0},
      {2, -inf, inf, 0, 0},
      {3, -inf, -inf, 0, 0},
      {inf, -3, nan_, 0, 0},
      {-inf, -3, nan_, 0, 0},
      {-inf, -1, nan_, 0, 0},
      // Huge integers end in a few steps.
      {2, 1e300, inf, 0, 0},
      {1e300, 2e300, inf, 0, 0},
      {1e15, 2e15, inf, 0, 0},
      {-1e300, -5, -inf, 0, 0},
      {1e300, -3, inf, 0, 0},
      {0x1p52 + 1, -3, -1.0141204801825846e31, 1e-15, 0},
  };
  for (const row &r : rows) {
    aplerr = -1;
    EXPECT_TRUE(Near(binom(r.a, r.b), r.want, r.rel)) << "binom(" << r.a << ", " << r.b << ")";
    EXPECT_EQ(aplerr, r.err) << "binom(" << r.a << ", " << r.b << ")";
  }
}

TEST(Binom, CountsEachReflection) {
  binom(-3, -1);
  EXPECT_EQ(gamma_flops, 6u);
  binom(2, 5);
  EXPECT_EQ(gamma_flops, 0u);
  binom(2.5, 7.5);
  EXPECT_EQ(gamma_flops, 0u);
}

// Both parts to a relative `rel` of the value's magnitude.
testing::AssertionResult NearC(const double *got, double re, double im, double rel) {
  double scale = std::hypot(re, im);
  bool ok = rel == 0 ? bits(got[0]) == bits(re) && bits(got[1]) == bits(im)
                     : std::fabs(got[0] - re) <= rel * scale && std::fabs(got[1] - im) <= rel * scale;
  if (ok) return testing::AssertionSuccess();
  char text[160];
  std::snprintf(text, sizeof text, "%.17g%+.17gi is not %.17g%+.17gi", got[0], got[1], re, im);
  return testing::AssertionFailure() << text;
}

struct complex_row {
  double x, y, CT, re, im, rel;
  int err;
  uint64_t flops;
};

TEST(Gammax, Values) {
  const complex_row rows[] = {
      {1, 1, 1e-15, 0.65296549642017, 0.34306583981655, 1e-13, 0, 2},
      {1, -1, 1e-15, 0.65296549642017, -0.34306583981655, 1e-13, 0, 2},
      {-1.5, 1, 1e-15, -0.46025215045076, -0.070568542035275, 1e-13, 0, 2},
      {-1.5, -1, 1e-15, -0.46025215045076, 0.070568542035275, 1e-13, 0, 2},
      {-1, 0.5, 1e-15, -0.39927947632919, -1.60338819413943, 1e-13, 0, 2},
      {-2, 1e-10, 1e-15, -0.42278866955898, 1e10, 1e-14, 0, 2},
      {20, 3, 1e-15, -1834746523182285149.2, 675088388762294084.83, 1e-13, 0, 2},
      // Nearly real: the real factorial, with its pole.
      {3, 1e-20, 1e-15, 6, 0, 0, 0, 0},
      {-1, 1e-20, 1e-15, -0.0, 0, 0, 36, 0},
      // Poles: zeta = 0 within the tolerance, and exactly.
      {-1, 1e-15, 1e-15, 0, 0, 0, 130, 0},
      {-1, 0, 0, 0, 0, 0, 130, 0},
  };
  for (const complex_row &r : rows) {
    const double z[2] = {r.x, r.y};
    double w[2] = {nan_, nan_};
    aplerr = -1;
    gammax(z, w, 1, r.CT);
    EXPECT_TRUE(NearC(w, r.re, r.im, r.rel)) << "gammax(" << r.x << ", " << r.y << ")";
    EXPECT_EQ(aplerr, r.err) << "gammax(" << r.x << ", " << r.y << ")";
    EXPECT_EQ(gamma_flops, r.flops) << "gammax(" << r.x << ", " << r.y << ")";
  }
}

// The logarithm of each path (shifted or not, reflected or not) is the
// logarithm of its factorial.
TEST(Gammax, LogarithmMode) {
  struct row {
    double x, y;
    uint64_t flops;
  };
  const row rows[] = {{1, 1, 4}, {-1.5, 1, 6}, {-1, 0.5, 4}, {20, 3, 2}, {-30.5, 2, 4}, {-1.5, -1, 6}};
  for (const row &r : rows) {
    const double z[2] = {r.x, r.y};
    double g[2], l[2];
    gammax(z, g, 1, 1e-15);
    gammax(z, l, 0, 1e-15);
    EXPECT_EQ(aplerr, 0);
    EXPECT_EQ(gamma_flops, r.flops) << r.x << ", " << r.y;
    const double e[2] = {std::exp(l[0]) * std::cos(l[1]), std::exp(l[0]) * std::sin(l[1])};
    EXPECT_TRUE(NearC(e, g[0], g[1], 1e-12)) << r.x << ", " << r.y;
  }
}

TEST(Gammax, ResultMayBeTheArgument) {
  double z[2] = {1, 1};
  gammax(z, z, 1, 1e-15);
  EXPECT_TRUE(NearC(z, 0.65296549642017, 0.34306583981655, 1e-13));
}

TEST(BinomC, Values) {
  struct row {
    complex_number k, n;
    double re, im, rel;
    int err;
    uint64_t flops;
  };
  const row rows[] = {
      {{2, 0}, {5, 0}, 10, 0, 0, 0, 0},
      {{1, 1}, {3, 1}, 2.5, 2.5, 1e-13, 0, 4},
      {{1, 1}, {3, 2}, 1.0963733641986964, 2.6538971301113843, 1e-13, 0, 6},
      // A pole of k! or (n - k)! is a zero coefficient, not an error...
      {{-2, 0}, {0.5, 0}, 0, 0, 0, 0, 0},
      {{2.5, 0}, {0.5, 0}, 0, 0, 0, 0, 0},
      // ...and one of n! is the error of n!.
      {{0.5, 0}, {-3, 0}, 0, 0, 0, 36, 0},
      {{0.5, 0}, {-1, 1e-15}, 0, 0, 0, 130, 2},
  };
  for (const row &r : rows) {
    complex_number got{nan_, nan_};
    aplerr = -1;
    binomC(&r.k, &r.n, &got, 1e-15);
    const double g[2] = {got.real, got.imaginary};
    if (r.err == 0) {
      EXPECT_TRUE(NearC(g, r.re, r.im, r.rel)) << r.k.real << " " << r.n.real;
    }
    EXPECT_EQ(aplerr, r.err) << r.k.real << " " << r.n.real;
    EXPECT_EQ(gamma_flops, r.flops) << r.k.real << " " << r.n.real;
  }
}

TEST(BinomC, ResultMayBeEitherArgument) {
  complex_number k{1, 1}, n{3, 2}, want;
  binomC(&k, &n, &want, 1e-15);
  complex_number k2 = k, n2 = n;
  binomC(&k2, &n2, &k2, 1e-15);
  binomC(&k, &n2, &n2, 1e-15);
  EXPECT_EQ(bits(k2.real), bits(want.real));
  EXPECT_EQ(bits(k2.imaginary), bits(want.imaginary));
  EXPECT_EQ(bits(n2.real), bits(want.real));
  EXPECT_EQ(bits(n2.imaginary), bits(want.imaginary));
}

TEST(Gamma, EachThreadHasItsOwnErrorAndCount) {
  factor(-1);
  ASSERT_EQ(aplerr, 36);
  int worker_err = -1;
  uint64_t worker_flops = 0;
  std::thread([&] {
    binom(-3, -1);
    worker_err = aplerr;
    worker_flops = gamma_flops;
  }).join();
  EXPECT_EQ(worker_err, 0);
  EXPECT_EQ(worker_flops, 6u);
  EXPECT_EQ(aplerr, 36);
  EXPECT_EQ(gamma_flops, 0u);
}

// Every pair of awkward arguments ends, with one of the function's own
// error numbers; under the sanitizers, without undefined behaviour.
TEST(Gamma, EndsForEveryInput) {
  const double v[] = {nan_, inf, -inf, 0.0, -0.0, 1e-300, -1e-300, DBL_TRUE_MIN, 1, -1, 0.5, -2.5,
                      -3, 170.5, 171.2, -171.5, 1e15, -1e15 - 0.5, 0x1p52, -0x1p52, 0x1p53 + 2,
                      1e300, -1e300, DBL_MAX, -DBL_MAX};
  const double tolerances[] = {1e-15, 0, -1, nan_, inf, 1e300};
  for (double a : v) {
    factor(a);
    EXPECT_TRUE(aplerr == 0 || aplerr == 36) << a;
    for (double b : v) {
      binom(a, b);
      EXPECT_TRUE(aplerr == 0 || aplerr == 40) << a << " " << b;
      for (double CT : tolerances) {
        const double z[2] = {a, b};
        double w[2];
        gammax(z, w, 1, CT);
        EXPECT_TRUE(aplerr == 0 || aplerr == 36 || aplerr == 130) << a << " " << b << " " << CT;
        gammax(z, w, 0, CT);
        EXPECT_TRUE(aplerr == 0 || aplerr == 36 || aplerr == 130) << a << " " << b << " " << CT;
      }
    }
  }
  const double c[] = {nan_, inf, -inf, 0, 1e-300, -3, 0.5, 1e300, -1e300};
  std::vector<complex_number> zs;
  for (double re : c)
    for (double im : c) zs.push_back({re, im});
  for (const complex_number &k : zs)
    for (const complex_number &n : zs) {
      complex_number r;
      binomC(&k, &n, &r, 1e-15);
      EXPECT_TRUE(aplerr == 0 || aplerr == 36 || aplerr == 130);
    }
}

}  // namespace
