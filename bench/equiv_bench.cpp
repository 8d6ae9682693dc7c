// EQUIVALENT and IDENTICAL of two N-element vectors of integers or of
// reals, N of 10^6 and 10^7, serially and split across 2, 4 and 8 threads
// (as many as the machine has), in ADD's two forms with two operands:
//   OverLeft  two vectors that only the stack holds: the result is written
//             over the left one, and the right one is released within the
//             timing;
//   Fresh     two vectors that variables hold too: the result is a new
//             block.
// The two vectors hold equal values, so that EQUIVALENT of reals grades
// every pair (1 - |d| within #CT). Beside them, a plain copy of a buffer
// of the same size: the memory-bandwidth limit. Each reports elements per
// second and bytes of element records moved per second.
// Where it is installed, NumPy compares two vectors of the same lengths in
// the same run, timed by its own clock: `equal` of int64 and float64, and
// `isclose` of float64 with the same absolute tolerance, each into a fresh
// result.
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

namespace {

enum class form { over_left, fresh };

// Serial seconds per run, by verb, kind, N and form, for the speed-up.
std::map<std::tuple<uint16_t, bool, int64_t, form>, double> serial_seconds;

// A vector of 1 .. n, as integers or as reals (each plus 0.5).
pointer numbers(int64_t n, bool reals) {
  pointer p{};
  p.rank = VECTOR;
  p.elements = static_cast<uint32_t>(n);
  p.element.depth = 1;
  p.type_details = ISVECTOR | (reals ? HASREAL : HASINTEGER);
  p.shape_pointer = allocate_records(1);
  p.shape_pointer->Integer.type = INTEGER;
  p.shape_pointer->Integer.number = n;
  data *d = allocate_records(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    if (reals) {
      d[i].Real.type = REAL;
      d[i].Real.number = static_cast<double>(i + 1) + 0.5;
    } else {
      d[i].Integer.type = INTEGER;
      d[i].Integer.number = i + 1;
    }
  }
  p.data_pointer = d;
  return p;
}

void Compare(benchmark::State &state, uint16_t verb, bool reals, form f) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  dyadic_function compare = dyadic_of(verb);
  pointer cell = operator_cell(verb);
  pointer held[2]{};
  if (f == form::fresh)
    for (pointer &v : held) v = numbers(n, reals);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    for (int k = 0; k < 2; ++k) {
      if (f == form::fresh) {
        stack[k + 1] = held[k];
        referencepoint(&stack[k + 1]);
      } else {
        stack[k + 1] = numbers(n, reals);
      }
    }
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    compare(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    if (f == form::fresh && top->data_pointer == held[0].data_pointer) {
      state.SkipWithError("the result was written over a held value");
      break;
    }
    dereferencepoint(top);
    state.ResumeTiming();
  }
  for (pointer &v : held) dereferencepoint(&v);
  report_split(state, serial_seconds, std::make_tuple(verb, reals, n, f), threads, n, seconds);
  // Per element: both operand records read and the result record written.
  state.SetBytesProcessed(state.iterations() * n * 3 * static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

void EquivalentIntegers(benchmark::State &s) { Compare(s, EQUIVALENT, false, form::over_left); }
void EquivalentReals(benchmark::State &s) { Compare(s, EQUIVALENT, true, form::over_left); }
void IdenticalIntegers(benchmark::State &s) { Compare(s, IDENTICAL, false, form::over_left); }
void IdenticalReals(benchmark::State &s) { Compare(s, IDENTICAL, true, form::over_left); }
void EquivalentRealsFresh(benchmark::State &s) { Compare(s, EQUIVALENT, true, form::fresh); }
void IdenticalIntegersFresh(benchmark::State &s) { Compare(s, IDENTICAL, false, form::fresh); }

// The same number of bytes as one vector's element records, copied.
void Copy(benchmark::State &state) {
  copy_benchmark(state, state.range(0), static_cast<std::size_t>(state.range(0)) * sizeof(data));
}

// NumPy's comparison `call` of two vectors a and c of n elements of
// `dtype`, into a fresh result: one measured run stands for the whole
// benchmark, NumPy having timed its own repetitions.
void NumPy(benchmark::State &state, const std::string &dtype, const std::string &call) {
  const int64_t n = state.range(0);
  const std::string setup = "a = np.arange(1, n + 1, dtype=np." + dtype +
                            "); c = np.arange(1, n + 1, dtype=np." + dtype + ")\n";
  // Two 8-byte operands read, one byte of result written.
  numpy_benchmark(state, n, setup, "b = " + call, repetitions(n), n * 17);
}

void NumPyEqualInt64(benchmark::State &s) { NumPy(s, "int64", "np.equal(a, c)"); }
void NumPyEqualFloat64(benchmark::State &s) { NumPy(s, "float64", "np.equal(a, c)"); }
void NumPyIscloseFloat64(benchmark::State &s) {
  NumPy(s, "float64", "np.isclose(a, c, rtol=0, atol=1e-15)");
}

// N of 10^6 and 10^7.
void sizes(benchmark::internal::Benchmark *b) { sizes_and_threads(b, {1000000, 10000000}); }

}  // namespace

#define SPLIT(f) \
  BENCHMARK(f)->Apply(sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond)
SPLIT(EquivalentIntegers);
SPLIT(EquivalentReals);
SPLIT(IdenticalIntegers);
SPLIT(IdenticalReals);
SPLIT(EquivalentRealsFresh);
SPLIT(IdenticalIntegersFresh);
BENCHMARK(Copy)->Arg(1000000)->Arg(10000000)->ArgName("N")->Unit(benchmark::kMillisecond);
#define OTHER(f)                                                                           \
  BENCHMARK(f)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseManualTime()->Iterations(1) \
      ->Unit(benchmark::kMillisecond)
OTHER(NumPyEqualInt64);
OTHER(NumPyEqualFloat64);
OTHER(NumPyIscloseFloat64);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusEqual(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\nb := 1.0 + iota n\n", "c := a = b");
}

}  // namespace

BENCHMARK(APlusEqual)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
