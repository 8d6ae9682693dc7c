// NOT and RANDOM of N reals (degrees of truth in (0, 1)), for N of 10^6
// and 10^7, serially and split across 2, 4 and 8 threads (as many as the
// machine has). The vector is held by the stack alone, so each result is
// written over it in place; its values are put back before every run.
// Beside them, a plain copy of a buffer of the same size: the memory-
// bandwidth limit. Each reports elements per second and bytes of element
// records moved per second (a record read and written again).
// Where it is installed, NumPy does the nearest work on float64 vectors of
// the same lengths in the same run, timed by its own clock: the graded
// negation 1 - clip(x, 0, 1) and the crisp logical_not beside NOT, and a
// uniform draw from its default generator times x beside RANDOM.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "foundation/blocks.h"
#include "foundation/prngs.h"
#include "machine/coprocessor.h"
#include "foundation/tokens.h"
#include "others.h"
#include "scalar/members.h"
#include "threads.h"

namespace {

// The reals the runs start from, held once, at `at`.
void degrees(pointer *at, int64_t n) {
  pointer &p = *at;
  if (p.data_pointer == nullptr) {
    p.rank = VECTOR;
    p.elements = static_cast<uint32_t>(n);
    p.element.depth = 1;
    p.shape_pointer = allocate_records(1);
    p.shape_pointer->Integer.type = INTEGER;
    p.shape_pointer->Integer.number = n;
    p.data_pointer = allocate_records(static_cast<std::size_t>(n));
  }
  p.type_details = ISVECTOR | HASREAL;
  auto *d = static_cast<data *>(p.data_pointer);
  for (int64_t i = 0; i < n; ++i) {
    d[i].Real.type = REAL;
    d[i].Real.subtype = NUMBER_;
    d[i].Real.subdetail = 0;
    d[i].Real.number = (static_cast<double>(i % 1000) + 0.25) / 1000.0;
  }
}

std::map<std::pair<int64_t, uint16_t>, double> serial_seconds;  // per N and verb

template <class Call>
void Run(benchmark::State &state, uint16_t verb, Call call) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  SEED_PRNGS(0, &prngs_seed, 0);
  pointer cell = operator_cell(verb);
  pointer stack[2]{};
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    degrees(&stack[0], n);
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    call(&stack[0], &cell);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  dereferencepoint(&stack[0]);
  report_split(state, serial_seconds, std::make_pair(n, verb), threads, n, seconds);
  state.SetBytesProcessed(state.iterations() * n * 2 * static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

void NotReals(benchmark::State &state) {
  Run(state, NOT, [](pointer *top, pointer *cell) { not_(top, cell, &quads[0][0], 0); });
}

void RandomReals(benchmark::State &state) {
  Run(state, RANDOM, [](pointer *top, pointer *cell) {
    top->type_details |= ISPROBABLE;
    ::Random(top, cell, &quads[0][0], 0, &prngs_seed);
  });
}

// The same number of bytes as the vector's element records, copied.
void Copy(benchmark::State &state) {
  copy_benchmark(state, state.range(0), static_cast<std::size_t>(state.range(0)) * sizeof(data));
}

// NumPy on float64 vectors of n, written in place like the runs above.
void NumPy(benchmark::State &state, const std::string &work) {
  const int64_t n = state.range(0);
  numpy_benchmark(state, n,
                  "a = (np.arange(n) % 1000 + 0.25) / 1000.0; b = np.empty(n); "
                  "c = np.empty(n, dtype=bool)\n"
                  "g = np.random.default_rng(0)\n",
                  work, repetitions(n), n * 2 * 8);
}

void NumPyGradedNot(benchmark::State &state) {
  NumPy(state, "np.clip(a, 0, 1, out=b); np.subtract(1.0, b, out=b)");
}
void NumPyLogicalNot(benchmark::State &state) { NumPy(state, "np.logical_not(a, out=c)"); }
void NumPyRandom(benchmark::State &state) {
  NumPy(state, "g.random(out=b); np.multiply(a, b, out=b)");
}

// N of 10^6 and 10^7.
void sizes(benchmark::internal::Benchmark *b) { sizes_and_threads(b, {1000000, 10000000}); }

}  // namespace

BENCHMARK(NotReals)->Apply(sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RandomReals)->Apply(sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Copy)->Arg(1000000)->Arg(10000000)->ArgName("N")->Unit(benchmark::kMillisecond);
#define OTHER(f)                                                                  \
  BENCHMARK(f)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseManualTime()->Iterations(1) \
      ->Unit(benchmark::kMillisecond)
OTHER(NumPyGradedNot);
OTHER(NumPyLogicalNot);
OTHER(NumPyRandom);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusNot(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := (0.25 + 1000 | iota n) % 1000\n", "c := 1 - a");
}
void APlusRoll(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "m := 1000 + 1000 | iota n\n", "c := rand m");
}

}  // namespace

BENCHMARK(APlusNot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusRoll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
