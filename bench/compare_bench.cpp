// LESS and NOTGREATER of two 10^7-element vectors, of integers and of
// reals, serially and split across 2, 4 and 8 threads (as many as the
// machine has), in two forms:
//   OverLeft  two vectors that only the stack holds: the booleans are
//             written over the left one, and the right one is released
//             within the timing;
//   Fresh     two vectors that variables hold too: the booleans go into a
//             new block.
// Half the pairs are ordered each way. Beside them, a plain copy of a
// buffer of one vector's element records (the memory-bandwidth limit),
// and, where it is installed, NumPy's `less` and `less_equal` of int64 and
// float64 vectors of the same length, into a boolean vector made once
// (`out=`) and into a fresh one, timed by its own clock in the same run.
// Each reports elements per second and bytes of element records moved per
// second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "foundation/tokens.h"
#include "scalar/members.h"
#include "others.h"
#include "threads.h"

namespace {

constexpr int64_t N = 10000000;

enum class form { over_left, fresh };

// Serial seconds per run, by function, kind and form.
std::map<std::tuple<uint16_t, uint32_t, form>, double> serial_seconds;

// 1 .. n on the left, n .. 1 on the right, as integers or as reals (each
// half a unit above): half the pairs are ordered each way.
pointer numbers(uint32_t kind, int64_t n, bool rising) {
  pointer p = make_vector(kind, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(p.data_pointer);
  for (int64_t i = 0; i < n; ++i) {
    int64_t v = rising ? i + 1 : n - i;
    if (kind == INTEGER) d[i].Integer.number = v;
    else d[i].Real.number = static_cast<double>(v) + 0.5;
  }
  return p;
}

void Compare(benchmark::State &state, uint16_t verb, uint32_t kind, form f) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  dyadic_function function = dyadic_of(verb);
  pointer cell = operator_cell(verb);
  pointer held[2]{};
  if (f == form::fresh) {
    held[0] = numbers(kind, n, true);
    held[1] = numbers(kind, n, false);
  }
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    for (int k = 0; k < 2; ++k) {
      if (f == form::fresh) {
        stack[k + 1] = held[k];
        referencepoint(&stack[k + 1]);
      } else {
        stack[k + 1] = numbers(kind, n, k == 0);
      }
    }
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    function(&top, &cell, &quads[0][0], 0);
    wait_for_coprocessors();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    const auto *d = static_cast<const data *>(top->data_pointer);
    if (record_type(&d[0]) != INTEGER || record_type(&d[n - 1]) != INTEGER) {
      state.SkipWithError("the result holds no booleans");
      break;
    }
    dereferencepoint(top);
    state.ResumeTiming();
  }
  for (pointer &v : held) dereferencepoint(&v);
  double per_run = seconds / static_cast<double>(state.iterations());
  auto key = std::make_tuple(verb, kind, f);
  if (threads == 1) serial_seconds[key] = per_run;
  state.SetItemsProcessed(state.iterations() * n);
  // Per element: both operand records read and the result record written.
  state.SetBytesProcessed(state.iterations() * n * 3 * static_cast<int64_t>(sizeof(data)));
  if (serial_seconds.count(key) != 0 && per_run > 0)
    state.counters["speedup"] = serial_seconds[key] / per_run;
  leave_threads();
}

void LessIntegersOverLeft(benchmark::State &s) { Compare(s, LESS, INTEGER, form::over_left); }
void LessRealsOverLeft(benchmark::State &s) { Compare(s, LESS, REAL, form::over_left); }
void NotGreaterIntegersOverLeft(benchmark::State &s) {
  Compare(s, NOTGREATER, INTEGER, form::over_left);
}
void NotGreaterRealsOverLeft(benchmark::State &s) { Compare(s, NOTGREATER, REAL, form::over_left); }
void LessIntegersFresh(benchmark::State &s) { Compare(s, LESS, INTEGER, form::fresh); }
void LessRealsFresh(benchmark::State &s) { Compare(s, LESS, REAL, form::fresh); }
void NotGreaterIntegersFresh(benchmark::State &s) { Compare(s, NOTGREATER, INTEGER, form::fresh); }
void NotGreaterRealsFresh(benchmark::State &s) { Compare(s, NOTGREATER, REAL, form::fresh); }

// The same number of bytes as one vector's element records, copied.
void Copy(benchmark::State &state) {
  const auto bytes = static_cast<std::size_t>(state.range(0)) * sizeof(data);
  auto *from = static_cast<char *>(std::malloc(bytes));
  auto *to = static_cast<char *>(std::malloc(bytes));
  std::memset(from, 1, bytes);
  std::memset(to, 2, bytes);  // touched, so that no page faults are timed
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * bytes));
  std::free(from);
  std::free(to);
}

// NumPy's comparison of two vectors of the same values, timed by itself:
// one run stands for the whole benchmark.
void NumPy(benchmark::State &state, const char *function, const char *dtype, bool fresh) {
  const int64_t n = state.range(0);
  std::string script =
      "import time, numpy as np\n"
      "n, r = " + std::to_string(n) + ", 20\n"
      "a = np.arange(1, n + 1).astype(np." + dtype + ")\n"
      "b = np.arange(n, 0, -1).astype(np." + dtype + ")\n"
      "o = np.empty(n, dtype=bool)\n"
      "np." + function + "(a, b, out=o)\n"
      "t = time.perf_counter()\n"
      "for _ in range(r):\n" +
      std::string(fresh ? "    o = np." : "    np.") + function +
      (fresh ? "(a, b)\n" : "(a, b, out=o)\n") +
      "print((time.perf_counter() - t) / r)\n";
  std::optional<double> seconds = python_seconds(script);
  if (!seconds || *seconds <= 0) {
    state.SkipWithError("NumPy is not installed (python3-numpy)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(*seconds);
  state.SetItemsProcessed(n);
  // Two 8-byte operands read, one byte written.
  state.SetBytesProcessed(n * 17);
}

void NumPyLessIntegers(benchmark::State &s) { NumPy(s, "less", "int64", false); }
void NumPyLessReals(benchmark::State &s) { NumPy(s, "less", "float64", false); }
void NumPyLessEqualIntegers(benchmark::State &s) { NumPy(s, "less_equal", "int64", false); }
void NumPyLessEqualReals(benchmark::State &s) { NumPy(s, "less_equal", "float64", false); }
void NumPyLessIntegersFresh(benchmark::State &s) { NumPy(s, "less", "int64", true); }
void NumPyLessRealsFresh(benchmark::State &s) { NumPy(s, "less", "float64", true); }

// 10^7 elements, serially and on 2, 4 and 8 threads, as many as the
// machine has.
void tens_of_millions(benchmark::internal::Benchmark *b) {
  auto cores = static_cast<int64_t>(std::thread::hardware_concurrency());
  for (int64_t p : {1, 2, 4, 8})
    if (p == 1 || p <= cores) b->Args({N, p});
}

}  // namespace

#define TAMRIN(f)                                                                     \
  BENCHMARK(f)->Apply(tens_of_millions)->ArgNames({"N", "threads"})->UseRealTime()->Unit( \
      benchmark::kMillisecond)
TAMRIN(LessIntegersOverLeft);
TAMRIN(NotGreaterIntegersOverLeft);
TAMRIN(LessRealsOverLeft);
TAMRIN(NotGreaterRealsOverLeft);
TAMRIN(LessIntegersFresh);
TAMRIN(NotGreaterIntegersFresh);
TAMRIN(LessRealsFresh);
TAMRIN(NotGreaterRealsFresh);
BENCHMARK(Copy)->Arg(N)->ArgName("N")->Unit(benchmark::kMillisecond);
#define OTHER(f) \
  BENCHMARK(f)->Arg(N)->ArgName("N")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
OTHER(NumPyLessIntegers);
OTHER(NumPyLessEqualIntegers);
OTHER(NumPyLessReals);
OTHER(NumPyLessEqualReals);
OTHER(NumPyLessIntegersFresh);
OTHER(NumPyLessRealsFresh);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusLess(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\nb := n - iota n\n", "c := a < b");
}
void APlusNotGreater(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\nb := n - iota n\n", "c := a <= b");
}

}  // namespace

BENCHMARK(APlusLess)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusNotGreater)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
