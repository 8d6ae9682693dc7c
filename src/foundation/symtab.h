// Symbol tables and scopes. A large table (65,536 slots) holds a context's
// global names, a small one (256 slots) a function's; a scope places a table
// in the chain searched from the innermost scope out to the global one.
#pragma once

#include <cstdint>

#include "foundation/values.h"

struct symbols {
  char *name;        // counted text; a free slot holds the uncounted empty text
  pointer *address;  // the value cell, a counted block of one cell
  symbols *right;    // next node of the chain, a counted block
  uint16_t type;     // 4 in a small table, 0 in a large one
};

struct symtabs {
  symbols *symbol_table;
  int64_t refcounter;  // further entries of this same scope; -1: global
  symtabs *previous_table;
  symtabs *next_table;
  symtabs *basic_symtab;
};

constexpr uint32_t LARGE_TABLE_SLOTS = 65536;
constexpr uint32_t SMALL_TABLE_SLOTS = 256;

extern const uint8_t rand8[256];

// The slots of the system variables, in each context's cells and among the
// fixed symbols.
enum quads : int {
  QUADIO = 2,
  QUADPP = 4,
  QUADCT = 6,
  NUMOFQUADS = 8,
};

// The system-variable cells of every context. The fixed symbols stand for
// context 0's.
extern pointer quads[MAXCONTEXTS][NUMOFQUADS];

// The fixed symbols, indexed like the system variables: "#IO" and "#CT".
extern symbols fixedsyms[NUMOFQUADS];
// The text of every free slot: never counted, never released.
extern char empty_name[];

uint32_t large_hash(const char *name);
uint8_t small_hash(const char *name);
inline bool table_is_small(const symbols *table) { return table[0].type == 4; }
uint32_t table_slots(const symbols *table);

symbols *makehashtab();
symbols *makesmallhashtab();
symtabs *makemeaning(symbols *table);

// Look up, binding when absent. The name must be a counted text: found, it
// loses one count (the table keeps its own equal text); newly bound, the
// table takes a count and the caller keeps its own. "#IO" and "#CT" bind
// the fixed symbols whatever the table.
symbols *hashtab(symbols *table, char *name);
symbols *smallhashtab(symbols *table, char *name);

// Look up without binding; names are only read. The fixed symbols are found
// from every table.
symbols *checkhash(symbols *table, const char *name);
symbols *checksmallhash(symbols *table, const char *name);
symbols *getsymandtab(symtabs *scope, const char *name, symbols **table,
                      symbols *limit);
symbols *checkmeaning(symtabs *scope, const char *name);
symbols *checksym_until(symtabs *scope, const char *name, symbols *limit);
// Searches outward; when absent, binds in the scope's own table (the name's
// counts then follow hashtab).
symbols *meaning(symtabs *scope, char *name, symbols **table);

// The table names are bound in from `scope`: its own, or the global one
// for a scope without a table.
inline symbols *own_table(const symtabs *scope) {
  return scope->symbol_table != nullptr ? scope->symbol_table : scope->basic_symtab->symbol_table;
}

symtabs *pushtable(symtabs *scope, symbols *table);
symtabs *popsymtabs(symtabs *scope);
// Releases one count on a scope; the last one releases its hold on the table.
void drop_scope(symtabs *scope);
// Before the last count on a function's local scope goes: its own small
// table goes with it. Nothing for a global scope or a shared one.
void release_local_table(symtabs *scope);
symtabs *pushsymtabs(symtabs *a, symtabs *b);

void forgethash(symbols *node);
void hashwipe(symbols *table);

// Appends to the vector on top of the stack the names of the table that
// begin with byte c, each as a character vector.
void list_symbols(pointer **top, symbols *table, char c);

int stringcmp(const char *a, const char *b);
int32_t strcomp(const char *a, const char *b);
