// Slices the main thread takes over. With every worker held back, each
// slice from 1 on is computed by the main thread as the processor it
// belongs to: a monadic, a dyadic and a drawing function, CIRCULAR and
// INTERVAL give the records, flags, counts and draws, processor record by
// processor record, of a run in which the workers compute their own.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "arrays/interval.h"
#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "scalar/circular.h"
#include "scalar/members.h"
#include "scalar_kit.h"
#include "support.h"
#include "threads_support.h"

namespace {

using scalar_kit::run_result;
namespace rec = element_record;

constexpr uint32_t THREADS = 4;
constexpr uint32_t N = 40000;

// What one call left: its result, and what it counted on each processor
// record, in the per-instruction table and in the unit's operations, and
// where it left each generator.
struct observed {
  run_result result;
  std::vector<double> flops;
  std::vector<int64_t> generators;
  double flopers = 0;
  double operations = 0;
  uint64_t jobs = 0;
};

class Takeover : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    ASSERT_EQ(threads_.start(THREADS), THREADS);
    install_scalar_handlers(handlers);
    install_slice(INTERVAL, vec_interval);
    MIN_PARALLEL = 1000;
  }
  void TearDown() override {
    held(false);
    threads_.stop();
    Counted::TearDown();
  }
  static void held(bool back) {
    for (uint32_t p = 1; p < THREADS; ++p) hold_back_worker(p, back);
  }

  // Runs `call` (verb's) from the same generators, with the workers free or
  // held back.
  static observed observe(uint16_t verb, bool held_back, const std::function<run_result()> &call) {
    held(held_back);
    SEED_PRNGS(0, &prngs_seed, 77);
    for (uint32_t p = 1; p < THREADS; ++p) SEED_PRNGS(p, &from_coprocessor[p].generator, 77);
    observed o;
    std::vector<double> before(THREADS);
    for (uint32_t p = 0; p < THREADS; ++p) before[p] = from_coprocessor[p].sum_flop;
    const double flopers = InstructionTiming[verb].flopers.load();
    const double ops = operations;
    const uint64_t jobs = jobs_posted();
    // As the machine does before every instruction.
    reset_thread_flops();
    o.result = call();
    o.jobs = jobs_posted() - jobs;
    for (uint32_t p = 0; p < THREADS; ++p) {
      o.flops.push_back(from_coprocessor[p].sum_flop - before[p]);
      o.generators.push_back(p == 0 ? prngs_seed : from_coprocessor[p].generator);
    }
    o.flopers = InstructionTiming[verb].flopers.load() - flopers;
    o.operations = operations - ops;
    held(false);
    return o;
  }

  static void expect_same(const char *what, uint16_t verb, const std::function<run_result()> &call) {
    SCOPED_TRACE(what);
    const observed plain = observe(verb, false, call);
    const observed taken = observe(verb, true, call);
    EXPECT_EQ(plain.jobs, 1u);
    EXPECT_EQ(taken.jobs, 1u);
    EXPECT_EQ(taken.result.error, plain.result.error);
    EXPECT_EQ(taken.result.rank, plain.result.rank);
    EXPECT_EQ(taken.result.flags, plain.result.flags);
    ASSERT_EQ(taken.result.records.size(), plain.result.records.size());
    for (std::size_t k = 0; k < plain.result.records.size(); ++k)
      ASSERT_EQ(taken.result.records[k], plain.result.records[k]) << "record " << k;
    for (uint32_t p = 0; p < THREADS; ++p) {
      EXPECT_EQ(taken.flops[p], plain.flops[p]) << "processor " << p;
      EXPECT_EQ(taken.generators[p], plain.generators[p]) << "processor " << p;
    }
    EXPECT_EQ(taken.flopers, plain.flopers);
    EXPECT_EQ(taken.operations, plain.operations);
  }

  worker_threads threads_;
};

pointer reals() {
  std::vector<data> v;
  for (uint32_t i = 0; i < N; ++i) v.push_back(rec::real(0.001 * (i % 5000) - 2.5));
  return scalar_kit::value_of(v);
}

// Integers, reals and now and then a nested pair, which the slices compute
// by nested calls whose operations count as the call's.
pointer mixed() {
  std::vector<data> v;
  for (uint32_t i = 0; i < N; ++i) {
    if (i % 9973 == 11)
      v.push_back(rec::nested(scalar_kit::value_of({rec::integer(i), rec::real(0.5)})));
    else if (i % 3 == 0)
      v.push_back(rec::real(0.25 * (i % 17)));
    else
      v.push_back(rec::integer(i % 1000));
  }
  return scalar_kit::value_of(v);
}

TEST_F(Takeover, TheMainThreadComputesEachSliceAsItsProcessor) {
  expect_same("EXPONENTIAL", EXPONENTIAL,
              [] { return scalar_kit::run_monadic(exponential, EXPONENTIAL, reals()); });
  expect_same("ADD", ADD, [] {
    return scalar_kit::run_dyadic(add, ADD, mixed(), scalar_kit::value_of({rec::real(0.5)}, 0));
  });
  expect_same("ROLL", ROLL, [] {
    std::vector<data> v(N, rec::integer(1000000));
    return scalar_kit::run_drawing(roll, ROLL, scalar_kit::value_of(v), &prngs_seed);
  });
  expect_same("CIRCULAR", CIRCULAR, [] {
    return scalar_kit::run_dyadic(circular, CIRCULAR, mixed(),
                                  scalar_kit::value_of({rec::integer(-5)}, 0));
  });
  expect_same("INTERVAL", INTERVAL, [] {
    pointer cell = scalar_kit::value_of({rec::real(0.5), rec::real(N - 0.5)});
    pointer pc = scalar_kit::instruction(INTERVAL);
    pointer *top = &cell;
    run_result r = scalar_kit::finish_run([&] { interval(&top, &pc, nullptr); }, cell);
    dereferencepoint(&cell);
    return r;
  });
}

// An error in a slice the main thread took over is the one reported, as
// from the worker: the lowest slice's, the one a serial run meets first.
TEST_F(Takeover, AnErrorInATakenSliceIsTheWorkersError) {
  auto failing = [] {
    std::vector<data> v(N, rec::integer(3));
    v[N / 2] = rec::integer(-1);
    v[N - 10] = rec::unicode(65);
    return scalar_kit::run_monadic(factorial, FACTORIAL, scalar_kit::value_of(v));
  };
  const observed plain = observe(FACTORIAL, false, failing);
  const observed taken = observe(FACTORIAL, true, failing);
  EXPECT_EQ(plain.result.error, 36);
  EXPECT_EQ(taken.result.error, 36);
}

}  // namespace
