// The -t timing line, and the names of the cell kinds that it and the debug
// dump show.
#pragma once

#include <cstdint>

#include "machine/statistics.h"

// The name of each cell kind, indexed by rank + 10 ("END" for -10 to
// "ARRAY" for 1).
extern const char Ranks[12][32];
// The name of a rank: "ARRAY" for every rank above 1, "" below -10.
const char *rank_name(int rank);

// The wall clock in seconds, with microseconds.
double clock_seconds();

// Writes the time from `prevtime` to now (to `tval` as it stands while
// `performance` is set) to standard output, then, unless `operator_` is -1,
// the kind of cell `rank` and, for an OPERATOR, the mnemonic of `operator_`.
// Then marks the time again, so that writing the line is not counted.
void writetime(int rank, int operator_);
