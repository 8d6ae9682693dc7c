// The files that instructions name: the path rule that confines names to the
// starting tree, opening a file by a character value, and CLOSE and REWIND
// over a value that holds files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/values.h"

// Whether file names are confined to the starting tree: set unless a
// start-up option lifts the rule.
extern uint8_t constraindirectories;

// Takes the current working directory as the tree that file names are
// confined to. Start-up calls it once, before anything opens a file; until
// then the first check takes it.
void record_starting_directory();

// The path rule: 1 when `name` may be used, 0 when it is refused. A name is
// refused when its text leaves the tree (a leading '/', or more ".." than
// components before them), and when the file system resolves it, symbolic
// links included, to a place outside the starting tree. Callers consult it
// only while `constraindirectories` is set.
int checkpath(const char *name);

// Opens the file named by the character value at *spp with stdio `mode`.
// The value is neither popped nor released. When `filename` is given it
// receives the counted name block (count 1, the caller's); otherwise the
// name is released. Every failure (706, 707, 720, 712, and 27) is reported
// with *spp and `pc` and unwinds with nothing stored and nothing kept; no
// null stream is ever returned.
FILE *openfile(pointer *pc, pointer **spp, const char *mode, char **filename);

// CLOSE and REWIND of the value at *spp, which stays on the stack. The
// value's files are visited from the last element to the first, nested
// values in turn. CLOSE closes each open stream and marks its record closed
// (stream none); a closed one is left alone. REWIND sets each stream back
// to its start; a closed one cannot be rewound. Anything else where a file
// is expected is 727 (CLOSE) or 728 (REWIND), reported and unwound; the
// files visited before it stay closed or rewound.
void closefile(pointer **spp, pointer *pc);
void rewindfile(pointer **spp, pointer *pc);
