// The loader's driver and the framework of the scanner's actions.
#include <cstdlib>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "loader/definitions.h"
#include "loader/literals.h"
#include "loader/loader.h"
#include "loader/mnemonics.h"
#include "loader/names.h"
#include "loader/scanner.h"
#include "machine/tokens.h"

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

namespace {

FILE *source_stream = nullptr;
bool passed_end = false;  // the source has ended within this unit
// At the prompts that read one line, nothing after the line's newline is
// read: a construct still open there ends with the input instead of
// waiting for, and then dropping, the next line.
bool line_read = false;

bool one_line() { return flag == END_AT_EOL || flag == CONTINUE_AT_EOL; }

}  // namespace

namespace {

// One byte from the source; false at its end.
bool next_byte(char *byte) {
  if (line_read) return false;
  if (string != nullptr) {
    if (passed_end) return false;
    if (*string == 0) {
      // The cursor passes the terminating zero once, so that a caller
      // looping over a text sees that it is used up; it never reads on.
      ++string;
      passed_end = true;
      return false;
    }
    *byte = *string++;
  } else {
    // A terminal's end of input is not asked for twice in one unit.
    if (source_stream == nullptr || passed_end) return false;
    int c = std::getc(source_stream);
    if (c == EOF || c == 0) {
      passed_end = true;
      return false;
    }
    *byte = static_cast<char>(c);
  }
  line_read = one_line() && *byte == '\n';
  return true;
}

}  // namespace

int loader_input(char *buffer, int room, bool in_comment) {
  if (!next_byte(buffer)) return 0;
  // A comment is matched up to its first double quote, or to the end of
  // the input, whatever lies between: those bytes can be taken at once,
  // which spares the scanner a copy of the whole comment per byte.
  int n = 1;
  if (in_comment)
    while (buffer[n - 1] != '"' && n < room && next_byte(buffer + n)) ++n;
  return n;
}

void scanner_fatal(const char *message) {
  std::fprintf(stderr, "%s\n", message);
  std::exit(2);
}

void fixsign() {
  for (char *t = scanner_text(); *t; ++t)
    if (static_cast<unsigned char>(*t) == 0xAF) *t = '-';
}

[[noreturn]] void abandon_unit(int number) { unwind_to_recovery(-1, number); }

void advance_pc() {
  if (pc + 1 >= pctop) {
    exception(807, nullptr, pc);
    abandon_unit(807);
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
  close_open_literals();
  finish_open_definitions("");
  tamrin_op = 1;
  oper(&pc, variables, "", ENDPROCESS);
  write_end_cell();
}

bool newline_ends_unit() {
  switch (flag) {
    case END_AT_EOL:
      end_of_unit("\n");
      return true;
    case CONTINUE_AT_EOL:
      if (!stepping) return false;
      oper(&pc, variables, "\n", ENDPROCESS);
      end_of_unit("\n");
      return true;
    default:
      return false;
  }
}

bool comment_or_reference(const char *byte) {
  if (!tamrin_op && checkmeaning(variables, byte) != nullptr) {
    oper(&pc, variables, byte, NOOP);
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

int64_t fill(pointer *block, symtabs *scope, pointer *quads, FILE *file, char **vector,
             int flags) {
  source_stream = file;
  scanner_restart(file);
  string = vector != nullptr ? *vector : nullptr;
  passed_end = false;
  line_read = false;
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
  int value = recover([&] { end = yylex(block, block, scope, quads, nullptr); }, &number);
  if (value != 0) {
    // The open constructs go first: a definition's local scope may lie on
    // the unit's own.
    recover([] { close_open_literals(); });
    recover([] { abandon_open_definitions(); });
  }
  names_unit_closed();
  if (vector != nullptr) *vector = string;
  if (value != 0) {
    // Then every cell of the unit's array up to the one being built.
    for (pointer *c = block; c <= pc && c < block + MAXINSTRUCTIONS; ++c)
      recover([c] { dereferencepoint(c); });
    *block = pointer{};
    return 0;
  }
  if (end > block && end[-1].rank == OPERATOR && end[-1].element.operator_.verb == ENDPROCESS)
    scanner_release_buffer();
  return end - block + 1;
}
