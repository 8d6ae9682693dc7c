// N INTERVAL for N from 10^4 to 10^7, serially and split across 2, 4 and 8
// threads (as many as the machine has): elements per second, and the
// speed-up over the serial run of the same N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/tokens.h"
#include "threads.h"

namespace {

std::map<int64_t, double> serial_seconds;  // per N, from the serial run

void Interval(benchmark::State &state) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  pointer cell = operator_cell(INTERVAL);
  double seconds = 0;
  for (auto _ : state) {
    pointer stack[2]{};
    pointer *top = &stack[1];
    *top = integer_cell(n);
    auto began = std::chrono::steady_clock::now();
    interval(&top, &cell, &quads[0][0]);
    wait_for_coprocessors();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  double per_run = seconds / static_cast<double>(state.iterations());
  if (threads == 1) serial_seconds[n] = per_run;
  state.SetItemsProcessed(state.iterations() * n);
  if (serial_seconds.count(n) != 0 && per_run > 0)
    state.counters["speedup"] = serial_seconds[n] / per_run;
  leave_threads();
}

}  // namespace

BENCHMARK(Interval)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
