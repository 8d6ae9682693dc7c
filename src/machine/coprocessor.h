// The coprocessors and their job protocol. Until the worker threads are
// built, there is never a pending job.
#pragma once

#include <cstdint>

#include "foundation/values.h"

extern uint32_t processors;    // threads taking part in parallel work
extern uint32_t cpus;          // threads started, the main thread included
extern int32_t thrds;          // threads per processor
extern int64_t MIN_PARALLEL;   // the element count above which work is split

// Collects every busy coprocessor.
void wait_for_coprocessors();
// Posts the end job to every thread started.
void end_coprocessors(pointer *instruction, pointer *top);
