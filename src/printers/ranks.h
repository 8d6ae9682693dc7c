// The names of the cell kinds that the timing line and the debug dump show.
#pragma once

// The name of each cell kind, indexed by rank + 10 ("END" for -10 to
// "ARRAY" for 1).
extern const char Ranks[12][32];
// The name of a rank: "ARRAY" for every rank above 1, "" below -10.
const char *rank_name(int rank);
