// User functions and their calls, and text run as a program.
#pragma once

#include <cstddef>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "machine/machine.h"

// A function value with a body to run.
inline bool runnable(const pointer *p) {
  return p->rank == FUNCTION && p->data_pointer != nullptr && p->elements >= 2;
}

// The caller's hold on a function taken off the stack, released once when
// the instruction is over, unwinds included.
struct held_function {
  pointer cell;
  ~held_function() {
    recover([this] { dereferencepoint(&cell); });
  }
};

// Calls the function value on top of the stack: the value is popped, the
// body runs one level deeper in a frame of its own, and its results are
// left where its arguments stood.
outcome call(run &r);

// Ends the running function as its FUNCTIONEND does.
outcome end_of_function(run &r);

// Whether `p` is a text that can be run as a program: characters only, of
// rank 0 or 1.
bool is_program_text(const pointer *p);

// The characters of the text value `t` up to any zero byte, then " ." and
// a zero byte, so that the text always ends a unit: a counted block of the
// caller's. `n` receives the number of characters taken.
char *program_text(const pointer *t, std::size_t &n);

// The instruction array of text a running program asked for. It holds what
// its cells up to the END cell hold, and gives that up when it goes, so
// that an error or an interrupt that unwinds through the instruction
// running the text releases the unit it was in.
struct unit_array {
  pointer *cells;
  unit_array();
  ~unit_array();
  unit_array(const unit_array &) = delete;
  unit_array &operator=(const unit_array &) = delete;
  // Drops the unit that has run, leaving the array empty.
  void release();
};

// Fills the handler table's entries of the call instructions.
void install_calls_handlers(handler *table);
