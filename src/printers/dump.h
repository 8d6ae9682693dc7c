// The two everyday uses of the value and instruction text: showing one cell
// to people, and listing the value stack as program text.
#pragma once

#include <cstdio>

#include "foundation/values.h"

// Shows `point` after the header `what` as display text (10 significant
// digits), with `PrintOut` set while it writes. Borrows the cell. An
// interrupt unwinds out of it with `PrintOut` still set; the recovery that
// catches the unwind clears it.
void dump(FILE *stream, const char *what, pointer point);

// Lists the cells from `stack` up to and including `sp` as program text,
// one per line, then a line holding a full stop, which also comes before a
// cell that the unit could not hold; reading the listing back pushes the
// same values. Only the full stop when `stack` lies above `sp`.
// Borrows the cells. Returns false when the stream holds an error
// afterwards, so that SAVE and DUMPSTACK can report a failed write.
bool dumpstack(FILE *stream, const pointer *stack, const pointer *sp);
