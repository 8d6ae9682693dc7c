// CIRCULAR on 10^7 reals and on 10^6 complex numbers: the sine (1
// CIRCULAR), the cosine (2 CIRCULAR) and the hyperbolic tangent (7
// CIRCULAR), serially and split across 2, 4 and 8 threads (as many as the
// machine has), each written over its own values. Beside them, in the same
// run, NumPy's sin, cos and tanh of float64 and complex128 vectors of the
// same lengths into a vector made beforehand, timed by its own clock. Each
// reports elements per second; the splits also their speed-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <tuple>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "others.h"
#include "scalar/circular.h"
#include "threads.h"

namespace {

constexpr int64_t REALS = 10000000;
constexpr int64_t COMPLEXES = 1000000;

int64_t length(bool complex) { return complex ? COMPLEXES : REALS; }

// n values evenly from -3 to 3, complex ones with imaginary parts from -1
// to 1, as NumPy's linspace makes them.
pointer values(int64_t n, bool complex) {
  pointer p = make_vector(complex ? COMPLEX : REAL, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(p.data_pointer);
  double step = 1.0 / static_cast<double>(n - 1);
  for (int64_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) * step;
    if (complex)
      d[i].Complex.number = {-3 + 6 * t, -1 + 2 * t};
    else
      d[i].Real.number = -3 + 6 * t;
  }
  return p;
}

std::map<std::tuple<int64_t, bool>, double> serial_seconds;

void Circular(benchmark::State &state) {
  const int64_t number = state.range(0);
  const bool complex = state.range(1) != 0;
  const auto threads = static_cast<uint32_t>(state.range(2));
  const int64_t n = length(complex);
  use_threads(threads);
  pointer cell = operator_cell(CIRCULAR);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    stack[1] = values(n, complex);
    stack[2] = integer_cell(number);
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    circular(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  report_split(state, serial_seconds, std::make_tuple(number, complex), threads, n, seconds);
  leave_threads();
}

const char *numpy_function(int64_t number) {
  return number == 1 ? "sin" : number == 2 ? "cos" : "tanh";
}

void NumPy(benchmark::State &state) {
  const int64_t number = state.range(0);
  const bool complex = state.range(1) != 0;
  const int64_t n = length(complex);
  const std::string setup =
      "a = np.linspace(-3, 3, n)\n" +
      std::string(complex ? "a = a + 1j * np.linspace(-1, 1, n)\n" : "") +
      "b = np.empty_like(a); b[:] = 0\n"
      "f = np." + numpy_function(number) + "\n"
      "f(a, out=b)\n";
  numpy_benchmark(state, n, setup, "f(a, out=b)", 10, 0);
}

// The three numbers on both kinds, on each thread count.
void numbers_kinds_and_threads(benchmark::internal::Benchmark *b) {
  for (int64_t complex : {0, 1})
    for (int64_t number : {1, 2, 7})
      for (int64_t p : thread_counts()) b->Args({number, complex, p});
}

void numbers_and_kinds(benchmark::internal::Benchmark *b) {
  for (int64_t complex : {0, 1})
    for (int64_t number : {1, 2, 7}) b->Args({number, complex});
}

}  // namespace

BENCHMARK(Circular)
    ->Apply(numbers_kinds_and_threads)
    ->ArgNames({"number", "complex", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NumPy)
    ->Apply(numbers_and_kinds)
    ->ArgNames({"number", "complex"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusSine(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := -3 + 6 * (iota n) % n - 1\n", "c := 1 pi a");
}
void APlusCosine(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := -3 + 6 * (iota n) % n - 1\n", "c := 2 pi a");
}
void APlusTanh(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := -3 + 6 * (iota n) % n - 1\n", "c := 7 pi a");
}

}  // namespace

BENCHMARK(APlusSine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusCosine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusTanh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
