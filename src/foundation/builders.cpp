// Value builders.
#include "foundation/builders.h"

#include "foundation/blocks.h"
#include "foundation/elements.h"
#include "foundation/records.h"

namespace {

// Every shape block: axis x of length `length(x)`.
template <class Length>
data *shape_block(uint32_t rank, uint16_t subtype, Length length) {
  // Rank 0 still takes one record, so the block always exists; the loop then does nothing and the
  // record stays as allocated.
  data *s = allocate_records(rank > 0 ? rank : 1);
  for (uint32_t x = 0; x < rank; ++x) {
    s[x].Integer.type = INTEGER;
    s[x].Integer.subtype = subtype;
    s[x].Integer.number = length(x);
  }
  return s;
}

}  // namespace

data *make_shape(const int64_t *lengths, uint32_t rank, uint16_t subtype) {
  return shape_block(rank, subtype, [lengths](uint32_t x) { return lengths[x]; });
}

data *make_shape(std::initializer_list<int64_t> lengths) {
  return make_shape(lengths.begin(), static_cast<uint32_t>(lengths.size()));
}

data *vector_shape(int64_t n) { return make_shape(&n, 1, GENERIC_); }

data *copy_shape(const data *axes, uint32_t rank) {
  return shape_block(rank, GENERIC_, [axes](uint32_t x) {
    // Without axes to copy, each length is 0: rank 2 gives the lengths 0 0.
    return axes != nullptr ? axes[x].Integer.number : int64_t{0};
  });
}

pointer make_scalar(const data &element) {
  pointer p{};
  p.rank = SCALAR;
  p.elements = 1;
  p.type_details = ISSCALAR | kind_flag(static_cast<uint32_t>(record_type(&element)));
  if (record_type(&element) == SUBARRAY) {
    p.type_details |= ISSTRUCTURE;
    p.element.levels = static_cast<int16_t>(record_levels(element));
  }
  // Allocated before the copy: if this raises, what the element owns still belongs to the caller
  // alone.
  data *d = allocate_records(1);
  *d = element;
  p.data_pointer = d;
  return p;
}

pointer make_vector(uint32_t type, uint32_t n) {
  // Taken first because n - 1 below would wrap for n = 0; ASCII is the one kind that leaves its
  // flag on an empty vector.
  if (n == 0) {
    pointer p = make_empty_vector();
    if (type == ASCII) p.type_details |= HASASCII;
    return p;
  }
  const int64_t length = n;
  // Held by a guard while the records are allocated, since that second allocation can raise and
  // the shape would be lost.
  owned_block shape{make_shape(&length, 1)};
  data *d = allocate_records(n);
  for (uint32_t i = 0; i < n; ++i) d[i].Filler.type = type;
  pointer p{};
  p.rank = VECTOR;
  p.elements = n;
  p.element.depth = 1;
  p.type_details = ISVECTOR | kind_flag(type) | (n == 1 ? uint32_t{ISONEELEMENT} : 0u);
  if (type == SUBARRAY) p.type_details |= ISSTRUCTURE;
  p.Named_Union.Processor_Domain = {0, n - 1};
  p.shape_pointer = static_cast<data *>(shape.block);
  // The cell owns the shape from here, so the guard must let go or it would release a block in
  // use.
  shape.block = nullptr;
  p.data_pointer = d;
  return p;
}

pointer make_empty_vector() {
  const int64_t none = 0;
  pointer p{};
  p.rank = VECTOR;
  p.type_details = ISVECTOR | ISEMPTY;
  p.element.depth = 1;
  p.shape_pointer = make_shape(&none, 1);
  return p;
}

namespace {

// The shape of every value emptied after damage. It is made as the program
// starts, before anything can fail, so that the recovery from memory
// running out needs no memory of its own; being permanent, it is copied
// before anyone changes it.
data *const damaged_shape = [] {
  data *s = allocate_records(1);
  s->Integer.type = INTEGER;
  make_permanent(s);
  return s;
}();

}  // namespace

void make_empty_vector(pointer *cell) {
  // Read before the cell is cleared; this flag is all that survives of the old value.
  uint32_t chars = cell->type_details & HASASCII;
  dereferencepoint(cell);
  *cell = pointer{};
  cell->rank = VECTOR;
  cell->type_details = ISVECTOR | ISEMPTY | chars;
  cell->shape_pointer = damaged_shape;
  cell->element.depth = 1;
}

void announce_records(pointer *cell, uint64_t written) {
  if (cell->data_pointer == nullptr) return;
  const auto kinds = static_cast<uint32_t>(written) & (HAS | STRUCTURED);
  cell->type_details = result_flags(cell->type_details | kinds, cell->elements);
}

void discard_damaged(pointer *cell, uint32_t details, uint64_t written) {
  // The kinds written must be announced before make_empty_vector releases the records. The next
  // line then puts back the argument's own HASASCII: an integer vector partly overwritten with
  // characters ends without the flag.
  announce_records(cell, written);
  cell->type_details = (cell->type_details & ~static_cast<uint32_t>(HASASCII)) | (details & HASASCII);
  make_empty_vector(cell);
}

pointer make_character_vector(const char *text, std::size_t n) {
  pointer p = make_vector(ASCII, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(p.data_pointer);
  // The cast keeps bytes above 127 positive where char is signed: 0xE9 is stored as 233. For n = 0
  // the loop never touches the null d.
  for (std::size_t i = 0; i < n; ++i) d[i].Ascii.character = static_cast<uint8_t>(text[i]);
  return p;
}
