// Name, address, label and local cells as the machine runs them.
#pragma once

#include "foundation/blocks.h"
#include "machine/machine.h"

// Runs the name cell r.cell (rank VARIABLE, ADDRESS, LABEL, LOCAL_VARIABLE
// or LOCAL_ADDRESS): pushes its value or address. Returns false after an
// error was reported, which ends the run through the common exit.
bool run_name_cell(run &r);

// The name or address cell `c` lets go of the value cell it caches, held
// `n` times; where its table gave the cell up, the last holder releases
// what the cell holds.
void drop_cached_cell(pointer *c, uint32_t n);

// Makes the name or address cell `c` cache `scope` and the value cell
// `value`, each held `n` times (once for every holder of the cell): the
// counts on what it cached before are released.
void renew_cache(pointer *c, symtabs *scope, pointer *value, uint32_t n);

// Pushes a copy of `value`, counted through the value, whose words are in
// memory already; the caller has seen that there is room.
[[gnu::always_inline]] inline void push_copy(pointer *value) {
  ++live_top;
  *live_top = *value;
  machine_referencepoint(value);
}

// A label's value, pushed inline where nothing can fail; anything else
// takes run_name_cell, which reports it.
inline bool push_label(run &r) {
  pointer *value = static_cast<pointer *>(r.cell->data_pointer);
  if (value == nullptr || value->type_details == 0 || live_top > stacktop) [[unlikely]]
    return run_name_cell(r);
  push_copy(value);
  return true;
}
