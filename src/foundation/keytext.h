// Key texts: the text that names a binding made from any cell (AT, GET, DO,
// FORGET, and the RESULT caches). The text spells every number exactly and is
// written into saved files, so every byte of it is fixed.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/tokens.h"
#include "foundation/values.h"

// Number writers. Each writes at `str` and a zero byte after the text, and
// returns the count of characters before that zero byte. Room needed: 18
// bytes for itox, 40 for rtox and realtox.
int itox(char *str, long i);       // hex letters '@'+digit, lowest digit first
int rtox(char *str, double r);     // exponent ':' fraction, finite r != 0
int realtox(char *str, double r);  // a component of a hypercomplex number

// The key characters of the instruction codes are the token table's
// `Addressnames`, defined in reading order already, so start-up's swap has
// nothing to do; kept so that start-up keeps its one step.
void swap_addressnames();

// Appends the key text of `point` at nesting level `func` to `strspace`,
// which is first cut (or padded with zero bytes) to `pos` characters.
// Returns the position after the last character; `strspace.c_str()` holds
// the zero byte after it. The buffer grows as needed; the cell is only read.
unsigned long TOAddr1(const pointer &point, int func, std::string &strspace,
                      unsigned long pos);

// The key text of `point` as a counted block (count 1) that the caller owns:
// the text and a zero byte, text bytes that are zero included.
char *TOAddr(const pointer &point, int func);
