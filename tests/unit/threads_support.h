// Worker threads for the parallel tests: start sets the thread counts and
// starts the workers; stop joins them and puts back what start changed.
#pragma once

#include <cstdint>

#include "machine/coprocessor.h"

class worker_threads {
 public:
  // n threads in all, the main thread included; returns how many run.
  uint32_t start(uint32_t n) {
    processors_ = processors;
    cpus_ = cpus;
    min_parallel_ = MIN_PARALLEL;
    processors = n;
    cpus = n;
    allocate_processor_records(n);
    return start_coprocessors();
  }
  void stop() {
    stop_coprocessors();
    free_processor_records();
    processors = processors_;
    cpus = cpus_;
    MIN_PARALLEL = min_parallel_;
  }

 private:
  uint32_t processors_ = 1, cpus_ = 1;
  int64_t min_parallel_ = 0;
};
