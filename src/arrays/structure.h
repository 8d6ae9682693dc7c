// SHAPE, RANK, DEPTH, RAVEL, RESHAPE, ENCLOSE, DISCLOSE, FIRST and REST:
// the instructions that read or change a value's shape and nesting. Each
// replaces its operands on the stack by its result, in the cell of the
// lowest. An error is reported with the running cell and leaves the
// operands as they were; a failed allocation (27) unwinds and leaves them as
// they were too.
#pragma once

#include "machine/machine.h"

// RAVEL of the top value; ENLIST of a value without nested elements too.
outcome ravel(run &r);

void install_structure_handlers(handler *table);
