// Function definitions as the loader reads them: a header opens a body
// block that the following words fill, a closing word finishes it, and the
// end of a unit finishes whatever is still open.
#pragma once

#include <cstdint>

#include "foundation/values.h"

// Whether a definition is open. Vector literals also use `returnstack`, so
// its depth alone does not tell.
bool in_definition();
// The innermost open definition's FUNCTION cell and header cell, or none.
pointer *definition_function_cell();
pointer *definition_header_cell();

// A header word as read, without the byte after it.
void open_definition(const char *text);
// `;` or FUNCTIONEND (its text); with nothing open, a message and nothing
// written.
void close_definition(const char *text);
// A unit end or the end of the input: every open definition is finished,
// innermost first, with `text` as its closing text.
void finish_open_definitions(const char *text);
// After an unwind: the open bodies are released and `pc` is back in the
// unit's array, at the outermost open FUNCTION cell.
void abandon_open_definitions();
// At the start of every unit.
void reset_definitions();
