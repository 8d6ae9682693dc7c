// Mnemonics, glyphs and the instruction cells they assemble into.
#pragma once

#include <cstdint>

#include "foundation/symtab.h"
#include "foundation/values.h"

// Writes at *pc the instruction cell of code `op`, keeping `source` as its
// text, or, when a visible user symbol has that name and `tamrin_op` is
// clear, a reference to the symbol. Checks the room and advances *pc.
// Returns 1 for an instruction cell, 0 for a reference.
char oper(pointer **pc, symtabs *variables, const char *source, uint16_t op);
