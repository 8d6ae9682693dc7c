// REDUCE with ADD (SUM) of N integers and of N reals, serially, for N of
// 10^6 and 10^7, beside a plain read pass over a buffer of the same bytes
// as the element records (the memory-bandwidth limit of a read) and, where
// it is installed, NumPy's sum of int64 and of float64 vectors of the same
// length, measured in the same run by its own clock. Each reports elements
// per second; the sums and the read also report bytes of element records
// read per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "arrays/reduce.h"
#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "others.h"
#include "threads.h"

namespace {

// A vector of n integers 1 .. n, or of the reals 0.5 more.
pointer vector_of(int64_t n, bool reals) {
  pointer p = make_vector(reals ? REAL : INTEGER, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(p.data_pointer);
  for (int64_t i = 0; i < n; ++i) {
    if (reals)
      d[i].Real.number = static_cast<double>(i) + 1.5;
    else
      d[i].Integer.number = i + 1;
  }
  return p;
}

void Sum(benchmark::State &state, bool reals) {
  const int64_t n = state.range(0);
  use_threads(1);
  pointer value = vector_of(n, reals);
  pointer cell = operator_cell(REDUCE);
  cell.element.operator_.adverb = ADD;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The argument held twice: the reduction leaves the held copy alone.
    pointer stack[4]{};
    stack[1] = value;
    referencepoint(&stack[1]);
    pointer *top = &stack[1];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    reduce(&top, &cell, &quads[0][0]);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    benchmark::DoNotOptimize(top->data_pointer);
    dereferencepoint(top);
    state.ResumeTiming();
  }
  dereferencepoint(&value);
  leave_threads();
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * static_cast<int64_t>(sizeof(data)));
  state.counters["ms"] = 1000 * seconds / static_cast<double>(state.iterations());
}

void SumIntegers(benchmark::State &state) { Sum(state, false); }
void SumReals(benchmark::State &state) { Sum(state, true); }

// Every word of a block as large as the vector's element records, made as
// they are made, read and summed.
void Read(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::size_t bytes = n * sizeof(data);
  const std::size_t words = bytes / sizeof(uint64_t);
  data *block = allocate_records(n);
  auto *buffer = reinterpret_cast<uint64_t *>(block);
  std::memset(static_cast<void *>(block), 1, bytes);
  for (auto _ : state) {
    uint64_t s = 0;
    for (std::size_t i = 0; i < words; ++i) s += buffer[i];
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  drop_block(block);
}

void NumPy(benchmark::State &state, const std::string &dtype) {
  const int64_t n = state.range(0);
  numpy_benchmark(state, n, "a = np.arange(1, n + 1, dtype=np." + dtype + ")\n", "s = a.sum()",
                  repetitions(n), n * 8);
}

void NumPyIntegers(benchmark::State &state) { NumPy(state, "int64"); }
void NumPyReals(benchmark::State &state) { NumPy(state, "float64"); }

}  // namespace

BENCHMARK(SumIntegers)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SumReals)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Read)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NumPyIntegers)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NumPyReals)->Arg(1000000)->Arg(10000000)->ArgName("N")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusSum(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\n", "c := +/ a");
}

}  // namespace

BENCHMARK(APlusSum)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
