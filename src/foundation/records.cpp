// Element records: kinds, the copy rule and the counts a copy takes.
#include "foundation/records.h"

#include <cstring>

#include "foundation/blocks.h"
#include "foundation/elements.h"
#include "foundation/exception.h"

namespace {

// The kinds whose record is all there is to them: nothing out of line.
bool plain(int32_t t) {
  // A range test: kinds numbered from ASCII to QUATERNION must need no counts in an array, since
  // copy_record skips referencedataelems for them.
  return t >= static_cast<int32_t>(ASCII) && t <= static_cast<int32_t>(QUATERNION);
}


// The count on the name is the caller's to settle; NAMED goes with the pointer so that holds_name
// finds no name.
void clear_name(data &d) {
  d.Filler.name_pointer = nullptr;
  d.Filler.subdetail = static_cast<uint16_t>(d.Filler.subdetail & ~(NAMED | FIXED));
}

}  // namespace

bool plain_named(int32_t t) { return plain(t) && t != static_cast<int32_t>(QUATERNION); }

int32_t refusal(const pointer &p) {
  if (p.type_details == END) return errors::no_meaning_yet;
  if (p.rank < 0) return errors::implementation_restriction;
  return 0;
}

record_kinds kinds_of(const data *d, uint32_t n) {
  // Starting at -1 tells no nested cell from a nested scalar of depth 0: for a scalar holder
  // depth_over gives 0 for -1 but 1 for 0.
  record_kinds k{0, -1, 0};
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t flag = record_flag(d[i]);
    k.flags |= flag;
    if (!(flag & (STRUCTURED | HASFILE))) continue;
    if (record_type(&d[i]) == SUBARRAY && d[i].Subarray.pointer != nullptr) {
      int16_t depth = static_cast<const pointer *>(d[i].Subarray.pointer)->element.depth;
      if (depth > k.deepest) k.deepest = depth;
    }
    // A file's kept structure adds levels but no depth, so the two maxima are kept apart.
    int levels = record_levels(d[i]);
    if (levels > k.levels) k.levels = static_cast<int16_t>(levels);
  }
  return k;
}

int records_levels(const data *d, uint32_t n) {
  int deepest = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int levels = record_levels(d[i]);
    if (levels > deepest) deepest = levels;
  }
  return deepest;
}

uint32_t mixture(uint32_t flags, uint32_t elements) {
  uint32_t kinds = flags & (HAS | STRUCTURED);
  // Clearing the lowest set bit leaves something only when two or more are set: 6 & 5 is 4, but 4
  // & 3 is 0.
  return elements > 1 && (kinds & (kinds - 1)) != 0 ? uint32_t{COMPLEXED} : 0u;
}

uint32_t shape_flags(int32_t rank, uint32_t n, bool nested) {
  uint32_t f = rank == 0 ? ISSCALAR : rank == 1 ? ISVECTOR : ISARRAY;
  if (n == 1 && rank > 0) f |= ISONEELEMENT;
  if (n == 0) f |= ISEMPTY;
  if (nested) f |= ISSTRUCTURE;
  return f;
}

bool copyable(const data &d) {
  int32_t t = record_type(&d);
  return plain(t) || t == SUBARRAY || t == OCTONION;
}

void copy_record(data *to, const data &from, octonions how) {
  if (record_type(&from) == OCTONION && how == octonions::fresh &&
      from.Subarray.pointer != nullptr) {
    // Allocated before the first write to the slot, which a throw must leave empty.
    void *block = allocate_block(sizeof(octonion));
    std::memcpy(block, from.Subarray.pointer, sizeof(octonion));
    std::memcpy(static_cast<void *>(to), &from, sizeof *to);
    to->Subarray.pointer = block;
    // Only the components are duplicated; the name stays shared, so the copy takes its own count
    // on it.
    if (to->Subarray.name_pointer != nullptr) take_block(to->Subarray.name_pointer);
    return;
  }
  std::memcpy(static_cast<void *>(to), &from, sizeof *to);
  if (!plain(record_type(&from))) referencedataelems(to, 1);
}

void copy_records(data *to, const data *from, uint32_t n, octonions how) {
  uint32_t k = 0;
  try {
    for (; k < n; ++k) {
      // The mask needs POLL_RECORDS to be a power of two; the first look comes at k = 65535. Slot
      // k is still empty then, so an interrupt releases exactly records 0 .. k - 1.
      if ((k & (POLL_RECORDS - 1)) == POLL_RECORDS - 1) poll_signals();
      copy_record(&to[k], from[k], how);
    }
  } catch (...) {
    dereferencedataelems(to, k);
    throw;
  }
}

namespace {

// Copies n records with `copy`, a block at a time with a look at the
// signals between blocks.
template <class Copy>
void in_polled_blocks(data *to, const data *from, std::size_t n, Copy copy) {
  for (;;) {
    std::size_t block = n < POLL_RECORDS ? n : POLL_RECORDS;
    copy(to, from, block);
    n -= block;
    // Tested before the look at the signals, so that a finished copy is not interrupted: 150000
    // records go as 65536, 65536 and 18928, with two looks.
    if (n == 0) return;
    to += block;
    from += block;
    poll_signals();
  }
}

}  // namespace

void copy_run(data *to, const data *from, std::size_t n) {
  in_polled_blocks(to, from, n, [](data *t, const data *f, std::size_t k) {
    std::memcpy(static_cast<void *>(t), f, k * sizeof(data));
  });
}

void stream_records(data *to, const data *from, std::size_t n) {
  auto *into = reinterpret_cast<char *>(to);
  const auto *bytes = reinterpret_cast<const char *>(from);
  std::size_t length = n * sizeof(data), k = 0;
#if defined(__x86_64__)
  // Sixteen bytes a store once the records are on such a boundary, four
  // stores a turn: a third faster than a word a store.
  if (length >= 8 && (reinterpret_cast<uintptr_t>(into) & 8) != 0) {
    long long w;
    std::memcpy(&w, bytes, sizeof w);
    _mm_stream_si64(reinterpret_cast<long long *>(into), w);
    k = 8;
  }
  // The streaming stores need a 16-byte boundary, which the single word above reaches from a
  // destination on an 8-byte one; the source may lie anywhere, hence the unaligned loads. Two
  // records, 80 bytes, starting 8 past a boundary go as 8 + 64 + 8.
  for (; k + 64 <= length; k += 64) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k + 48));
    _mm_stream_si128(reinterpret_cast<__m128i *>(into + k), a);
    _mm_stream_si128(reinterpret_cast<__m128i *>(into + k + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i *>(into + k + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i *>(into + k + 48), d);
  }
  for (; k < length; k += 8) {
    long long w;
    std::memcpy(&w, bytes + k, sizeof w);
    _mm_stream_si64(reinterpret_cast<long long *>(into + k), w);
  }
#else
  std::memcpy(into, bytes, length);
#endif
}

void stream_run(data *to, const data *from, std::size_t n) {
  in_polled_blocks(to, from, n, stream_records);
  end_streaming();
}

bool copyable_records(const pointer &p, uint32_t first, uint32_t n) {
  if (!(p.type_details & (STRUCTURED | HASFILE | HASFUNCTION))) return true;
  const data *d = records(p);
  for (uint32_t i = first; i < first + n; ++i)
    if (!copyable(d[i])) return false;
  return true;
}

bool counted_kind(const data &d) {
  int32_t t = record_type(&d);
  return copyable(d) || t == HANDLE || t == FUNCTION;
}

void release_hold(const pointer &cell, void *block) {
  if (block == nullptr) return;
  // Dropping the shape from a copy of the cell limits the release to the elements, while rank,
  // flags and element count still describe the block.
  pointer c = cell;
  c.shape_pointer = nullptr;
  c.data_pointer = block;
  dereferencepoint(&c);
}

bool holds_name(const pointer &cell) {
  if (cell.rank != SCALAR || cell.data_pointer == nullptr) return false;
  const data &d = *records(cell);
  int32_t t = record_type(&d);
  return t > 0 && t != static_cast<int32_t>(QUATERNION) && (d.Filler.subdetail & NAMED) &&
         d.Filler.name_pointer != nullptr;
}

void leave_scalar(data &d, bool scalar_count) {
  int32_t t = record_type(&d);
  if (t <= 0 || t == static_cast<int32_t>(QUATERNION) || d.Filler.name_pointer == nullptr) return;
  char *name = d.Filler.name_pointer;
  // Read before the drop below, which may free the name. A negative count marks a permanent text,
  // which a plain record may keep in an array.
  bool counted = block_count(name) >= 0;
  if (scalar_count && (d.Filler.subdetail & NAMED)) drop_block(name);
  if (plain_named(t) && counted) clear_name(d);
}

void enter_scalar(const pointer &cell) {
  if (holds_name(cell)) take_block(records(cell)->Filler.name_pointer);
}

data *keep_records(const pointer &cell, uint32_t first, uint32_t count, octonions how) {
  data *d = records(cell);
  uint32_t n = cell.elements;
  bool walks = walks_elements(&cell) || (cell.type_details & HASFUNCTION);
  if (block_count(d) == 1 && !walks && first == 0)
    return static_cast<data *>(Reallocate(d, static_cast<int64_t>(count) * sizeof(data)));
  data *kept = allocate_records(count);
  if (block_count(d) == 1) {
    // The kept records move with what they hold; the rest let go of theirs.
    // Until the move is complete the operand still holds them all.
    try {
      // The bits move without new counts, so an interrupt drops the new block alone and does not
      // walk its records.
      copy_run(kept, d + first, count);
    } catch (...) {
      drop_block(kept);
      throw;
    }
    if (walks) {
      // Of 10 records with first 2 and count 5, records 0 .. 1 and 7 .. 9 give up their counts.
      // first + count must not exceed n, or the unsigned difference wraps.
      dereferencedataelems(d, first);
      dereferencedataelems(d + first + count, n - first - count);
    }
    // Not release_hold, which would also give up the counts that moved with the kept records.
    drop_block(d);
    return kept;
  }
  try {
    copy_records(kept, d + first, count, how);
  } catch (...) {
    // copy_records has already released its copies, so only the block itself is left to give back.
    drop_block(kept);
    throw;
  }
  release_hold(cell, d);
  return kept;
}
