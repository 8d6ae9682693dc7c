// What the slices count: each adds its floating-point operations to its
// worker's total and to the timing entry of the instruction that posted
// the job (a fixed-base instruction or a reduction too, whose job runs
// another function's slice), after an error as well.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "scalar_kit.h"

namespace {

namespace rec = element_record;
using scalar_kit::run_dyadic;
using scalar_kit::run_monadic;
using scalar_kit::run_result;
using scalar_kit::value_of;

constexpr uint32_t N = 3000;
constexpr uint32_t WORKERS = 4;
constexpr int64_t SPLIT_ABOVE = 50;

// The first and the last element of worker p's slice of N, split as the
// runs below split them.
std::pair<int64_t, int64_t> slice_of(uint32_t p) {
  const int64_t saved = MIN_PARALLEL;
  MIN_PARALLEL = SPLIT_ABOVE;
  std::pair<int64_t, int64_t> s{LOWER(N, WORKERS, p), UPPER(N, WORKERS, p)};
  MIN_PARALLEL = saved;
  return s;
}

std::vector<data> reals(double from, double step) {
  std::vector<data> v;
  for (uint32_t i = 0; i < N; ++i) v.push_back(rec::real(from + step * i));
  return v;
}
std::vector<data> complexes(double from) {
  std::vector<data> v;
  for (uint32_t i = 0; i < N; ++i) v.push_back(rec::complex(from + 0.5 * i, 1 - 0.25 * i));
  return v;
}

// The operations each record added in one run: record 0 is the poster's.
struct counted {
  run_result result;
  std::vector<double> own;  // sum_flop per record
  double entry = 0;         // flopers of the entry looked at
  double workers() const {
    double s = 0;
    for (std::size_t p = 1; p < own.size(); ++p) s += own[p];
    return s;
  }
  double all() const { return workers() + own[0]; }
};

class SliceCounts : public scalar_kit::OwnStack {
 protected:
  // `run` on `threads` threads in all (1: serially), the counts it added
  // to each record and to InstructionTiming[entry].flopers.
  static counted count(uint32_t threads, uint16_t entry, const std::function<run_result()> &run) {
    worker_threads workers;
    if (threads > 1) {
      EXPECT_EQ(workers.start(threads), threads);
    }
    MIN_PARALLEL = SPLIT_ABOVE;
    counted c;
    std::vector<double> before;
    for (uint32_t p = 0; p < threads; ++p) before.push_back(from_coprocessor[p].sum_flop);
    const double entry_before = InstructionTiming[entry].flopers.load();
    reset_thread_flops();  // as the machine does before each instruction
    c.result = run();
    for (uint32_t p = 0; p < threads; ++p)
      c.own.push_back(from_coprocessor[p].sum_flop - before[p]);
    c.entry = InstructionTiming[entry].flopers.load() - entry_before;
    if (threads > 1) workers.stop();
    return c;
  }
};

// Makers of fresh arguments, one per run.
using maker = std::function<pointer()>;
maker Rs(double from, double step) {
  return [=] { return value_of(reals(from, step)); };
}
maker Cs(double from) {
  return [=] { return value_of(complexes(from)); };
}
maker one(data d) {
  return [=] { return value_of({d}, 0); };
}

// A member of each family (NOTIDENTICAL counts nothing): every worker
// counts its slice, in its own total and in the instruction's entry, and
// the slices' counts with the poster's add up to the serial count.
TEST_F(SliceCounts, EachSliceCountsInItsWorkersTotalAndTheInstructionsEntry) {
  struct dyadic_case {
    const char *name;
    dyadic_function f;
    uint16_t verb;
    maker left, right;
  };
  struct monadic_case {
    const char *name;
    monadic_function f;
    uint16_t verb;
    maker argument;
  };
  std::vector<std::pair<std::string, std::pair<uint16_t, std::function<run_result()>>>> runs;
  for (const dyadic_case &c : std::initializer_list<dyadic_case>{
           {"ADD", add, ADD, Rs(0.5, 1), Rs(2, 0.25)},
           {"SUBTRACT", subtract, SUBTRACT, one(rec::real(1.5)), Cs(1)},
           {"MULTIPLY", multiply, MULTIPLY, Cs(2), Cs(-3)},
           {"DIVIDE", divide, DIVIDE, Rs(1, 1), one(rec::real(3))},
           {"MAXIMUM", maximum, MAXIMUM, Cs(2), Rs(-1, 0.5)},
           {"RESIDUE", residue, RESIDUE, one(rec::complex(2.5, 1)), Cs(1)},
           {"POWER", power, POWER, Rs(0.5, 0.5), one(rec::real(1.5))},
           {"LOGARITHM", logarithm, LOGARITHM, Rs(2, 1), Rs(3, 0.5)},
           {"BINOMIAL", binomial, BINOMIAL, Cs(0.5), Cs(4.5)},
           {"LESS", less, LESS, Rs(0.5, 1), Cs(1)},
           {"NOTGREATER", notgreater, NOTGREATER, Cs(0), one(rec::real(7))},
           {"EQUIVALENT", equivalent, EQUIVALENT, Cs(1), Rs(1, 0.5)},
           {"NOTEQUIVALENT", notequivalent, NOTEQUIVALENT, Rs(1, 0.5), Cs(1)},
           {"IDENTICAL", identical, IDENTICAL, Rs(1, 0.5), Cs(1)},
           {"AND", and_, AND, Rs(0, 0.0003), Rs(1, -0.0003)},
           {"OR", or_, OR, Rs(0, 0.0003), Rs(1, -0.0003)},
           {"NAND", nand, NAND, Cs(0), Rs(1, -0.0003)},
           {"NOR", nor, NOR, Rs(0, 0.0003), one(rec::real(0.5))},
           {"STRONGAND", strongand, STRONGAND, Rs(0, 0.0003), Rs(1, -0.0003)},
           {"STRONGOR", strongor, STRONGOR, one(rec::real(0.25)), Rs(0, 0.0003)},
           {"STRONGNAND", strongnand, STRONGNAND, Cs(0), Cs(1)},
           {"STRONGNOR", strongnor, STRONGNOR, Rs(1, -0.0003), Rs(0, 0.0003)},
           {"CIRCULAR", circular, CIRCULAR, Rs(0, 0.01), one(rec::integer(1))},
       })
    runs.push_back(
        {c.name, {c.verb, [c] { return run_dyadic(c.f, c.verb, c.left(), c.right()); }}});
  for (const monadic_case &c : std::initializer_list<monadic_case>{
           {"RECIPROCAL", reciprocal, RECIPROCAL, Cs(3)},
           {"EXPONENTIAL", exponential, EXPONENTIAL, Cs(-2)},
       })
    runs.push_back({c.name, {c.verb, [c] { return run_monadic(c.f, c.verb, c.argument()); }}});
  for (const auto &[name, verb_and_run] : runs) {
    SCOPED_TRACE(name);
    const auto &[verb, run] = verb_and_run;
    const counted serial = count(1, verb, run);
    ASSERT_EQ(serial.result.error, 0);
    EXPECT_EQ(serial.entry, 0);  // the poster's count is the instruction's to time
    const counted split = count(WORKERS, verb, run);
    ASSERT_EQ(split.result.error, 0);
    for (uint32_t p = 1; p < WORKERS; ++p) EXPECT_GT(split.own[p], 0) << "worker " << p;
    EXPECT_EQ(split.entry, split.workers());
    EXPECT_EQ(split.all(), serial.all());
  }
}

// Real sums count 1 each: each worker's total gains exactly its slice's
// length.
TEST_F(SliceCounts, AWorkersTotalGainsWhatItsSliceCounts) {
  const counted c = count(WORKERS, ADD, [] {
    return run_dyadic(add, ADD, value_of(reals(0.5, 1)), value_of({rec::real(2)}, 0));
  });
  ASSERT_EQ(c.result.error, 0);
  for (uint32_t p = 1; p < WORKERS; ++p)
    EXPECT_EQ(c.own[p], static_cast<double>(slice_of(p).second - slice_of(p).first + 1)) << p;
  EXPECT_EQ(c.entry, c.workers());
}

// A job that runs another instruction's slice is charged to the
// instruction that posted it: POW2, POW10 and LD run the slices of POWER
// and LOGARITHM, a reduction the slice of its function, and the
// function's own entry gains nothing.
TEST_F(SliceCounts, AJobIsChargedToTheInstructionThatPostedIt) {
  auto cell = [](uint16_t verb, uint16_t adverb = 0) {
    pointer pc = scalar_kit::instruction(verb);
    pc.element.operator_.adverb = adverb;
    return pc;
  };
  struct {
    pointer pc;
    uint16_t function;
    dyadic_function f;
    maker left, right;
  } cases[] = {
      {cell(POW2), POWER, power, one(rec::real(2)), Rs(0.5, 0.01)},
      {cell(POW10), POWER, power, one(rec::real(10)), Rs(-3, 0.001)},
      {cell(LD), LOGARITHM, logarithm, Rs(0.5, 1), one(rec::real(2))},
      {cell(REDUCE, ADD), ADD, add, Rs(0.5, 1), Rs(1, 2)},
  };
  for (auto &c : cases) {
    const uint16_t posted = c.pc.element.operator_.verb;
    SCOPED_TRACE(Instructions[posted]);
    const double function_before = InstructionTiming[c.function].flopers.load();
    const counted split = count(WORKERS, posted, [&] {
      pointer stack[3]{c.left(), c.right()};
      pointer *top = &stack[1];
      run_result r = scalar_kit::finish_run([&] { c.f(&top, &c.pc, nullptr, 0); }, stack[0]);
      while (top >= &stack[0]) dereferencepoint(top--);
      return r;
    });
    ASSERT_EQ(split.result.error, 0);
    EXPECT_GT(split.workers(), 0);
    EXPECT_EQ(split.entry, split.workers());
    EXPECT_EQ(InstructionTiming[c.function].flopers.load(), function_before);
  }
}

// A slice that fails still adds what it counted up to its error: here the
// last worker's slice meets a character in its last element.
TEST_F(SliceCounts, ASliceThatFailsStillAddsItsCount) {
  const auto [lo, hi] = slice_of(WORKERS - 1);
  ASSERT_EQ(hi, N - 1);
  // 3 operations for each comparison before it.
  const counted dyadic = count(WORKERS, LESS, [] {
    std::vector<data> v = reals(0.5, 1);
    v[1] = rec::integer(3);  // mixed elements
    v.back() = rec::ascii('q');
    return run_dyadic(less, LESS, value_of(v), value_of({rec::real(2)}, 0));
  });
  EXPECT_EQ(dyadic.result.error, 162);
  EXPECT_EQ(dyadic.own[WORKERS - 1], static_cast<double>(3 * (hi - lo)));
  EXPECT_EQ(dyadic.entry, dyadic.workers());

  // The reciprocals before the character, as a serial call counts them.
  std::vector<data> v = complexes(1);
  v[1] = rec::real(3);
  v.back() = rec::ascii('q');
  const std::vector<data> before(v.begin() + lo, v.begin() + hi);
  const counted serial =
      count(1, RECIPROCAL, [&] { return run_monadic(reciprocal, RECIPROCAL, value_of(before)); });
  ASSERT_EQ(serial.result.error, 0);
  ASSERT_GT(serial.all(), 0);
  const counted monadic =
      count(WORKERS, RECIPROCAL, [&] { return run_monadic(reciprocal, RECIPROCAL, value_of(v)); });
  EXPECT_NE(monadic.result.error, 0);
  EXPECT_EQ(monadic.own[WORKERS - 1], serial.all());
  EXPECT_EQ(monadic.entry, monadic.workers());
}

// A nested call that fails inside a slice: CIRCULAR's adds what it
// computed before its error to the worker's count, as CIRCULAR's own walk
// does; the template's functions add nothing of the failed call. Here the
// last element of the last worker's slice nests three pairs, the third of
// which nests a character, which both refuse.
TEST_F(SliceCounts, ANestedCallThatFailsInASliceCountsAsItsFunctionDoes) {
  const auto slice = slice_of(WORKERS - 1);
  const auto lo = static_cast<uint32_t>(slice.first), hi = static_cast<uint32_t>(slice.second);
  ASSERT_EQ(hi, N - 1);
  // The slice's elements before the last, and a last one that nests
  // `inner` values beside as many function numbers or addends.
  auto arguments = [](uint32_t from, uint32_t to, const std::vector<data> &inner) {
    std::vector<data> left, right;
    for (uint32_t i = from; i < to; ++i) {
      left.push_back(rec::real(0.001 * i));
      right.push_back(rec::integer(1));
    }
    if (!inner.empty()) {
      std::vector<data> numbers(inner.size(), rec::integer(1));
      left.push_back(rec::nested(value_of(inner)));
      right.push_back(rec::nested(value_of(numbers)));
    }
    return std::pair{value_of(left), value_of(right)};
  };
  const std::vector<data> computed{rec::real(0.5), rec::real(0.625)};
  struct {
    const char *name;
    dyadic_function f;
    uint16_t verb;
    bool counts_failed;
  } cases[] = {
      {"CIRCULAR", circular, CIRCULAR, true},
      {"ADD", add, ADD, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const counted split = count(WORKERS, c.verb, [&] {
      std::vector<data> inner = computed;
      inner.push_back(rec::nested(value_of({rec::ascii('q')})));
      auto [l, r] = arguments(0, N - 1, inner);
      return run_dyadic(c.f, c.verb, l, r);
    });
    EXPECT_EQ(split.result.error, 17);
    EXPECT_EQ(split.entry, split.workers());
    // The same elements serially, the nested one cut to the pairs it
    // computed where the function counts them; less the call's own 1.
    const counted serial = count(1, c.verb, [&] {
      auto [l, r] = arguments(lo, hi, c.counts_failed ? computed : std::vector<data>{});
      return run_dyadic(c.f, c.verb, l, r);
    });
    ASSERT_EQ(serial.result.error, 0);
    EXPECT_EQ(split.own[WORKERS - 1], serial.all() - 1);
  }
}

}  // namespace
