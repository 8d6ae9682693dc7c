// REVERSE and CATENATE of N-element integer vectors for N from 10^5 to
// 10^7: a vector held once (reversed where it is, or grown by the right
// operand) and a vector held twice (copied into a block of its own). Beside
// them, a plain copy of a buffer of the result's size into memory already
// touched, and into fresh memory: the memory-bandwidth limits with and
// without the first touch of new pages. Each reports bytes of element
// records read and written per second: a result's records once each way.
// Where it is installed, NumPy reverses (a[::-1].copy(); a[::-1] alone is a
// view and moves nothing) and concatenates int64 vectors of the same
// lengths, timed by its own clock in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/tokens.h"
#include "machine/machine.h"
#include "others.h"
#include "threads.h"

namespace {

constexpr int64_t RECORD = sizeof(data);

// The vector 1 .. n in `cell`, in a block of its own.
void vector_of(pointer *cell, int64_t n) {
  static data *made = nullptr;
  static int64_t made_n = 0;
  if (made_n != n) {
    if (made != nullptr) std::free(made);
    made = static_cast<data *>(std::malloc(static_cast<std::size_t>(n * RECORD)));
    for (int64_t k = 0; k < n; ++k) {
      made[k] = data{};
      made[k].Integer.type = INTEGER;
      made[k].Integer.number = k + 1;
    }
    made_n = n;
  }
  *cell = pointer{};
  cell->rank = VECTOR;
  cell->type_details = ISVECTOR | HASINTEGER;
  cell->element.depth = 1;
  cell->elements = static_cast<uint32_t>(n);
  cell->shape_pointer = vector_shape(n);
  data *d = allocate_records(static_cast<std::size_t>(n));
  std::memcpy(static_cast<void *>(d), made, static_cast<std::size_t>(n * RECORD));
  cell->data_pointer = d;
}

// Runs one instruction on the stack whose top is `top`.
void run_instruction(pointer *cell, pointer *&top) {
  run r{};
  r.cell = cell;
  r.subframe = top - 1;
  live_top = top;
  handlers[cell->element.operator_.verb](r);
  top = live_top;
}

void Reverse(benchmark::State &state, bool shared) {
  const int64_t n = state.range(0);
  use_threads(1);
  pointer cell = operator_cell(REVERSE);
  pointer stack[4]{};
  vector_of(&stack[1], n);
  for (auto _ : state) {
    pointer *top = &stack[1];
    if (shared) {
      state.PauseTiming();
      stack[2] = stack[1];
      referencepoint(&stack[2]);
      top = &stack[2];
      state.ResumeTiming();
    }
    run_instruction(&cell, top);
    if (shared) {
      state.PauseTiming();
      dereferencepoint(top);
      state.ResumeTiming();
    }
  }
  dereferencepoint(&stack[1]);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 2 * RECORD);
  leave_threads();
}

void Catenate(benchmark::State &state, bool shared) {
  const int64_t n = state.range(0);
  use_threads(1);
  pointer cell = operator_cell(CATENATE);
  pointer right{};
  vector_of(&right, n);
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[4]{};
    vector_of(&stack[1], n);
    if (shared) {
      stack[3] = stack[1];
      referencepoint(&stack[3]);
    }
    stack[2] = right;
    referencepoint(&stack[2]);
    pointer *top = &stack[2];
    state.ResumeTiming();
    run_instruction(&cell, top);
    state.PauseTiming();
    dereferencepoint(&stack[1]);
    dereferencepoint(&stack[3]);
    state.ResumeTiming();
  }
  dereferencepoint(&right);
  state.SetItemsProcessed(state.iterations() * 2 * n);
  state.SetBytesProcessed(state.iterations() * 2 * n * 2 * RECORD);
  leave_threads();
}

void ReverseHeldOnce(benchmark::State &state) { Reverse(state, false); }
void ReverseShared(benchmark::State &state) { Reverse(state, true); }
void CatenateHeldOnce(benchmark::State &state) { Catenate(state, false); }
void CatenateShared(benchmark::State &state) { Catenate(state, true); }

// A copy of N element records' bytes, read once and written once.
void Copy(benchmark::State &state, bool fresh) {
  copy_benchmark(state, state.range(0), static_cast<std::size_t>(state.range(0) * RECORD), fresh);
}

void CopyTouched(benchmark::State &state) { Copy(state, false); }
void CopyFresh(benchmark::State &state) { Copy(state, true); }

// NumPy's time for one `operation` on int64 vectors a and b of n elements,
// averaged over its own repetitions; `results` elements each are read and
// written.
void NumPy(benchmark::State &state, const std::string &operation, int64_t results) {
  const int64_t n = state.range(0);
  report_other(state,
               numpy_timed(n, "a = np.arange(1, n + 1, dtype=np.int64); b = a.copy()\n",
                           "c = " + operation, repetitions(n, 100000000)),
               results * n, results * n * 2 * 8, NO_NUMPY);
}

void NumPyReverse(benchmark::State &state) { NumPy(state, "a[::-1].copy()", 1); }
void NumPyConcatenate(benchmark::State &state) { NumPy(state, "np.concatenate((a, b))", 2); }

}  // namespace

#define SIZES(f) BENCHMARK(f)->Arg(100000)->Arg(1000000)->Arg(10000000)->ArgName("N")
SIZES(ReverseHeldOnce)->UseRealTime()->Unit(benchmark::kMillisecond);
SIZES(ReverseShared)->UseRealTime()->Unit(benchmark::kMillisecond);
SIZES(CatenateHeldOnce)->UseRealTime()->Unit(benchmark::kMillisecond);
SIZES(CatenateShared)->UseRealTime()->Unit(benchmark::kMillisecond);
// The buffers of a reversal (N records) and of a catenation (2N).
BENCHMARK(CopyTouched)->Arg(1000000)->Arg(10000000)->Arg(20000000)->ArgName("N")->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFresh)->Arg(1000000)->Arg(10000000)->Arg(20000000)->ArgName("N")->UseRealTime()->Unit(benchmark::kMillisecond);
SIZES(NumPyReverse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
SIZES(NumPyConcatenate)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusReverse(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1 + iota n\nb := a\n", "c := rot a");
}
void APlusCatenate(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1 + iota n\nb := a\n", "c := a , b");
}

}  // namespace

BENCHMARK(APlusReverse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusCatenate)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
