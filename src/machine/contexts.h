// The contexts: each has its instruction array, value stack, global table
// and system-variable cells (`quads`, beside the fixed symbols in the
// symbol tables). Only context 0 ever runs.
#pragma once

#include "foundation/symtab.h"
#include "foundation/values.h"

// Builds the #IO and #CT cells of a context, and releases them.
void make_system_variables(int context);
void release_system_variables(int context);

// A context's own instruction array, value stack and global names. Cell 0
// of the stack never holds a value: the stack is empty when the top is it.
// The running context's top and push limit are the machine's `live_top`
// and `stacktop`.
struct context {
  pointer instructions[MAXINSTRUCTIONS];
  pointer stack[MAXSTACK];
  symbols *memory;     // the global table
  symtabs *variables;  // the global scope over it
};
extern context contexts[MAXCONTEXTS];

// Builds both contexts, and releases them with every binding they hold.
void make_contexts();
void release_contexts();
