// The names of the cell kinds.
#include "printers/ranks.h"

// Turns a rank into display text through a table offset by 10, so rank -10 lands on row 0.
const char Ranks[12][32] = {
    "END",      "LOCAL VARIABLE", "LOCAL ADDRESS", "ADDRESS", "OPERATOR", "FUNCTION",
    "VARIABLE", "LABEL",          "UNUSED",        "INVALID", "SCALAR",   "ARRAY",
};

const char *rank_name(int rank) {
  if (rank > 1) return Ranks[11];
  if (rank < -10) return "";
  return Ranks[rank + 10];
}
