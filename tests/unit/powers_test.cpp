// POWER, LOGARITHM and BINOMIAL: their values and counts in each section,
// the headers of their results, their kind flags and refusals; the same
// results, errors and counts on every number of workers; and the
// instructions that run them with a constant base.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/gamma.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "running_support.h"
#include "scalar_kit.h"
#include "threads_support.h"

namespace {

using scalar_kit::run_dyadic;
using scalar_kit::run_result;
using scalar_kit::value_of;
namespace rec = element_record;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double E = 2.718281828459045;

// Where the scalar stands: the function's three sections.
enum class section { same_rank, scalar_right, scalar_left };
constexpr section SECTIONS[] = {section::same_rank, section::scalar_right, section::scalar_left};

const char *name(section s) {
  return s == section::same_rank ? "same rank" : s == section::scalar_right ? "scalar right"
                                                                            : "scalar left";
}

// Two pairs of a and b in the section's layout.
std::pair<pointer, pointer> arguments(const data &a, const data &b, section s) {
  switch (s) {
    case section::same_rank: return {value_of({a, a}), value_of({b, b})};
    case section::scalar_right: return {value_of({a, a}), value_of({b}, 0)};
    default: return {value_of({a}, 0), value_of({b, b})};
  }
}

// A number as expected: NaN matches any NaN, 0 (with its sign) and the
// infinities must come out exactly, anything else to a few units in the
// last place.
bool close(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  if (want == 0 || std::isinf(want)) return got == want && std::signbit(got) == std::signbit(want);
  return std::fabs(got - want) <= 2e-15 * std::fabs(want);
}

// The numbers of a record's text.
std::vector<double> numbers_of(const std::string &text) {
  std::vector<double> v;
  const char *p = text.c_str() + text.find(':') + 1;
  for (char *end = nullptr;; p = end) {
    double x = std::strtod(p, &end);
    if (end == p) return v;
    v.push_back(x);
  }
}

struct expected {
  data a, b;
  uint32_t kind;
  double re, im;  // NaN in `re` and `im` both: values not checked
  uint64_t flops;
};

// Runs f on each case in every section: the result's kind, value and
// flags, and the instruction's count (1 for the call, then each element).
void expect_elements(dyadic_function f, uint16_t verb, const std::vector<expected> &cases,
                     bool check_values = true) {
  for (const expected &c : cases) {
    for (section s : SECTIONS) {
      auto [l, r] = arguments(c.a, c.b, s);
      flopos = -1;
      run_result got = run_dyadic(f, verb, l, r);
      std::string what = scalar_kit::text(c.a) + " with " + scalar_kit::text(c.b) + ", " + name(s);
      ASSERT_EQ(got.error, 0) << what;
      ASSERT_EQ(got.records.size(), 2u) << what;
      EXPECT_EQ(flopos, 1.0 + 2.0 * static_cast<double>(c.flops)) << what;
      EXPECT_EQ(got.flags & (KIND_FLAGS | COMPLEXED), c.kind == REAL ? HASREAL : HASCOMPLEX)
          << what;
      if (!check_values) continue;
      std::vector<double> parts = numbers_of(got.records[0]);
      const std::string &t = got.records[0];
      EXPECT_EQ(t[0], c.kind == REAL ? 'R' : 'C') << what << ": " << t;
      if (std::isnan(c.re) && std::isnan(c.im) && !std::isnan(parts[0])) continue;
      EXPECT_TRUE(close(parts[0], c.re)) << what << ": " << t;
      if (c.kind == COMPLEX) {
        EXPECT_TRUE(close(parts.at(1), c.im)) << what << ": " << t;
      }
    }
  }
}

using rec::complex;
using rec::integer;
using rec::real;

class Power : public Counted {};
class Logarithm : public Counted {};
class Binomial : public Counted {};
class Powers : public Counted {};

TEST_F(Power, ValuesAndCountsInEverySection) {
  expect_elements(power, POWER, {
      // Integers give reals; two to a small power is a shift, counted as
      // nothing.
      {integer(3), integer(2), REAL, 9, 0, 1},
      {integer(2), integer(10), REAL, 1024, 0, 0},
      {integer(2), integer(0), REAL, 1, 0, 1},
      {integer(2), integer(-1), REAL, 0.5, 0, 1},
      {integer(2), integer(62), REAL, 4611686018427387904.0, 0, 0},
      {integer(2), integer(63), REAL, 9223372036854775808.0, 0, 1},
      {integer(0), integer(0), REAL, 1, 0, 1},
      // The cube root of the one exponent, negative bases included; a
      // negative base to any other fraction is complex.
      {real(-8), real(0.3333333333333333), REAL, -2, 0, 1},
      {real(-8), real(0.3333), COMPLEX, NaN, NaN, 9},
      {integer(-4), real(0.5), COMPLEX, 0, 2, 9},
      {real(-2), real(2.5), COMPLEX, 0, 5.656854249492381, 9},
      {real(-2), integer(3), REAL, -8, 0, 1},
      {real(-2), real(3), REAL, -8, 0, 1},
      {real(-1), real(NaN), COMPLEX, NaN, NaN, 9},
      {real(-1), real(INF), REAL, 1, 0, 1},
      {real(-INF), real(0.5), COMPLEX, NaN, INF, 9},
      {real(0), integer(-1), REAL, INF, 0, 1},
      {real(-0.0), real(-1), REAL, -INF, 0, 1},
      {real(9), real(0.5), REAL, 3, 0, 1},
      // Complex operands, through exp and log.
      {complex(-1, 0), integer(2), COMPLEX, 1, 0, 14},
      {complex(0, 1), integer(2), COMPLEX, -1, 0, 14},
      {complex(0, 1), complex(0, 1), COMPLEX, 0.2078795763507619, 0, 18},
      {integer(2), complex(0, 1), COMPLEX, 0.7692389013639721, 0.6389612763136348, 8},
      {real(E), complex(0, PI), COMPLEX, -1, 0, 8},
      {complex(0, 1e10), integer(2), COMPLEX, -1e20, 0, 14},
      {complex(-4, 1e-17), real(0.5), COMPLEX, 0, 2, 14},
      {complex(-4, -1e-17), real(0.5), COMPLEX, 0, 2, 14},
      {complex(-4, -0.0), real(0.5), COMPLEX, 0, 2, 14},
      {integer(-2), complex(1, 1), COMPLEX, NaN, NaN, 8},
      {complex(0, 0), integer(2), COMPLEX, 0, 0, 14},
      {complex(0, 0), integer(-1), COMPLEX, INF, NaN, 14},
      {complex(0, 0), integer(0), COMPLEX, NaN, NaN, 14},
      {complex(0, 0), complex(2, 0), COMPLEX, NaN, NaN, 18},
      {real(0), complex(1, 1), COMPLEX, NaN, NaN, 8},
      {complex(3, 4), real(0), COMPLEX, 1, 0, 14},
      {real(1), complex(3, 4), COMPLEX, 1, 0, 8},
      {complex(1e200, 0), integer(-1), COMPLEX, 0, 0, 14},
      {complex(1e-200, 0), integer(1), COMPLEX, 0, 0, 14},
      // A polar number's stored parts are its real and imaginary parts.
      {complex(2, 0.5, POLAR_), integer(1), COMPLEX, 2, 0.5, 14},
  });
}

// Integer powers are pow's values to the last bit, the exact products
// among them included.
TEST_F(Power, IntegerPowersAreTheValuesOfPow) {
  std::vector<data> bases, exponents;
  const int64_t some[] = {0,       1,        -1,       3,          -3,        7,
                          1000,    -4097,    94906265, 94906267,   2097151,   -2097153,
                          3037000499, INT64_MAX, INT64_MIN};
  for (int64_t b : some)
    for (int64_t e = -2; e <= 64; ++e) {
      bases.push_back(integer(b));
      exponents.push_back(integer(e));
    }
  run_result r = run_dyadic(power, POWER, value_of(bases), value_of(exponents));
  ASSERT_EQ(r.error, 0);
  for (std::size_t k = 0; k < bases.size(); ++k) {
    double want = std::pow(static_cast<double>(bases[k].Integer.number),
                           static_cast<double>(exponents[k].Integer.number));
    double got = numbers_of(r.records[k]).at(0);
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
        << bases[k].Integer.number << " ^ " << exponents[k].Integer.number << ": " << got;
  }
}

TEST_F(Logarithm, ValuesAndCountsInEverySection) {
  expect_elements(logarithm, LOGARITHM, {
      {integer(8), integer(2), REAL, 3, 0, 3},
      {integer(100), integer(10), REAL, 2, 0, 3},
      {real(8), integer(2), REAL, 3, 0, 3},
      {integer(8), real(2), REAL, 3, 0, 3},
      {integer(-8), integer(2), REAL, NaN, 0, 3},
      {integer(8), integer(-2), REAL, NaN, 0, 3},
      {integer(0), integer(2), REAL, -INF, 0, 3},
      {integer(0), real(0.5), REAL, INF, 0, 3},
      {integer(2), integer(1), REAL, INF, 0, 3},
      {real(0.5), integer(1), REAL, -INF, 0, 3},
      {integer(1), integer(1), REAL, NaN, 0, 3},
      {integer(2), integer(0), REAL, -0.0, 0, 3},
      {real(0.5), integer(0), REAL, 0, 0, 3},
      // The argument's logarithm over the base's, whichever is complex.
      {complex(-1, 0), real(E), COMPLEX, 0, PI, 15},
      {complex(-1, -0.0), real(E), COMPLEX, 0, PI, 15},
      {complex(-1, -1e-17), real(E), COMPLEX, 0, PI, 15},
      {complex(-1, -1e-15), real(E), COMPLEX, 0, std::atan2(-1e-15, -1.0), 15},
      {complex(1, 0), real(5), COMPLEX, 0, 0, 15},
      {real(2), complex(8, 0), COMPLEX, 0.33333333333333331, -0.0, 13},
      {real(2), complex(1, 0), COMPLEX, NaN, NaN, 13},
      {complex(8, 0), complex(2, 0), COMPLEX, 3, 0, 25},
      {complex(2, 0.5, POLAR_), real(E), COMPLEX, std::log(std::sqrt(4.25)),
       std::atan2(0.5, 2.0), 15},
  });
}

TEST_F(Binomial, ValuesInEverySection) {
  expect_elements(binomial, BINOMIAL, {
      {integer(2), integer(5), REAL, 10, 0, 0},
      {integer(0), integer(7), REAL, 1, 0, 0},
      {integer(7), integer(7), REAL, 1, 0, 0},
      {integer(9), integer(7), REAL, 0, 0, 0},
      {integer(-1), integer(7), REAL, 0, 0, 0},
      {integer(2), integer(-5), REAL, 15, 0, 0},
      {integer(3), integer(-2), REAL, -4, 0, 0},
      {integer(-2), integer(-1), REAL, -1, 0, 6},
      {integer(-3), integer(-1), REAL, 1, 0, 6},
      {integer(-4), integer(-2), REAL, 3, 0, 6},
      {integer(-1), integer(-3), REAL, 0, 0, 0},
      {real(2), integer(5), REAL, 10, 0, 0},
      {integer(2), complex(5, 0), COMPLEX, 10, 0, 0},
      {complex(2, 0), real(5), COMPLEX, 10, 0, 0},
      // A coefficient that is 0 is 0, not an error.
      {real(2.5), real(0.5), REAL, 0, 0, 0},
      {real(1e15), real(2e15), REAL, INF, 0, 0},
  });
  // Through the gamma function, to within its rounding.
  run_result r = run_dyadic(binomial, BINOMIAL, value_of({integer(1)}, 0), value_of({real(2.5)}, 0));
  ASSERT_EQ(r.error, 0);
  EXPECT_NEAR(std::stod(r.records[0].substr(r.records[0].find(':') + 1)), 2.5, 1e-13);
}

// What each operation writes besides the value: the number subtype and a
// subdetail from the base (or from the scalar exponent, for two integers),
// without its marks; or, where only the value is written, the header of
// the element the result replaces, which a fresh block takes as well.
TEST_F(Powers, ResultHeaders) {
  const uint16_t MARKED = PROBABLE_ | _r_ | NAMED | FIXED;
  const data base_i = integer(3, NUMBER_, MARKED), exp_i = integer(2, NUMBER_, DEG_);
  const data base_r = real(3, BOOLEAN_, MARKED), exp_r = real(2, LOGICAL_, DEG_);
  const data polar = complex(2, 0.5, POLAR_, DEG_ | PROBABLE_);
  struct {
    dyadic_function f;
    uint16_t verb;
    data a, b;
    section s;
    const char *head;
  } cases[] = {
      {power, POWER, base_i, exp_i, section::same_rank, "R/8/1:"},
      {power, POWER, base_i, exp_i, section::scalar_left, "R/8/1:"},
      {power, POWER, base_i, exp_i, section::scalar_right, "R/8/32:"},
      {power, POWER, base_r, exp_i, section::same_rank, "R/8/1:"},
      {power, POWER, base_r, exp_i, section::scalar_right, "R/1/257:"},
      {power, POWER, base_i, exp_r, section::scalar_left, "R/8/1:"},
      {power, POWER, base_i, exp_r, section::scalar_right, "R/8/257:"},
      {power, POWER, integer(-3, NUMBER_, PROBABLE_), real(0.5, LOGICAL_), section::same_rank,
       "C/8/1:"},
      {power, POWER, base_r, exp_r, section::same_rank, "R/1/257:"},
      {power, POWER, base_r, exp_r, section::scalar_left, "R/2/32:"},
      {power, POWER, polar, integer(2), section::same_rank, "C/16/1:"},
      {logarithm, LOGARITHM, base_i, exp_r, section::same_rank, "R/8/257:"},
      {logarithm, LOGARITHM, base_i, exp_r, section::scalar_left, "R/2/32:"},
      {logarithm, LOGARITHM, polar, exp_r, section::scalar_right, "C/16/1:"},
      {binomial, BINOMIAL, base_r, exp_r, section::same_rank, "R/8/0:"},
      {binomial, BINOMIAL, integer(2), polar, section::scalar_left, "C/8/0:"},
  };
  for (auto &c : cases) {
    // Fresh and in place alike: a second hold on the arguments makes the
    // block fresh.
    for (bool fresh : {false, true}) {
      auto [l, r] = arguments(c.a, c.b, c.s);
      pointer l2 = l, r2 = r;
      if (fresh) {
        referencepoint(&l2);
        referencepoint(&r2);
      }
      run_result got = run_dyadic(c.f, c.verb, l, r);
      if (fresh) {
        dereferencepoint(&l2);
        dereferencepoint(&r2);
      }
      ASSERT_EQ(got.error, 0);
      EXPECT_EQ(got.records[0].rfind(c.head, 0), 0u)
          << Instructions[c.verb] << " " << name(c.s) << (fresh ? " fresh: " : ": ")
          << got.records[0];
    }
  }
}

// Every element announces its own kind: a complex number whose imaginary
// part is 0 is still complex.
TEST_F(Power, EveryComplexElementIsFlaggedComplex) {
  run_result r = run_dyadic(power, POWER, value_of({complex(-1, 0)}, 0), value_of({integer(2)}, 0));
  EXPECT_EQ(r.flags & (KIND_FLAGS | COMPLEXED), uint32_t{HASCOMPLEX});
  r = run_dyadic(power, POWER, value_of({complex(-1, 0), real(2)}), value_of({integer(2)}, 0));
  EXPECT_EQ(r.flags & (KIND_FLAGS | COMPLEXED), HASCOMPLEX | HASREAL | COMPLEXED);
  r = run_dyadic(power, POWER, value_of({integer(-1), integer(4)}), value_of({real(0.5)}, 0));
  EXPECT_EQ(r.flags & (KIND_FLAGS | COMPLEXED), HASCOMPLEX | HASREAL | COMPLEXED);
  EXPECT_EQ(r.records[1], "R/8/0: 2");
}

// Kinds without a case: quaternions and octonions are 994, except where
// neither side is mixed and the right is looked at first; characters 17.
TEST_F(Powers, Refusals) {
  const data q = rec::quaternion(1, 2, 3, 4);
  // Stands for an octonion, made for each run: each holds a block.
  const data o = integer(0, OPERATION_);
  struct {
    std::vector<data> left, right;
    int left_rank, right_rank;
    int number;
  } cases[] = {
      {{q}, {integer(1), integer(2)}, 0, 1, 994},
      {{integer(1), integer(2)}, {q}, 1, 0, 994},
      {{real(1), real(2)}, {q, q}, 1, 1, 162},
      {{q, q}, {integer(1), integer(2)}, 1, 1, 994},
      {{q, q}, {real(1), real(2)}, 1, 1, 162},
      {{q, q}, {complex(1, 1), complex(1, 2)}, 1, 1, 162},
      {{integer(1), q}, {integer(1), integer(2)}, 1, 1, 994},
      {{integer(1), real(2)}, {real(1), o}, 1, 1, 994},
      {{rec::ascii('a'), rec::ascii('b')}, {integer(1)}, 1, 0, 17},
      {{integer(1)}, {rec::unicode(66)}, 0, 0, 17},
      {{integer(1), integer(2)}, {integer(1), integer(2), integer(3)}, 1, 1, 17},
  };
  for (auto [f, verb] : {std::pair{&power, POWER}, {&logarithm, LOGARITHM}, {&binomial, BINOMIAL}})
    for (auto &c : cases) {
      std::vector<data> l = c.left, r = c.right;
      // Each octonion record holds a block of its own.
      for (auto *v : {&l, &r})
        for (data &d : *v)
          if (d.Filler.subtype == OPERATION_) d = rec::octonion({1, 2});
      run_result got = run_dyadic(f, verb, value_of(l, c.left_rank), value_of(r, c.right_rank));
      EXPECT_EQ(got.error, c.number) << Instructions[verb] << " " << scalar_kit::text(c.left[0])
                                     << " with " << scalar_kit::text(c.right.back());
    }
}

// The coefficient functions' errors end the instruction.
TEST_F(Binomial, CoefficientErrors) {
  struct {
    data k, n;
    int number;
  } cases[] = {
      {real(0.5), integer(-2), 40},
      {complex(0.5, 0), complex(-3, 0), 36},
      {real(0.5), complex(-1, 1e-15), 130},
  };
  for (auto &c : cases) {
    run_result got = run_dyadic(binomial, BINOMIAL, value_of({c.k}, 0), value_of({c.n}, 0));
    EXPECT_EQ(got.error, c.number) << scalar_kit::text(c.k) << " over " << scalar_kit::text(c.n);
  }
}

// #CT decides which complex numbers lie on the real axis, an integer #CT
// as its value.
TEST_F(Binomial, ReadsTheToleranceByItsKind) {
  pointer ct = value_of({integer(1)}, 0);
  pointer quads[8]{};
  quads[QUADCT] = ct;
  run_result got = run_dyadic(binomial, BINOMIAL, value_of({complex(0.5, 1)}, 0),
                              value_of({complex(-2, 0.5)}, 0), quads);
  EXPECT_EQ(got.error, 36);
  got = run_dyadic(binomial, BINOMIAL, value_of({complex(0.5, 1)}, 0),
                   value_of({complex(-2, 0.5)}, 0));
  EXPECT_EQ(got.error, 0);
  dereferencepoint(&ct);
}

// Long arguments: a refused pair only in the last worker's slice, values
// that mix kinds, and counts, as serially.
TEST_F(Powers, TheSameOnEveryWorkerCount) {
  constexpr uint32_t N = 3000;
  auto last_is = [](const data &d, const data &rest) {
    std::vector<data> v(N, rest);
    v.back() = d;
    return v;
  };
  scalar_kit::expect_same_on_workers("binomial 40 at the end", [&] {
    return run_dyadic(binomial, BINOMIAL, value_of({real(0.5)}, 0),
                      value_of(last_is(integer(-2), integer(5))));
  });
  scalar_kit::expect_same_on_workers("binomial 130 at the end", [&] {
    return run_dyadic(binomial, BINOMIAL, value_of({complex(0.5, 0)}, 0),
                      value_of(last_is(complex(-1, 1e-15), complex(5, 1))));
  });
  scalar_kit::expect_same_on_workers("power 162 from a homogeneous right", [&] {
    return run_dyadic(power, POWER, value_of(std::vector<data>(N, real(2))),
                      value_of(std::vector<data>(N, rec::quaternion(1, 0, 0, 0))));
  });
  auto mixed = [](uint32_t seed) {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i) {
      double x = static_cast<double>((i * 13 + seed) % 31) - 12.5;
      switch ((i + seed) % 3) {
        case 0: v.push_back(integer(static_cast<int64_t>(x))); break;
        case 1: v.push_back(real(x / 4)); break;
        default: v.push_back(complex(x, 1 - x)); break;
      }
    }
    return v;
  };
  for (const auto &member :
       {std::pair{&power, POWER}, {&logarithm, LOGARITHM}, {&binomial, BINOMIAL}}) {
    dyadic_function f = member.first;
    uint16_t verb = member.second;
    scalar_kit::expect_same_on_workers(Instructions[verb], [&] {
      return run_dyadic(f, verb, value_of(mixed(1)), value_of(mixed(2)));
    });
    scalar_kit::expect_same_on_workers(std::string(Instructions[verb]) + " to a scalar", [&] {
      return run_dyadic(f, verb, value_of(mixed(3)), value_of({real(2.5)}, 0));
    });
  }
  // The counts of all slices add up to the serial count.
  auto total = [&](uint32_t threads_in_all) {
    worker_threads threads;
    if (threads_in_all > 1) {
      EXPECT_EQ(threads.start(threads_in_all), threads_in_all);
    }
    MIN_PARALLEL = 50;
    std::vector<double> before;
    for (uint32_t p = 0; p < threads_in_all; ++p) before.push_back(from_coprocessor[p].sum_flop);
    run_dyadic(power, POWER, value_of(mixed(4)), value_of({real(0.5)}, 0));
    double sum = 0;
    for (uint32_t p = 0; p < threads_in_all; ++p) sum += from_coprocessor[p].sum_flop - before[p];
    if (threads_in_all > 1) threads.stop();
    return sum;
  };
  double serial = total(1);
  EXPECT_GT(serial, N);
  for (uint32_t n : {2u, 4u, 8u}) EXPECT_EQ(total(n), serial) << n;
}

// POW2, POWE and POW10 raise their base to the value, LD and LOG10 take
// the value's logarithm to theirs.
class FixedBase : public Running {
 protected:
  double top_real() const {
    const auto *d = static_cast<const data *>(top_->data_pointer);
    return record_type(d) == REAL ? d->Real.number : NaN;
  }
};

TEST_F(FixedBase, RunTheirFunctionOnAConstantBase) {
  struct {
    const char *text;
    double value;
  } cases[] = {
      {"3 POW2 .", 8},   {"1 POWE .", E},     {"2 POW10 .", 100}, {"-1 POW2 .", 0.5},
      {"8 LD .", 3},     {"8 LOG2 .", 3},     {"100 LOG10 .", 2}, {"0.5 PD .", std::sqrt(2.0)},
      {"2 BePOW .", E * E},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    ASSERT_EQ(top_, &stack_[1]) << c.text;
    EXPECT_EQ(top_->type_details & (KIND_FLAGS | ISSCALAR), HASREAL | ISSCALAR) << c.text;
    EXPECT_DOUBLE_EQ(top_real(), c.value) << c.text;
    clear_stack();
  }
  // The logarithm of a complex number to 2, as LOGARITHM with 2.0 gives it.
  run_text("3i4 LD 3i4 2.0 LOGARITHM .");
  ASSERT_EQ(top_, &stack_[2]);
  EXPECT_EQ(scalar_kit::flat(top_[-1]), scalar_kit::flat(top_[0]));
  clear_stack();
  // A vector, element by element.
  run_text("(1 2 3) POW10 .");
  EXPECT_EQ(scalar_kit::flat(*top_), "(R/8/0: 10, R/8/0: 100, R/8/0: 1000)");
}

TEST_F(FixedBase, EdgesOfTheStack) {
  // An empty value is its own result.
  run_text("#NIL POW2 .");
  EXPECT_EQ(err, "");
  ASSERT_EQ(top_, &stack_[1]);
  EXPECT_NE(top_->type_details & ISEMPTY, 0u);
  clear_stack();
  // The base needs one more cell: at the top of the stack it is 806, and
  // the value stays.
  for (const char *word : {"POW2", "LD"}) {
    std::string text;
    for (int i = 0; i < 23; ++i) text += "3 ";
    run_text(text + word + " .");
    EXPECT_NE(err.find("\n806 - stack full.\n"), std::string::npos) << word << err;
    ASSERT_EQ(top_, &stack_[23]) << word;
    EXPECT_EQ(top_->type_details & KIND_FLAGS, uint32_t{HASINTEGER});
    clear_stack();
  }
  // A value the function refuses stays above the base.
  run_text("'ab' POW2 .");
  EXPECT_NE(err.find("\n17 - dyadic function arguments are not conformable.\n"),
            std::string::npos);
  ASSERT_EQ(top_, &stack_[2]);
  EXPECT_NE(top_->type_details & HASASCII, 0u);
  EXPECT_EQ(scalar_kit::flat(top_[-1]), "(R/8/0: 2)");
  clear_stack();
}

TEST_F(FixedBase, AFailedAllocationLeavesNothingBehind) {
  for (const char *text : {"(1 2) POW2 .", "(4 8) LD ."}) {
    // The base cannot be made: 27, and the value stands as it was.
    run_at(text, 1, 0);
    EXPECT_NE(err.find("\n27 - out of main storage.\n"), std::string::npos) << text << err;
    ASSERT_EQ(top_, &stack_[1]) << text;
    EXPECT_EQ(top_->type_details & KIND_FLAGS, uint32_t{HASINTEGER}) << text;
    clear_stack();
    // Later failures, wherever they come: the block count at the end
    // tells that nothing is lost or kept.
    for (int64_t n = 1; n < 8; ++n) {
      run_at(text, 1, n);
      clear_stack();
    }
  }
}

}  // namespace
