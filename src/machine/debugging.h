// Trace and step mode: the trace line before each cell, the step prompt,
// and the instructions that switch them.
#pragma once

#include <cstdint>

#include "foundation/exception.h"
#include "machine/machine.h"

// The all-levels switches of TRACEALL and STEPALL.
extern uint8_t Trace;
extern uint8_t Step;

// Whether the running cell is to be traced or stepped at all.
inline bool debugging(const run &r) { return stepping && (r.trace || r.step || Trace || Step); }

// The trace line of the running cell, then the step prompt, as the run's
// switches ask.
void trace_and_step(run &r);

// Fills the handler table's entries of TRACE, STEP and RUN.
void install_debugging_handlers(handler *table);
