// Shape and structure. Every check and allocation comes before the operand
// cell changes; a block is changed in place only while the cell holds it
// alone, and a shared one is copied or replaced.
#include "arrays/structure.h"

#include <algorithm>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/reshape.h"
#include "foundation/tokens.h"
#include "machine/statistics.h"

namespace {

uint16_t adverb(const run &r) { return r.cell->element.operator_.adverb; }

// Releases the operand and makes its cell the integer scalar n.
outcome become_integer(pointer *p, int64_t n) {
  data e{};
  e.Integer.type = INTEGER;
  e.Integer.number = n;
  pointer made = make_scalar(e);
  dereferencepoint(p);
  *p = made;
  return outcome::timed;
}

// The name of an address as a character vector.
outcome address_name(pointer *p) {
  const char *name = cell_text(p);
  auto n = static_cast<uint32_t>(std::strlen(name));
  data *shape = vector_shape(n);
  data *d = nullptr;
  if (n > 0) {
    try {
      d = allocate_records(n);
    } catch (...) {
      drop_block(shape);
      throw;
    }
    for (uint32_t i = 0; i < n; ++i) {
      d[i].Ascii.type = ASCII;
      d[i].Ascii.character = static_cast<uint8_t>(name[i]);
    }
  }
  dereferencepoint(p);
  *p = pointer{};
  p->rank = VECTOR;
  p->shape_pointer = shape;
  p->element.depth = 1;
  p->elements = n;
  p->data_pointer = d;
  p->type_details = shape_flags(1, n, false) | HASASCII;
  set_domain(p);
  operations += n;
  return outcome::timed;
}

outcome shape(run &r) {
  pointer *p = live_top;
  if (p->type_details != END && p->rank == ADDRESS && (p->type_details & ISADDRESS) &&
      !(p->type_details & ISLOCAL) && cell_text(p) != nullptr)
    return address_name(p);
  if (int32_t n = refusal(*p)) return fail(r, n);
  int32_t rank = p->rank;
  if (rank > 0 && p->shape_pointer == nullptr) return fail(r, errors::impossible_case);
  data *shape = vector_shape(static_cast<uint32_t>(rank));
  // The shape's records are integers already: they become the elements.
  data *axes = p->shape_pointer;
  release_hold(*p, p->data_pointer);
  *p = pointer{};
  p->rank = VECTOR;
  p->shape_pointer = shape;
  p->element.depth = 1;
  p->elements = static_cast<uint32_t>(rank);
  p->data_pointer = axes;
  p->type_details = rank == 0 ? uint32_t{ISEMPTY} : shape_flags(1, p->elements, false) | HASINTEGER;
  set_domain(p);
  return outcome::timed;
}

outcome rank_(run &r) {
  if (live_top->type_details == END) return fail(r, errors::no_meaning_yet);
  return become_integer(live_top, live_top->rank);
}

outcome depth(run &r) {
  if (int32_t n = refusal(*live_top)) return fail(r, n);
  return become_integer(live_top, live_top->element.depth);
}

outcome enclose(run &r) {
  pointer *p = live_top;
  if (int32_t n = refusal(*p)) return fail(r, n);
  bool atom = adverb(r) == NUMBER;
  if ((p->type_details & ISSCALAR) && !atom) return outcome::timed;
  // An atom keeps its depth but goes a level deeper all the same.
  int levels = levels_of(*p) + 1;
  if (levels > MAX_DEPTH) return fail(r, errors::implementation_restriction);
  owned_block box{allocate_cells(1)};
  owned_block shape{vector_shape(1)};
  data *d = allocate_records(1);
  auto *cell = static_cast<pointer *>(box.block);
  *cell = *p;
  d->Subarray.type = SUBARRAY;
  d->Subarray.pointer = cell;
  int16_t depth = p->element.depth;
  *p = pointer{};
  p->rank = VECTOR;
  p->shape_pointer = static_cast<data *>(shape.block);
  p->elements = 1;
  p->data_pointer = d;
  p->element.depth = atom ? depth : static_cast<int16_t>(depth + 1);
  p->element.levels = static_cast<int16_t>(levels);
  p->type_details = ISSTRUCTURE | STRUCTURED | (atom ? ISSCALAR : ISVECTOR | ISONEELEMENT);
  box.block = shape.block = nullptr;
  return outcome::timed;
}

// The cell held by the value's one nested element, with counts of its own,
// in the value's place.
outcome disclose_first(pointer *p) {
  pointer inner = *nested(*records(*p));
  referencepoint(&inner);
  dereferencepoint(p);
  *p = inner;
  return outcome::timed;
}

outcome disclose(run &r) {
  pointer *p = live_top;
  if (int32_t n = refusal(*p)) return fail(r, n);
  if (!(p->type_details & STRUCTURED)) return outcome::timed;
  if (p->elements > 1) return fail(r, errors::disclose_structured);
  if (p->elements == 0 || p->data_pointer == nullptr || nested(*records(*p)) == nullptr)
    return outcome::timed;
  return disclose_first(p);
}

// The blank or the zero that stands for the first element of an empty value.
outcome prototype(pointer *p) {
  data e{};
  if (p->type_details & HASASCII) {
    e.Ascii.type = ASCII;
    e.Ascii.character = ' ';
  } else {
    e.Integer.type = INTEGER;
  }
  pointer made = make_scalar(e);
  dereferencepoint(p);
  *p = made;
  return outcome::timed;
}

// The depth of a value holding the record d, of rank `rank`.
int16_t depth_holding(const data &d, int32_t rank) {
  const pointer *inner = nested(d);
  if (inner != nullptr) return static_cast<int16_t>(inner->element.depth + 1);
  return rank == 0 ? 0 : 1;
}

// The value's first element in storage order as a scalar.
outcome first_as_scalar(run &r, pointer *p) {
  const data &e = *records(*p);
  if (!copyable(e)) return fail(r, errors::implementation_restriction);
  data *d = keep_records(*p, 0, 1, octonions::shared);
  if (p->shape_pointer != nullptr) drop_block(p->shape_pointer);
  uint32_t kind = record_flag(*d);
  p->rank = SCALAR;
  p->shape_pointer = nullptr;
  p->elements = 1;
  p->data_pointer = d;
  p->element.depth = depth_holding(*d, 0);
  p->element.levels = static_cast<int16_t>(record_levels(*d));
  p->type_details = (p->type_details & ~(SHAPE_FLAGS | ELEMENT_FLAGS)) | ISSCALAR | kind |
                    (kind == STRUCTURED ? uint32_t{ISSTRUCTURE} : 0u);
  set_domain(p);
  enter_scalar(*p);
  return outcome::timed;
}

// The first major cell of a value of rank 2 or more: the cell at index 0
// of the last axis.
outcome first_cell(run &r, pointer *p) {
  int32_t rank = p->rank;
  int64_t last = axis(*p, rank - 1);
  if (last <= 0) return prototype(p);
  auto kept = static_cast<uint32_t>(p->elements / static_cast<uint64_t>(last));
  if (!copyable_records(*p, 0, kept)) return fail(r, errors::implementation_restriction);
  owned_block shape{copy_shape(p->shape_pointer, static_cast<uint32_t>(rank - 1))};
  data *result = keep_records(*p, 0, kept, octonions::shared);
  drop_block(p->shape_pointer);
  uint32_t details = p->type_details;
  bool nested = (details & STRUCTURED) != 0;
  if (details & (STRUCTURED | COMPLEXED)) {
    record_kinds k = kinds_of(result, kept);
    nested = (k.flags & STRUCTURED) != 0;
    details = (details & ~ELEMENT_FLAGS) | k.flags | mixture(k.flags, kept);
    p->element.depth = static_cast<int16_t>(std::max<int>(1, k.deepest + 1));
    p->element.levels = std::max<int16_t>(1, k.levels);
  }
  p->rank = rank - 1;
  p->shape_pointer = static_cast<data *>(shape.block);
  shape.block = nullptr;
  p->elements = kept;
  p->data_pointer = result;
  p->type_details = (details & ~SHAPE_FLAGS) | shape_flags(rank - 1, kept, nested);
  set_domain(p);
  operations += kept;
  return outcome::timed;
}

outcome first(run &r) {
  pointer *p = live_top;
  if (int32_t n = refusal(*p)) return fail(r, n);
  if (adverb(r) == FIRST) {
    // The first element of the whole value, disclosed when it is nested.
    bool has = p->elements > 0 && p->data_pointer != nullptr;
    if (has && (p->type_details & STRUCTURED) && nested(*records(*p)) != nullptr)
      return disclose_first(p);
    if (p->rank == SCALAR) return outcome::timed;
    if (is_empty(*p)) return prototype(p);
    return first_as_scalar(r, p);
  }
  if (p->rank == SCALAR) return outcome::timed;
  if (is_empty(*p)) return prototype(p);
  if (p->rank == 1) return first_as_scalar(r, p);
  return first_cell(r, p);
}

// The empty result of REST, of `rank` axes all 0.
outcome empty_rest(pointer *p, int32_t rank) {
  data *shape = copy_shape(nullptr, static_cast<uint32_t>(rank));
  uint32_t details = p->type_details;
  dereferencepoint(p);
  *p = pointer{};
  p->rank = rank;
  p->shape_pointer = shape;
  p->type_details = (details & ~(SHAPE_FLAGS | KIND_FLAGS | HASFILE)) | (details & HASASCII) |
                    shape_flags(rank, 0, false);
  return outcome::timed;
}

outcome rest(run &r) {
  pointer *p = live_top;
  if (int32_t n = refusal(*p)) return fail(r, n);
  bool reducing = adverb(r) == REDUCE;
  // A scalar's rest is the empty vector: a cell of rank 0 always holds its
  // one element.
  int32_t rank = p->rank;
  int32_t empty_rank = reducing || rank == SCALAR ? 1 : rank;
  uint32_t n = p->elements;
  if ((p->type_details & ISEMPTY) || n <= 1 || p->data_pointer == nullptr || rank == SCALAR)
    return empty_rest(p, empty_rank);
  int64_t last = axis(*p, rank - 1);
  if (last <= 1) return empty_rest(p, empty_rank);
  auto first = static_cast<uint32_t>(n / static_cast<uint64_t>(last));
  uint32_t kept = n - first;
  if (!copyable_records(*p, first, kept)) return fail(r, errors::implementation_restriction);

  int32_t result_rank = reducing && last - 1 == 1 ? rank - 1 : rank;
  owned_block shape{nullptr};
  if (result_rank > 0) {
    shape.block = copy_shape(p->shape_pointer, static_cast<uint32_t>(result_rank));
    if (result_rank == rank) static_cast<data *>(shape.block)[rank - 1].Integer.number = last - 1;
  }
  data *result = keep_records(*p, first, kept, octonions::shared);
  drop_block(p->shape_pointer);

  uint32_t details = p->type_details;
  record_kinds k = kinds_of(result, kept);
  bool nested = (k.flags & STRUCTURED) != 0;
  if (details & (STRUCTURED | COMPLEXED))
    details = (details & ~(ELEMENT_FLAGS | SHAPE_FLAGS)) | k.flags | mixture(k.flags, kept);
  else
    details = record_flag(result[0]);
  p->rank = result_rank;
  p->shape_pointer = static_cast<data *>(shape.block);
  shape.block = nullptr;
  p->elements = kept;
  p->data_pointer = result;
  p->type_details = details | shape_flags(result_rank, kept, nested);
  p->element.depth = result_rank == 0 ? depth_holding(result[0], 0)
                                      : static_cast<int16_t>(std::max<int>(1, k.deepest + 1));
  set_levels(*p, k.levels);
  set_domain(p);
  if (result_rank == 0) enter_scalar(*p);
  operations += kept;
  return outcome::timed;
}

// The data below, the shape on top. The shape's element block becomes the
// result's shape block, so its cell goes without a release.
outcome reshape_instruction(run &r) {
  pointer *left = live_top - 1, *right = live_top;
  if (reshape(left, right, r.cell) != 0) return outcome::failed;
  *right = pointer{};
  --live_top;
  operations += left->elements;
  return outcome::timed;
}

}  // namespace

outcome ravel(run &r) {
  pointer *p = live_top;
  if (int32_t n = refusal(*p)) return fail(r, n);
  if (p->rank == 1) return outcome::timed;
  if (p->rank == SCALAR) {
    owned_block shape{vector_shape(p->elements)};
    data *d = records(*p);
    if (holds_name(*p)) {
      // The vector's element keeps no count on a scalar's name.
      if (block_count(d) == 1) {
        leave_scalar(*d, true);
      } else {
        data *copy = allocate_records(1);
        copy_record(copy, *d, octonions::shared);
        leave_scalar(*copy, false);
        release_hold(*p, d);
        p->data_pointer = copy;
      }
    }
    p->rank = VECTOR;
    p->shape_pointer = static_cast<data *>(shape.block);
    shape.block = nullptr;
    p->element.depth = std::max<int16_t>(1, p->element.depth);
    p->type_details = (p->type_details & ~(ISSCALAR | ISEMPTY)) | ISVECTOR |
                      (p->elements == 1 ? uint32_t{ISONEELEMENT} : uint32_t{ISEMPTY});
    set_domain(p);
    return outcome::timed;
  }
  data *shape = vector_shape(p->elements);
  drop_block(p->shape_pointer);
  p->rank = VECTOR;
  p->shape_pointer = shape;
  p->type_details = (p->type_details & ~(ISONEELEMENT | ISARRAY)) | ISVECTOR |
                    (p->elements == 1 ? uint32_t{ISONEELEMENT} : 0u);
  return outcome::timed;
}

void install_structure_handlers(handler *table) {
  table[SHAPE] = shape;
  table[RANK] = rank_;
  table[DEPTH] = depth;
  table[RAVEL] = ravel;
  table[ENCLOSE] = enclose;
  table[DISCLOSE] = disclose;
  table[FIRST] = first;
  table[REST] = rest;
  table[RESHAPE] = reshape_instruction;
}
