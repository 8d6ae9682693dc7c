// COMPRESS, COMPRESSLASTAXIS and REPLICATE: the data is the left operand,
// the mask or the count the right one, and the result takes the data's
// cell. COMPRESS keeps the positions of the first axis whose mask entry is
// positive, COMPRESSLASTAXIS the cells along the last axis; REPLICATE
// repeats the data's elements in a vector.
#pragma once

#include "machine/machine.h"

void install_selection_handlers(handler *t);
