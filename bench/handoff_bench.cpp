// The hand-off of a call to the workers, for calls short and long: ADD of
// a vector of N integers to itself, written in place (N INTERVAL DUPLICATE
// ADD), and EXPONENTIAL of N reals held once, for N from 10^3 to 10^7,
// serially and split across 2, 4 and 8 threads (as many as the machine
// has), in the same run. A split run reports its speed over that of the
// serial run of the same N measured just before it (`speedup`: 1 is as
// fast as the main thread alone), and every run the machine's load average
// over the last minute (`load`), since the machine is shared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "scalar/members.h"
#include "threads.h"

namespace {

std::map<std::pair<uint16_t, int64_t>, double> serial_seconds;  // per instruction and N

void report_load(benchmark::State &state) {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

// 1 .. n in a cell of its own, as INTERVAL makes it on the main thread,
// whatever the thread count: every run starts from the same records in the
// same cache.
pointer range(int64_t n) {
  static pointer cell = operator_cell(INTERVAL);
  pointer stack[1]{integer_cell(n)};
  pointer *top = &stack[0];
  const uint32_t split = processors;
  processors = 1;
  interval(&top, &cell, &quads[0][0]);
  processors = split;
  return stack[0];
}

void AddInPlace(benchmark::State &state) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  pointer cell = operator_cell(ADD);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    stack[1] = range(n);
    stack[2] = stack[1];
    referencepoint(&stack[2]);
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    add(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  report_split(state, serial_seconds, std::make_pair(uint16_t{ADD}, n), threads, n, seconds);
  report_load(state);
  leave_threads();
}

void Exponential(benchmark::State &state) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  // Reals from 0.001 to about 10, every other one negative, copied back
  // before every run.
  data *from = allocate_records(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    from[i].Real.type = REAL;
    from[i].Real.subtype = NUMBER_;
    double x = static_cast<double>(i % 2000) * 0.005 + 0.001;
    from[i].Real.number = i % 2 == 0 ? x : -x;
  }
  pointer v = range(n);
  pointer cell = operator_cell(EXPONENTIAL);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(v.data_pointer, from, static_cast<std::size_t>(n) * sizeof(data));
    v.type_details = (v.type_details & ~static_cast<uint32_t>(HAS)) | HASREAL;
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    exponential(&v, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  dereferencepoint(&v);
  drop_block(from);
  report_split(state, serial_seconds, std::make_pair(uint16_t{EXPONENTIAL}, n), threads, n,
               seconds);
  report_load(state);
  leave_threads();
}

void sizes(benchmark::internal::Benchmark *b) {
  sizes_and_threads(b, {1000, 10000, 30000, 100000, 1000000, 10000000});
}

}  // namespace

BENCHMARK(AddInPlace)->Apply(sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Exponential)->Apply(sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond);
