#include "loader/definitions.h"

#include <cstdio>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/symtab.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "loader/state.h"

namespace {

// One open definition: its `returnstack` entry, and the enclosing scope's
// link to an inner scope as it was at the header, given back when the
// definition's local scope is left.
struct open_definition_state {
  uint16_t entry;
  symtabs *outer_next;
};
open_definition_state open_definitions[RETURNSTACK];
int open_count = 0;

struct header_counts {
  int16_t arguments = -1;
  uint16_t locals = 0;
  bool has_vars = false;
  bool neadic = false;  // ends in NEADIC
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The number after ARGS or VARS: blanks, an optional sign ('-' or 0xAF),
// digits; the low 16 bits of the value, computed without overflow.
uint16_t header_number(const char *&p) {
  while (blank(*p)) ++p;
  bool negative = *p == '-' || static_cast<unsigned char>(*p) == 0xAF;
  if (negative) ++p;
  uint16_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = static_cast<uint16_t>(n * 10u + unsigned(*p - '0'));
  return negative ? static_cast<uint16_t>(0u - n) : n;
}

bool starts(const char *p, const char *word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// The scanner's rules admit only the header forms, so the text is read
// word by word: ARGS and VARS take a number, the last word the valence.
header_counts read_header(const char *text) {
  header_counts h;
  bool args_given = false;
  const char *p = text;
  while (*p) {
    if (blank(*p)) {
      ++p;
    } else if (starts(p, "ARGS")) {
      p += 4;
      h.arguments = static_cast<int16_t>(header_number(p));
      args_given = true;
    } else if (starts(p, "VARS")) {
      p += 4;
      h.locals = header_number(p);
      h.has_vars = true;
    } else {
      static const struct {
        const char *word;
        int16_t arguments;
      } valences[] = {{"NILADIC", 0}, {"MONADIC", 1}, {"DYADIC", 2}, {"TRIADIC", 3}};
      for (const auto &v : valences)
        if (starts(p, v.word)) h.arguments = v.arguments;
      h.neadic = starts(p, "NEADIC");
      if (!args_given && (starts(p, "FUNCTION") || h.neadic || *p == ':')) h.arguments = -1;
      break;
    }
  }
  return h;
}

// Releases a definition's local scope when the loader leaves it: the
// enclosing scope is current again and keeps its old link; the FUNCTIONEND
// cell and the body's name cells keep the scope itself.
void leave_local_scope(const returns &entry, const open_definition_state &state) {
  if (variables == entry.symstackframe) return;
  symtabs *local = variables;
  if (entry.symstackframe->next_table == local) entry.symstackframe->next_table = state.outer_next;
  variables = entry.symstackframe;
  release_local_table(local);
  drop_scope(local);
}

}  // namespace

bool in_definition() { return open_count > 0; }

pointer *definition_function_cell() {
  return open_count > 0 ? returnstack[open_definitions[open_count - 1].entry].pc : nullptr;
}

pointer *definition_header_cell() {
  return open_count > 0 ? returnstack[open_definitions[open_count - 1].entry].instructions - 1
                        : nullptr;
}

void reset_definitions() { open_count = 0; }

void open_definition(const char *text) {
  header_counts h = read_header(text);
  if (h.neadic && h.has_vars) {
    std::fputs(texts::neadic_locals, stderr);
    h.locals = 0;
  }
  // Counts that no call can honour: fewer than no arguments, or locals for
  // a function that takes the whole stack.
  if (h.arguments < -1 || (h.arguments == -1 && h.locals > 0)) {
    exception(errors::header_syntax, nullptr, nullptr);
    abandon_unit(errors::header_syntax);
  }
  // The entry is checked before anything is written or saved.
  if (pcsp >= RETURNSTACK) {
    exception(errors::programme_storage_full, nullptr, pc);
    abandon_unit(errors::programme_storage_full);
  }
  char *kept = stringdup(text);
  if (!(h.neadic && h.has_vars))
    for (char *c = kept; *c; ++c)
      if (static_cast<unsigned char>(*c) == 0xAF) *c = '-';
  // The FUNCTION cell is the cell being built from here on, so that an
  // unwind releases its text.
  *pc = pointer{};
  pc->rank = FUNCTION;
  pc->type_details = ISFUNCTION;
  pc->shape_pointer = reinterpret_cast<data *>(kept);
  pc->element.function.arguments = h.arguments;
  pc->element.function.locals = h.locals;
  pointer *body = allocate_cells(MAXINSTRUCTIONS + 1);
  pc->data_pointer = body;
  body[0] = *pc;
  returnstack[pcsp] = returns{pc, pctop, static_cast<uint64_t>(funcvars), variables, body + 1};
  open_definitions[open_count++] = open_definition_state{pcsp, variables->next_table};
  ++pcsp;
  funcvars = h.locals;
  pc = body + 1;
  pctop = body + 1 + MAXINSTRUCTIONS;
  instructions = body + 1;
}

void close_definition(const char *text) {
  if (open_count == 0) {
    std::fputs(texts::no_function_pending, stderr);
    return;
  }
  const open_definition_state state = open_definitions[open_count - 1];
  returns &entry = returnstack[state.entry];
  pointer *body = entry.instructions - 1;
  std::size_t n = static_cast<std::size_t>(pc - entry.instructions);
  char *kept = stringdup(text);
  *pc = pointer{};
  pc->rank = OPERATOR;
  pc->type_details = ISOPERATOR;
  pc->shape_pointer = reinterpret_cast<data *>(kept);
  pc->element.operator_.verb = FUNCTIONEND;
  take_block(variables);
  pc->Named_Union.ConText = variables;
  advance_pc();  // the END cell follows, cleared
  // Until the block is shrunk an unwind finds the body still open.
  pointer *shrunk = static_cast<pointer *>(Reallocate(body, int64_t(n + 3) * int64_t(sizeof(pointer))));
  entry.instructions = shrunk + 1;
  leave_local_scope(entry, state);
  --open_count;
  pcsp = state.entry;
  pc = entry.pc;
  pctop = entry.pctop;
  funcvars = static_cast<int64_t>(entry.vars);
  shrunk[0].data_pointer = shrunk;  // no count: a body never holds itself
  shrunk[0].elements = static_cast<uint32_t>(n + 1);
  pc->data_pointer = shrunk;
  pc->elements = static_cast<uint32_t>(n + 2);
  pc->type_details |= shrunk[0].type_details;
  shrunk[0].type_details = pc->type_details;
  advance_pc();
  instructions = returnstack[pcsp - 1].instructions;
}

void finish_open_definitions(const char *text) {
  while (open_count > 0) {
    std::fputs(texts::definition_pending, stderr);
    std::fflush(stderr);
    nofend = 1;
    close_definition(text);
    nofend = 0;
  }
}

void abandon_open_definitions() {
  while (open_count > 0) {
    const open_definition_state state = open_definitions[--open_count];
    returns &entry = returnstack[state.entry];
    pointer *body = entry.instructions - 1;
    // The cell at `pc` is clear or being built; the header cell holds nothing.
    for (pointer *c = body + 1; c <= pc; ++c) recover([c] { dereferencepoint(c); });
    leave_local_scope(entry, state);
    drop_block(body);
    pcsp = state.entry;
    pc = entry.pc;
    pctop = entry.pctop;
    funcvars = static_cast<int64_t>(entry.vars);
    pc->data_pointer = nullptr;
    instructions = returnstack[pcsp - 1].instructions;
  }
}
