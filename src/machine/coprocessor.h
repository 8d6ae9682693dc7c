// The coprocessors and their job protocol. Until the worker threads are
// built, there is never a pending job.
#pragma once

#include <cstdint>

#include "foundation/values.h"

extern uint32_t processors;    // threads taking part in parallel work
extern uint32_t cpus;          // threads started, the main thread included
extern int32_t thrds;          // threads per processor
extern int64_t MIN_PARALLEL;   // the element count above which work is split

// The first and the last element index of processor t's slice of `size`
// elements shared by `processors` threads. The slices are disjoint and
// together cover 0 .. size - 1; a slice may be empty (LOWER > UPPER), and
// every slice from `processors` on is.
int64_t LOWER(uint32_t size, uint32_t processors, uint32_t this_processor);
int64_t UPPER(uint32_t size, uint32_t processors, uint32_t this_processor);

// Collects every busy coprocessor.
void wait_for_coprocessors();
// Posts the end job to every thread started.
void end_coprocessors(pointer *instruction, pointer *top);
