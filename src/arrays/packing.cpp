// Character codes and hypercomplex packing.
//
// ENASCII and DEASCII rewrite records where they stand, in blocks the value
// holds alone: a shared element block is first replaced by a copy, and so
// is a shared holder of a nested value, so that no other value sees the
// change. ENCAPSULATE and DECAPSULATE build their results in new blocks and
// release the old ones.
#include "arrays/packing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/statistics.h"

namespace {

constexpr uint32_t POLL = 0xFFFF;

// #CT as a real; a system variable without a number reads as at start.
double tolerance(const pointer *quads) {
  const pointer &c = quads[QUADCT];
  if (c.rank < 0 || c.type_details == END || c.data_pointer == nullptr || c.elements == 0)
    return DEFAULT_TOLERANCE;
  const data &d = *records(c);
  if (record_type(&d) == REAL) return d.Real.number;
  if (record_type(&d) == INTEGER) return static_cast<double>(d.Integer.number);
  return DEFAULT_TOLERANCE;
}

// ---- ENASCII and DEASCII -------------------------------------------------

// A record's converted form, written into `out`; false when it stays.
using conversion = bool (*)(const data &in, data &out, double ct);

bool to_character(const data &in, data &out, double ct) {
  int64_t code;
  if (record_type(&in) == INTEGER) {
    code = in.Integer.number;
    if (code < 0 || code > 255) return false;
  } else if (record_type(&in) == REAL) {
    double x = in.Real.number;
    if (!(x >= 0 && x <= 255 && x - std::floor(x) < ct)) return false;
    code = static_cast<int64_t>(std::trunc(x));
  } else {
    return false;
  }
  out = data{};
  out.Ascii.type = ASCII;
  out.Ascii.character = static_cast<uint8_t>(code);
  return true;
}

bool to_code(const data &in, data &out, double) {
  if (record_type(&in) != ASCII) return false;
  uint8_t c = in.Ascii.character;
  out = data{};
  out.Integer.type = INTEGER;
  out.Integer.subtype = NUMBER_;
  out.Integer.number = c;
  return true;
}

// The element block of `cell` (a cell held by this conversion alone), made
// the cell's own: a shared block is replaced by a copy whose records hold
// their own counts.
data *own_elements(pointer *cell) {
  data *d = records(*cell);
  if (block_count(d) == 1) return d;
  uint32_t n = cell->elements;
  data *copy = allocate_records(n);
  try {
    if (walks_elements(cell) || (cell->type_details & HASFUNCTION))
      copy_records(copy, d, n, octonions::shared);
    else
      copy_run(copy, d, n);
  } catch (...) {
    drop_block(copy);
    throw;
  }
  // The scalar goes on holding its name, now through the copy.
  if (holds_name(*cell)) take_block(copy->Filler.name_pointer);
  release_hold(*cell, d);
  cell->data_pointer = copy;
  return copy;
}

// The nested cell of record `d` (in a block held alone), made the record's
// own: a shared holder is replaced by a new one holding a copy of the cell
// with counts of its own.
pointer *own_nested(data &d) {
  auto *cell = static_cast<pointer *>(d.Subarray.pointer);
  if (block_count(cell) == 1) return cell;
  pointer *box = allocate_cells(1);
  *box = *cell;
  referencepoint(box);
  pointer old = *cell;
  dereferencepoint(&old);
  drop_block(cell);
  d.Subarray.pointer = box;
  return box;
}

// The flags of a cell that holds records d: one kind flag each, COMPLEXED
// for a mixture, every other flag as it was; and the depth its nested
// members give it.
void set_kinds(pointer *cell, const data *d, uint32_t n) {
  record_kinds k = kinds_of(d, n);
  cell->type_details = (cell->type_details & ~(HAS | STRUCTURED | COMPLEXED)) | k.flags |
                       mixture(k.flags, n);
  if (k.flags & STRUCTURED) cell->element.depth = depth_over(*cell, k.deepest);
}

void convert(pointer *cell, conversion f, double ct) {
  if (is_empty(*cell) || cell->rank < 0) return;
  uint32_t n = cell->elements;
  data *d = own_elements(cell);
  bool named = holds_name(*cell);
  try {
    for (uint32_t i = 0; i < n; ++i) {
      if ((i & POLL) == POLL) poll_signals();
      if (record_type(&d[i]) == SUBARRAY) {
        if (nested(d[i]) == nullptr) continue;
        convert(own_nested(d[i]), f, ct);
        continue;
      }
      data out;
      if (!f(d[i], out, ct)) continue;
      // The converted record carries no name; the scalar lets its count go.
      if (named) drop_block(d[i].Filler.name_pointer);
      named = false;
      d[i] = out;
    }
  } catch (...) {
    // Whatever was converted so far is announced by the flags.
    set_kinds(cell, d, n);
    throw;
  }
  set_kinds(cell, d, n);
}

// ---- ENCAPSULATE -------------------------------------------------------

enum class packed { unchanged, converted };

// A fresh scalar cell in `v`'s place, holding `record`; v is released.
void become_scalar(pointer *v, data *record) {
  dereferencepoint(v);
  *v = pointer{};
  v->rank = SCALAR;
  v->elements = 1;
  v->data_pointer = record;
  v->type_details = ISSCALAR | record_flag(*record);
}

// A simple vector of 2 to 8 numbers as one number.
packed pack_vector(pointer *v) {
  uint32_t n = v->elements;
  const data *d = records(*v);
  if (n < 2 || n > 8) return packed::unchanged;
  double c[8] = {};
  for (uint32_t i = 0; i < n; ++i) {
    int32_t t = record_type(&d[i]);
    if (t == REAL) c[i] = d[i].Real.number;
    else if (t == INTEGER) c[i] = static_cast<double>(d[i].Integer.number);
    else return packed::unchanged;
  }
  data *r = allocate_records(1);
  if (n == 2) {
    r->Complex.type = COMPLEX;
    r->Complex.number = {c[0], c[1]};
  } else if (n <= 4) {
    r->Quaternion.type = QUATERNION;
    r->Quaternion.number = {c[0], c[1], c[2], c[3]};
  } else {
    void *block = nullptr;
    try {
      block = allocate_block(sizeof(octonion));
    } catch (...) {
      drop_block(r);
      throw;
    }
    std::memcpy(block, c, sizeof c);
    r->Subarray.type = OCTONION;
    r->Subarray.pointer = block;
  }
  r->Filler.subtype = NUMBER_;
  become_scalar(v, r);
  operations += 1;
  return packed::converted;
}

// Records into a new block, released again should anything unwind.
struct building {
  data *block;
  uint32_t filled = 0;
  ~building() {
    if (block == nullptr) return;
    dereferencedataelems(block, filled);
    drop_block(block);
  }
};

packed pack(pointer *v, pointer *pc);

// The flags of `v` once its elements are the records d: `extra` (the flags
// of the numbers stored in place of nested values) and one flag per kind
// held; nested still, or a value of the shape flags of its rank; COMPLEXED
// for a mixture.
uint32_t rebuilt_flags(const pointer &v, const data *d, uint32_t extra) {
  record_kinds k = kinds_of(d, v.elements);
  bool still_nested = (k.flags & STRUCTURED) != 0;
  uint32_t details = (v.type_details & ~(uint32_t{HAS} | STRUCTURED | COMPLEXED | ISSTRUCTURE)) |
                     extra | k.flags;
  if (still_nested)
    details |= ISSTRUCTURE;
  else
    details = (details & ~SHAPE_FLAGS) | shape_flags(v.rank, v.elements, false);
  return details | mixture(details, v.elements);
}

// ENCAPSULATE of nested values: each is packed, and a packed number takes
// its place.
packed pack_nested(pointer *v, pointer *pc) {
  uint32_t n = v->elements;
  const data *d = records(*v);
  building fresh{allocate_records(n)};
  bool changed = false;
  uint32_t flags = 0;
  int16_t deepest = -1;
  for (uint32_t i = 0; i < n; ++i) {
    data &slot = fresh.block[i];
    // Every element is nested here; each is packed in a copy of its own.
    const pointer *inner = nested(d[i]);
    pointer copy = *inner;
    referencepoint(&copy);
    packed p = packed::unchanged;
    try {
      p = pack(&copy, pc);
      if (p == packed::converted && copy.rank != SCALAR) {
        pointer *box = allocate_cells(1);
        *box = copy;
        slot.Subarray.type = SUBARRAY;
        slot.Subarray.pointer = box;
        deepest = std::max(deepest, copy.element.depth);
      }
    } catch (...) {
      dereferencepoint(&copy);
      throw;
    }
    if (p == packed::converted && copy.rank == SCALAR) {
      // The packed number's record moves here with its block.
      std::memcpy(static_cast<void *>(&slot), copy.data_pointer, sizeof slot);
      drop_block(copy.data_pointer);
      flags |= copy.type_details & ~(ISSCALAR | COMPLEXED);
    } else if (p == packed::unchanged) {
      dereferencepoint(&copy);
      copy_record(&slot, d[i], octonions::shared);
      deepest = std::max(deepest, inner->element.depth);
    }
    changed = changed || p == packed::converted;
    ++fresh.filled;
  }
  if (!changed) return packed::unchanged;
  uint32_t details = rebuilt_flags(*v, fresh.block, flags);
  int levels = records_levels(fresh.block, n);
  release_hold(*v, v->data_pointer);  // by the old flags, which tell what it holds
  v->data_pointer = fresh.block;
  fresh.block = nullptr;
  v->type_details = details;
  v->element.depth = depth_over(*v, deepest);
  set_levels(*v, levels);
  operations += n;
  return packed::converted;
}

packed pack(pointer *v, pointer *pc) {
  if (v->rank < 0 || is_empty(*v)) return packed::unchanged;
  uint32_t details = v->type_details;
  if (v->rank == 1 && !(details & STRUCTURED)) {
    // Characters, hypercomplex numbers and anything else but numbers stay.
    if (details & (HASASCII | HASUNICODE | HASCOMPLEX | HASQUATERNION | HASOCTONION | HASFILE))
      return packed::unchanged;
    return pack_vector(v);
  }
  if (!(details & STRUCTURED)) {
    exception(errors::encapsulate_multidimensional_warning, nullptr, pc);
    return packed::unchanged;
  }
  // Nested values mixed with simple elements, whether the flags say so or
  // not: a simple element has no nested value to pack.
  const data *d = records(*v);
  bool mixed = (details & COMPLEXED) != 0;
  for (uint32_t i = 0; i < v->elements && !mixed; ++i) mixed = nested(d[i]) == nullptr;
  if (mixed) {
    exception(errors::encapsulate_structured_warning, nullptr, pc);
    return packed::unchanged;
  }
  return pack_nested(v, pc);
}

// ---- DECAPSULATE -------------------------------------------------------

// The components of a simple scalar's record, as the records of a vector:
// up to the last non-zero one, at least the first.
uint32_t components(const data &e, data *out) {
  double c[8] = {};
  int n;
  switch (record_type(&e)) {
    case INTEGER:
      out[0] = data{};
      out[0].Integer.type = INTEGER;
      out[0].Integer.subtype = NUMBER_;
      out[0].Integer.number = e.Integer.number;
      return 1;
    case REAL: c[0] = e.Real.number; n = 1; break;
    case COMPLEX: std::memcpy(c, &e.Complex.number, sizeof e.Complex.number); n = 2; break;
    case QUATERNION: std::memcpy(c, &e.Quaternion.number, sizeof e.Quaternion.number); n = 4; break;
    case OCTONION:
      if (e.Subarray.pointer != nullptr) std::memcpy(c, e.Subarray.pointer, sizeof(octonion));
      n = 8;
      break;
    default:
      return 0;
  }
  while (n > 1 && c[n - 1] == 0) --n;
  for (int k = 0; k < n; ++k) {
    out[k] = data{};
    out[k].Real.type = REAL;
    out[k].Real.subtype = NUMBER_;
    out[k].Real.number = c[k];
  }
  return static_cast<uint32_t>(n);
}

// DECAPSULATE of a simple scalar: it becomes the vector of its components.
void unpack_scalar(pointer *v) {
  const data &e = *records(*v);
  if (!counted_kind(e)) return;
  data parts[8];
  uint32_t n = components(e, parts);
  uint32_t kind = record_type(&e) == INTEGER ? HASINTEGER : HASREAL;
  owned_block shape{vector_shape(n > 0 ? n : 1)};
  data *d = allocate_records(n > 0 ? n : 1);
  if (n > 0) {
    std::memcpy(static_cast<void *>(d), parts, n * sizeof(data));
  } else {
    // Any other kind: the element as it is, now in a vector.
    copy_record(d, e, octonions::shared);
    leave_scalar(*d, false);
    kind = record_flag(e);
    n = 1;
  }
  dereferencepoint(v);
  *v = pointer{};
  v->rank = VECTOR;
  v->shape_pointer = static_cast<data *>(shape.block);
  shape.block = nullptr;
  v->element.depth = 1;
  set_levels(*v, record_levels(*d));
  v->elements = n;
  v->data_pointer = d;
  v->type_details = ISVECTOR | kind | (n == 1 ? uint32_t{ISONEELEMENT} : 0u);
  v->Named_Union.Processor_Domain = {0, n - 1};
}

void unpack(pointer *v);

// A copy of the nested value at `inner`, unpacked; the copy holds its own
// counts.
pointer unpacked_copy(const pointer &inner) {
  pointer copy = inner;
  referencepoint(&copy);
  try {
    unpack(&copy);
  } catch (...) {
    dereferencepoint(&copy);
    throw;
  }
  return copy;
}

// `slot` becomes a nested element holding `cell`, or, when the cell is
// a scalar, the cell's record itself, but in an atom (`enclosing`), whose
// one element nests whatever it holds.
void store(data &slot, pointer &cell, uint32_t *flags, int16_t *deepest, bool enclosing) {
  if (cell.rank == SCALAR && !enclosing) {
    std::memcpy(static_cast<void *>(&slot), cell.data_pointer, sizeof slot);
    leave_scalar(slot, true);
    if (record_type(&slot) == SUBARRAY)
      *deepest = std::max<int16_t>(*deepest, static_cast<int16_t>(cell.element.depth - 1));
    drop_block(cell.data_pointer);
    *flags |= cell.type_details & ~(ISSCALAR | COMPLEXED | SHAPE_FLAGS);
    return;
  }
  pointer *box = nullptr;
  try {
    box = allocate_cells(1);
  } catch (...) {
    dereferencepoint(&cell);
    throw;
  }
  *box = cell;
  slot = data{};
  slot.Subarray.type = SUBARRAY;
  slot.Subarray.pointer = box;
  *deepest = std::max(*deepest, cell.element.depth);
}

// DECAPSULATE of any other value: every element unpacked into a new block.
void unpack_elements(pointer *v) {
  uint32_t n = v->elements;
  const data *d = records(*v);
  // A record of no known kind has nothing to unpack, and nothing to count.
  for (uint32_t i = 0; i < n; ++i)
    if (!counted_kind(d[i])) return;
  building fresh{allocate_records(n)};
  uint32_t flags = 0;
  int16_t deepest = -1;
  for (uint32_t i = 0; i < n; ++i) {
    if ((i & POLL) == POLL) poll_signals();
    data &slot = fresh.block[i];
    pointer cell;
    if (const pointer *inner = nested(d[i])) {
      cell = unpacked_copy(*inner);
    } else {
      // A simple element, made a scalar of its own first.
      cell = pointer{};
      cell.rank = SCALAR;
      cell.elements = 1;
      cell.type_details = ISSCALAR | record_flag(d[i]);
      data *one = allocate_records(1);
      try {
        copy_record(one, d[i], octonions::shared);
      } catch (...) {
        drop_block(one);
        throw;
      }
      cell.data_pointer = one;
      enter_scalar(cell);
      try {
        unpack(&cell);
      } catch (...) {
        dereferencepoint(&cell);
        throw;
      }
    }
    store(slot, cell, &flags, &deepest, is_atom(*v));
    ++fresh.filled;
  }
  uint32_t details = rebuilt_flags(*v, fresh.block, flags);
  int levels = records_levels(fresh.block, n);
  release_hold(*v, v->data_pointer);  // by the old flags, which tell what it holds
  v->data_pointer = fresh.block;
  fresh.block = nullptr;
  v->type_details = details;
  set_levels(*v, levels);
  v->element.depth = depth_over(*v, deepest);
  operations += n;
}

void unpack(pointer *v) {
  if (v->rank < 0 || is_empty(*v)) return;
  uint32_t details = v->type_details;
  if ((details & ISSCALAR) && !(details & STRUCTURED)) {
    operations += 1;
    unpack_scalar(v);
    return;
  }
  unpack_elements(v);
}

outcome enascii_instruction(run &r) {
  if (int32_t n = refusal(*live_top)) return fail(r, n);
  enascii(&live_top, r.cell, r.quads);
  return outcome::timed;
}
outcome deascii_instruction(run &r) {
  if (int32_t n = refusal(*live_top)) return fail(r, n);
  deascii(&live_top, r.cell, r.quads);
  return outcome::timed;
}
outcome encapsulate_instruction(run &r) {
  if (int32_t n = refusal(*live_top)) return fail(r, n);
  encapsulate(&live_top, r.cell, r.quads);
  return outcome::timed;
}
outcome decapsulate_instruction(run &r) {
  if (int32_t n = refusal(*live_top)) return fail(r, n);
  decapsulate(&live_top, r.cell, r.quads);
  return outcome::timed;
}
outcome group_instruction(run &r) { group(&live_top, r.cell, r.quads); }

}  // namespace

void enascii(pointer **spp, pointer *, pointer *quads) {
  pointer *v = *spp;
  operations += v->elements;
  convert(v, to_character, tolerance(quads));
}

void deascii(pointer **spp, pointer *, pointer *) {
  pointer *v = *spp;
  operations += v->elements;
  convert(v, to_code, 0);
}

void encapsulate(pointer **spp, pointer *pc, pointer *) { pack(*spp, pc); }

void decapsulate(pointer **spp, pointer *pc, pointer *) {
  pointer *v = *spp;
  // Every simple element becomes a vector: the value nests one level more.
  if (v->rank >= 0 && levels_of(*v) >= MAX_DEPTH) {
    exception(errors::implementation_restriction, spp, pc);
    unwind_to_recovery(-1, errors::implementation_restriction);
  }
  unpack(v);
}

void group(pointer **spp, pointer *pc, pointer *) {
  exception(errors::implementation_restriction, spp, pc);
  unwind_to_recovery(-1, errors::implementation_restriction);
}

void install_packing_handlers(handler *table) {
  table[ENASCII] = enascii_instruction;
  table[DEASCII] = deascii_instruction;
  table[ENCAPSULATE] = encapsulate_instruction;
  table[DECAPSULATE] = decapsulate_instruction;
  table[GROUP] = group_instruction;
}
