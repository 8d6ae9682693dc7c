// What the benchmarks that split work share: the contexts, the worker
// threads for one run, and the sizes and thread counts they run over.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>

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

inline void leave_threads() {
  stop_coprocessors();
  free_processor_records();
  processors = 1;
  cpus = 1;
}

// N from 10^4 to 10^7, serially and on 2, 4 and 8 threads, as many as the
// machine has.
inline void sizes_and_threads(benchmark::internal::Benchmark *b) {
  auto cores = static_cast<int64_t>(std::thread::hardware_concurrency());
  for (int64_t n : {10000, 100000, 1000000, 10000000})
    for (int64_t p : {1, 2, 4, 8})
      if (p == 1 || p <= cores) b->Args({n, p});
}
