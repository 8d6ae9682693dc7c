// RESHAPE. Every check comes before the first change, and the new elements
// are built aside (or in the left cell's own block when nothing else holds
// it) before anything is put in place, so that an error, a failed
// allocation included, leaves both cells as they were.
#include "foundation/reshape.h"

#include <algorithm>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/records.h"

namespace {

// The flags the elements cut off may take with them (a new shape replaces
// AXIS_FLAGS).
constexpr uint32_t CONTENT_FLAGS =
    KIND_FLAGS | HASFUNCTION | HASFILE | COMPLEXED | STRUCTURED | ISSTRUCTURE;

int64_t records_size(uint32_t n) {
  return static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(data));
}

int32_t refuse(int32_t number, pointer *pc) {
  exception(number, nullptr, pc);
  return 1;
}

bool simple_kind(int32_t t) {
  return t >= static_cast<int32_t>(ASCII) && t <= static_cast<int32_t>(QUATERNION);
}

// RESHAPE copies functions too, and gives a copied octonion a block and no
// name of its own: its rule is not the one of foundation/records.
bool reshapable(int32_t t) {
  return simple_kind(t) || t == SUBARRAY || t == OCTONION || t == FUNCTION;
}

// A scalar holds a count on its element's name; an array's elements do
// not (the walkers count the name on a scalar only).
bool named_scalar(int32_t rank, const data *d) {
  if (rank != SCALAR || d == nullptr) return false;
  int32_t t = record_type(d);
  return t > 0 && t != QUATERNION && (d->Filler.subdetail & NAMED) &&
         d->Filler.name_pointer != nullptr;
}

// The names an array's plain elements would keep uncounted; a file's is
// its own, counted by every holder, and stays.
void strip_names(data *d, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (!plain_named(record_type(&d[i]))) continue;
    d[i].Filler.name_pointer = nullptr;
    d[i].Filler.subdetail = static_cast<uint16_t>(d[i].Filler.subdetail & ~(NAMED | FIXED));
  }
}

// A real that is a whole number of 0 or more, else -1. The range test
// comes first: converting a real beyond int64 is undefined.
int64_t whole(double x) {
  if (!(x >= 0 && x < TWO_63)) return -1;
  int64_t n = static_cast<int64_t>(x);
  return static_cast<double>(n) == x ? n : -1;
}

// The axis length a shape record stands for, or -1.
int64_t entry_of(const data *d) {
  switch (record_type(d)) {
    case INTEGER:
      return d->Integer.number >= 0 ? d->Integer.number : -1;
    case REAL:
      return whole(d->Real.number);
    case COMPLEX:
      return d->Complex.number.imaginary == 0 ? whole(d->Complex.number.real) : -1;
    case QUATERNION: {
      const quaternion_number &q = d->Quaternion.number;
      return q.i == 0 && q.j == 0 && q.k == 0 ? whole(q.real) : -1;
    }
    case OCTONION: {
      const octonion *o = static_cast<const octonion *>(d->Subarray.pointer);
      if (o == nullptr || o->i != 0 || o->j != 0 || o->k != 0 || o->l != 0 ||
          o->m != 0 || o->n != 0 || o->o != 0)
        return -1;
      return whole(o->real);
    }
    default:
      return -1;
  }
}

void write_integer(data *d, int64_t value) {
  uint16_t sub = record_type(d) == INTEGER ? d->Integer.subtype : uint16_t{NUMBER_};
  std::memset(static_cast<void *>(d), 0, sizeof *d);
  d->Integer.type = INTEGER;
  d->Integer.subtype = sub;
  d->Integer.number = value;
}

void release_blocks(pointer *cell) {
  dereferencepoint(cell);
  cell->shape_pointer = nullptr;
  cell->data_pointer = nullptr;
}

// One record into an empty slot; the copy holds its own references, and an
// octonion gets a block of its own.
void copy_element(data *to, const data *from) {
  if (record_type(from) == OCTONION) {
    void *block = nullptr;
    if (from->Subarray.pointer != nullptr) {
      block = allocate_block(sizeof(octonion));
      std::memcpy(block, from->Subarray.pointer, sizeof(octonion));
    }
    std::memcpy(static_cast<void *>(to), from, sizeof *to);
    to->Subarray.name_pointer = nullptr;
    to->Subarray.subdetail = static_cast<uint16_t>(to->Subarray.subdetail & ~(NAMED | FIXED));
    to->Subarray.pointer = block;
    return;
  }
  std::memcpy(static_cast<void *>(to), from, sizeof *to);
  if (record_type(from) != SUBARRAY && record_type(from) != FUNCTION) return;
  referencedataelems(to, 1);
}

// Slots first .. count - 1 of `to` take the m elements at `from` over and
// over, slot k the element k mod m. With `runs` (simple kinds) the records
// go in runs between looks at the signals, past the caches into a block as
// large as a mapping. On an unwind the slots filled so far are released.
void fill(data *to, uint32_t first, uint32_t count, const data *from, uint32_t m,
          bool runs) {
  if (runs) {
    bool past_caches = mapped_records(count);
    for (uint32_t k = first; k < count;) {
      if (k > first) poll_signals();
      uint32_t end = count - k > POLL_RECORDS ? k + POLL_RECORDS : count;
      while (k < end) {
        uint32_t s = k % m, n = std::min(m - s, end - k);
        if (past_caches)
          stream_records(to + k, from + s, n);
        else
          std::memcpy(static_cast<void *>(to + k), from + s, n * sizeof(data));
        k += n;
      }
    }
    if (past_caches) end_streaming();
    return;
  }
  uint32_t k = first;
  try {
    for (; k < count; ++k) {
      if (poll_due(k - first + 1)) poll_signals();
      copy_element(&to[k], &from[k % m]);
    }
  } catch (...) {
    dereferencedataelems(to + first, k - first);
    throw;
  }
}

// The element flags of n records, as the result flags rule gives them, and
// the depth and levels of a value holding them.
uint32_t result_kinds(const data *d, uint32_t n, int16_t *depth, int16_t *levels) {
  uint32_t flags = 0;
  int16_t deepest = 0;
  int lowest = 1;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t t = record_type(&d[i]);
    flags |= record_flag(d[i]);
    if (t == FUNCTION) flags |= HASFUNCTION;
    if (t == SUBARRAY) {
      const pointer *member = static_cast<const pointer *>(d[i].Subarray.pointer);
      if (member != nullptr && member->element.depth > deepest) deepest = member->element.depth;
    }
    if (t == SUBARRAY || t == HANDLE) lowest = std::max(lowest, record_levels(d[i]));
  }
  *depth = static_cast<int16_t>(deepest + 1);
  *levels = static_cast<int16_t>(lowest);
  return flags;
}

// Whether the elements that will be copied can be: 0, or the error number.
// Copying by each element's kind refuses any element it cannot copy; copying
// by the first element's kind refuses that kind, as impossible when
// elements are to be added.
int32_t copy_refusal(const pointer *left, const data *d, uint32_t copied, bool grows) {
  if (left->type_details & (STRUCTURED | COMPLEXED)) {
    for (uint32_t i = 0; i < copied; ++i)
      if (!reshapable(record_type(&d[i]))) return errors::implementation_restriction;
    return 0;
  }
  if (copied > 0 && !reshapable(record_type(d)))
    return grows ? errors::impossible_case : errors::implementation_restriction;
  return 0;
}

bool in_runs(const pointer *left, const data *d) {
  return !(left->type_details & (STRUCTURED | COMPLEXED)) && simple_kind(record_type(d));
}

// An empty shape changes neither rank nor shape nor elements; it only makes
// the element block the left cell's own.
int32_t empty_shape(pointer *left, pointer *right, pointer *pc) {
  data *d = static_cast<data *>(left->data_pointer);
  if (left->rank < 0 || (left->type_details & ISFUNCTION)) {
    release_blocks(right);
    return 0;
  }
  if (d == nullptr || block_count(d) == 1) {
    left->type_details |= ISSET;
    release_blocks(right);
    return 0;
  }
  uint32_t m = left->elements;
  if (int32_t n = copy_refusal(left, d, m, false)) return refuse(n, pc);
  data *fresh = allocate_records(m);
  try {
    if (m > 0) fill(fresh, 0, m, d, m, in_runs(left, d));
  } catch (...) {
    drop_block(fresh);
    throw;
  }
  // The scalar still holds its element's name, now through the copy.
  if (named_scalar(left->rank, fresh)) take_block(fresh->Filler.name_pointer);
  release_hold(*left, d);
  left->data_pointer = fresh;
  release_blocks(right);
  return 0;
}

// The shape argument, read and checked. Its block is read, not changed: it
// may have other holders, and it is converted only once nothing can fail
// any more.
struct new_shape {
  data *records;      // the right cell's element block
  uint32_t axes;      // the result's rank
  uint32_t elements;  // the product of the axes
  bool rewrite;       // some record is not a plain integer yet
};

// 0 with `to` filled in, or the number of the error the shape is refused with.
int32_t read_shape(const pointer &right, new_shape &to) {
  const uint32_t n = right.elements;
  if (right.type_details & STRUCTURED) return errors::reshape_structured_shape;
  data *rd = static_cast<data *>(right.data_pointer);
  if (rd == nullptr) return errors::reshape_right_not_natural;
  for (uint32_t i = 0; i < n; ++i)
    if (record_type(&rd[i]) == ASCII) return errors::reshape_character_shape;
  bool rewrite = named_scalar(right.rank, rd);
  bool zero = false;
  for (uint32_t i = 0; i < n; ++i) {
    int64_t e = entry_of(&rd[i]);
    if (e < 0) return errors::reshape_right_not_natural;
    zero = zero || e == 0;
    rewrite = rewrite || record_type(&rd[i]) != INTEGER;
  }
  // An element count that 32 bits cannot hold, or a rank that 31 bits
  // cannot, is an implementation restriction, refused before any allocation.
  uint64_t product = 1;
  if (n > INT32_MAX) return errors::implementation_restriction;
  for (uint32_t i = 0; i < n && !zero; ++i) {
    uint64_t e = static_cast<uint64_t>(entry_of(&rd[i]));
    if (product > MOST_ELEMENTS / e) return errors::implementation_restriction;
    product *= e;
  }
  to = {rd, n, zero ? 0 : static_cast<uint32_t>(product), rewrite};
  return 0;
}

// What becomes of the left cell's element block.
enum class plan {
  emptied,      // no elements
  kept,         // the same elements in the same block
  cut,          // fewer, in the block resized in place
  moved,        // fewer, moved to a smaller block: the rest hold blocks to release
  grown,        // more, in the block resized in place
  copied,       // a block of its own for the result
};

struct storage {
  plan how;
  bool named;  // the left cell is a scalar holding its element's name
};

// 0 with the storage of P elements in `to`, or the number of the error the
// left cell is refused with.
int32_t choose_storage(const pointer &left, uint32_t P, storage &to) {
  // Only values have elements to reshape.
  if (left.rank < 0) return errors::implementation_restriction;
  const uint32_t m = left.elements;
  const data *d = static_cast<const data *>(left.data_pointer);
  if (P > 0 && m == 0) return errors::reshape_from_nothing;
  if (m > 0 && d == nullptr) return errors::impossible_case;

  bool named = named_scalar(left.rank, d);
  bool shared = d != nullptr && block_count(d) != 1;
  bool walks = walks_elements(&left) || (left.type_details & HASFUNCTION);
  // A scalar's name leaves its record, which a shared block cannot have
  // changed, unless every holder counts it (a file's, an octonion's): then
  // the same count keeps the block.
  bool strips = named && record_type(d) != HANDLE && record_type(d) != OCTONION;
  plan how = plan::kept;
  if (P == 0) how = plan::emptied;
  else if (shared && (P != m || strips)) how = plan::copied;
  else if (!shared && P < m) how = walks ? plan::moved : plan::cut;
  else if (!shared && P > m) how = plan::grown;
  if (how == plan::copied || how == plan::grown) {
    if (int32_t e = copy_refusal(&left, d, std::min(m, P), P > m)) return e;
  }
  to = {how, named};
  return 0;
}

// The result cell's rank, flags, depth and levels.
struct header {
  int32_t rank;
  uint32_t details;
  int16_t depth;
  int16_t levels;
};

// Read from the left cell's elements before they are changed.
header result_header(const pointer &left, const new_shape &shape) {
  const uint32_t P = shape.elements;
  // A scalar's elements, put in a vector, keep the levels they bring.
  header h{static_cast<int32_t>(shape.axes), 0, left.element.depth,
           static_cast<int16_t>(std::max(1, levels_of(left)))};
  if (P == 0) {
    h.details = ISEMPTY | (h.rank >= 2 ? ISARRAY : ISVECTOR);
    h.depth = 1;
    h.levels = 1;
    return h;
  }
  uint32_t details = left.type_details & ~AXIS_FLAGS;
  if (P < left.elements) {
    // Elements cut off take their kinds with them.
    uint32_t kinds = result_kinds(static_cast<const data *>(left.data_pointer), P, &h.depth,
                                 &h.levels);
    uint32_t structure = (kinds & STRUCTURED) ? (details & ISSTRUCTURE) : 0;
    details = (details & ~CONTENT_FLAGS) | kinds | structure;
  } else {
    // An atom has the depth of the value it encloses, which the result
    // holds as a member, a level further down.
    if (is_atom(left) && (left.type_details & STRUCTURED))
      h.depth = static_cast<int16_t>(left.element.depth + 1);
    if (h.depth < 1) h.depth = 1;
  }
  details |= h.rank >= 2 ? ISARRAY : ISVECTOR;
  if (P == 1) details |= ISONEELEMENT;
  h.details = result_flags(details, P);
  return h;
}

// The shape's records as plain integers in a block of their own, where
// they are to be converted and others hold their block; else none.
data *integer_copy(const new_shape &shape) {
  if (!shape.rewrite || block_count(shape.records) == 1) return nullptr;
  data *copy = allocate_records(shape.axes);
  for (uint32_t i = 0; i < shape.axes; ++i) write_integer(&copy[i], entry_of(&shape.records[i]));
  return copy;
}

// A new block of P records, filled by `fill_in`; given back on an unwind.
template <typename Fill>
data *fresh_block(uint32_t P, Fill fill_in) {
  data *block = records_to_fill(P);
  try {
    fill_in(block);
  } catch (...) {
    drop_block(block);
    throw;
  }
  return block;
}

// The P elements of the result, filled as the plan says: a new block, or
// the left cell's own. The left cell keeps describing its own elements
// throughout; on an unwind nothing new is left behind, and a growth
// abandoned part way is given back where it can be.
data *result_elements(pointer &left, plan how, uint32_t P) {
  data *d = static_cast<data *>(left.data_pointer);
  const uint32_t m = left.elements;
  switch (how) {
    case plan::copied:
      return fresh_block(P, [&](data *to) { fill(to, 0, P, d, m, in_runs(&left, d)); });
    case plan::moved:
      return fresh_block(P, [&](data *to) { copy_run(to, d, P); });
    case plan::grown: {
      auto *grown = static_cast<data *>(Reallocate(d, records_size(P), true));
      left.data_pointer = grown;
      try {
        fill(grown, m, P, grown, m, in_runs(&left, grown));
      } catch (...) {
        left.data_pointer = trimmed(grown, static_cast<std::size_t>(records_size(m)));
        throw;
      }
      return grown;
    }
    case plan::cut:
      // Last of all that may fail: the block then holds fewer records than
      // the cell says.
      left.data_pointer = Reallocate(d, records_size(P));
      return static_cast<data *>(left.data_pointer);
    case plan::emptied:
      return nullptr;
    case plan::kept:
      break;
  }
  return d;
}

// The right cell's element block becomes the result's shape block, its
// records plain integers, and its count passes with it; where `copy` was
// made, that is the shape block instead. The right cell is left holding
// nothing.
data *adopt_shape(pointer &right, const new_shape &shape, data *copy) {
  data *rd = shape.records;
  if (copy != nullptr) {
    release_hold(right, rd);
  } else if (shape.rewrite) {
    if (named_scalar(right.rank, rd)) drop_block(rd->Filler.name_pointer);
    for (uint32_t i = 0; i < shape.axes; ++i) {
      int64_t e = entry_of(&rd[i]);
      if (record_type(&rd[i]) == OCTONION) dereferencedataelems(&rd[i], 1);
      write_integer(&rd[i], e);
    }
  }
  if (right.shape_pointer != nullptr) drop_block(right.shape_pointer);
  right.shape_pointer = nullptr;
  right.data_pointer = nullptr;
  return copy != nullptr ? copy : rd;
}

// The left cell lets go of what the result does not keep: its shape block
// and, as the plan says, its element block or the elements cut off.
void release_old(pointer &left, const storage &kept, uint32_t P) {
  data *d = static_cast<data *>(left.data_pointer);
  if (left.shape_pointer != nullptr) drop_block(left.shape_pointer);
  switch (kept.how) {
    case plan::emptied:
    case plan::copied:
      release_hold(left, d);
      break;
    case plan::moved:
      // The first P records moved with their references; the rest let go.
      dereferencedataelems(d + P, left.elements - P);
      drop_block(d);
      break;
    case plan::kept:
    case plan::cut:
    case plan::grown:
      // The scalar's count on its element's name goes with its rank.
      if (kept.named) drop_block(d->Filler.name_pointer);
      break;
  }
}

}  // namespace

int32_t reshape(pointer *left, pointer *right, pointer *pc) {
  // A cell that was never set is no value.
  if (left->type_details == END || right->type_details == END)
    return refuse(errors::no_meaning_yet, pc);
  if (right->rank < 0 || right->rank > 1) return refuse(errors::reshape_right_rank, pc);
  if ((right->type_details & ISEMPTY) || right->elements == 0) return empty_shape(left, right, pc);
  new_shape shape{};
  if (int32_t e = read_shape(*right, shape)) return refuse(e, pc);
  const uint32_t P = shape.elements;
  storage kept{};
  if (int32_t e = choose_storage(*left, P, kept)) return refuse(e, pc);
  const header h = result_header(*left, shape);

  // Everything that allocates or may be interrupted.
  data *shape_copy = integer_copy(shape);
  data *result = nullptr;
  try {
    result = result_elements(*left, kept.how, P);
  } catch (...) {
    if (shape_copy != nullptr) drop_block(shape_copy);
    throw;
  }

  // Nothing fails from here on.
  data *axes = adopt_shape(*right, shape, shape_copy);
  release_old(*left, kept, P);
  if (kept.named && result != nullptr) strip_names(result, P);
  left->rank = h.rank;
  left->shape_pointer = axes;
  left->elements = P;
  set_domain(left);
  left->element.depth = h.depth;
  left->element.levels = h.levels;
  left->type_details = h.details;
  left->data_pointer = result;
  return 0;
}
