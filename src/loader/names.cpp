#include "loader/names.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "loader/definitions.h"
#include "loader/state.h"

namespace {

constexpr uint64_t NAME_ROOM = 1024;

// The local scope this unit opened outside any definition, and the count
// the loader holds on it while the unit is read.
symtabs *unit_scope = nullptr;
// What the enclosing scope's `next_table` was before the unit's scope was
// pushed on it, given back when the unit's scope goes.
symtabs *outer_next = nullptr;

// A flag for ASSIGN and SET: 1 when the name was not visible when read.
void push_name_flag(uint8_t flag) {
  if (varsp >= VARSTACK) {
    exception(errors::too_many_variables, nullptr, nullptr);
    abandon_unit(errors::too_many_variables);
  }
  varstack[varsp++] = flag;
}

// The definition refers to a global or to a name it does not know.
void mark_global() {
  if (pointer *function = definition_function_cell()) function->type_details |= GLOBAL;
}

symbols *global_table() { return variables->basic_symtab->symbol_table; }

// The current scope's own table. A scope without one is read as if the
// global table were its own, without giving it that table: a scope that
// never owned the global table can never wipe it when it goes.
symbols *own_table() { return own_table(variables); }

// Looks `text` up in `table`, entering it when absent; the table keeps its
// own counted copy of the text.
symbols *bind_in(symbols *table, const char *text) {
  if (symbols *found = checkhash(table, text)) return found;
  char *name = stringdup(text);
  symbols *bound;
  try {
    bound = hashtab(table, name);
  } catch (...) {
    drop_block(name);
    throw;
  }
  drop_block(name);  // the table took its own count
  return bound;
}

// The local scope of the unit or of the definition, opened by the first
// word that needs one; a definition's end hands its scope on.
void open_local_scope() {
  if (returnstack[pcsp - 1].symstackframe != variables) return;
  symbols *table = makesmallhashtab();
  symtabs *next = variables->next_table;
  symtabs *scope;
  try {
    scope = pushtable(variables, table);
  } catch (...) {
    drop_block(table);
    throw;
  }
  drop_block(table);  // the scope holds it now
  variables = scope;
  if (!in_definition()) {
    unit_scope = scope;
    outer_next = next;
  }
}

// The name cell at `pc`: `name` and `scope` are counted once more for it,
// `value`, a value cell, too when given.
void name_cell(int32_t rank, uint32_t details, uint16_t code, char *name, symtabs *scope,
               pointer *value) {
  *pc = pointer{};
  pc->rank = rank;
  pc->type_details = details;
  take_block(name);
  pc->shape_pointer = reinterpret_cast<data *>(name);
  pc->element.operator_.verb = 1;
  pc->element.operator_.adverb = code;
  pc->elements = static_cast<uint32_t>(std::strlen(name));
  if (scope != nullptr) take_block(scope);
  pc->Named_Union.ConText = scope;
  if (value != nullptr) take_block(value);
  pc->data_pointer = value;
  advance_pc();
}

// A bare name or address, bound in the global table at load time.
void bare_word(const char *text, bool address) {
  if (in_definition()) {
    if (address) push_name_flag(1);
    mark_global();
  }
  symbols *symbol = bind_in(global_table(), text);
  if (address)
    name_cell(ADDRESS, ISADDRESS | ISOPERATOR, SGIG, symbol->name, variables->basic_symtab,
              symbol->address);
  else
    name_cell(VARIABLE, ISVARIABLE | ISOPERATOR, SGIG, symbol->name, variables, symbol->address);
}

// A word whose name is bound in the current scope's own table: the `.`
// names and addresses and the label references.
void local_table_word(int32_t rank, uint32_t details, uint16_t code, const char *text,
                      bool with_scope) {
  open_local_scope();
  if (in_definition() && code == SLIL && rank == ADDRESS) push_name_flag(0);
  symbols *symbol = bind_in(own_table(), text);
  name_cell(rank, details, code, symbol->name, with_scope ? variables : nullptr, symbol->address);
}

void drop_open_name() {
  if (operat.string != nullptr) drop_block(operat.string);
  operat = operator_name{nullptr, 0, 0};
}

// Gives up the unit's local scope. Its table's bindings go; a value cell
// that a cell of the unit still holds stays with that cell (the last holder
// releases it), so labels keep their numbers while the unit runs.
void release_unit_scope() {
  if (unit_scope == nullptr) return;
  symtabs *scope = unit_scope;
  unit_scope = nullptr;
  symbols *table = scope->symbol_table;
  scope->symbol_table = nullptr;
  for (uint32_t i = 0; i < SMALL_TABLE_SLOTS; ++i) {
    symbols *node = &table[i];
    while (node != nullptr) {
      symbols *next = node->right;
      if (node->name != empty_name) drop_block(node->name);
      if (pointer *cell = node->address) {
        if (block_count(cell) == 1) dereferencepoint(cell);
        drop_block(cell);
      }
      if (node != &table[i]) drop_block(node);
      node = next;
    }
  }
  drop_block(table);
  if (scope->previous_table != nullptr && scope->previous_table->next_table == scope)
    scope->previous_table->next_table = outer_next;
  if (variables == scope) variables = scope->previous_table;
  drop_block(scope);
}

}  // namespace

void name_begin(const char *text, int length) {
  drop_open_name();
  operat.string = static_cast<char *>(allocate_block(NAME_ROOM));
  operat.all = NAME_ROOM;
  name_bytes(text, length);
}

void name_bytes(const char *text, int length) {
  uint64_t n = static_cast<uint64_t>(length);
  // One byte more is always kept free for the terminating zero.
  while (operat.pos + n >= operat.all) {
    operat.string = static_cast<char *>(resized(operat.string, operat.all + NAME_ROOM));
    operat.all += NAME_ROOM;
  }
  std::memcpy(operat.string + operat.pos, text, n);
  operat.pos += n;
  operat.string[operat.pos] = 0;
}

void name_end(bool address) {
  if (operat.string == nullptr) return;
  // The buffer goes before the cell is written, so that an abandon at the
  // room check leaves nothing open.
  char *text = stringdup(operat.string);
  drop_open_name();
  try {
    bare_word(text, address);
  } catch (...) {
    drop_block(text);
    throw;
  }
  drop_block(text);
}

void prefixed_word(const char *identifier, uint16_t scope_code, bool address) {
  int32_t rank = address ? ADDRESS : VARIABLE;
  uint32_t details = address ? uint32_t{ISADDRESS} : uint32_t{ISVARIABLE};
  if (scope_code == SLIL) {
    local_table_word(rank, details, SLIL, identifier, true);
    return;
  }
  // `_` and `$` words resolve at run time; inside a definition they look
  // their names up, and what they find decides the flags and the binding.
  pointer *value = nullptr;
  if (in_definition()) {
    symbols *found = scope_code == SAIG && address
                         ? checksym_until(variables, identifier, global_table())
                         : checkmeaning(variables, identifier);
    if (found != nullptr && (scope_code == SAIL || address)) value = found->address;
    if (found == nullptr && scope_code == SAIL) open_local_scope();
    if (found == nullptr && (scope_code == SAIG || !address)) mark_global();
    if (!address)
      push_name_flag(found == nullptr ? 1 : 0);
    else if (scope_code == SAIG || found != nullptr)
      push_name_flag(0);
  }
  char *name = stringdup(identifier);
  try {
    name_cell(rank, details, scope_code, name, variables, value);
  } catch (...) {
    drop_block(name);
    throw;
  }
  drop_block(name);
}

void quoted_word(const char *text, int length, bool address) {
  // Past the opening 0x02, without the closing 0x03 (the input may have
  // ended before it).
  std::size_t n = static_cast<std::size_t>(length) - 1;
  const char *bytes = text + 1;
  if (n > 0 && bytes[n - 1] == '\x03') --n;
  uint16_t code = SGIG;
  if (n > 0 && (bytes[0] == '_' || bytes[0] == '$' || bytes[0] == '.')) {
    code = bytes[0] == '_' ? SAIG : bytes[0] == '$' ? SAIL : SLIL;
    ++bytes;
    --n;
  }
  // An empty name is refused: it could never be looked up, and it would
  // capture the words that write a cell with empty text.
  if (n == 0 || std::memchr(bytes, 0, n) != nullptr) return;
  char *name = static_cast<char *>(allocate_block(n + 1));
  std::memcpy(name, bytes, n);
  try {
    if (code == SGIG)
      bare_word(name, address);
    else
      prefixed_word(name, code, address);
  } catch (...) {
    drop_block(name);
    throw;
  }
  drop_block(name);
}

void label_definition(const char *text) {
  open_local_scope();
  symbols *symbol = bind_in(own_table(), text);
  // The number of the cell after the label, counted from 1.
  int64_t number = (pc - instructions) + 2;
  data *d = allocate_records(1);
  d->Integer.type = INTEGER;
  d->Integer.subtype = NUMBER_;
  d->Integer.number = number;
  pointer *value = symbol->address;
  dereferencepoint(value);
  *value = pointer{};
  value->rank = SCALAR;
  value->type_details = ISSCALAR | HASINTEGER;
  value->elements = 1;
  value->data_pointer = d;

  *pc = pointer{};
  pc->rank = OPERATOR;
  pc->type_details = ISOPERATOR;
  take_block(symbol->name);
  pc->shape_pointer = reinterpret_cast<data *>(symbol->name);
  pc->element.operator_.verb = NOOP;
  pc->elements = static_cast<uint32_t>(std::strlen(symbol->name));
  advance_pc();
}

void label_reference(const char *text) {
  local_table_word(LABEL, ISADDRESS, 0, text, false);
}

void local_word(const char *text, bool address) {
  // The number, saturated; 0xAF is no sign the decimal reading knows.
  bool negative = text[0] == '-';
  const char *digits = text;
  if (*digits == '-' || static_cast<unsigned char>(*digits) == 0xAF) ++digits;
  int64_t n = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits)
    if (n < INT32_MAX) n = n * 10 + (*digits - '0');
  if (n > INT32_MAX) n = INT32_MAX;
  if (static_cast<unsigned char>(text[0]) == 0xAF) n = 0;
  if (negative) n = -n;
  // A local that fails its checks writes no cell: a run must never reach
  // outside the frame.
  int error = 0;
  if (funcvars < 1) error = errors::local_outside_function;
  else if (n < 1) error = errors::local_not_positive;
  else if (n > funcvars) error = errors::local_beyond_declared;
  if (error != 0) {
    exception(error, nullptr, nullptr);
    return;
  }
  data *d = allocate_records(1);
  d->Integer.type = INTEGER;
  d->Integer.subtype = NUMBER_;
  d->Integer.number = n - 1;
  *pc = pointer{};
  pc->rank = address ? LOCAL_ADDRESS : LOCAL_VARIABLE;
  pc->type_details = ISLOCAL | (address ? uint32_t{ISADDRESS} : uint32_t{ISVARIABLE});
  pc->elements = 1;
  pc->data_pointer = d;
  if (address && in_definition()) push_name_flag(0);
  advance_pc();
}

void names_unit_closed() {
  drop_open_name();
  release_unit_scope();
}
