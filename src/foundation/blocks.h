// Counted blocks: every shape, data block, text, nested value, octonion,
// symbol table, scope, function body and continuation is one of these.
// Callers hold the payload address; a signed count sits in the header
// before it (1 when made, negative for a permanent block). Counts are
// atomic: while workers may run, each change is one atomic instruction, and
// the thread whose drop takes a count to 0 is the one that frees; between
// jobs the main thread alone changes them, with plain loads and stores.
// No lock is ever held, so a fault or an unwind leaves none behind.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/pages.h"
#include "foundation/values.h"

// Whether other threads may change counts: set by the main thread before it
// starts workers on a job, cleared once it has collected every one of them.
void share_counts(bool shared);

// Allocation. Every failure raises error 27 and unwinds; nothing returns null.
// A block of MAPPED_BLOCK bytes or more, its header included, is a mapping
// of its own (foundation/pages.h says how it is made, kept and given back).
void *allocate_block(std::size_t bytes);                // count 1, zeroed
pointer *allocate_cells(std::size_t n);                 // n zeroed cells
data *allocate_records(std::size_t n);                  // n zeroed records
// n records that may hold what a freed block left: for a maker that writes
// every byte of each before anything reads one, or gives the block up. Only
// a mapping can hold such bytes; smaller blocks come zeroed all the same.
data *records_to_fill(std::size_t n);
// The header before every payload; n records with it are a mapping of
// their own from this many on.
constexpr std::size_t BLOCK_HEADER = 16;
inline bool mapped_records(std::size_t n) { return mapped(BLOCK_HEADER + n * sizeof(data)); }
void make_permanent(void *payload);                     // count -1, never freed

// A plain change, which every push and pop makes, is made inline; a static
// cell's count (kept aside), a shared count and a last count go out of line.
namespace block_counts {
extern std::atomic<bool> shared;
extern const char *static_begin, *static_end;  // the static cells
// The count word of a block that no other thread may touch, or none.
[[gnu::always_inline]] inline int64_t *plain(const void *payload) {
  const char *p = static_cast<const char *>(payload);
  if (shared.load(std::memory_order_relaxed) || (p >= static_begin && p < static_end))
    return nullptr;
  return reinterpret_cast<int64_t *>(const_cast<char *>(p)) - 2;
}
// The same for the shape or data block of a value of rank 0 or more,
// which is never a static cell (test builds make sure).
[[gnu::always_inline]] inline int64_t *plain_value_block(const void *payload) {
  const char *p = static_cast<const char *>(payload);
#ifdef TAMRIN_TEST_BUILD
  if (p >= static_begin && p < static_end) __builtin_trap();
#endif
  if (shared.load(std::memory_order_relaxed)) return nullptr;
  return reinterpret_cast<int64_t *>(const_cast<char *>(p)) - 2;
}
// The same for the machine's own pushes and pops: no job runs while the
// machine does, so the counts are never shared there (test builds make
// sure).
[[gnu::always_inline]] inline int64_t *machine_value_block(const void *payload) {
  const char *p = static_cast<const char *>(payload);
#ifdef TAMRIN_TEST_BUILD
  if (shared.load(std::memory_order_relaxed) || (p >= static_begin && p < static_end))
    __builtin_trap();
#endif
  return reinterpret_cast<int64_t *>(const_cast<char *>(p)) - 2;
}
// The count word of a block, for a caller that has seen that counts are
// not shared and that the block is no static cell.
inline int64_t *count_word(void *payload) { return static_cast<int64_t *>(payload) - 2; }
int64_t count_shared(const void *payload);
void take_shared(void *payload);
bool drop_shared(void *payload);
}  // namespace block_counts

// Count of one block (for inspection and for the pinned system variables).
inline int64_t block_count(const void *payload) {
  if (const int64_t *count = block_counts::plain(payload)) return *count;
  return block_counts::count_shared(payload);
}
void set_block_count(void *payload, int64_t count);
// A count that no series of drops brings to 0: the fixed symbols' value
// cells are set to it at every look-up of their names.
constexpr int64_t PINNED_COUNT = 999999999;
std::size_t block_size(const void *payload);

// One count more or less on one block: `count` is its count word when no
// other thread may touch it, else none. A permanent block (count below 0)
// keeps its count; the drop frees at 0 and returns true when it did.
inline void take_counted(int64_t *count, void *payload) {
  if (count != nullptr) {
    if (*count >= 0) ++*count;
    return;
  }
  block_counts::take_shared(payload);
}
inline bool drop_counted(int64_t *count, void *payload) {
  if (count != nullptr && *count > 1) {
    --*count;
    return false;
  }
  return block_counts::drop_shared(payload);
}

// On any block; drop_block's caller clears its pointer when it freed.
inline void take_block(void *payload) { take_counted(block_counts::plain(payload), payload); }
inline bool drop_block(void *payload) { return drop_counted(block_counts::plain(payload), payload); }

// A variable's value cell that its table gave up while others (a name
// cell, an address) still hold it: no name reaches it any more. The mark
// lasts as long as the cell.
void mark_unbound(pointer *cell);
bool is_unbound(const pointer *cell);

// Cells that live in a static table rather than in blocks of their own (the
// system variables) still take and drop counts: their headers are kept aside
// and they are never freed.
void register_static_cells(pointer *first, std::size_t n);

// Whether a cell's elements own out-of-line blocks that the walkers visit.
inline bool walks_elements(const pointer *cell) {
  return (cell->type_details & (STRUCTURED | HASOCTONION | HASFILE)) != 0;
}

// The walkers. Take borrows the cell; drop releases what the cell owns and
// sets its pointers to freed blocks to none. A value that owns its shape
// and its data block alone (no name, no element holding blocks), most of
// what is pushed and popped, is walked inline; anything else out of line.
namespace walkers {
inline bool plain_value(const pointer *cell) {
  if (cell->rank < 0 || walks_elements(cell)) return false;
  const auto *d = static_cast<const data *>(cell->data_pointer);
  return cell->rank != SCALAR || d == nullptr || !(d->Filler.subdetail & NAMED);
}
void take(pointer *cell);
void drop(pointer *cell);
}  // namespace walkers

// A value's counts, through `Count`, the count word of each of its
// blocks: plain_value_block anywhere, machine_value_block in the
// machine's own pushes and pops.
template <int64_t *(*Count)(const void *)>
[[gnu::always_inline]] inline void reference_with(pointer *cell) {
  if (cell == nullptr) return;
  if (!walkers::plain_value(cell)) return walkers::take(cell);
  if (cell->shape_pointer != nullptr) take_counted(Count(cell->shape_pointer), cell->shape_pointer);
  if (cell->data_pointer != nullptr) take_counted(Count(cell->data_pointer), cell->data_pointer);
}
template <int64_t *(*Count)(const void *)>
[[gnu::always_inline]] inline void dereference_with(pointer *cell) {
  if (cell == nullptr) return;
  if (!walkers::plain_value(cell)) return walkers::drop(cell);
  if (data *s = cell->shape_pointer; s != nullptr && drop_counted(Count(s), s))
    cell->shape_pointer = nullptr;
  if (void *d = cell->data_pointer; d != nullptr && drop_counted(Count(d), d))
    cell->data_pointer = nullptr;
}
inline void referencepoint(pointer *cell) {
  reference_with<block_counts::plain_value_block>(cell);
}
inline void dereferencepoint(pointer *cell) {
  dereference_with<block_counts::plain_value_block>(cell);
}
inline void machine_referencepoint(pointer *cell) {
  reference_with<block_counts::machine_value_block>(cell);
}
inline void machine_dereferencepoint(pointer *cell) {
  dereference_with<block_counts::machine_value_block>(cell);
}
void referencedataelems(data *records, uint32_t count);
void dereferencedataelems(data *records, uint32_t count);
void referencefun(pointer *body);
void dereferencefun(pointer *body);
void referencestructa(pointer *cell);
void referencestruct(pointer *cell);

// How the walkers let go of what a name or instruction cell holds of
// scopes (its scope's count, a FUNCTIONEND's own table): the symbol
// tables' rule, which they install before any scope is made, so that the
// blocks know no tables.
extern void (*release_scopes)(pointer *cell);

// A block released when its holder goes out of scope, unwinds included;
// setting `block` to none hands the count on.
struct owned_block {
  void *block;
  ~owned_block() {
    if (block != nullptr) drop_block(block);
  }
};

// Drops every cell of an instruction array up to its END cell.
void cleanup(pointer *first);

// A new body block (count 1) holding a copy of the FUNCTION cell's body, with
// a reference taken for everything the copy holds.
pointer *copyfun(const pointer *function);

// A block of `size` payload bytes holding the old contents. A block held
// once is resized in place or moved; a shared or permanent block is copied
// and keeps its count: the caller still owns its count on the old block.
// `filled` says the caller writes every byte added at once: a large block's
// added pages are then put in place as a fresh block's are.
void *Reallocate(void *payload, int64_t size, bool filled = false);

// The block `left` grown to `kept + moved` payload bytes: its first `kept`
// bytes, then the first `moved` of `right`, whose pages are moved in rather
// than copied. The bytes must be plain (nothing in them holds a count). The
// right block is then gone, and its holder lets go of it unread. None, both
// blocks as they were, unless both are held once and the right is a
// mapping, or when the move cannot be had; the caller then grows and copies.
void *joined(void *left, std::size_t kept, void *right, std::size_t moved);

// The same for a holder about to change the block: the result is held once
// by the caller, who gives up its count on a shared original.
void *resized(void *payload, std::size_t size);

// A block held once cut to `size` payload bytes, for giving back what an
// abandoned growth added. Never fails and never reports: where the cut
// cannot be had, the block stays as it was. Returns the payload, which
// may have moved.
void *trimmed(void *payload, std::size_t size);

// Counted texts (count 1); the arguments keep their counts.
char *stringdup(const char *text);
char *stringcat(const char *a, const char *b);

// Whether the walkers have anything to do for one record: false for the
// kinds that hold no block of their own, which they pass over.
inline bool holds_blocks(const data &d) {
  switch (record_type(&d)) {
    case ASCII: case UNI_CODE: case INTEGER: case REAL: case COMPLEX: case QUATERNION:
    case SYMTAB:
      return false;
    default:
      return true;
  }
}

// The blocks made and not yet freed (permanent and static ones excluded);
// and, in test builds, a countdown that makes an allocation fail: the one
// after `allocations` more (-1: none), or, `lasting`, that one and every one
// after it, as when memory has run out.
int64_t live_blocks();
void fail_allocation_after(int64_t allocations, bool lasting = false);
// In test builds, the allocation after `allocations` more raises SIGINT,
// as a key pressed just then would, and goes on (-1: none).
void interrupt_allocation_after(int64_t allocations);
// In test builds, the first allocation of `bytes` or more raises `signal`
// before it is made, once (0 bytes: none); from the environment,
// TAMRIN_SIGNAL_AT_BLOCK=bytes:SIGNAL ("600000000:SIGSTOP"), so that a
// session can be stopped while it builds a large value. Nothing elsewhere.
void signal_at_block_of(std::size_t bytes, int signal);
void signal_at_block_from_environment();
// Blocks larger than this fail as if memory had run out (the fuzzer keeps
// within its memory this way).
void limit_block_size(std::size_t bytes);
// Whether storage of `bytes` taken outside the blocks (the scanner's own)
// is to fail as a block would: past that bound, or at the countdown.
bool allocation_refused(std::size_t bytes);
// Writes the leak report to standard error when blocks are left; test
// builds only. Returns the number left.
int64_t report_leaks();
