// The contexts and their system-variable cells.
#include "machine/contexts.h"

#include <initializer_list>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/symtab.h"

namespace {

// A system variable's cell: the scalar of `element`, named `name`.
void make_named_scalar(pointer &cell, data element, const char *name) {
  // The guard holds the name's block until the cell carries its pointer, so a throw from
  // make_scalar still frees it; emptying the guard afterwards leaves the cell's record as the one
  // holder.
  owned_block text{stringdup(name)};
  element.Filler.name_pointer = static_cast<char *>(text.block);
  element.Filler.subdetail = NAMED;
  cell = make_scalar(element);
  text.block = nullptr;
}

}  // namespace

void make_system_variables(int context) {
  data io{};
  io.Integer.type = INTEGER;
  io.Integer.subtype = NUMBER_;
  io.Integer.number = 1;
  make_named_scalar(quads[context][QUADIO], io, "#IO");
  data ct{};
  ct.Real.type = REAL;
  ct.Real.subtype = LOGICAL_;
  ct.Real.number = 1e-15;
  make_named_scalar(quads[context][QUADCT], ct, "#CT");
}

void release_system_variables(int context) {
  for (pointer &cell : quads[context]) {
    dereferencepoint(&cell);
    cell = pointer{};
  }
}

context contexts[MAXCONTEXTS];

// The system-variable cells must exist before the names are entered, since each name is read back
// from its cell's record.
void make_contexts() {
  for (int i = 0; i < MAXCONTEXTS; ++i) {
    context &c = contexts[i];
    c.memory = makehashtab();
    c.variables = makemeaning(c.memory);
    make_system_variables(i);
    // Entering the names binds the fixed symbols to context 0's cells.
    for (int slot : {QUADIO, QUADCT}) {
      char *name = static_cast<data *>(quads[i][slot].data_pointer)->Filler.name_pointer;
      hashtab(c.memory, name);
    }
    // Zero type_details marks a cell as unset, which CHECK, IF, JUMP and EXECUTE refuse as having
    // no meaning yet.
    for (pointer &cell : c.stack) cell.type_details = 0;
  }
}

void release_contexts() {
  for (int i = 0; i < MAXCONTEXTS; ++i) {
    context &c = contexts[i];
    // Bindings are wiped while the scopes and tables that lead to them still stand.
    for (symtabs *s = c.variables; s != nullptr; s = s->previous_table)
      if (s->symbol_table != nullptr) hashwipe(s->symbol_table);
    drop_block(c.variables);
    drop_block(c.memory);
    c.variables = nullptr;
    c.memory = nullptr;
    release_system_variables(i);
  }
  for (symbols &f : fixedsyms) {
    // Compared by address: an entry at empty_name has no block to drop, so a repeated pass drops
    // nothing twice.
    if (f.name != empty_name) drop_block(f.name);
    f.name = empty_name;
    f.address = nullptr;
  }
}
