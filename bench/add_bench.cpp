// ADD of N-element integer vectors for N from 10^4 to 10^7, serially and
// split across 2, 4 and 8 threads (as many as the machine has), in three
// forms:
//   InPlace   a vector added to itself, written in place
//             (N INTERVAL DUPLICATE ADD);
//   OverLeft  two vectors that only the stack holds: the sum is written over
//             the left one, and the right one is released within the timing;
//   Fresh     two vectors that variables hold too, pushed as a name pushes
//             its value: the sum is a new block.
// Beside them, a plain copy of a buffer of the same size: the memory-
// bandwidth limit. Each reports elements per second and bytes of element
// records moved per second.
// Where they are installed, NumPy (int64 vectors) and A+ add two vectors
// of the same lengths, measured in the same run by their own clocks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "others.h"
#include "scalar/dyadic.h"
#include "threads.h"

namespace {

enum class form { in_place, over_left, fresh };

std::map<std::pair<int64_t, form>, double> serial_seconds;  // per N and form

// The vector 1 .. n in stack cell `at`.
void range(pointer *at, int64_t n) {
  static pointer cell = operator_cell(INTERVAL);
  *at = integer_cell(n);
  pointer *top = at;
  interval(&top, &cell, &quads[0][0]);
}

void Add(benchmark::State &state, form f) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  pointer cell = operator_cell(ADD);
  // The values the variables of the fresh form hold.
  pointer held[2]{};
  if (f == form::fresh) {
    range(&held[0], n);
    range(&held[1], n);
  }
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    if (f == form::fresh) {
      for (int k = 0; k < 2; ++k) {
        stack[k + 1] = held[k];
        referencepoint(&stack[k + 1]);
      }
    } else {
      range(&stack[1], n);
      if (f == form::in_place) {
        stack[2] = stack[1];
        referencepoint(&stack[2]);
      } else {
        range(&stack[2], n);
      }
    }
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    add(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    if (f == form::fresh && top->data_pointer == held[0].data_pointer) {
      state.SkipWithError("the sum was written over a held value");
      break;
    }
    dereferencepoint(top);
    state.ResumeTiming();
  }
  for (pointer &v : held) dereferencepoint(&v);
  report_split(state, serial_seconds, std::make_pair(n, f), threads, n, seconds);
  // Per element: each distinct operand record read, and the result
  // record written (in place, one record read and written again).
  int64_t records = f == form::in_place ? 2 : 3;
  state.SetBytesProcessed(state.iterations() * n * records * static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

void InPlace(benchmark::State &state) { Add(state, form::in_place); }
void OverLeft(benchmark::State &state) { Add(state, form::over_left); }
void Fresh(benchmark::State &state) { Add(state, form::fresh); }

// The same number of bytes as one vector's element records, copied.
void Copy(benchmark::State &state) {
  copy_benchmark(state, state.range(0), static_cast<std::size_t>(state.range(0)) * sizeof(data));
}

const char *const NUMPY_VECTORS =
    "a = np.arange(1, n + 1, dtype=np.int64); c = np.arange(n, 0, -1, dtype=np.int64)\n";
const char *const APLUS_VECTORS = "a := 1 + iota n\nc := n - iota n\n";

void NumPy(benchmark::State &state, bool in_place) {
  const int64_t n = state.range(0);
  // Each distinct operand read and the sum written, 8 bytes an element.
  numpy_benchmark(state, n, NUMPY_VECTORS, in_place ? "np.add(a, a, out=a)" : "b = np.add(a, c)",
                  repetitions(n), n * (in_place ? 2 : 3) * 8);
}

void APlus(benchmark::State &state, bool in_place) {
  const int64_t n = state.range(0);
  aplus_benchmark(state, n, APLUS_VECTORS, in_place ? "a := a + a" : "b := a + c", repetitions(n));
}

void NumPyInPlace(benchmark::State &state) { NumPy(state, true); }
void NumPyFresh(benchmark::State &state) { NumPy(state, false); }
void APlusInPlace(benchmark::State &state) { APlus(state, true); }
void APlusFresh(benchmark::State &state) { APlus(state, false); }

}  // namespace

BENCHMARK(InPlace)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OverLeft)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Fresh)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Copy)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(10000000)->ArgName("N")->Unit(benchmark::kMillisecond);
#define OTHER(f) \
  BENCHMARK(f)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(10000000)->ArgName("N") \
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
OTHER(NumPyInPlace);
OTHER(NumPyFresh);
OTHER(APlusInPlace);
OTHER(APlusFresh);
