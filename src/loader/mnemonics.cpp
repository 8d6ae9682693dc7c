#include "loader/mnemonics.h"

#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "loader/definitions.h"
#include "loader/state.h"

namespace {

// A counted text of `a`, one blank and `b`, made in one allocation so that
// a failure leaves nothing half made.
char *joined(const char *a, const char *b) {
  std::size_t la = std::strlen(a), lb = std::strlen(b);
  char *text = static_cast<char *>(allocate_block(la + lb + 2));
  std::memcpy(text, a, la);
  text[la] = ' ';
  std::memcpy(text + la + 1, b, lb + 1);
  return text;
}

const char *text_or_empty(const pointer *cell) {
  const char *text = cell_text(cell);
  return text != nullptr ? text : "";
}

void replace_text(pointer *cell, char *text) {
  if (cell->shape_pointer != nullptr) drop_block(cell->shape_pointer);
  cell->shape_pointer = reinterpret_cast<data *>(text);
}

// WRAP and REFLECT leave their text in the unwritten cell at `pc` (rank 0,
// no flags), so that an abandoned unit releases it with the cell.
bool holds_modifier(const pointer *cell) {
  return cell->rank == SCALAR && cell->type_details == 0 && cell->shape_pointer != nullptr;
}

void clear_modifier(pointer *cell) {
  if (holds_modifier(cell)) drop_block(cell->shape_pointer);
  *cell = pointer{};
}

}  // namespace

void drop_pending_modifier() {
  if (holds_modifier(pc)) clear_modifier(pc);
}

namespace {

symbols *visible(symtabs *scope, const char *name) {
  if (tamrin_op || scope == nullptr) return nullptr;
  return checkmeaning(scope, name);
}

// The cell of one word at *at: a reference to the visible symbol `name`,
// or the instruction `op` keeping `kept`. `kept` is given up either way.
char write_word(pointer **at, symtabs *scope, const char *name, char *kept, uint16_t op) {
  pointer *cell = *at;
  symbols *symbol = visible(scope, name);
  // A modifier still pending here (the input ended after WRAP) goes now.
  clear_modifier(cell);
  char instruction = 1;
  if (symbol != nullptr) {
    drop_block(kept);
    take_block(symbol->name);
    take_block(scope);
    take_block(symbol->address);
    cell->rank = VARIABLE;
    cell->type_details = ISVARIABLE | ISOPERATOR;
    cell->shape_pointer = reinterpret_cast<data *>(symbol->name);
    cell->element.operator_.verb = 1;
    cell->element.operator_.adverb = SGIG;
    cell->elements = static_cast<uint32_t>(std::strlen(symbol->name));
    cell->Named_Union.ConText = scope;
    cell->data_pointer = symbol->address;
    instruction = 0;
  } else {
    tamrin_op = 0;
    cell->rank = OPERATOR;
    cell->type_details = ISOPERATOR;
    cell->shape_pointer = reinterpret_cast<data *>(kept);
    cell->element.operator_.verb = op;
  }
  pc = cell;
  advance_pc();
  *at = pc;
  return instruction;
}

// The operand the loader inserts before CIRCULAR or POWER: a scalar
// constant marked as an operation's own, not the user's.
data *hidden_operand(uint32_t kind) {
  data *d = allocate_records(1);
  *pc = pointer{};
  pc->rank = SCALAR;
  pc->type_details = ISSCALAR | kind;
  pc->elements = 1;
  pc->data_pointer = d;
  d->Filler.subtype = OPERATION_;
  d->Filler.subdetail = FIXED;
  return d;
}

void hidden_integer(int64_t number) {
  data *d = hidden_operand(HASINTEGER);
  d->Integer.type = INTEGER;
  d->Integer.number = number;
  advance_pc();
}

void hidden_real(double number) {
  data *d = hidden_operand(HASREAL);
  d->Real.type = REAL;
  d->Real.number = number;
  advance_pc();
}

pointer *open_header_cell() { return definition_header_cell(); }

// The previous cell of the array being assembled, or none for its first
// word: nothing before `instructions` belongs to it.
pointer *previous_cell() { return pc > instructions ? pc - 1 : nullptr; }

void apply_operator(const char *text, uint16_t op, int32_t error) {
  pointer *previous = previous_cell();
  if (previous != nullptr && previous->rank == OPERATOR) {
    replace_text(previous, joined(text_or_empty(previous), text));
    previous->element.operator_.adverb = previous->element.operator_.verb;
    previous->element.operator_.verb = op;
    return;
  }
  exception(error, nullptr, previous);
  if (previous == nullptr) return;
  // The operand is withdrawn: its cell is released and the next word's
  // cell takes its place.
  dereferencepoint(previous);
  *previous = pointer{};
  pc = previous;
}

void apply_condition(const char *text, uint16_t code) {
  pointer *previous = previous_cell();
  // The first word of a body follows the header cell.
  if (previous == nullptr) previous = open_header_cell();
  // The first word of a unit has nothing to apply to.
  if (previous == nullptr) return;
  uint32_t flags = CONDITIONAL | (code == IF_YES ? uint32_t{YES} : 0u);
  if (previous->rank == FUNCTION) {
    char *kept = stringdup(text);
    *pc = pointer{};
    pc->rank = OPERATOR;
    pc->type_details = ISFUNCTION;
    pc->shape_pointer = reinterpret_cast<data *>(kept);
    pc->element.operator_.verb = code;
    pc->element.operator_.adverb = static_cast<uint16_t>(FUNCTION);
    advance_pc();
  } else if (previous->rank == OPERATOR) {
    replace_text(previous, joined(text_or_empty(previous), text));
    previous->elements = previous->element.operator_.adverb;
    previous->element.operator_.adverb = previous->element.operator_.verb;
    previous->element.operator_.verb = code;
    previous->type_details |= flags;
  } else {
    previous->type_details |= flags;
  }
}

void hold_modifier(const char *text, uint16_t code) {
  char *kept = stringdup(text);
  *pc = pointer{};
  pc->shape_pointer = reinterpret_cast<data *>(kept);
  pc->element.operator_.adverb = code;
}

void modified_mask(const char *text, uint16_t code) {
  uint16_t modifier = pc->element.operator_.adverb;
  char *kept = joined(holds_modifier(pc) ? cell_text(pc) : "", text);
  if (write_word(&pc, variables, text, kept, code)) pc[-1].element.operator_.adverb = modifier;
}

void plain_word(const char *text, const spelling &s) {
  if (!oper(&pc, variables, text, s.code)) return;
  pc[-1].element.operator_.adverb = static_cast<uint16_t>(s.operand);
  if (s.mark != 0) mark_definition(s.mark);
  if (s.action == word_action::assigning) pop_name_flag();
}

}  // namespace

char oper(pointer **at, symtabs *variables, const char *source, uint16_t op) {
  return write_word(at, variables, source, stringdup(source), op);
}

namespace {

// A word of the rest of an abandoned unit writes nothing; what it does to
// the override is kept, since the override decides whether a double quote
// opens a comment.
void discarded_word(const char *text, const spelling &s) {
  switch (s.action) {
    case word_action::override_:
      tamrin_op = 1;
      return;
    case word_action::operator_form:
    case word_action::conditional:
    case word_action::modifier:
    case word_action::break_:
      return;
    case word_action::run:
      if (visible(variables, text) != nullptr || stepping) return;
      tamrin_op = 0;
      return;
    default:
      // An instruction cell clears the override; a reference is written
      // only when it is clear.
      tamrin_op = 0;
      return;
  }
}

}  // namespace

void mnemonic_word(const char *text, std::size_t index) {
  const spelling &s = spellings[index];
  if (discarding) {
    discarded_word(text, s);
    return;
  }
  switch (s.action) {
    case word_action::plain:
    case word_action::assigning:
      plain_word(text, s);
      return;
    case word_action::selector:
      hidden_integer(s.operand);
      oper(&pc, variables, text, s.code);
      return;
    case word_action::power_of:
      hidden_real(s.operand);
      oper(&pc, variables, text, s.code);
      return;
    case word_action::root_of:
      hidden_real(1.0 / s.operand);
      oper(&pc, variables, text, s.code);
      return;
    case word_action::second_cell:
      if (oper(&pc, variables, text, s.code))
        oper(&pc, variables, "", static_cast<uint16_t>(s.operand));
      return;
    case word_action::operator_form:
      apply_operator(text, s.code, s.operand);
      return;
    case word_action::conditional:
      apply_condition(text, s.code);
      return;
    case word_action::modifier:
      hold_modifier(text, s.code);
      return;
    case word_action::modified:
      modified_mask(text, s.code);
      return;
    case word_action::override_:
      tamrin_op = 1;
      return;
    case word_action::run:
      // A user's RUN stands in for the word and writes nothing; at the
      // step-mode prompt RUN lets the interrupted unit run on.
      if (visible(variables, text) != nullptr) return;
      if (stepping) {
        stepping = 0;
        return;
      }
      oper(&pc, variables, text, s.code);
      return;
    case word_action::break_:
      if (visible(variables, text) != nullptr) return;
      stepping = 0;
      abandon_unit(0);
  }
}

void modifier_refused() {
  // The pending cell holds only a modifier: there is no instruction to show.
  exception(errors::modifier_without_mask, nullptr, nullptr);
  clear_modifier(pc);
}

void mark_definition(uint32_t flag) {
  if (pointer *header = open_header_cell()) header->type_details |= flag;
}

void pop_name_flag() {
  // The name words push their flags at varstack[varsp++]; the stack is
  // popped outside a definition too.
  if (varsp == 0) return;
  --varsp;
  if (varstack[varsp] == 1) mark_definition(GLOBALCHANGE);
}
