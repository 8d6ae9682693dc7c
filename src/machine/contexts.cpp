// The contexts and their system-variable cells.
#include "machine/contexts.h"

#include <initializer_list>

#include "foundation/blocks.h"
#include "foundation/symtab.h"

namespace {

void make_named_scalar(pointer &cell, uint32_t kind_flag, const char *name,
                       void (*fill)(data &)) {
  data *d = allocate_records(1);
  d->Filler.name_pointer = stringdup(name);
  d->Filler.subdetail = NAMED;
  fill(*d);
  cell = pointer{};
  cell.rank = SCALAR;
  cell.type_details = ISSCALAR | kind_flag;
  cell.elements = 1;
  cell.data_pointer = d;
}

}  // namespace

void make_system_variables(int context) {
  make_named_scalar(quads[context][QUADIO], HASINTEGER, "#IO", [](data &d) {
    d.Integer.type = INTEGER;
    d.Integer.subtype = NUMBER_;
    d.Integer.number = 1;
  });
  make_named_scalar(quads[context][QUADCT], HASREAL, "#CT", [](data &d) {
    d.Real.type = REAL;
    d.Real.subtype = LOGICAL_;
    d.Real.number = 1e-15;
  });
}

void release_system_variables(int context) {
  for (pointer &cell : quads[context]) {
    dereferencepoint(&cell);
    cell = pointer{};
  }
}

context contexts[MAXCONTEXTS];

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
    for (pointer &cell : c.stack) cell.type_details = 0;
  }
}

void release_contexts() {
  for (int i = 0; i < MAXCONTEXTS; ++i) {
    context &c = contexts[i];
    for (symtabs *s = c.variables; s != nullptr; s = s->previous_table)
      if (s->symbol_table != nullptr) hashwipe(s->symbol_table);
    drop_block(c.variables);
    drop_block(c.memory);
    c.variables = nullptr;
    c.memory = nullptr;
    release_system_variables(i);
  }
  for (symbols &f : fixedsyms) {
    if (f.name != empty_name) drop_block(f.name);
    f.name = empty_name;
    f.address = nullptr;
  }
}
