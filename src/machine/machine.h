// The instruction interpreter: runs one instruction array on the value
// stack and returns the new top.
#pragma once

#include <cstdint>

#include "foundation/blocks.h"
#include "foundation/symtab.h"
#include "foundation/values.h"

// The top of the stack: of the innermost run while one runs, of context 0
// between units; the only record of it. Every run keeps it current, so
// that an unwind from any depth leaves the level-0 run a stack whose cells
// are all values.
extern pointer *live_top;
// The highest top from which a push is still allowed: context 0's, set at
// start-up.
extern pointer *stacktop;
// Set while a line typed at the step prompt runs: its ENDPROCESS ends only
// that line.
extern bool running_step_line;
// Whether the nested run that returned last ended through an error (or was
// refused at the depth limit), rather than at its end.
extern bool run_failed;

pointer *machine(pointer *instructions, symtabs *variables, pointer *frame, pointer *subframe,
                 pointer *stack, pointer *quads, uint32_t level, uint32_t this_processor);

// What a nested run knows of the function it runs.
struct body_run {
  pointer *header;  // the function's header cell, or none
  pointer *body;    // the body block that holds the cells, or none
  bool owns_frame;  // false when it shares its caller's frame
  uint16_t locals;
};
pointer *machine(pointer *instructions, symtabs *variables, pointer *frame, pointer *subframe,
                 pointer *stack, pointer *quads, uint32_t level, uint32_t this_processor,
                 const body_run &body);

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
  pointer *body = nullptr;    // the body block the cells lie in, or none
  bool owns_frame = false;    // its locals and arguments are its own to leave
  uint16_t locals = 0;
  // The pops that leave every scope this run entered, made when it ends.
  uint32_t scope_pops = 0;
  // The index of the END cell, once a JUMP has looked for it.
  int64_t end_index = -1;
};

// Runs `r`, made for a nested level with its cell before its first one,
// condition -1, nothing pending and no scope entered, on the stack whose
// top is `stack`; returns the new top. A caller that runs one body many
// times makes the run once and hands a copy of it to each run.
pointer *machine(run &r, pointer *stack);

// Enters the scope of `table` for the rest of the run.
void enter_scope(run &r, symbols *table);

// Reports `number` with the running cell and the top; the caller then
// returns outcome::failed.
outcome fail(run &r, int number);

// Runs the running cell again as the instruction it now holds, as the loop
// would: trace and step, count, class checks, handler, timing under -i. A
// conditional cell that rewrote itself into its inner instruction calls it.
// The outcome is never `timed`: the time is charged already.
outcome dispatch_again(run &r);

// Reports 806 with the running cell; false.
bool stack_full(run &r);
// Whether a value may still be pushed; otherwise reports 806 with the
// running cell.
inline bool push_room(run &r) { return live_top <= stacktop || stack_full(r); }

using handler = outcome (*)(run &r);
// The handler of each instruction code, which makes the checks its class
// asks for (machine/classes.h) before the instruction runs.
extern handler handlers[];

// Releases the top value and pops it; inline, since every instruction
// that consumes a value ends with it.
inline void pop_top() {
  machine_dereferencepoint(live_top);
  clear_cell(live_top);
  --live_top;
}
// Pops the top value with no call, where it is a plain value with no shape
// block whose data block another holder keeps (a copy's pop); false, and
// nothing done, otherwise.
inline bool pop_kept() {
  pointer *t = live_top;
  if (t->shape_pointer != nullptr || t->data_pointer == nullptr || !walkers::plain_value(t))
    return false;
  int64_t *count = block_counts::machine_value_block(t->data_pointer);
  if (*count <= 1) return false;
  --*count;
  clear_cell(t);
  live_top = t - 1;
  return true;
}
// Takes the value on top off the stack, with its references.
pointer take_top();

// Values at or above the subframe.
inline int64_t arguments_present(const run &r) { return live_top - r.subframe + 1; }
