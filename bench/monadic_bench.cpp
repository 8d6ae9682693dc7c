// The monadic scalar functions over a vector of N = 10^7 reals held once
// (written in place): FLOOR, MAGNITUDE, EXPONENTIAL and NATURALLOG,
// serially and split across 2, 4 and 8 threads (as many as the machine
// has). Each run starts from the same reals, copied back outside the
// timing. Beside them, in the same run, a plain copy of the element
// records (the memory-bandwidth limit) and, where it is installed, NumPy's
// floor, abs, exp and log of a float64 vector of the same length into a
// second one, timed by its own clock. Each reports elements per second and
// bytes moved per second: the element records read and written (40 bytes
// each here, 8 in NumPy's vectors).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "foundation/blocks.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "foundation/tokens.h"
#include "others.h"
#include "scalar/members.h"
#include "threads.h"

namespace {

constexpr int64_t N = 10000000;

// Reals from 0.001 to about 10, every other one negative, or all positive
// for the logarithm: the kinds of argument each function meets most.
data *pristine(bool positive) {
  data *d = allocate_records(N);
  for (int64_t i = 0; i < N; ++i) {
    double x = static_cast<double>(i % 2000) * 0.005 + 0.001;
    d[i].Real.type = REAL;
    d[i].Real.subtype = NUMBER_;
    d[i].Real.number = positive || i % 2 == 0 ? x : -x;
  }
  return d;
}

pointer vector_of(const data *from) {
  pointer p{};
  p.rank = VECTOR;
  p.elements = static_cast<uint32_t>(N);
  p.element.depth = 1;
  p.type_details = ISVECTOR | HASREAL;
  p.shape_pointer = allocate_records(1);
  p.shape_pointer->Integer.type = INTEGER;
  p.shape_pointer->Integer.number = N;
  p.data_pointer = allocate_records(N);
  std::memcpy(p.data_pointer, from, N * sizeof(data));
  return p;
}

std::map<uint16_t, double> serial_seconds;  // per instruction

void Monadic(benchmark::State &state, uint16_t verb) {
  const auto threads = static_cast<uint32_t>(state.range(0));
  use_threads(threads);
  const monadic_function f = monadic_of(verb);
  data *from = pristine(verb == NATURALLOG);
  pointer v = vector_of(from);
  pointer cell = operator_cell(verb);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The records as they were, the flags a vector of reals has.
    std::memcpy(v.data_pointer, from, N * sizeof(data));
    v.type_details = ISVECTOR | HASREAL;
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    f(&v, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  dereferencepoint(&v);
  drop_block(from);
  report_split(state, serial_seconds, verb, threads, N, seconds);
  // Each record read and written again in place.
  state.SetBytesProcessed(state.iterations() * N * 2 * static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

void Floor(benchmark::State &s) { Monadic(s, FLOOR); }
void Magnitude(benchmark::State &s) { Monadic(s, MAGNITUDE); }
void Exponential(benchmark::State &s) { Monadic(s, EXPONENTIAL); }
void NaturalLog(benchmark::State &s) { Monadic(s, NATURALLOG); }

// The same bytes as the vector's element records, copied into memory
// already touched.
void Copy(benchmark::State &state) { copy_benchmark(state, N, N * sizeof(data)); }

// NumPy's ufunc into a second vector, over the same values, timed by
// its own clock over 20 repetitions.
void NumPy(benchmark::State &state, const std::string &ufunc, bool positive) {
  const std::string setup = "i = np.arange(n)\n"
                            "a = (i % 2000) * 0.005 + 0.001\n" +
                            std::string(positive ? "" : "a[1::2] = -a[1::2]\n") +
                            "b = np.empty_like(a)\n"
                            "np." + ufunc + "(a, out=b)\n";
  numpy_benchmark(state, N, setup, "np." + ufunc + "(a, out=b)", 20, N * 2 * 8);
}

void NumPyFloor(benchmark::State &s) { NumPy(s, "floor", false); }
void NumPyAbs(benchmark::State &s) { NumPy(s, "abs", false); }
void NumPyExp(benchmark::State &s) { NumPy(s, "exp", false); }
void NumPyLog(benchmark::State &s) { NumPy(s, "log", true); }

}  // namespace

#define OURS(f) \
  BENCHMARK(f)->Apply(threads_only)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond)
OURS(Floor);
OURS(Magnitude);
OURS(Exponential);
OURS(NaturalLog);
BENCHMARK(Copy)->Unit(benchmark::kMillisecond);
#define OTHER(f) BENCHMARK(f)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
OTHER(NumPyFloor);
OTHER(NumPyAbs);
OTHER(NumPyExp);
OTHER(NumPyLog);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusFloor(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 0.001 + 0.005 * 2000 | iota n\n", "c := min a");
}
void APlusAbs(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 0.001 + 0.005 * 2000 | iota n\n", "c := | a");
}
void APlusExp(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 0.001 + 0.005 * 2000 | iota n\n", "c := ^ a");
}
void APlusLog(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 0.001 + 0.005 * 2000 | iota n\n", "c := log a");
}

}  // namespace

BENCHMARK(APlusFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusAbs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusExp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusLog)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
