// N INTERVAL for N from 10^4 to 10^7, of integers and of reals, serially
// and split across 2, 4 and 8 threads (as many as the machine has):
// elements per second, and the speed-up over the serial run of the same N.
//
// Beside it, serially, the two costs that INTERVAL pays outside its
// arithmetic, each the old way and the new way in the same run:
//   Records   N integer records written into a block already touched, each
//             built in a record aside and copied (aside) or stored field by
//             field where it goes (direct);
//   Block     a fresh block of N zeroed records filled that way and freed,
//             from the heap (calloc and free) or as the interpreter makes
//             it (allocate_records and drop_block).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <utility>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "threads.h"

namespace {

std::map<std::pair<int64_t, bool>, double> serial_seconds;  // per N and kind

// The argument of a real range of n elements: the pair 0.5, n - 0.5.
pointer real_pair(int64_t n) {
  pointer p = make_vector(REAL, 2);
  auto *d = static_cast<data *>(p.data_pointer);
  d[0].Real.number = 0.5;
  d[1].Real.number = static_cast<double>(n) - 0.5;
  return p;
}

void Interval(benchmark::State &state, bool real) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  pointer cell = operator_cell(INTERVAL);
  double seconds = 0;
  for (auto _ : state) {
    pointer stack[2]{};
    pointer *top = &stack[1];
    *top = real ? real_pair(n) : integer_cell(n);
    auto began = std::chrono::steady_clock::now();
    interval(&top, &cell, &quads[0][0]);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  report_split(state, serial_seconds, std::make_pair(n, real), threads, n, seconds);
  leave_threads();
}

void Integers(benchmark::State &state) { Interval(state, false); }
void Reals(benchmark::State &state) { Interval(state, true); }

// The integers 1 .. n written as the old generator wrote them, and as it
// writes them now.
void aside(data *to, int64_t n) {
  for (int64_t k = 0; k < n; ++k) {
    data e{};
    e.Integer.type = INTEGER;
    e.Integer.subtype = CARTESIAN_;
    e.Integer.number = k + 1;
    to[k] = e;
  }
}
void direct(data *to, int64_t n) {
  for (int64_t k = 0; k < n; ++k) {
    to[k].Integer.type = INTEGER;
    to[k].Integer.subtype = CARTESIAN_;
    to[k].Integer.number = k + 1;
  }
}

using writer = void (*)(data *, int64_t);

void Records(benchmark::State &state, writer write) {
  // Hidden from the optimiser, so that each loop runs as compiled.
  benchmark::DoNotOptimize(write);
  const int64_t n = state.range(0);
  auto *to = static_cast<data *>(std::calloc(static_cast<std::size_t>(n), sizeof(data)));
  write(to, n);
  for (auto _ : state) {
    write(to, n);
    benchmark::ClobberMemory();
  }
  std::free(to);
  state.SetItemsProcessed(state.iterations() * n);
}

void Block(benchmark::State &state, bool heap) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    data *to = heap ? static_cast<data *>(std::calloc(static_cast<std::size_t>(n), sizeof(data)))
                    : allocate_records(static_cast<std::size_t>(n));
    direct(to, n);
    benchmark::ClobberMemory();
    if (heap) std::free(to);
    else drop_block(to);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void sizes(benchmark::internal::Benchmark *b) {
  for (int64_t n : {10000, 100000, 1000000, 10000000}) b->Arg(n);
  b->ArgName("N")->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(Integers)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Reals)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Records, aside, aside)->Apply(sizes);
BENCHMARK_CAPTURE(Records, direct, direct)->Apply(sizes);
BENCHMARK_CAPTURE(Block, heap, true)->Apply(sizes);
BENCHMARK_CAPTURE(Block, allocate_records, false)->Apply(sizes);
