// The scanner and the framework its actions share: units, comments and
// the end of the input (the input hook is loader/source.h).
#pragma once

#include <cstdio>

#include "foundation/symtab.h"
#include "foundation/values.h"

pointer *yylex(pointer *pc_start, pointer *block, symtabs *scope, pointer *quads, void *mem);
extern "C" int yywrap();

// Points the scanner at a stream with a fresh buffer, in its first state;
// 27 when no storage can be had for a buffer, a reserve then reading on.
void scanner_restart(FILE *stream);
// Drops the scanner's input buffer; the next restart makes a new one.
void scanner_release_buffer();

// After an unwind out of the scanner: reads the rest of the unit, from the
// start of the word it was abandoned at, and keeps none of it.
void scanner_read_rest(pointer *block, symtabs *scope);
// flex's fatal errors: storage it could not have is 27, and the reading
// goes on; anything else ends the program.
[[noreturn]] void scanner_fatal(const char *message);

// A full stop or END: closes the open definitions and writes the END cell.
void end_of_unit(const char *text);
// The end of the input: closes what is open, writes ENDPROCESS and END.
void end_of_input();
// A newline in ordinary text; true when it ended the unit.
bool newline_ends_unit();
// A comment's opening byte, or a reference to a user symbol of that name;
// true when it was the reference.
bool comment_or_reference(const char *byte);
// A quoted name (0x02 ... 0x03) read in pieces: opened, its bytes, closed.
void quoted_open(bool address);
void quoted_bytes(const char *text, int length);
void quoted_close();
// Writes a comment cell holding the first `length` bytes of `text`.
void comment_cell(const char *text, int length);
