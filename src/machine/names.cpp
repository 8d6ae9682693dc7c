// Name, address, label and local cells as the machine runs them.
#include "machine/names.h"

#include <cstdio>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "machine/calls.h"

namespace {

// The cache of a name cell: the scope it was last resolved in and the value
// cell found there, each held by a count, so that neither can be freed
// while the cell may still read it.
bool cache_is_current(const pointer *c, symtabs *scope) {
  return c->Named_Union.ConText != nullptr &&
         c->Named_Union.ConText->symbol_table == own_table(scope);
}

pointer *cached_cell(const pointer *c) { return static_cast<pointer *>(c->data_pointer); }

// A cell of a function body holds what it holds once for every holder of
// the body, so a renewed cache moves that many counts.
uint32_t holders(const run &r) {
  return r.body != nullptr ? static_cast<uint32_t>(block_count(r.body)) : 1;
}

const char *name_of(const pointer *c) { return cell_text(c) != nullptr ? cell_text(c) : ""; }

// Resolves a VARIABLE cell to its value cell, or none.
pointer *resolve(run &r, pointer *c) {
  uint16_t code = c->element.operator_.adverb;
  if (code == SGIG) return cached_cell(c);
  // An unset cached cell is looked up again: its binding may have been
  // forgotten and made anew.
  if (cache_is_current(c, r.variables) && cached_cell(c) != nullptr &&
      cached_cell(c)->type_details != 0)
    return cached_cell(c);
  if (symbols *found = checkmeaning(r.variables, name_of(c))) {
    renew_cache(c, r.variables, found->address, holders(r));
    return cached_cell(c);
  }
  drop_cached_cell(c, holders(r));
  // A name is never created by reading it.
  if (code == SAIL || code == SAIG)
    if (symbols *found = checkmeaning(r.variables, name_of(c))) return found->address;
  return nullptr;
}

void mark_global_change(run &r) { r.instructions[0].type_details |= GLOBALCHANGE; }

// Binds an ADDRESS cell to its value cell, creating the name where its
// scope code allows; false when it can be neither found nor created.
bool bind_address(run &r, pointer *c) {
  uint16_t code = c->element.operator_.adverb;
  bool found_here = true;
  if (code == SGIG) {
    mark_global_change(r);
  } else if (!cache_is_current(c, r.variables)) {
    symbols *found = checkmeaning(r.variables, name_of(c));
    if (found != nullptr) {
      renew_cache(c, r.variables, found->address, holders(r));
      if (code == SAIG) mark_global_change(r);
    } else {
      // Not visible from here: whatever the cell held is not this scope's.
      found_here = false;
    }
  }
  if (found_here && cached_cell(c) == nullptr) {
    if (symbols *found = checkmeaning(r.variables, name_of(c))) {
      renew_cache(c, r.variables, found->address, holders(r));
      mark_global_change(r);
    } else {
      found_here = false;
    }
  }
  if (found_here) return true;
  symbols *table;
  if (code == SAIL) {
    table = own_table(r.variables);
  } else if (code == SAIG) {
    table = r.variables->basic_symtab->symbol_table;
    mark_global_change(r);
  } else {
    return false;
  }
  symbols *made = checkhash(table, name_of(c));
  if (made == nullptr) made = hashtab(table, cell_text(c));
  if (made == nullptr) return false;
  renew_cache(c, r.variables, made->address, holders(r));
  return true;
}

pointer *local_cell(const run &r, const pointer *c) {
  return r.frame + static_cast<const data *>(c->data_pointer)->Integer.number;
}

}  // namespace

void drop_cached_cell(pointer *c, uint32_t n) {
  auto *cell = cached_cell(c);
  if (cell == nullptr) return;
  for (uint32_t i = 0; i < n; ++i) {
    // Its table gave it up: the last holder releases what it holds.
    if (block_count(cell) == 1) dereferencepoint(cell);
    drop_block(cell);
  }
  c->data_pointer = nullptr;
}

void renew_cache(pointer *c, symtabs *scope, pointer *value, uint32_t n) {
  if (c->Named_Union.ConText != scope) {
    for (uint32_t i = 0; i < n; ++i) take_block(scope);
    if (symtabs *old = c->Named_Union.ConText)
      for (uint32_t i = 0; i < n; ++i) drop_scope(old);
    c->Named_Union.ConText = scope;
  }
  if (cached_cell(c) != value) {
    for (uint32_t i = 0; i < n; ++i) take_block(value);
    drop_cached_cell(c, n);
    c->data_pointer = value;
  }
}

bool run_name_cell(run &r) {
  pointer *c = r.cell;
  switch (c->rank) {
    case VARIABLE: {
      if (!push_room(r)) return false;
      pointer *value = resolve(r, c);
      // A value cell created and never set has no meaning either.
      if (value == nullptr || value->type_details == 0) {
        exception(errors::no_meaning_yet, &live_top, c);
        return false;
      }
      push_copy(value);
      if (live_top->rank == FUNCTION && live_top->data_pointer != nullptr) {
        // A function marked as an operator runs when it is named.
        live_top->type_details = static_cast<pointer *>(live_top->data_pointer)->type_details;
        if (live_top->type_details & ISOPERATOR) return call(r) != outcome::failed;
      }
      return true;
    }
    case ADDRESS:
      if (!push_room(r)) return false;
      if (!bind_address(r, c)) {
        exception(errors::no_meaning_yet, &live_top, c);
        return false;
      }
      push_copy(c);
      return true;
    case LABEL: {
      pointer *value = cached_cell(c);
      if (value == nullptr || value->type_details == 0) {
        exception(errors::no_meaning_yet, &live_top, c);
        return false;
      }
      if (!push_room(r)) return false;
      push_copy(value);
      return true;
    }
    case LOCAL_VARIABLE: {
      if (!push_room(r)) return false;
      pointer *local = local_cell(r, c);
      if (local->type_details == 0) {
        exception(errors::no_meaning_yet, &live_top, c);
        return false;
      }
      push_copy(local);
      return true;
    }
    case LOCAL_ADDRESS: {
      if (!push_room(r)) return false;
      ++live_top;
      *live_top = pointer{};
      live_top->rank = ADDRESS;
      live_top->type_details = ISLOCAL | ISADDRESS;
      live_top->elements = 1;
      // The address points into the stack itself and holds no count.
      live_top->data_pointer = local_cell(r, c);
      return true;
    }
    default:
      std::fputs(texts::unusable_symbol, stderr);
      return false;
  }
}
