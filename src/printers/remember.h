// Saved bindings: every binding of a scope and of the scopes enclosing it,
// written as program text that LOAD runs to bind them again.
#pragma once

#include <cstdio>

#include "foundation/symtab.h"

// Writes, innermost scope first, each bound value as structured program
// text followed by " @name SET", with a "." line after every 257th binding
// of a scope, before a binding whose cells the unit could not hold, and at
// the end. Bindings that were never given a value are left out. Returns
// false when the stream holds an error afterwards, so that REMEMBER and
// SAVE can report a failed write. An interrupt while a value is written
// unwinds with `PrintOut` still set.
bool remember(FILE *stream, symtabs *scope);
