// MIRROR, REVERSE, TRANSPOSE and CATENATE: the instructions that move a
// value's elements to new places. Each leaves its result in the cell of its
// lowest operand. An error is reported with the running cell and leaves the
// operands as they were; a failed allocation (27) unwinds and leaves them as
// they were too.
#pragma once

#include "machine/machine.h"

void install_reorder_handlers(handler *table);
