// The system-variable cells of the contexts.
#include "machine/contexts.h"

#include "foundation/blocks.h"

pointer quads[MAXCONTEXTS][NUMOFQUADS];

namespace {

// Their counts live beside the blocks' own, so that a value cell pointing
// here is counted like any other, and never freed.
struct registration {
  registration() { register_static_cells(&quads[0][0], sizeof quads / sizeof(pointer)); }
} registered;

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
