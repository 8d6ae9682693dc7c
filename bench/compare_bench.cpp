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
#include <map>
#include <string>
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
  report_split(state, serial_seconds, std::make_tuple(verb, kind, f), threads, n, seconds);
  // Per element: both operand records read and the result record written.
  state.SetBytesProcessed(state.iterations() * n * 3 * static_cast<int64_t>(sizeof(data)));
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
  copy_benchmark(state, state.range(0), static_cast<std::size_t>(state.range(0)) * sizeof(data));
}

// NumPy's comparison of two vectors of the same values, timed by itself:
// one run stands for the whole benchmark.
void NumPy(benchmark::State &state, const std::string &function, const std::string &dtype,
           bool fresh) {
  const int64_t n = state.range(0);
  const std::string setup = "a = np.arange(1, n + 1).astype(np." + dtype + ")\n"
                            "b = np.arange(n, 0, -1).astype(np." + dtype + ")\n"
                            "o = np.empty(n, dtype=bool)\n"
                            "np." + function + "(a, b, out=o)\n";
  // Two 8-byte operands read, one byte written.
  numpy_benchmark(state, n, setup,
                  fresh ? "o = np." + function + "(a, b)" : "np." + function + "(a, b, out=o)",
                  20, n * 17);
}

void NumPyLessIntegers(benchmark::State &s) { NumPy(s, "less", "int64", false); }
void NumPyLessReals(benchmark::State &s) { NumPy(s, "less", "float64", false); }
void NumPyLessEqualIntegers(benchmark::State &s) { NumPy(s, "less_equal", "int64", false); }
void NumPyLessEqualReals(benchmark::State &s) { NumPy(s, "less_equal", "float64", false); }
void NumPyLessIntegersFresh(benchmark::State &s) { NumPy(s, "less", "int64", true); }
void NumPyLessRealsFresh(benchmark::State &s) { NumPy(s, "less", "float64", true); }

void tens_of_millions(benchmark::internal::Benchmark *b) { sizes_and_threads(b, {N}); }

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
