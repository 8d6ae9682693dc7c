// The loader: program text into instruction cells, one unit at a time.
// What it keeps between units stays inside it; it is used by the main
// thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/symtab.h"
#include "foundation/values.h"

enum fill_options : int {
  NORMAL = 0,
  END_AT_EOL = 1,
  CONTINUE_AT_EOL = 2,
};

// Assembles the next unit into `instructions` and returns the number of
// cells written, the END cell included, or 0 when the unit was abandoned.
// The rest of an abandoned unit is read to its end and thrown away, unless
// storage ran out or an interrupt stopped the reading. An interrupt stops
// every reading but of standard input, whose callers ignore it; it is left
// pending for the caller.
int64_t fill(pointer *instructions, symtabs *variables, pointer *quads,
             FILE *file, char **vector, int flags);

// Forgets what a unit leaves for the next (a "::" not yet used), so that
// texts read one after another are read as if each came first.
void reset_loader();
