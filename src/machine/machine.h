// The instruction interpreter: runs one instruction array on the value
// stack and returns the new top.
#pragma once

#include <cstdint>

#include "foundation/symtab.h"
#include "foundation/values.h"

// The top of the stack of the innermost run. Every run keeps it current,
// so that an unwind from any depth leaves the level-0 run a stack whose
// cells are all values.
extern pointer *live_top;
// The highest top from which a push is still allowed.
extern pointer *stacktop;
// Set while a line typed at the step prompt runs: its ENDPROCESS ends only
// that line.
extern bool running_step_line;

pointer *machine(pointer *instructions, symtabs *variables, pointer *frame, pointer *subframe,
                 pointer *stack, pointer *quads, uint32_t level, uint32_t this_processor);

// How a handler ends.
enum class outcome {
  timed,    // a completed instruction: timed, then the next cell
  untimed,  // the next cell, without timing
  failed,   // an error was reported: the common exit
  ended,    // the run ends as at its END cell
};

// The state of one run that handlers see.
struct run {
  pointer *instructions;
  symtabs *variables;
  pointer *frame;
  pointer *subframe;
  pointer *quads;
  uint32_t level;
  uint32_t this_processor;
  pointer *cell;  // the running cell
  int64_t condition;
  bool trace;
  bool step;
  uint16_t pending;
  pointer *header = nullptr;  // a function body's header cell; none elsewhere
};

// Reports `number` with the running cell and the top; the caller then
// returns outcome::failed.
outcome fail(run &r, int number);

// Whether a value may still be pushed; otherwise reports 806 with the
// running cell.
bool push_room(run &r);

using handler = outcome (*)(run &r);
// The handler of each instruction code.
extern handler handlers[];

// Values at or above the subframe.
inline int64_t arguments_present(const run &r) { return live_top - r.subframe + 1; }
