// STRONGAND and STRONGOR of two vectors of 10^7 elements, serially and
// split across 2, 4 and 8 threads (as many as the machine has): of
// integers marked _BOOLEAN_, 0 and 1 (the two-valued results), and of
// reals graded in [0, 1], some beyond (clamped, the graded results). The
// result is written over the left vector and the right one is released
// within the timing, as for two vectors that only the stack holds.
// Beside them: ADD of the same integer vectors in the same way, the
// figure to meet; a plain copy of a buffer of one vector's records (the
// memory-bandwidth limit) and, where it is installed, NumPy's fmin and
// fmax of bool and of float64 vectors of the same length, and its bounded
// forms of float64 (add, then minimum with 1; add, subtract 1, then
// maximum with 0), each into a result made beforehand and timed by its
// own clock in the same run. Each reports elements per second and bytes
// of element records moved per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <tuple>

#include "foundation/blocks.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "others.h"
#include "scalar/members.h"
#include "threads.h"
#include "truths.h"

namespace {

constexpr int64_t N = 10000000;

std::map<std::tuple<uint16_t, kind>, double> serial_seconds;

void Strong(benchmark::State &state, uint16_t verb, kind k) {
  const auto threads = static_cast<uint32_t>(state.range(0));
  use_threads(threads);
  pointer cell = operator_cell(verb);
  dyadic_function f = dyadic_of(verb);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    stack[1] = truths(N, k, 0);
    stack[2] = truths(N, k, 1);
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    f(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  report_split(state, serial_seconds, std::make_tuple(verb, k), threads, N, seconds);
  // Per element: both operand records read, the result record written.
  state.SetBytesProcessed(state.iterations() * N * 3 * static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

void StrongAndBooleans(benchmark::State &state) { Strong(state, STRONGAND, kind::booleans); }
void StrongAndGraded(benchmark::State &state) { Strong(state, STRONGAND, kind::graded); }
void StrongOrBooleans(benchmark::State &state) { Strong(state, STRONGOR, kind::booleans); }
void StrongOrGraded(benchmark::State &state) { Strong(state, STRONGOR, kind::graded); }
void AddIntegers(benchmark::State &state) { Strong(state, ADD, kind::booleans); }

// The same number of bytes as one vector's element records, copied.
void Copy(benchmark::State &state) { copy_benchmark(state, N, N * sizeof(data)); }

// NumPy's own time for one operation of two bool or two float64 vectors.
void NumPy(benchmark::State &state, const std::string &op, kind k) {
  const bool graded = k == kind::graded;
  const std::string setup = std::string(numpy_truths(k)) +
                            (graded ? "c = np.empty(n)\n" : "c = np.empty(n, dtype=bool)\n");
  const int64_t width = graded ? 8 : 1;
  // Both operands read, the result written.
  numpy_benchmark(state, N, setup, op, 20, N * width * 3);
}

void NumPyFminBool(benchmark::State &s) { NumPy(s, "np.fmin(a, b, out=c)", kind::booleans); }
void NumPyFminFloat(benchmark::State &s) { NumPy(s, "np.fmin(a, b, out=c)", kind::graded); }
void NumPyFmaxBool(benchmark::State &s) { NumPy(s, "np.fmax(a, b, out=c)", kind::booleans); }
void NumPyFmaxFloat(benchmark::State &s) { NumPy(s, "np.fmax(a, b, out=c)", kind::graded); }
void NumPyBoundedAndFloat(benchmark::State &s) {
  NumPy(s, "np.add(a, b, out=c); np.subtract(c, 1, out=c); np.maximum(c, 0, out=c)",
        kind::graded);
}
void NumPyBoundedOrFloat(benchmark::State &s) {
  NumPy(s, "np.add(a, b, out=c); np.minimum(c, 1, out=c)", kind::graded);
}

}  // namespace

#define SPLIT(f) \
  BENCHMARK(f)->Apply(threads_only)->ArgName("threads")->UseRealTime() \
      ->Unit(benchmark::kMillisecond)
SPLIT(StrongAndBooleans);
SPLIT(StrongAndGraded);
SPLIT(StrongOrBooleans);
SPLIT(StrongOrGraded);
SPLIT(AddIntegers);
BENCHMARK(Copy)->Unit(benchmark::kMillisecond);
#define OTHER(f) \
  BENCHMARK(f)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
OTHER(NumPyFminBool);
OTHER(NumPyFminFloat);
OTHER(NumPyFmaxBool);
OTHER(NumPyFmaxFloat);
OTHER(NumPyBoundedAndFloat);
OTHER(NumPyBoundedOrFloat);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusBoundedOr(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := ((7 * iota n) | 11) % 8\nb := ((7 * 1 + iota n) | 11) % 8\n", "c := 1 min a + b");
}
void APlusBoundedAnd(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := ((7 * iota n) | 11) % 8\nb := ((7 * 1 + iota n) | 11) % 8\n", "c := 0 max (a + b) - 1");
}

}  // namespace

BENCHMARK(APlusBoundedOr)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusBoundedAnd)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
