// Mnemonics, glyphs and the instruction cells they assemble into. The
// spellings are data (spellings.def): the scanner's rules are generated
// from the same table that the actions below read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "foundation/values.h"

// What reading a spelling does.
enum class word_action : uint8_t {
  plain,          // one instruction cell, `operand` its adverb
  assigning,      // as plain, then takes the flag of the name word before it
  selector,       // hidden INTEGER operand `operand`, then CIRCULAR
  power_of,       // hidden REAL operand `operand`, then POWER
  root_of,        // hidden REAL operand 1/`operand`, then POWER
  second_cell,    // the instruction, then instruction `operand` with no text
  operator_form,  // rewrites the instruction before it; else error `operand`
  conditional,    // IF_YES or IF_NO applied to the cell before it
  modifier,       // WRAP, REFLECT: held for the MASK that must follow
  modified,       // MASK read after a modifier
  override_,      // `::`
  run,            // RUN
  break_,         // BREAK
};

struct spelling {
  const char *text;  // a blank: any run of blanks; a tab: of blanks, '"' and '|'
  uint16_t code;
  int32_t operand;
  word_action action;
  bool bounded;      // needs a byte after it that is no letter, digit or '_'
  uint32_t mark;     // flag for the open definition's header cell, or 0
};

// Every spelling, in the order of the scanner's rules; a rule names its
// spelling by its index here.
inline constexpr spelling spellings[] = {
#define WORD(text, code, operand, action, mark) \
  spelling{text, code, operand, word_action::action, true, mark},
#define NO_BOUNDARY(text, code, operand, action, mark) \
  spelling{text, code, operand, word_action::action, false, mark},
#include "loader/spellings.def"
#undef WORD
#undef NO_BOUNDARY
};
inline constexpr std::size_t spelling_count = sizeof spellings / sizeof spellings[0];

// Writes at *pc the instruction cell of code `op`, keeping a copy of
// `source` as its text, or, when a user symbol of that name is visible from
// `variables` and `tamrin_op` is clear, a reference to the symbol. Clears
// `tamrin_op` when it writes an instruction cell. Checks the room (807
// abandons the unit) and advances *pc, which must be the loader's `pc`.
// Returns 1 for an instruction cell, 0 for a reference.
char oper(pointer **pc, symtabs *variables, const char *source, uint16_t op);

// The action of spelling `index` read as `text` (the scanner's rules call
// it). May report 74, 79, 807 or 27, and BREAK abandons the unit.
void mnemonic_word(const char *text, std::size_t index);
// A byte other than a space, a newline or MASK after WRAP or REFLECT:
// reports 982 and drops the modifier.
void modifier_refused();

// Sets `flag` on the header cell of the innermost open definition; nothing
// outside a definition.
void mark_definition(uint32_t flag);
// ASSIGN and SET take the newest flag of `varstack`: a name that was not
// visible when read makes the definition change a global.
void pop_name_flag();

// Releases a WRAP or REFLECT still waiting for its MASK at `pc`, before the
// end of the input writes its cells there.
void drop_pending_modifier();
