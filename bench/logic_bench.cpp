// AND and NOR of two N-element vectors, for N of 10^6 and 10^7, serially
// and split across 2, 4 and 8 threads (as many as the machine has): of
// integers marked _BOOLEAN_, 0 and 1 (the two-valued results), and of
// reals graded in [0, 1], some beyond (clamped, the graded results). The
// result is written over the left vector and the right one is released
// within the timing, as for two vectors that only the stack holds.
// Beside them: ADD of the same integer vectors in the same way; a plain
// copy of a buffer of one vector's records (the memory-bandwidth limit);
// and, where it is installed, NumPy's logical_and, and logical_or followed
// by logical_not, of bool and of float64 vectors of the same length into a
// result made beforehand, timed by its own clock in the same run. Each
// reports elements per second and bytes of element records moved per
// second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <tuple>

#include "foundation/blocks.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "foundation/tokens.h"
#include "scalar/members.h"
#include "others.h"
#include "threads.h"
#include "truths.h"

namespace {

std::map<std::tuple<uint16_t, kind, int64_t>, double> serial_seconds;

void Logic(benchmark::State &state, uint16_t verb, kind k) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  pointer cell = operator_cell(verb);
  dyadic_function f = dyadic_of(verb);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    stack[1] = truths(n, k, 0);
    stack[2] = truths(n, k, 1);
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    f(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  report_split(state, serial_seconds, std::make_tuple(verb, k, n), threads, n, seconds);
  // Per element: both operand records read, the result record written.
  state.SetBytesProcessed(state.iterations() * n * 3 * static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

void AndBooleans(benchmark::State &state) { Logic(state, AND, kind::booleans); }
void AndGraded(benchmark::State &state) { Logic(state, AND, kind::graded); }
void NorBooleans(benchmark::State &state) { Logic(state, NOR, kind::booleans); }
void NorGraded(benchmark::State &state) { Logic(state, NOR, kind::graded); }
// ADD of the same integer vectors, the figure to meet.
void AddIntegers(benchmark::State &state) { Logic(state, ADD, kind::booleans); }

// The same number of bytes as one vector's element records, copied.
void Copy(benchmark::State &state) {
  copy_benchmark(state, state.range(0), static_cast<std::size_t>(state.range(0)) * sizeof(data));
}

// NumPy's own time for one AND or NOR of two bool or two float64 vectors.
void NumPy(benchmark::State &state, bool nor, kind k) {
  const int64_t n = state.range(0);
  const std::string setup = std::string(numpy_truths(k)) + "c = np.empty(n, dtype=bool)\n";
  // Both operands read, the bool result written.
  numpy_benchmark(state, n, setup,
                  nor ? "np.logical_or(a, b, out=c); np.logical_not(c, out=c)"
                      : "np.logical_and(a, b, out=c)",
                  repetitions(n), n * ((k == kind::graded ? 8 : 1) * 2 + 1));
}

void NumPyAndBool(benchmark::State &state) { NumPy(state, false, kind::booleans); }
void NumPyAndFloat(benchmark::State &state) { NumPy(state, false, kind::graded); }
void NumPyNorBool(benchmark::State &state) { NumPy(state, true, kind::booleans); }
void NumPyNorFloat(benchmark::State &state) { NumPy(state, true, kind::graded); }

// N of 10^6 and 10^7.
void sizes_and_threads_logic(benchmark::internal::Benchmark *b) {
  sizes_and_threads(b, {1000000, 10000000});
}

}  // namespace

#define SPLIT(f) \
  BENCHMARK(f)->Apply(sizes_and_threads_logic)->ArgNames({"N", "threads"})->UseRealTime() \
      ->Unit(benchmark::kMillisecond)
SPLIT(AndBooleans);
SPLIT(AndGraded);
SPLIT(NorBooleans);
SPLIT(NorGraded);
SPLIT(AddIntegers);
BENCHMARK(Copy)->Arg(1000000)->Arg(10000000)->ArgName("N")->Unit(benchmark::kMillisecond);
#define OTHER(f) \
  BENCHMARK(f)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseManualTime()->Iterations(1) \
      ->Unit(benchmark::kMillisecond)
OTHER(NumPyAndBool);
OTHER(NumPyAndFloat);
OTHER(NumPyNorBool);
OTHER(NumPyNorFloat);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusAnd(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "p := 0 < 3 | iota n\nq := 0 < 3 | 1 + iota n\n", "c := p & q");
}
void APlusNor(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "p := 0 < 3 | iota n\nq := 0 < 3 | 1 + iota n\n", "c := ~ p ? q");
}

}  // namespace

BENCHMARK(APlusAnd)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusNor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
