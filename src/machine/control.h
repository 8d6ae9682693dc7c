// The control-flow instructions.
#pragma once

#include "machine/machine.h"

// Fills the handler table's entries of the control-flow instructions.
void install_control_handlers(handler *table);

// Puts a conditional cell that IF_YES or IF_NO rewrote for its inner
// instruction back into its conditional form and clears the pending
// restoration. Whatever leaves the cell early (JUMP) calls it first.
void restore_conditional(run &r, pointer *cell);

// A conditional cell that IF_YES or IF_NO rewrote is put back before a
// body runs that may meet it again.
inline void restore_before_running(run &r) {
  if (r.pending != 0) restore_conditional(r, r.cell);
}
