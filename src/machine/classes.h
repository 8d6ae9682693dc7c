// The class prelude: what the class of an instruction (`Types`, in the
// token table) asks for before its handler runs.
#pragma once

#include "foundation/tokens.h"
#include "machine/machine.h"

// Runs the class prelude of the running instruction cell: collection,
// argument count (800), the scalar checks (200) and the empty-argument rule
// of the dyadic scalars. Returns true when the instruction's handler is to
// run; otherwise `result` tells how the instruction ended.
bool prelude(run &r, outcome &result);
