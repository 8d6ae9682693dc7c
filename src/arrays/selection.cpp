// The selections. Every check comes before the first change, and the new
// shape and elements are made before either operand is released, so that
// an error, a failed allocation or an interrupt included, leaves both
// operands as they were. The kept elements are copied into a block of their own; each copy
// holds its own counts on what the element holds, so a data block held
// elsewhere too is never changed.
#include "arrays/selection.h"

#include <algorithm>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/reshape.h"
#include "foundation/tokens.h"
#include "machine/statistics.h"

namespace {

// The top becomes `cell`'s empty vector: both operands released.
void empty_result(pointer *data_cell, int16_t depth) {
  data *shape = vector_shape(0);
  pop_top();
  dereferencepoint(data_cell);
  *data_cell = pointer{};
  data_cell->rank = VECTOR;
  data_cell->type_details = ISVECTOR | ISEMPTY;
  data_cell->shape_pointer = shape;
  data_cell->element.depth = depth;
}

// The element flags of the kept records: their kinds, STRUCTURED for
// nested and embedded cells, COMPLEXED for more than one of them (a file
// counting as a kind of its own).
uint32_t kept_flags(const data *d, uint32_t n) {
  uint32_t flags = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t t = record_type(&d[i]);
    uint32_t kind = kind_flag(static_cast<uint32_t>(t)) & KIND_FLAGS;
    if (kind != 0) flags |= kind;
    else if (t == HANDLE) flags |= HASFILE;
    else if (t == FUNCTION) flags |= HASFUNCTION | STRUCTURED;
    else flags |= STRUCTURED;  // nested, embedded, or of no known kind
  }
  return flags | mixture(flags, n);
}

// COMPRESS along the first axis or COMPRESSLASTAXIS along the last.
outcome compress(run &r, bool last_axis) {
  pointer *mask = live_top, *d = live_top - 1;
  add_operations(static_cast<double>(d->elements));
  if (d->type_details == END || mask->type_details == END) return fail(r, errors::no_meaning_yet);
  uint32_t m = mask->type_details;
  if (mask->rank < 0 || (m & (KIND_FLAGS | HASFILE)) != HASINTEGER || (m & STRUCTURED))
    return fail(r, errors::invalid_compress_left);
  const data *entries = static_cast<const data *>(mask->data_pointer);
  if (entries == nullptr && mask->elements > 0) return fail(r, errors::invalid_compress_left);
  if (m & ONE_ELEMENT) {
    if (entries == nullptr || record_type(entries) != INTEGER)
      return fail(r, errors::invalid_compress_left);
    if (entries->Integer.number < 1) {
      empty_result(d, 0);
    } else {
      pop_top();
    }
    return outcome::timed;
  }
  if (!(m & ISVECTOR) || mask->rank != VECTOR) return fail(r, errors::invalid_compress_left);
  uint32_t positives = 0;
  for (uint32_t i = 0; i < mask->elements; ++i) {
    if ((i & (POLL_RECORDS - 1)) == POLL_RECORDS - 1) poll_signals();
    if (record_type(&entries[i]) != INTEGER) return fail(r, errors::invalid_compress_left);
    if (entries[i].Integer.number > 0) ++positives;
  }
  // Only arrays have an axis to match: a scalar has none, and addresses,
  // functions and other cells are no values.
  if (d->rank < 0) return fail(r, errors::implementation_restriction);
  if (d->rank == SCALAR || d->shape_pointer == nullptr) return fail(r, errors::compress_count);
  const int32_t axis = last_axis ? d->rank - 1 : 0;
  const int64_t s = d->shape_pointer[axis].Integer.number;
  if (static_cast<int64_t>(mask->elements) != s) return fail(r, errors::compress_count);
  const data *from = static_cast<const data *>(d->data_pointer);
  if (d->elements > 0 && from == nullptr) return fail(r, errors::impossible_case);

  // A run is s adjacent elements along the first axis; a cell the elements
  // between two steps along the last.
  const uint32_t other = s > 0 ? d->elements / static_cast<uint32_t>(s) : 0;
  const uint32_t kept = positives * other;

  data *shape = allocate_records(static_cast<std::size_t>(d->rank));
  std::memcpy(static_cast<void *>(shape), d->shape_pointer,
              static_cast<std::size_t>(d->rank) * sizeof(data));
  shape[axis].Integer.number = positives;
  data *to = nullptr;
  if (kept > 0) {
    try {
      to = allocate_records(kept);
      // The copies take their counts once all are made, so that an
      // interrupt part way has only the two blocks to give back.
      // A mask entry passed over counts as one record copied.
      data *next = to;
      uint32_t unpolled = 0;
      auto copy = [&](bool kept_here, uint32_t first, uint32_t n) {
        if (kept_here) {
          copy_run(next, from + first, n);
          next += n;
        }
        unpolled += kept_here ? n : 1;
        if (unpolled >= POLL_RECORDS) {
          unpolled = 0;
          poll_signals();
        }
      };
      if (last_axis) {
        for (uint32_t i = 0; i < mask->elements; ++i)
          copy(entries[i].Integer.number > 0, i * other, other);
      } else {
        // The mask is taken again from its first entry after every run.
        for (uint32_t run_start = 0; run_start < d->elements; run_start += mask->elements)
          for (uint32_t i = 0; i < mask->elements; ++i)
            copy(entries[i].Integer.number > 0, run_start + i, 1);
      }
    } catch (...) {
      if (to != nullptr) drop_block(to);
      drop_block(shape);
      throw;
    }
  }

  uint32_t details = d->type_details;
  int16_t levels = 0;
  if (details & (STRUCTURED | HASFILE))
    levels = static_cast<int16_t>(std::max(1, records_levels(to, kept)));
  if (details & (STRUCTURED | COMPLEXED | HASOCTONION)) {
    uint32_t kinds = kept_flags(to, kept);
    uint32_t structure = (kinds & STRUCTURED) ? (details & ISSTRUCTURE) : 0u;
    details = (details & ~(KIND_FLAGS | HASFILE | HASFUNCTION | STRUCTURED | COMPLEXED |
                           ISSTRUCTURE)) |
              kinds | structure;
  }
  details &= ~AXIS_FLAGS;
  details |= d->rank == VECTOR ? ISVECTOR : ISARRAY;
  if (kept == 0) details |= ISEMPTY;
  if (kept == 1) details |= ISONEELEMENT;
  // The copies hold what the elements hold, as every holder does.
  if (to != nullptr && (walks_elements(d) || (d->type_details & HASFUNCTION)))
    referencedataelems(to, kept);

  // The members kept, not those left out, say how deep the result is.
  int16_t depth = d->element.depth;
  if (d->type_details & STRUCTURED) depth = depth_over(d->rank, kinds_of(to, kept).deepest);
  int32_t rank = d->rank;
  pop_top();
  dereferencepoint(d);
  *d = pointer{};
  d->rank = rank;
  d->type_details = details;
  d->shape_pointer = shape;
  d->element.depth = depth;
  d->element.levels = levels;
  d->elements = kept;
  set_domain(d);
  d->data_pointer = to;
  return outcome::timed;
}

outcome compress_first(run &r) { return compress(r, false); }
outcome compress_last(run &r) { return compress(r, true); }

// n times the element count, held at the nearest end of the int64 range
// when it is beyond it, where the reshape refuses it by its sign as it
// would any count too large or negative.
int64_t times(int64_t n, uint32_t elements) {
  int64_t product;
  if (!__builtin_mul_overflow(n, static_cast<int64_t>(elements), &product)) return product;
  return n < 0 ? INT64_MIN : INT64_MAX;
}

outcome replicate(run &r) {
  pointer *count = live_top, *d = live_top - 1;
  if (d->type_details == END || count->type_details == END) return fail(r, errors::no_meaning_yet);
  const data *c = static_cast<const data *>(count->data_pointer);
  if (count->rank < 0 || !(count->type_details & ONE_ELEMENT) ||
      !(count->type_details & HASINTEGER) || c == nullptr || record_type(c) != INTEGER)
    return fail(r, errors::implementation_restriction);
  int64_t n = c->Integer.number;
  if (n == 0) {
    empty_result(d, 1);
    return outcome::timed;
  }
  if (n == 1) {
    pop_top();
    return outcome::timed;
  }
  // A shape vector of its own: the count's block may be held elsewhere.
  pointer shape{};
  shape.rank = VECTOR;
  shape.type_details = ISVECTOR | ISONEELEMENT | HASINTEGER;
  shape.element.depth = 1;
  shape.elements = 1;
  shape.shape_pointer = vector_shape(1);
  try {
    shape.data_pointer = vector_shape(times(n, d->elements));
  } catch (...) {
    dereferencepoint(&shape);
    throw;
  }
  int32_t refused;
  try {
    refused = reshape(d, &shape, r.cell);
  } catch (...) {
    dereferencepoint(&shape);
    throw;
  }
  if (refused != 0) {
    dereferencepoint(&shape);
    return outcome::failed;  // reported by the reshape
  }
  add_operations(static_cast<double>(d->elements));
  pop_top();
  return outcome::timed;
}

}  // namespace

void install_selection_handlers(handler *t) {
  t[COMPRESS] = compress_first;
  t[COMPRESSLASTAXIS] = compress_last;
  t[REPLICATE] = replicate;
}
