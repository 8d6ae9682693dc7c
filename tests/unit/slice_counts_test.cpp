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

class SliceCounts : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    install_scalar_handlers(handlers);
    saved_top_ = stacktop;
    stacktop = &stack_[30];
  }
  void TearDown() override {
    stacktop = saved_top_;
    Counted::TearDown();
  }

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
    for (uint32_t p = 0; p < threads; ++p) c.own.push_back(from_coprocessor[p].sum_flop - before[p]);
    c.entry = InstructionTiming[entry].flopers.load() - entry_before;
    if (threads > 1) workers.stop();
    return c;
  }

  pointer stack_[32]{};
  pointer *saved_top_ = nullptr;
};

// A member of each family: every worker counts its slice, in its own
// total and in the instruction's entry, and the slices' counts with the
// poster's add up to the serial count.
TEST_F(SliceCounts, EachSliceCountsInItsWorkersTotalAndTheInstructionsEntry) {
  struct {
    const char *name;
    uint16_t verb;
    std::function<run_result()> run;
  } cases[] = {
      {"ADD", ADD, [] { return run_dyadic(add, ADD, value_of(reals(0.5, 1)), value_of(reals(2, 0.25))); }},
      {"SUBTRACT", SUBTRACT,
       [] { return run_dyadic(subtract, SUBTRACT, value_of({rec::real(1.5)}, 0), value_of(complexes(1))); }},
      {"MULTIPLY", MULTIPLY,
       [] { return run_dyadic(multiply, MULTIPLY, value_of(complexes(2)), value_of(complexes(-3))); }},
      {"DIVIDE", DIVIDE,
       [] { return run_dyadic(divide, DIVIDE, value_of(reals(1, 1)), value_of({rec::real(3)}, 0)); }},
      {"MAXIMUM", MAXIMUM,
       [] { return run_dyadic(maximum, MAXIMUM, value_of(complexes(2)), value_of(reals(-1, 0.5))); }},
      {"RESIDUE", RESIDUE,
       [] { return run_dyadic(residue, RESIDUE, value_of({rec::complex(2.5, 1)}, 0), value_of(complexes(1))); }},
      {"POWER", POWER,
       [] { return run_dyadic(power, POWER, value_of(reals(0.5, 0.5)), value_of({rec::real(1.5)}, 0)); }},
      {"LOGARITHM", LOGARITHM,
       [] { return run_dyadic(logarithm, LOGARITHM, value_of(reals(2, 1)), value_of(reals(3, 0.5))); }},
      {"BINOMIAL", BINOMIAL,
       [] { return run_dyadic(binomial, BINOMIAL, value_of(complexes(0.5)), value_of(complexes(4.5))); }},
      {"LESS", LESS, [] { return run_dyadic(less, LESS, value_of(reals(0.5, 1)), value_of(complexes(1))); }},
      {"NOTGREATER", NOTGREATER,
       [] { return run_dyadic(notgreater, NOTGREATER, value_of(complexes(0)), value_of({rec::real(7)}, 0)); }},
      {"EQUIVALENT", EQUIVALENT,
       [] { return run_dyadic(equivalent, EQUIVALENT, value_of(complexes(1)), value_of(reals(1, 0.5))); }},
      {"NOTEQUIVALENT", NOTEQUIVALENT,
       [] { return run_dyadic(notequivalent, NOTEQUIVALENT, value_of(reals(1, 0.5)), value_of(complexes(1))); }},
      {"AND", AND, [] { return run_dyadic(and_, AND, value_of(reals(0, 0.0003)), value_of(reals(1, -0.0003))); }},
      {"CIRCULAR", CIRCULAR,
       [] { return run_dyadic(circular, CIRCULAR, value_of(reals(0, 0.01)), value_of({rec::integer(1)}, 0)); }},
      {"RECIPROCAL", RECIPROCAL, [] { return run_monadic(reciprocal, RECIPROCAL, value_of(complexes(3))); }},
      {"EXPONENTIAL", EXPONENTIAL, [] { return run_monadic(exponential, EXPONENTIAL, value_of(complexes(-2))); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const counted serial = count(1, c.verb, c.run);
    ASSERT_EQ(serial.result.error, 0);
    EXPECT_EQ(serial.entry, 0);  // the poster's count is the instruction's to time
    const counted split = count(WORKERS, c.verb, c.run);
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
// instruction that posted it: POW2 and LD run the slices of POWER and
// LOGARITHM, a reduction the slice of its function, and the function's
// own entry gains nothing.
TEST_F(SliceCounts, AJobIsChargedToTheInstructionThatPostedIt) {
  auto with_adverb = [](uint16_t verb, uint16_t adverb) {
    pointer pc = scalar_kit::instruction(verb);
    pc.element.operator_.adverb = adverb;
    return pc;
  };
  struct {
    const char *name;
    pointer pc;
    uint16_t function;
    std::function<run_result(pointer *)> run;
  } cases[] = {
      {"POW2", scalar_kit::instruction(POW2), POWER,
       [](pointer *) { return run_dyadic(power, POW2, value_of({rec::real(2)}, 0), value_of(reals(0.5, 0.01))); }},
      {"POW10", scalar_kit::instruction(POW10), POWER,
       [](pointer *) { return run_dyadic(power, POW10, value_of({rec::real(10)}, 0), value_of(reals(-3, 0.001))); }},
      {"LD", scalar_kit::instruction(LD), LOGARITHM,
       [](pointer *) { return run_dyadic(logarithm, LD, value_of(reals(0.5, 1)), value_of({rec::real(2)}, 0)); }},
      {"ADD REDUCE", with_adverb(REDUCE, ADD), ADD,
       [](pointer *pc) {
         pointer stack[3]{value_of(reals(0.5, 1)), value_of(reals(1, 2))};
         pointer *top = &stack[1];
         run_result r = scalar_kit::finish_run([&] { add(&top, pc, nullptr, 0); }, stack[0]);
         while (top >= &stack[0]) dereferencepoint(top--);
         return r;
       }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t posted = c.pc.element.operator_.verb;
    ASSERT_NE(posted, c.function);
    const double function_before = InstructionTiming[c.function].flopers.load();
    const counted split = count(WORKERS, posted, [&] { return c.run(&c.pc); });
    ASSERT_EQ(split.result.error, 0);
    EXPECT_GT(split.workers(), 0);
    EXPECT_EQ(split.entry, split.workers());
    EXPECT_EQ(InstructionTiming[c.function].flopers.load(), function_before);
  }
}

// A slice that fails still adds what it counted up to its error: here the
// last worker's slice meets a character in its last element, after 3
// operations for each comparison before it.
TEST_F(SliceCounts, ASliceThatFailsStillAddsItsCount) {
  const auto [lo, hi] = slice_of(WORKERS - 1);
  ASSERT_EQ(hi, N - 1);
  const counted dyadic = count(WORKERS, LESS, [] {
    std::vector<data> v = reals(0.5, 1);
    v[1] = rec::integer(3);  // mixed elements
    v.back() = rec::ascii('q');
    return run_dyadic(less, LESS, value_of(v), value_of({rec::real(2)}, 0));
  });
  EXPECT_EQ(dyadic.result.error, 162);
  EXPECT_EQ(dyadic.own[WORKERS - 1], static_cast<double>(3 * (hi - lo)));
  EXPECT_EQ(dyadic.entry, dyadic.workers());

  // A monadic slice: the reciprocals of the complex numbers before the
  // character, each counted.
  const counted monadic = count(WORKERS, RECIPROCAL, [] {
    std::vector<data> v = complexes(1);
    v[1] = rec::real(3);
    v.back() = rec::ascii('q');
    return run_monadic(reciprocal, RECIPROCAL, value_of(v));
  });
  EXPECT_NE(monadic.result.error, 0);
  EXPECT_GT(monadic.own[WORKERS - 1], 0);
  EXPECT_EQ(monadic.entry, monadic.workers());
}

}  // namespace
