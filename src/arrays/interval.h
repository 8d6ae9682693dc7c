// INTERVAL: the index generator. A count, a from-to pair or a from-to-step
// triple of characters, integers or reals gives a vector; of complex
// numbers, quaternions or octonions a grid with one axis per component in
// use. Long ranges are split across the coprocessors.
#pragma once

#include <cstdint>

#include "foundation/values.h"
#include "machine/machine.h"

// Replaces the value on top of the stack (*spp; the stack pointer does not
// move) by its range. `pc` is the instruction cell, shown with a message and
// named in a parallel job; `quads` the running context's system variables
// (#IO and #CT are read on every call).
//
// An error is reported and unwinds. A refused argument stays as it was,
// except a hypercomplex one that has been reduced to the real or integer
// argument it stands for: that stays in its rewritten form. An interrupt or
// a failed allocation (27) during generation leaves the empty vector.
//
// A parallel result is in use at once; elements beyond the main thread's
// slice are complete only when the job has been collected. The job holds
// the parameter block (and its own count on the element block) until then.
void interval(pointer **spp, pointer *pc, pointer *quads);

// The handler: the class prelude has checked that a value is there.
outcome interval_instruction(run &r);

// A worker's slice of a posted INTERVAL job: elements LOWER .. UPPER of the
// job for `this_processor`, read from `to_coprocessors` and its parameter
// block only (the stack cell `sp` is not read). Its floating-point
// operations go to the calling thread's record.
void vec_interval(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor);
