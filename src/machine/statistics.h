// Operation counts kept per thread, so that work done on one processor is
// never counted on another.
#pragma once

#include <cstdint>

// Adds n floating-point operations to the calling thread's count.
void add_flops(uint64_t n);
// The calling thread's count, and its reset.
uint64_t thread_flops();
void reset_thread_flops();
