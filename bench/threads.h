// What the benchmarks that split work share: the contexts, the worker
// threads for one run, the cells they start from, the sizes and thread
// counts they run over, and the speed-up of a split run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <thread>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"

// Starts `threads` threads in all, the main thread included.
inline void use_threads(uint32_t threads) {
  static bool contexts = [] {
    make_contexts();
    return true;
  }();
  (void)contexts;
  processors = threads;
  cpus = threads;
  allocate_processor_records(threads);
  if (threads > 1) start_coprocessors();
  MIN_PARALLEL = static_cast<int64_t>(threads) * 1001;
}

// An instruction cell for `verb`.
inline pointer operator_cell(uint16_t verb) {
  pointer c{};
  c.rank = OPERATOR;
  c.element.operator_.verb = verb;
  return c;
}

// The integer scalar n, as a constant pushes it.
inline pointer integer_cell(int64_t n) {
  data d{};
  d.Integer.type = INTEGER;
  d.Integer.number = n;
  return make_scalar(d);
}

// The machine's load average over the last minute, as the counter `load`:
// the machine is shared.
inline void report_load(benchmark::State &state) {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

inline void leave_threads() {
  stop_coprocessors();
  free_processor_records();
  processors = 1;
  cpus = 1;
}

// Serially and on 2, 4 and 8 threads, as many as the machine has.
inline std::vector<int64_t> thread_counts() {
  auto cores = static_cast<int64_t>(std::thread::hardware_concurrency());
  std::vector<int64_t> counts;
  for (int64_t p : {1, 2, 4, 8})
    if (p == 1 || p <= cores) counts.push_back(p);
  return counts;
}

// The thread counts as the one argument.
inline void threads_only(benchmark::internal::Benchmark *b) {
  for (int64_t p : thread_counts()) b->Arg(p);
}

// Each of `sizes` N on each thread count, as the arguments {N, threads}.
inline void sizes_and_threads(benchmark::internal::Benchmark *b,
                              std::initializer_list<int64_t> sizes) {
  for (int64_t n : sizes)
    for (int64_t p : thread_counts()) b->Args({n, p});
}

// N from 10^4 to 10^7.
inline void sizes_and_threads(benchmark::internal::Benchmark *b) {
  sizes_and_threads(b, {10000, 100000, 1000000, 10000000});
}

// Reports a run of `threads` threads that took `seconds` over all its
// iterations of n elements each: elements per second, and, beside the
// serial run of the same key measured before it, the speed-up.
template <class Key>
void report_split(benchmark::State &state, std::map<Key, double> &serial_seconds, const Key &key,
                  uint32_t threads, int64_t n, double seconds) {
  double per_run = seconds / static_cast<double>(state.iterations());
  if (threads == 1) serial_seconds[key] = per_run;
  state.SetItemsProcessed(state.iterations() * n);
  if (serial_seconds.count(key) != 0 && per_run > 0)
    state.counters["speedup"] = serial_seconds[key] / per_run;
}
