// EACH with a monadic user function: the function runs once for every
// element of an array, in nested runs of the machine, and its results make
// an array of the same shape. MASK runs its function window by window the
// same way, so the run of one argument and the gathering of the results
// are offered here too.
#pragma once

#include <cstdint>

#include "foundation/symtab.h"
#include "foundation/values.h"
#include "machine/machine.h"

// Replaces the array A on top of the stack (at `sp`) by the array of the
// results of `function` (a monadic FUNCTION cell, borrowed) on each of its
// elements, in element order, and returns the new top. Each run is set up
// as a call: the element is the only argument, with the function's locals
// below it, and the body runs at `level` + 1 in the function's own scope
// entered over `variables`. The function sees its argument only, so
// `frame` and `subframe` bound nothing here. A gives its place, its shape
// and, when it held it alone, its data block to the result.
//
// A run that leaves more than one value gives its top value and the others
// are released; one that leaves nothing gives an empty vector. An error
// reported inside a run ends that run only. Errors that unwind (an element
// that cannot be an argument, 994; locals past the stack's limit, 806; a
// result that is not a value, 994; an interrupt) release A, what was built
// of the result and what the runs left above A's slot, and leave an empty
// vector in that slot.
pointer *monadiceach(const pointer *function, symtabs *variables, pointer *frame,
                     pointer *subframe, pointer *sp, pointer *pc, pointer *quads,
                     uint32_t level, uint32_t this_processor);

namespace applied {

// The function of one EACH or MASK and the scope its runs share: entered
// when made, left when it goes. `pc` is the instruction, for messages.
class runner {
 public:
  runner(const pointer *function, symtabs *variables, pointer *pc, pointer *quads,
         uint32_t level, uint32_t this_processor);
  ~runner();
  runner(const runner &) = delete;
  runner &operator=(const runner &) = delete;

  // Runs the function on the argument in `slot`, the live top. Afterwards
  // exactly one value is in `slot`, and it is the live top.
  void run(pointer *slot);

 private:
  pointer *body_;
  uint16_t locals_;
  symtabs *scope_;
  uint32_t pops_ = 0;
  pointer *pc_;
  ::run made_;  // every run's start, but for its frame
};

// The result records of one EACH or MASK, filled one value at a time. The
// holder releases them (`release`) when the result is not made.
struct results {
  data *records = nullptr;  // n records, the first `taken` of them results
  uint32_t taken = 0;
  uint32_t kinds = 0;       // every result's flags, ORed
  int16_t depth = 0;
  int16_t deepest = -1;     // the depth of the deepest member, -1 for none
  int16_t levels = 0;       // the deepest a result brings, from the array's own
  bool boxed = false;
  // The records are an atom's: its one element nests whatever the run
  // gave, a scalar too, as ATOM would enclose it.
  bool enclosing = false;

  // Moves the value in `slot` (the live top) into the next record: an array
  // boxed, a scalar's one element copied (boxed too when `enclosing`). The
  // slot is left empty, the live top below it. A cell that is not a value
  // is 994, and a result nested as deep as values may nest is 994. With
  // `spare`, a scalar's one-record block that no one else holds is handed
  // over there, empty, for reuse.
  void take(pointer *slot, pointer *pc, data **spare = nullptr);
  // The depth of `result`, the array of these results: an atom's is that
  // of the value it encloses, any other array's `depth`.
  int16_t depth_of(const pointer &result) const;
  // The flags of the array of these results in the place of a value with
  // flags `source` and n elements.
  uint32_t flags(uint32_t source, uint32_t n) const;
  // Releases the records taken and their block.
  void release();
};

// An empty vector (rank 1, ISVECTOR and ISEMPTY, a shape of one 0).
pointer empty_vector();

// The depth an array of the shape of `source` has with simple elements.
int16_t simple_depth(const pointer &source);

// Reports `number` with the instruction `pc` and unwinds.
[[noreturn]] void refuse(int number, pointer *pc);

}  // namespace applied

// Fills the handler table's entry of EACH: its checks, then monadiceach.
void install_each_handlers(handler *table);
