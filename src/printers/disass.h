// Value and instruction text: one cell, a value or an instruction, written
// to a stream as program text, which the loader reads back, or as display
// text for people.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/tokens.h"
#include "foundation/values.h"

// Writes `what`, then `point`. Display text when `structured` and `func` are
// both 0, program text otherwise; numbers carry 17 significant digits when
// `structured` is set and 10 when not. `func` is the nesting depth (three
// blanks of indent per level). Borrows the cell: no count changes, nothing
// is rewritten. Polls for an interrupt at every line and every 100 elements,
// which unwinds with `PrintOut` still set. Clears `PrintOut` after an empty
// value or a value without data.
//
// A top-level call with `structured` set writes text that reads back as the
// same value or cell: quotes inside strings doubled, every mark followed by
// a number form, every cell's condition written, and so on (see
// value_text.cpp and instruction_text.cpp).
//
// Returns false when the stream holds an error once the cell is written, so
// that the callers that save can report a failed write.
bool disass(FILE *stream, const char *what, pointer point, int func, char structured);

// Writes `what`, then `point` as the program text of a listing, for people
// to read: the plain layout of disass with `structured` set, none of the
// forms that text to be read back takes (an empty value is "#NIL", a quote
// in a string stands alone). The trace line writes its values so.
void listing(FILE *stream, const char *what, pointer point);

// The cells the loader makes of the program text that disass writes for
// `point` at the top level: 1 for most, more for a value put together by
// instructions. SAVE, REMEMBER and DUMPSTACK end a unit before it would
// hold more than UNIT_CELLS, the cells the loader gives a unit besides its
// end.
uint32_t program_cells(const pointer &point);
constexpr uint32_t UNIT_CELLS = MAXINSTRUCTIONS - 1;

// Writes `point` as disass does at the top level with `structured` set, as
// a part of a unit that holds `cells` already: a value put together by more
// instructions than a unit holds goes on in further units, each ended
// where the next cell would leave fewer than `reserve` for what the caller
// writes after the value. `cells` is left the count of the unit the value
// ends in. The unit a value begins in is the caller's to choose.
bool program_value(FILE *stream, pointer point, uint32_t &cells, uint32_t reserve);

// Whether a word is bound as a name where the text will be read back; such
// an instruction word is written after "::", so that it still reads back as
// the instruction. None: no word is taken as bound.
extern bool (*bound_word)(const char *word);

// The length of every code's mnemonic, 0 for the last code, which has none.
// Filled once at start-up; nothing here reads it yet, the printers take the
// mnemonics as they stand.
extern uint8_t Instructionlengths[TOKEN_CODES];
void initinstrlens();
