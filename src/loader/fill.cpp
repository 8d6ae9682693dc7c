// The loader's driver and the framework of the scanner's actions.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "loader/definitions.h"
#include "loader/literals.h"
#include "loader/mnemonics.h"
#include "loader/names.h"
#include "loader/scanner.h"
#include "loader/source.h"
#include "loader/state.h"

pointer *pc = nullptr;
pointer *pctop = nullptr;
pointer *instructions = nullptr;
symtabs *variables = nullptr;
returns returnstack[RETURNSTACK];
uint16_t pcsp = 1;
uint8_t varstack[VARSTACK];
uint16_t varsp = 0;
int64_t funcvars = 0;
uint8_t subvector = 0;
uint32_t depth = 0;
operator_name operat = {nullptr, 0, 0};
uint8_t tamrin_op = 0;
uint8_t nofend = 0;
char q[Q_SIZE];
char *string = nullptr;
int flag = NORMAL;

bool discarding = false;

void fix_sign(char *text) {
  for (char *t = text; *t; ++t)
    if (static_cast<unsigned char>(*t) == 0xAF) *t = '-';
}

[[noreturn]] void abandon_unit(int number) { unwind_to_recovery(-1, number); }

void advance_pc() {
  if (pc + 1 >= pctop) {
    exception(errors::programme_storage_full, nullptr, pc);
    abandon_unit(errors::programme_storage_full);
  }
  ++pc;
  // The cell at `pc` is always clear or being built, so that an abandoned
  // unit releases exactly what it made.
  *pc = pointer{};
}

void write_end_cell() { *pc = pointer{}; }

void end_of_unit(const char *text) {
  finish_open_definitions(text);
  write_end_cell();
}

void end_of_input() {
  // The open literals go first: their entries lie above the definitions'.
  drop_literal_left_open();
  finish_open_definitions("");
  tamrin_op = 1;
  oper(&pc, variables, "", ENDPROCESS);
  write_end_cell();
}

bool newline_ends_unit() {
  switch (flag) {
    case END_AT_EOL:
      if (!discarding) end_of_unit("\n");
      return true;
    case CONTINUE_AT_EOL:
      if (!stepping) return false;
      if (!discarding) {
        oper(&pc, variables, "\n", ENDPROCESS);
        end_of_unit("\n");
      }
      return true;
    default:
      return false;
  }
}

bool comment_or_reference(const char *byte) {
  if (!tamrin_op && checkmeaning(variables, byte) != nullptr) {
    if (!discarding) oper(&pc, variables, byte, NOOP);
    return true;
  }
  tamrin_op = 0;
  return false;
}

void comment_cell(const char *text, int length) {
  char *kept = static_cast<char *>(allocate_block(static_cast<std::size_t>(length) + 1));
  std::memcpy(kept, text, static_cast<std::size_t>(length));
  *pc = pointer{};
  pc->rank = OPERATOR;
  pc->type_details = ISOPERATOR;
  pc->shape_pointer = reinterpret_cast<data *>(kept);
  pc->element.operator_.verb = NOOP;
  pc->element.operator_.adverb = CONTEXT;
  advance_pc();
}

namespace {

// Whether the rest of a unit abandoned is read: after every message, 27
// too, and after an interrupt of the building of a literal, but not after
// one that stopped the reading, nor after a fault.
bool reads_on(int value, int number) {
  if (value == -1) return number != READING_INTERRUPTED;
  return value == -1000 - SIGINT || value == -1000 - SIGQUIT;
}

}  // namespace

int64_t fill(pointer *block, symtabs *scope, pointer *quads, FILE *file, char **vector,
             int flags) {
  // The loader changes no value on the stack: a unit it abandons leaves
  // no top damaged.
  const int32_t problem = A_Problem;
  string = vector != nullptr ? *vector : nullptr;
  source_begins(file, flags == END_AT_EOL || flags == CONTINUE_AT_EOL, file != stdin);
  discarding = false;
  flag = flags;
  funcvars = 0;
  pcsp = 1;
  returnstack[0] = returns{block, block + MAXINSTRUCTIONS, 0, scope, block};
  pctop = block + MAXINSTRUCTIONS;
  varsp = 0;
  varstack[0] = 0;
  reset_literal_state();
  reset_definitions();
  pc = block;
  instructions = block;
  variables = scope;
  *block = pointer{};

  pointer *end = nullptr;
  int number = 0;
  int value = recover(
      [&] {
        // The scanner's buffer may be made here: a failure is the unit's.
        scanner_restart(file);
        end = yylex(block, block, scope, quads, nullptr);
      },
      &number);
  if (value != 0) {
    // The open constructs go first: a definition's local scope may lie on
    // the unit's own.
    recover([] { close_open_literals(); });
    recover([] { abandon_open_definitions(); });
  }
  names_unit_closed();
  if (value != 0) {
    // Then every cell of the unit's array up to the one being built.
    for (pointer *c = block; c <= pc && c < block + MAXINSTRUCTIONS; ++c)
      recover([c] { dereferencepoint(c); });
    *block = pointer{};
    // The rest of the unit is read to its end and thrown away, so that the
    // next unit starts where this one ends, and starts clean.
    if (reads_on(value, number)) recover([&] { scanner_read_rest(block, scope); });
    *block = pointer{};
    A_Problem = problem;
    if (vector != nullptr) *vector = string;
    return 0;
  }
  if (vector != nullptr) *vector = string;
  if (end > block && end[-1].rank == OPERATOR && end[-1].element.operator_.verb == ENDPROCESS)
    scanner_release_buffer();
  return end - block + 1;
}

void reset_loader() { tamrin_op = 0; }
