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
    wait_for_coprocessors();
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
void Copy(benchmark::State &state) {
  const auto bytes = static_cast<std::size_t>(N) * sizeof(data);
  plain_copy(state, bytes);
  state.SetItemsProcessed(state.iterations() * N);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * bytes));
}

// NumPy's own time for one operation of two bool or two float64 vectors.
void NumPy(benchmark::State &state, const std::string &op, bool graded) {
  const int repetitions = 20;
  const std::string make =
      graded ? "a = (np.arange(n) * 7 % 11) / 8.0 - 0.1\n"
               "b = ((np.arange(n) + 1) * 7 % 11) / 8.0 - 0.1\n"
               "c = np.empty(n)\n"
             : "a = np.arange(n) % 3 != 0; b = (np.arange(n) + 1) % 3 != 0\n"
               "c = np.empty(n, dtype=bool)\n";
  std::string script =
      "import time, numpy as np\n"
      "n, r = " + std::to_string(N) + ", " + std::to_string(repetitions) + "\n" + make +
      "t = time.perf_counter()\n"
      "for _ in range(r):\n"
      "    " + op + "\n"
      "print((time.perf_counter() - t) / r)\n";
  const int64_t width = graded ? 8 : 1;
  // Both operands read, the result written.
  report_other(state, python_seconds(script), N, N * width * 3, NO_NUMPY);
}

void NumPyFminBool(benchmark::State &state) { NumPy(state, "np.fmin(a, b, out=c)", false); }
void NumPyFminFloat(benchmark::State &state) { NumPy(state, "np.fmin(a, b, out=c)", true); }
void NumPyFmaxBool(benchmark::State &state) { NumPy(state, "np.fmax(a, b, out=c)", false); }
void NumPyFmaxFloat(benchmark::State &state) { NumPy(state, "np.fmax(a, b, out=c)", true); }
void NumPyBoundedAndFloat(benchmark::State &state) {
  NumPy(state, "np.add(a, b, out=c); np.subtract(c, 1, out=c); np.maximum(c, 0, out=c)", true);
}
void NumPyBoundedOrFloat(benchmark::State &state) {
  NumPy(state, "np.add(a, b, out=c); np.minimum(c, 1, out=c)", true);
}

void threads_only(benchmark::internal::Benchmark *b) {
  auto cores = static_cast<int64_t>(std::thread::hardware_concurrency());
  for (int64_t p : {1, 2, 4, 8})
    if (p == 1 || p <= cores) b->Arg(p);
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
