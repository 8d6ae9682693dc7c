// Element records as the instructions that move them see them: the kind
// each adds to its value's flags, the one rule by which they are copied into
// a new element block, the counts a scalar's name takes, the records a
// value keeps, the shape flags of the values they build, and the small
// readers of a cell.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/elements.h"
#include "foundation/values.h"

inline data *records(const pointer &p) { return static_cast<data *>(p.data_pointer); }
// The records a cell holds: none without a data block.
inline uint32_t held(const pointer &p) { return p.data_pointer != nullptr ? p.elements : 0; }
inline bool is_empty(const pointer &p) { return (p.type_details & ISEMPTY) || held(p) == 0; }
// The cell a nested element holds, or none for any other record.
inline pointer *nested(const data &d) {
  return record_type(&d) == SUBARRAY ? static_cast<pointer *>(d.Subarray.pointer) : nullptr;
}
// The levels a walk of a value goes down: none for a simple scalar, one
// for a simple array, and one more for each enclosure, an atom's and a
// file's kept structure among them. Only a value holding nested elements
// or files keeps a count beside its depth; no builder makes more than
// MAX_DEPTH of them.
inline int levels_of(const pointer &p) {
  int depth = p.element.depth > 0 ? p.element.depth : 0;
  if (p.rank >= 0 && (p.type_details & (STRUCTURED | HASFILE)) && p.element.levels > depth)
    return p.element.levels;
  return depth;
}
// The levels a record brings to the value holding it: one more than the
// cell it nests or the structure a file keeps, none for the other kinds.
inline int record_levels(const data &d) {
  int32_t t = record_type(&d);
  if (t == SUBARRAY && d.Subarray.pointer != nullptr)
    return levels_of(*static_cast<const pointer *>(d.Subarray.pointer)) + 1;
  if (t == HANDLE && d.File.substructure != nullptr)
    return levels_of(*static_cast<const pointer *>(d.File.substructure)) + 1;
  return 0;
}
// The deepest that n records bring.
int records_levels(const data *d, uint32_t n);
// The depth of a value of `rank` whose deepest nested member has depth
// `deepest` (-1 when none is nested): one more than that member, a scalar
// holding it included, and otherwise 1 for an array and 0 for a scalar.
inline int16_t depth_over(int32_t rank, int deepest) {
  if (deepest >= 0) return static_cast<int16_t>(deepest + 1);
  return rank > 0 ? 1 : 0;
}
// Whether p is an atom, as ATOM makes one: a value of rank 1 or more
// flagged a scalar, whose one element nests the value it encloses.
inline bool is_atom(const pointer &p) { return p.rank > 0 && (p.type_details & ISSCALAR); }
// The depth of p once its records are those whose deepest nested member
// has depth `deepest`: an atom has the depth of the value it encloses,
// and any other value depth_over its rank.
inline int16_t depth_over(const pointer &p, int deepest) {
  if (is_atom(p)) return static_cast<int16_t>(deepest > 0 ? deepest : 0);
  return depth_over(p.rank, deepest);
}
// Sets the levels of a value of its rank whose records bring `deepest`.
inline void set_levels(pointer &p, int deepest) {
  int own = p.rank > 0 ? 1 : 0;
  p.element.levels = static_cast<int16_t>(deepest > own ? deepest : own);
}

// The processor domain of a cell: all of its elements.
inline void set_domain(pointer *p) {
  p->Named_Union.Processor_Domain = {0, p->elements > 0 ? p->elements - 1 : 0};
}

// Why a cell is no operand of an array instruction: 23 for an unset cell,
// 994 for a cell that is no value (an address, a function, an instruction
// cell); 0 for a value.
int32_t refusal(const pointer &p);

// The flags n records add to their value, the depth of the deepest
// nested cell among them (-1 when none is nested) and the levels the
// deepest brings (record_levels).
struct record_kinds {
  uint32_t flags;
  int16_t deepest;
  int16_t levels;
};
record_kinds kinds_of(const data *d, uint32_t n);

// COMPLEXED when more than one element holds more than one kind, a file
// and a nested element each counting as a kind of its own.
uint32_t mixture(uint32_t flags, uint32_t elements);

// The shape flags of a value of `rank` holding n elements (ISSTRUCTURE when
// it holds nested ones).
uint32_t shape_flags(int32_t rank, uint32_t n, bool nested);

inline int64_t axis(const pointer &p, int32_t k) { return p.shape_pointer[k].Integer.number; }

// The copy rule. Characters, numbers, nested values and octonions can be
// copied; anything else (a file, a function, an empty record) cannot.
bool copyable(const data &d);
// A copy shares its octonion's block (one count more), or gets a block of
// its own holding the same components.
enum class octonions { fresh, shared };
// Copies `from` (of a counted kind) into the empty slot `to`; the copy holds
// its own counts. A failed allocation (27) unwinds with nothing taken and
// `to` left empty.
void copy_record(data *to, const data &from, octonions how);
// Copies n records; an unwind releases the copies made so far.
void copy_records(data *to, const data *from, uint32_t n, octonions how);
// Records between two looks at the signals in the copy loops: a
// millisecond or so of copying.
constexpr uint32_t POLL_RECORDS = 0x10000;
// Copies n records bit for bit, for records that hold nothing out of line
// or whose counts the caller settles. A long run looks at the signals
// between blocks, so that an interrupt stops it part way, with nothing taken.
void copy_run(data *to, const data *from, std::size_t n);

// Stores one record's five words past the caches, for the makers that fill
// a block as large as a mapping whole; `head` is its kind, subtype and
// subdetail as their word (head_word).
static_assert(std::endian::native == std::endian::little && offsetof(filler, subtype) == 4 &&
                  offsetof(filler, subdetail) == 6 && sizeof(data) == 5 * sizeof(uint64_t),
              "a record is five words, its head the first, kind first");
inline uint64_t head_word(uint32_t type, uint16_t subtype, uint16_t subdetail = 0) {
  return uint64_t{type} | uint64_t{subtype} << 32 | uint64_t{subdetail} << 48;
}
inline void stream_record(data *to, uint64_t head, uint64_t a, uint64_t b, uint64_t c,
                          uint64_t d) {
#if defined(__x86_64__)
  auto *w = reinterpret_cast<long long *>(to);
  _mm_stream_si64(w, static_cast<long long>(head));
  _mm_stream_si64(w + 1, static_cast<long long>(a));
  _mm_stream_si64(w + 2, static_cast<long long>(b));
  _mm_stream_si64(w + 3, static_cast<long long>(c));
  _mm_stream_si64(w + 4, static_cast<long long>(d));
#else
  const uint64_t w[5] = {head, a, b, c, d};
  std::memcpy(static_cast<void *>(to), w, sizeof w);
#endif
}
// Copies n records into a block as large as a mapping, which no cache
// holds, their words stored past the caches.
void stream_records(data *to, const data *from, std::size_t n);
// copy_run into a block as large as a mapping: its words stored past the
// caches, the stores ordered at the end.
void stream_run(data *to, const data *from, std::size_t n);
// Orders the stores past the caches before what follows: the records are
// then whole for any thread that reads them.
inline void end_streaming() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

// Whether records first .. first + n - 1 of `p` can all be copied. The
// flags answer for a value that holds no file, function or nested value;
// only such a value is looked at record by record.
bool copyable_records(const pointer &p, uint32_t first, uint32_t n);

// Whether a record is of a kind the walkers count: the copyable ones, files
// and functions. copy_record copies these too, with their counts.
bool counted_kind(const data &d);

// Gives up `cell`'s hold on the element block `block`: the counts its
// elements hold through it, a scalar's count on its element's name, and the
// block's own count.
void release_hold(const pointer &cell, void *block);

// Kinds whose name field the walkers never count in an array.
bool plain_named(int32_t t);

// A scalar holds a count on its element's name; an array counts the names
// of its octonions and files only, and its plain elements' names are
// permanent texts. Whether `cell` is a scalar holding such a count:
bool holds_name(const pointer &cell);
// For a record that leaves a scalar for an array: `scalar_count` gives up
// the scalar's count (the record was the scalar's own), and a counted name
// of a plain record, which no array would release, is cleared.
void leave_scalar(data &d, bool scalar_count);
// For a cell that has just become a scalar of its element: the scalar's
// count on the name.
void enter_scalar(const pointer &cell);

// Keeps `count` records of `cell`'s element block from position `first` on,
// in a block the cell then holds alone, and lets the others go; returns the
// block. A block held once is cut in place when its records hold nothing
// and `first` is 0, else the kept ones go to a new block (octonions by
// `how`). The cell (an array) is not changed; a failed allocation (27)
// unwinds and leaves its elements as they were.
data *keep_records(const pointer &cell, uint32_t first, uint32_t count, octonions how);
