// Debugging aids: a cell's flags, counts, reference counts and contents on
// standard output. Nothing in the interpreter calls them; they are for
// calling from a debugger.
#pragma once

#include "foundation/values.h"

// The reference count of the counted block at `mem`, or -777 for none.
long refr(const void *mem);
// The address of the block's header as a number, or 0 for none.
long refer(const void *mem);
// Writes " " and `str`, then the name of every flag set in `type` (" END"
// for none) and a newline, and flushes. 0 when every byte reached the
// stream, EOF otherwise.
int detail_type(const char *str, unsigned long type);
int type(unsigned long details);
// The whole dump of a cell: flags, kind, counts, shape or name, reference
// counts and its program text. Borrows the cell.
void at(const pointer *point);
// Does nothing; 0.
int DumpAll(pointer point, const char *filename);
