// Name, address, label and local cells as the machine runs them.
#pragma once

#include "machine/machine.h"

// Runs the name cell r.cell (rank VARIABLE, ADDRESS, LABEL, LOCAL_VARIABLE
// or LOCAL_ADDRESS): pushes its value or address. Returns false after an
// error was reported, which ends the run through the common exit.
bool run_name_cell(run &r);

// Makes the name or address cell `c` cache `scope` and the value cell
// `value`, each held `n` times (once for every holder of the cell): the
// counts on what it cached before are released.
void renew_cache(pointer *c, symtabs *scope, pointer *value, uint32_t n);
