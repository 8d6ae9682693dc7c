// User functions and their calls, and text run as a program.
#pragma once

#include <cstddef>

#include "machine/machine.h"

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

// Fills the handler table's entries of the call instructions.
void install_calls_handlers(handler *table);
