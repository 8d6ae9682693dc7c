// The loader's state, shared by `fill` and the scanner's actions; nothing
// outside the loader sees it. There is one set of it, used by the main
// thread only.
#pragma once

#include <cstdint>

#include "foundation/symtab.h"
#include "foundation/values.h"
#include "loader/loader.h"

// One level of array being written: the unit's own array, an open function
// definition or an open vector literal.
struct returns {
  pointer *pc;
  pointer *pctop;
  uint64_t vars;
  symtabs *symstackframe;
  pointer *instructions;
};

// The growing buffer of a bare name being collected.
struct operator_name {
  char *string;
  uint64_t pos;
  uint64_t all;
};

constexpr int RETURNSTACK = MAXSTACK;
constexpr int VARSTACK = 512;
constexpr int Q_SIZE = 256;

extern pointer *pc;             // the cell the next word writes
extern pointer *pctop;          // the first cell beyond the block being filled
extern pointer *instructions;   // the first cell of that block
extern symtabs *variables;      // the scope words are looked up in
extern returns returnstack[RETURNSTACK];
extern uint16_t pcsp;
extern uint8_t varstack[VARSTACK];
extern uint16_t varsp;
extern int64_t funcvars;
extern uint8_t subvector;
extern uint32_t depth;
extern operator_name operat;
extern uint8_t tamrin_op;
extern uint8_t nofend;
extern char q[Q_SIZE];
extern char *string;            // the text source, or none for a stream
extern int flag;                // the fill_options of this unit
// The rest of an abandoned unit is being read: words change the states the
// scanner reads in, and nothing else.
extern bool discarding;

// What a unit is abandoned with when an interrupt stops its reading.
constexpr int READING_INTERRUPTED = -1;

// Replaces every high minus (0xAF) in `text` by '-'; `text` may be the
// current word as read (loader/runs.h).
void fix_sign(char *text);

// Checks that the cell after `pc` can still hold the END cell, then moves
// `pc` on; otherwise reports 807 and abandons the unit.
void advance_pc();
// Abandons the unit being read: nothing of it runs.
[[noreturn]] void abandon_unit(int number);
// Writes the END cell at `pc`.
void write_end_cell();
