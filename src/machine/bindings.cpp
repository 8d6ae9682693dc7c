// The instructions that bind, read and forget names. A value names a
// binding through its key text, so any value can serve as a name. Every
// address value holds one count on its name, its scope and its value cell;
// the walkers release them when the address goes.
#include "machine/bindings.h"

#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/keytext.h"
#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "machine/names.h"

namespace {

symbols *global_table(symtabs *scope) { return scope->basic_symtab->symbol_table; }

bool is_fixed(const symbols *b) { return b >= &fixedsyms[0] && b < &fixedsyms[NUMOFQUADS]; }

bool is_address(const pointer *p) { return p->rank == ADDRESS; }
bool is_local_address(const pointer *p) { return is_address(p) && (p->type_details & ISLOCAL); }

const char *name_of(const pointer *p) { return cell_text(p) != nullptr ? cell_text(p) : ""; }

// The lookups take a counted text and consume it when they find the name;
// a new binding keeps its own count, so ours is dropped. On a failed
// allocation the text is still ours.
template <class Lookup>
symbols *with_key(char *k, Lookup lookup) {
  symbols *b;
  try {
    b = lookup(k);
  } catch (...) {
    drop_block(k);
    throw;
  }
  if (b == nullptr || b->name == k) drop_block(k);
  return b;
}

symbols *bind_in(symbols *table, char *k) {
  return with_key(k, [&](char *n) {
    return table_is_small(table) ? smallhashtab(table, n) : hashtab(table, n);
  });
}

// From the current scope outwards, created in its own table when absent.
// Unlike hashtab, meaning never consumes the text: a name it finds was found
// by a search, and a name it binds took a count of its own.
symbols *meaning_of(symtabs *scope, char *k) {
  symbols *b;
  try {
    if (scope->symbol_table == nullptr) {
      b = checkmeaning(scope, k);
      if (b == nullptr) return bind_in(own_table(scope), k);
    } else {
      symbols *table;
      b = meaning(scope, k, &table);
    }
  } catch (...) {
    drop_block(k);
    throw;
  }
  drop_block(k);
  return b;
}

// The empty vector that stands for a name holding nothing, in `shape` (a
// vector_shape of length 0) and `records`, both the cell's to keep.
void make_empty_vector(pointer *p, data *shape, data *records) {
  *p = pointer{};
  p->rank = VECTOR;
  p->type_details = ISVECTOR | ISEMPTY;
  p->shape_pointer = shape;
  p->data_pointer = records;
}

// The binding that a value's key text names, found or made from the current
// scope outwards; none for a key that cannot be a name.
symbols *binding_of_key(run &r, const pointer *v) {
  return meaning_of(r.variables, TOAddr(*v, 0));
}

// Reads the binding `b` (or none) into the top, which is released: the
// bound value, or the empty vector when there is none.
void replace_top_by_binding(const symbols *b) {
  pointer result;
  if (b != nullptr && b->address->type_details != 0) {
    result = *b->address;
    referencepoint(&result);
  } else {
    make_empty_vector(&result, vector_shape(0), nullptr);
  }
  dereferencepoint(live_top);
  *live_top = result;
}

outcome at(run &r) {
  if (live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  // A local's address has no name and no key that would reach it.
  if (is_local_address(live_top)) return fail(r, errors::implementation_restriction);
  char *k = TOAddr(*live_top, 0);
  bool prefixed = std::strlen(k) > 1 && (k[1] == '$' || k[1] == '.' || k[1] == '_');
  symbols *b = prefixed ? meaning_of(r.variables, k) : bind_in(global_table(r.variables), k);
  if (b == nullptr) return fail(r, errors::implementation_restriction);
  take_block(b->name);
  take_block(r.variables);
  take_block(b->address);
  dereferencepoint(live_top);
  *live_top = pointer{};
  live_top->rank = ADDRESS;
  live_top->type_details = ISADDRESS;
  live_top->shape_pointer = reinterpret_cast<data *>(b->name);
  live_top->elements = static_cast<uint32_t>(std::strlen(b->name));
  live_top->element.operator_.verb = 1;
  live_top->element.operator_.adverb = 0;
  live_top->Named_Union.ConText = r.variables;
  live_top->data_pointer = b->address;
  return outcome::timed;
}


// The value cell an address names from the current scope, or none.
pointer *resolve_address(run &r, pointer *a) {
  symtabs *cached = a->Named_Union.ConText;
  if (cached != nullptr && own_table(cached) == own_table(r.variables) &&
      a->data_pointer != nullptr)
    return static_cast<pointer *>(a->data_pointer);
  if (symbols *found = checkmeaning(r.variables, name_of(a))) {
    renew_cache(a, r.variables, found->address, 1);
    return found->address;
  }
  uint16_t code = a->element.operator_.adverb;
  symbols *table;
  if (code == SAIL)
    table = own_table(r.variables);
  else if (code == SAIG)
    table = global_table(r.variables);
  else
    return nullptr;
  symbols *made = bind_in(table, stringdup(name_of(a)));
  if (made == nullptr) return nullptr;
  renew_cache(a, r.variables, made->address, 1);
  return made->address;
}

outcome get(run &r) {
  if (live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (is_local_address(live_top)) {
    // Read as a local variable cell reads it; the address holds no count.
    const auto *local = static_cast<const pointer *>(live_top->data_pointer);
    if (local->type_details == 0) return fail(r, errors::no_meaning_yet);
    *live_top = *local;
    referencepoint(live_top);
    return outcome::timed;
  }
  if (is_address(live_top)) {
    pointer *cell = resolve_address(r, live_top);
    // A binding made and never set holds no value, as for a name cell.
    if (cell == nullptr || cell->type_details == 0) return fail(r, errors::no_meaning_yet);
    pointer result = *cell;
    referencepoint(&result);
    dereferencepoint(live_top);
    *live_top = result;
    return outcome::timed;
  }
  replace_top_by_binding(binding_of_key(r, live_top));
  return outcome::timed;
}

bool is_text(const pointer *p) {
  return p->rank >= 0 && !(p->type_details & STRUCTURED) &&
         (p->type_details & (KIND_FLAGS | HASFUNCTION | HASFILE)) == HASASCII;
}

outcome do_(run &r) {
  if (live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (is_local_address(live_top)) return fail(r, errors::implementation_restriction);
  symbols *b = binding_of_key(r, live_top);
  bool held = b != nullptr && b->address->type_details != 0;
  replace_top_by_binding(b);
  if (!held) return outcome::timed;
  if (live_top->rank != FUNCTION && !is_text(live_top)) return fail(r, errors::execute_argument);
  // Runs what it fetched as EXECUTE does: EXECUTE's handler is the one place
  // that calls a function or assembles and runs a text.
  return handlers[EXECUTE](r);
}

// What a value stored into a variable's cell may not hold, since the
// cell would then hold itself through it and no release could ever reach
// the two: a scope of the table that binds the cell (a function stored
// among its own names holds its table through its end), and, when the
// cell is one that no table holds any more, that cell or any other such.
// (A cell that a table holds goes when the table lets go of it, which
// releases what it holds: a function may name its own binding.) A value
// holds cells and scopes only through the name cells and the end of its
// functions' bodies, and an address through itself.
struct stored_into {
  const pointer *cell;
  const char *name;
  bool unbound;

  bool holds_cell(const pointer *c) const {
    return unbound && c != nullptr && is_unbound(c);
  }
  bool holds_table(const symtabs *s) const {
    if (s == nullptr || s->symbol_table == nullptr || s->basic_symtab == nullptr ||
        s->symbol_table == s->basic_symtab->symbol_table)
      return false;
    const symbols *b = checkhash(s->symbol_table, name);
    return b != nullptr && b->address == cell;
  }
  // Whether one cell of a body, or an address, holds what it may not.
  bool offends(const pointer *c) const {
    if (c->rank == VARIABLE || c->rank == ADDRESS)
      return !(c->type_details & ISLOCAL) &&
             (holds_cell(static_cast<const pointer *>(c->data_pointer)) ||
              holds_table(c->Named_Union.ConText));
    if (c->rank == OPERATOR && c->element.operator_.verb == FUNCTIONEND)
      return holds_table(c->Named_Union.ConText);
    return false;
  }
  bool offends_in(const pointer *body) const {
    for (const pointer *c = body + 1; c->type_details != END; ++c) {
      if (offends(c)) return true;
      if (c->rank == FUNCTION && c->data_pointer != nullptr &&
          offends_in(static_cast<const pointer *>(c->data_pointer)))
        return true;
    }
    return false;
  }
};

// The cell lets go of the value cell and the scope it holds: a name cell
// then looks its name up again when it runs, as after a forgotten binding,
// and a function's end enters no table of its own.
void let_go(pointer *c) {
  if (c->rank != OPERATOR) drop_cached_cell(c, 1);
  if (symtabs *scope = c->Named_Union.ConText) {
    c->Named_Union.ConText = nullptr;
    drop_scope(scope);
  }
}

// Makes `v`, which holds its own counts, hold nothing that `into` forbids:
// a body that does is replaced by a copy of its own that does not.
void let_go_of(pointer *v, const stored_into &into) {
  if (v->rank == ADDRESS) {
    if (into.offends(v)) let_go(v);
    return;
  }
  if (v->rank != FUNCTION || v->data_pointer == nullptr) return;
  auto *body = static_cast<pointer *>(v->data_pointer);
  if (!into.offends_in(body)) return;
  pointer *copy = copyfun(v);
  dereferencefun(body);
  drop_block(body);
  v->data_pointer = copy;
  for (pointer *c = copy + 1; c->type_details != END; ++c) {
    if (into.offends(c))
      let_go(c);
    else if (c->rank == FUNCTION)
      let_go_of(c, into);
  }
}

outcome store(run &r, bool keep_value) {
  pointer *a = live_top;
  pointer *x = live_top - 1;
  if (!is_address(a)) return fail(r, errors::assign_to_non_variable);
  if (x->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (!(a->type_details & ISLOCAL)) {
    auto *cell = static_cast<pointer *>(a->data_pointer);
    if (cell == nullptr) return fail(r, errors::assign_to_non_variable);
    pointer stored = *x;
    if (keep_value) referencepoint(&stored);
    if (stored.rank == FUNCTION || stored.rank == ADDRESS) {
      try {
        let_go_of(&stored, stored_into{cell, name_of(a), is_unbound(cell)});
      } catch (...) {
        if (keep_value) dereferencepoint(&stored);
        else *x = stored;
        throw;
      }
    }
    dereferencepoint(cell);
    *cell = stored;
    if (!keep_value) *x = pointer{};
  }
  pop_top();
  if (!keep_value) pop_top();
  return outcome::timed;
}

outcome set(run &r) { return store(r, false); }
outcome assign(run &r) { return store(r, true); }

outcome forget(run &r) {
  if (live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (is_local_address(live_top)) return fail(r, errors::implementation_restriction);
  char *k = is_address(live_top) ? stringdup(name_of(live_top)) : TOAddr(*live_top, 0);
  symbols *b = meaning_of(r.variables, k);
  // The system variables are bound for good; forgetting one would unset it.
  if (b != nullptr && !is_fixed(b)) forgethash(b);
  pop_top();
  return outcome::timed;
}

outcome context(run &r) {
  switch (r.cell->element.operator_.adverb) {
    case 0:
      if (arguments_present(r) < 1) return fail(r, errors::too_few_arguments);
      return outcome::timed;
    case BASIC:
      enter_scope(r, global_table(r.variables));
      return outcome::timed;
    case PREVIOUS:
      // Counted up first, so popsymtabs keeps the same scope current.
      if (own_table(r.variables) != global_table(r.variables)) {
        ++r.variables->refcounter;
        r.variables = popsymtabs(r.variables);
      }
      return outcome::timed;
    case SMALL:
    case LARGE: {
      symbols *table = r.cell->element.operator_.adverb == SMALL ? makesmallhashtab() : makehashtab();
      try {
        enter_scope(r, table);
      } catch (...) {
        drop_block(table);
        throw;
      }
      drop_block(table);  // the scope holds it
      return outcome::timed;
    }
    default:
      return outcome::timed;
  }
}

outcome list_names(run &r, char c) {
  if (!push_room(r)) return outcome::failed;
  data *shape = vector_shape(0);
  data *records;
  try {
    records = allocate_records(1);
  } catch (...) {
    drop_block(shape);
    throw;
  }
  ++live_top;
  make_empty_vector(live_top, shape, records);
  list_symbols(&live_top, own_table(r.variables), c);
  if (live_top->elements == 0) {
    drop_block(live_top->data_pointer);
    live_top->data_pointer = nullptr;
  }
  return outcome::timed;
}

outcome variables(run &r) { return list_names(r, '_'); }
outcome functions(run &r) { return list_names(r, '.'); }

}  // namespace

void install_bindings_handlers(handler *table) {
  table[VARIABLES] = variables;
  table[FUNCTIONS] = functions;
  table[AT] = at;
  table[GET] = get;
  table[DO] = do_;
  table[CONTEXT] = context;
  table[ASSIGN] = assign;
  table[SET] = set;
  table[FORGET] = forget;
}
