// The instructions that apply a user function in a particular way: through
// a cache of its results (RESULT, REEVALUATE), a counted number of times
// (LOOP, REPEAT) and below the value on top (DIP, DEEP). EACH and MASK,
// which apply it over the elements and windows of an array, are the
// arrays' own (arrays/each, arrays/mask).
#pragma once

#include <string>

#include "machine/machine.h"

// Fills the handler table's entries of these instructions.
void install_applying_handlers(handler *table);

// The name under which RESULT keeps the result of `function` (on top of
// the stack, its `arguments` values below it): every argument's key text
// and then the function's, each framed by its length, so that no two
// argument lists share a name. Zero bytes, which would end the name, are
// written as the bytes 1 1, and a byte 1 as 1 2.
std::string result_key(pointer *top);
