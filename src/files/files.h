// Opening a file by a character value, under the path rule, and CLOSE and
// REWIND over a value that holds files.
#pragma once

#include <cstdio>

#include "foundation/values.h"

// Opens `name` as std::fopen opens it with `mode`, its open made again
// after an interruption that is not the user's interrupt; none, with
// errno, where it cannot.
FILE *open_stream(const char *name, const char *mode);
// Opens the file named by the character value at *spp with stdio `mode`.
// The value is neither popped nor released. When `filename` is given it
// receives the counted name block (count 1, the caller's); otherwise the
// name is released. Every failure (706, 707, 720, 712, and 27) is reported
// with *spp and `pc` and unwinds with nothing stored and nothing kept; no
// null stream is ever returned.
FILE *openfile(pointer *pc, pointer **spp, const char *mode, char **filename);
// The checks of openfile alone, with its reports and unwinds: returns the
// name's text as a counted block (count 1, the caller's).
char *checked_file_name(pointer *pc, pointer **spp);
// The system's reason for a failed open or write (an errno value), on a
// line after the report of its number.
void report_reason(int error);
// What openfile does when its open fails: 712, reported with *spp and `pc`
// and unwound.
[[noreturn]] void file_not_opened(pointer *pc, pointer **spp);

// CLOSE and REWIND of the value at *spp, which stays on the stack. The
// value's files are visited from the last element to the first, nested
// values in turn. CLOSE closes each open stream and marks its record closed
// (stream none); a closed one is left alone. REWIND sets each stream back
// to its start; a closed one cannot be rewound. Anything else where a file
// is expected is 727 (CLOSE) or 728 (REWIND), reported and unwound; the
// files visited before it stay closed or rewound.
void closefile(pointer **spp, pointer *pc);
void rewindfile(pointer **spp, pointer *pc);
