// The class prelude: what the class of an instruction (`Types`, in the
// token table) asks for before its handler runs.
#pragma once

#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"

// Runs the class prelude of the running instruction cell: collection,
// argument count (800), the scalar checks (200) and the empty-argument rule
// of the dyadic scalars. Returns true when the instruction's handler is to
// run; otherwise `result` tells how the instruction ended.
bool full_prelude(run &r, outcome &result);

// What most cells of a loop body meet is decided inline: no job to
// collect, and a control instruction that needs no argument or a dyadic
// scalar over two values, neither empty.
inline bool prelude(run &r, outcome &result) {
  const uint16_t v = r.cell->element.operator_.verb;
  if (v < CODES && !job_pending()) {
    const uint16_t c = Types[v];
    if (c > Triadic_control_sync) return true;
    if ((c == Niladic_control || c == Niladic_control_sync) && arguments_present(r) >= 0)
      return true;
    if ((c == Dyadic_scalar || c == Dyadic_scalar_sync) && arguments_present(r) >= 2 &&
        live_top->rank != OPERATOR && live_top[-1].rank != OPERATOR &&
        !((live_top->type_details | live_top[-1].type_details) & ISEMPTY))
      return true;
  }
  return full_prelude(r, result);
}
