// The contexts: each has its instruction array, value stack, global table
// and system-variable cells. Only context 0 ever runs.
#pragma once

#include "foundation/values.h"

enum quads : int {
  QUADIO = 2,
  QUADPP = 4,
  QUADCT = 6,
  NUMOFQUADS = 8,
};

// The system-variable cells of every context.
extern pointer quads[MAXCONTEXTS][NUMOFQUADS];

// Builds the #IO and #CT cells of a context, and releases them.
void make_system_variables(int context);
void release_system_variables(int context);
