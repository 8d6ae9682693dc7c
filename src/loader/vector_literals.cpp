// String, vector and shape literals: the cells they grow, their nesting
// through `returnstack`, and what is left of them when a unit ends early.
#include <bitset>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/reshape.h"
#include "loader/literal_cells.h"
#include "loader/literals.h"
#include "loader/source.h"
#include "loader/state.h"

namespace {

// Literals nest at most MAX_DEPTH levels, the outermost counted, so that
// no value the loader makes is deeper than any value may be, and
// `subvector` never wraps.

// The open literal. Its outermost cell is at `pc` of the enclosing array
// while `pcsp` equals `base`; each nested level adds one `returnstack`
// entry whose `instructions` is the nested cell's own block.
struct open_literal {
  bool open = false;
  uint16_t base = 0;
  // The levels (`subvector`) whose cell encloses one vector (a back quote
  // and `(`); such a cell is closed with that vector.
  std::bitset<MAX_DEPTH + 1> enclosures;
  // The innermost open level is a string, which nothing nests in.
  bool in_string = false;
};

// The shape list being read. Its entries stay apart from the literal until
// the `]`, so that the literal is a consistent value all the while.
struct shape_list {
  bool open = false;
  bool of_string = false;
  data *entries = nullptr;
  uint32_t count = 0;
  // The shape vector while reshape runs: it owns the entries until reshape
  // adopts them as the literal's shape.
  bool reshaping = false;
  pointer right{};
};

open_literal literal;
shape_list shaping;

void open_outermost() {
  make_vector_cell(pc);
  literal.open = true;
  literal.base = pcsp;
  subvector = 0;
}

// A nested string or vector: the enclosing cell is saved and the new one
// gets a block of its own, which the entry holds from the start so that an
// unwind finds it.
void push_nested(bool vector) {
  if (subvector + 2 > MAX_DEPTH) {
    exception(errors::implementation_restriction, nullptr, pc);
    abandon_unit(errors::implementation_restriction);
  }
  if (pcsp >= RETURNSTACK) {
    exception(errors::programme_storage_full, nullptr, pc);
    abandon_unit(errors::programme_storage_full);
  }
  pointer *cell = allocate_cells(1);
  pc->type_details |= STRUCTURED | (vector ? uint32_t{ISSTRUCTURE} : 0u);
  returnstack[pcsp] = returns{pc, pctop, static_cast<uint64_t>(funcvars), variables, cell};
  ++pcsp;
  pc = cell;
  ++subvector;
  if (subvector > depth) depth = subvector;
  make_vector_cell(pc);
}

// The nested cell becomes the enclosing vector's last element. Room is made
// first: until the element is counted the entry still owns the cell.
void pop_into_enclosing() {
  returns &entry = returnstack[pcsp - 1];
  pointer *nested = entry.instructions;
  pointer *enclosing = entry.pc;
  data *d = reserve_records(enclosing, 1);
  d->Subarray.type = SUBARRAY;
  d->Subarray.pointer = nested;
  commit_records(enclosing, 1, 0);
  int16_t member_depth = static_cast<int16_t>(nested->element.depth + 1);
  if (enclosing->element.depth < member_depth) enclosing->element.depth = member_depth;
  int member_levels = levels_of(*nested) + 1;
  if (levels_of(*enclosing) < member_levels)
    enclosing->element.levels = static_cast<int16_t>(member_levels);
  pctop = entry.pctop;
  pc = enclosing;
  --pcsp;
  --subvector;
}

void finish_outermost() {
  literal = open_literal{};
  advance_pc();
}

void string_bookkeeping() {
  fit_records(pc);
  pc->type_details |= HASASCII;
  if (pc->elements == 0) {
    pc->type_details |= ISEMPTY;
  } else if (pc->elements == 1) {
    // A string of one character is a character scalar.
    drop_block(pc->shape_pointer);
    pc->shape_pointer = nullptr;
    pc->rank = SCALAR;
    pc->element.depth = 0;
    pc->type_details = (pc->type_details & ~uint32_t{ISVECTOR}) | ISSCALAR;
  }
}

void vector_bookkeeping() {
  fit_records(pc);
  if (pc->elements == 0)
    pc->type_details |= ISEMPTY | HASINTEGER;
  else if (pc->elements == 1)
    pc->type_details |= ISONEELEMENT;
}

// The enclosed vector is the value ENCLOSE makes of the vector: a vector
// of one nested element, one deeper than it, so that it compares, prints
// and reads back as that value.
void finish_enclosure() {
  literal.enclosures[subvector] = false;
  vector_bookkeeping();
  if (subvector == 0)
    finish_outermost();
  else
    pop_into_enclosing();
}

// Whether the literal reshaped by `right` holds so many elements that its
// building is to see interrupts.
bool builds_long(const pointer &right) {
  const data *entries = static_cast<const data *>(right.data_pointer);
  double product = 1;
  for (uint32_t i = 0; i < right.elements; ++i)
    product *= static_cast<double>(entries[i].Integer.number);
  return product >= static_cast<double>(LONG_BUILDING);
}

void release_shape_list() {
  if (shaping.reshaping) {
    // An unwind out of reshape: the shape vector still owns its entries
    // unless the literal took them as its shape.
    if (shaping.right.data_pointer != nullptr &&
        shaping.right.data_pointer != static_cast<void *>(pc->shape_pointer))
      dereferencepoint(&shaping.right);
  }
  if (shaping.entries != nullptr) drop_block(shaping.entries);
  shaping = shape_list{};
}

}  // namespace

void reset_literal_state() {
  literal = open_literal{};
  shaping = shape_list{};
  subvector = 0;
  depth = 0;
}

void close_open_literals() {
  release_shape_list();
  if (!literal.open) return;
  while (pcsp > literal.base) {
    returns &entry = returnstack[pcsp - 1];
    pointer *nested = entry.instructions;
    dereferencepoint(nested);
    drop_block(nested);
    pc = entry.pc;
    pctop = entry.pctop;
    --pcsp;
  }
  dereferencepoint(pc);
  *pc = pointer{};
  literal = open_literal{};
  subvector = 0;
  depth = 0;
}

void drop_literal_left_open() {
  int number = shaping.open       ? errors::text_ends_in_shape_list
               : literal.in_string ? errors::text_ends_in_string
               : literal.open      ? errors::text_ends_in_vector
                                   : 0;
  // The message alone: what was read of the literal may be long. A read
  // that failed cut the text short, and its reader says so.
  if (number != 0 && !source_failed()) exception(number, nullptr, nullptr);
  close_open_literals();
}

// ---- Strings -------------------------------------------------------------

void open_string() {
  if (literal.open)
    push_nested(false);
  else
    open_outermost();
  literal.in_string = true;
}

void string_characters(const char *text, int length) {
  uint32_t n = static_cast<uint32_t>(length);
  data *d = reserve_records(pc, n);
  for (uint32_t i = 0; i < n; ++i) {
    d[i].Ascii.type = ASCII;
    d[i].Ascii.character = static_cast<uint8_t>(text[i]);
  }
  commit_records(pc, n, HASASCII);
}

void string_binary(char *text) {
  // The binary character is built as an element of the string at `pc`.
  number_literal(text, number_form::binary_character, true);
}

void close_string() {
  literal.in_string = false;
  string_bookkeeping();
  if (subvector == 0)
    finish_outermost();
  else
    pop_into_enclosing();
}

// ---- Vectors -------------------------------------------------------------

void open_vector() {
  if (literal.open) {
    push_nested(true);
    return;
  }
  open_outermost();
  depth = 0;
}

void open_enclosed_vector() {
  if (literal.open) {
    push_nested(true);
  } else {
    open_outermost();
    depth = 0;
  }
  literal.enclosures[subvector] = true;
  push_nested(true);
}

void close_vector() {
  vector_bookkeeping();
  if (subvector == 0) {
    finish_outermost();
    return;
  }
  pop_into_enclosing();
  if (literal.enclosures[subvector]) finish_enclosure();
}

// ---- Shape lists ---------------------------------------------------------

void open_shape(bool of_string) {
  literal.in_string = false;
  shaping = shape_list{};
  shaping.open = true;
  shaping.of_string = of_string;
}

void shape_entry(char *text) {
  fix_sign(text);
  double v = to_double(text, nullptr);
  if (!(v >= -TWO_63 && v < TWO_63)) {
    exception(errors::shape_too_big, nullptr, pc);
    abandon_unit(errors::shape_too_big);
  }
  std::size_t want = (static_cast<std::size_t>(shaping.count) + 1) * sizeof(data);
  if (shaping.entries == nullptr)
    shaping.entries = allocate_records(1);
  else
    shaping.entries = static_cast<data *>(Reallocate(shaping.entries, static_cast<int64_t>(want)));
  data &e = shaping.entries[shaping.count];
  e = data{};
  e.Integer.type = INTEGER;
  e.Integer.subtype = NUMBER_;
  e.Integer.number = static_cast<int64_t>(v);
  ++shaping.count;
}

void close_shape() {
  // The literal is closed as without a shape list first, so that reshape
  // reads a consistent value.
  if (shaping.of_string)
    string_bookkeeping();
  else
    vector_bookkeeping();
  pointer &right = shaping.right;
  right = pointer{};
  right.rank = VECTOR;
  right.elements = shaping.count;
  right.type_details = shaping.count > 0 ? uint32_t{HASINTEGER} : uint32_t{ISEMPTY};
  right.element.depth = 1;
  right.Named_Union.Processor_Domain = {0, shaping.count - 1};
  right.data_pointer = shaping.entries;
  shaping.entries = nullptr;
  shaping.reshaping = true;
  int32_t refused = 0;
  build_elements(builds_long(right), [&] { refused = reshape(pc, &right, pc); });
  // A refused shape list abandons the unit as any error of the loader
  // does, rather than let the literal run on with a shape it was not
  // given; reshape has shown the message.
  if (refused != 0) abandon_unit(0);
  shaping = shape_list{};
  if (subvector == 0) {
    finish_outermost();
    return;
  }
  pop_into_enclosing();
  // A vector enclosed by a back quote that took a shape list is an element
  // like any other: its outer cell is a vector, closed by a further `)`.
  literal.enclosures[subvector] = false;
}
