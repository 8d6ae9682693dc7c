// Operation counts.
#include "machine/statistics.h"

namespace {

// Stand-in until the per-processor records exist: a thread-local count.
thread_local uint64_t floperats = 0;

}  // namespace

void add_flops(uint64_t n) { floperats += n; }

uint64_t thread_flops() { return floperats; }

void reset_thread_flops() { floperats = 0; }
