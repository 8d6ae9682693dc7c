// Counted blocks and the walkers that take and drop a cell's references.
#include "foundation/blocks.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "foundation/exception.h"
#include "foundation/streams.h"
#include "foundation/syscalls.h"
#include "foundation/texts.h"

namespace block_counts {
// Set by the main thread only, before it starts workers on a job and after
// it has collected them all: the semaphores of the job order it against
// every count change of a worker.
std::atomic<bool> shared{false};
const char *static_begin = nullptr, *static_end = nullptr;
}  // namespace block_counts

namespace {

// The reserved header word keeps the payload size, which Reallocate needs
// to bound the copy of a shared block.
struct header {
  int64_t count;
  int64_t size;
};
static_assert(sizeof(header) == BLOCK_HEADER, "payloads stay 16-byte aligned");

// A value cell that no table holds any more carries this bit in its size
// word for the rest of its life; no payload is ever as large.
constexpr int64_t UNBOUND = int64_t{1} << 62;

std::atomic<int64_t> failing_after{-1};
std::atomic<bool> failing_lasts{false};
std::atomic<int64_t> interrupting_after{-1};
std::atomic<std::size_t> signalling_from{0};
std::atomic<int> block_signal{0};

pointer *static_first = nullptr;
std::size_t static_cells = 0;
header static_headers[64];

bool counts_shared() { return block_counts::shared.load(std::memory_order_relaxed); }

// Every count is read and written as an atomic, even by the plain load and
// store that do between jobs.
std::atomic_ref<int64_t> count_of(header *h) { return std::atomic_ref<int64_t>(h->count); }

void add_count(header *h) {
  auto count = count_of(h);
  int64_t c = count.load(std::memory_order_relaxed);
  if (c < 0) return;  // permanent, from its making on
  if (!counts_shared()) count.store(c + 1, std::memory_order_relaxed);
  else count.fetch_add(1, std::memory_order_relaxed);
}

// One count less; true when it was the last. Release and acquire: every
// holder's reads and writes of the block come before the free that the
// last one makes, and before what it writes once the block is its own.
bool release_count(header *h) {
  auto count = count_of(h);
  int64_t c = count.load(std::memory_order_relaxed);
  if (c <= 0) return false;  // permanent; a holder's count keeps it above 0
  if (!counts_shared()) {
    count.store(c - 1, std::memory_order_relaxed);
    return c == 1;
  }
  return count.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// The accounting of blocks made and not yet freed, in slots of a cache line
// each, one a thread, so that workers making and freeing blocks at once
// share no line. With more threads than slots two share one; the sum is
// exact either way. Between jobs, as for the counts, a plain load and
// store do.
constexpr std::size_t SLOTS = 64;
struct alignas(64) slot {
  std::atomic<int64_t> blocks{0};
};
slot live[SLOTS];
std::atomic<std::size_t> slots_given{0};
thread_local std::atomic<int64_t> &own_slot =
    live[slots_given.fetch_add(1, std::memory_order_relaxed) % SLOTS].blocks;

void count_block(int64_t change) {
  std::atomic<int64_t> &blocks = own_slot;
  if (counts_shared()) blocks.fetch_add(change, std::memory_order_relaxed);
  else blocks.store(blocks.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}

bool is_static(const void *payload) {
  const char *p = static_cast<const char *>(payload);
  const char *first = reinterpret_cast<const char *>(static_first);
  return static_first != nullptr && p >= first &&
         p < first + static_cells * sizeof(pointer);
}

header *header_of(const void *payload) {
  if (is_static(payload)) {
    std::size_t i = static_cast<std::size_t>(
        static_cast<const char *>(payload) -
        reinterpret_cast<const char *>(static_first)) / sizeof(pointer);
    return &static_headers[i];
  }
  return reinterpret_cast<header *>(const_cast<char *>(
             static_cast<const char *>(payload))) - 1;
}

std::atomic<std::size_t> largest_block{SIZE_MAX >> 2};

bool allocation_fails(std::size_t bytes) {
  if (bytes > largest_block.load()) return true;
#ifdef TAMRIN_TEST_BUILD
  for (int64_t k = interrupting_after.load(); k >= 0;)
    if (interrupting_after.compare_exchange_weak(k, k - 1)) {
      if (k == 0) raise(SIGINT);
      break;
    }
  if (std::size_t from = signalling_from.load(); from != 0 && bytes >= from &&
      signalling_from.compare_exchange_strong(from, 0))
    raise(block_signal.load());
  int64_t n = failing_after.load();
  while (n >= 0) {
    if (n == 0 && failing_lasts.load()) return true;
    if (failing_after.compare_exchange_weak(n, n - 1)) return n == 0;
  }
#endif
  return false;
}

std::size_t length_of(const header *h) {
  return sizeof(header) + static_cast<std::size_t>(h->size & ~UNBOUND);
}

void release_storage(header *h) {
  free_storage(h, length_of(h));
  count_block(-1);
}

// The field is written only when its block goes: a cell that several
// holders share (a nested element's holder) is read by other threads
// meanwhile, and a release that leaves the block alive must not touch it.
template <class T>
void drop_field(T *&slot) {
  if (slot != nullptr && drop_block(slot)) slot = nullptr;
}
void take_field(const void *slot) {
  if (slot != nullptr) take_block(const_cast<void *>(slot));
}

bool is_name_kind(int32_t rank) {
  return rank == LOCAL_VARIABLE || rank == LOCAL_ADDRESS || rank == ADDRESS ||
         rank == VARIABLE || rank == LABEL;
}

void impossible() {
  exception(errors::impossible_case, nullptr, nullptr);
  unwind_to_recovery(-1, errors::impossible_case);
}

}  // namespace

void share_counts(bool shared) { block_counts::shared.store(shared, std::memory_order_relaxed); }

namespace {

void *made_block(std::size_t bytes, contents how) {
  auto *h = allocation_fails(bytes) ? nullptr
                                    : static_cast<header *>(new_storage(sizeof(header) + bytes, how));
  if (h == nullptr) exceptionjump(errors::out_of_storage);
  h->count = 1;
  h->size = static_cast<int64_t>(bytes);
  count_block(1);
  return h + 1;
}

data *made_records(std::size_t n, contents how) {
  if (n > (SIZE_MAX >> 3) / sizeof(data)) exceptionjump(errors::out_of_storage);
  return static_cast<data *>(made_block(n * sizeof(data), how));
}

}  // namespace

void *allocate_block(std::size_t bytes) { return made_block(bytes, contents::zeroed); }

pointer *allocate_cells(std::size_t n) {
  if (n > (SIZE_MAX >> 3) / sizeof(pointer)) exceptionjump(errors::out_of_storage);
  return static_cast<pointer *>(allocate_block(n * sizeof(pointer)));
}

data *allocate_records(std::size_t n) { return made_records(n, contents::zeroed); }

data *records_to_fill(std::size_t n) { return made_records(n, contents::to_fill); }

// Only its maker, before anyone else holds it: the count it replaces
// changes under no other thread.
void make_permanent(void *payload) {
  auto count = count_of(header_of(payload));
  bool counted = count.load(std::memory_order_relaxed) >= 0 && !is_static(payload);
  count.store(-1, std::memory_order_relaxed);
  if (counted) count_block(-1);
}


// Acquire: a holder that finds itself the only one may then write the block
// that the last other holder read.
int64_t block_counts::count_shared(const void *payload) {
  return count_of(header_of(payload)).load(std::memory_order_acquire);
}

void set_block_count(void *payload, int64_t count) {
  count_of(header_of(payload)).store(count, std::memory_order_relaxed);
}

std::size_t block_size(const void *payload) {
  if (is_static(payload)) return sizeof(pointer);
  return static_cast<std::size_t>(header_of(payload)->size & ~UNBOUND);
}

void mark_unbound(pointer *cell) {
  if (!is_static(cell)) header_of(cell)->size |= UNBOUND;
}

bool is_unbound(const pointer *cell) {
  return !is_static(cell) && (header_of(cell)->size & UNBOUND) != 0;
}

void block_counts::take_shared(void *payload) { add_count(header_of(payload)); }

bool block_counts::drop_shared(void *payload) {
  header *h = header_of(payload);
  if (!release_count(h) || is_static(payload)) return false;
  release_storage(h);
  return true;
}

void register_static_cells(pointer *first, std::size_t n) {
  if (n > sizeof static_headers / sizeof static_headers[0]) impossible();
  static_first = first;
  static_cells = n;
  block_counts::static_begin = reinterpret_cast<const char *>(first);
  block_counts::static_end = reinterpret_cast<const char *>(first + n);
  for (std::size_t i = 0; i < n; ++i) static_headers[i] = header{PINNED_COUNT, 0};
}

// Embedded cells inside a data block are walked as cells; the two kinds of
// name-like cells count only their shape and data blocks there.
static void take_record(data *d) {
  int32_t t = record_type(d);
  if (t < 0) {
    pointer *cell = &d->Function;
    if (t == FUNCTION) {
      referencepoint(cell);
    } else if (is_name_kind(t)) {
      take_field(cell->shape_pointer);
      take_field(cell->data_pointer);
    } else {
      impossible();
    }
    return;
  }
  switch (t) {
    case SUBARRAY:
      if (d->Subarray.pointer != nullptr) {
        referencepoint(static_cast<pointer *>(d->Subarray.pointer));
        take_block(d->Subarray.pointer);
      }
      return;
    case OCTONION:
      take_field(d->Subarray.name_pointer);
      take_field(d->Subarray.pointer);
      return;
    case HANDLE:
      take_field(d->File.name_pointer);
      take_field(d->File.scanformat);
      if (d->File.substructure != nullptr)
        referencepoint(static_cast<pointer *>(d->File.substructure));
      return;
    case ASCII:
    case UNI_CODE:
    case INTEGER:
    case REAL:
    case COMPLEX:
    case QUATERNION:
    case SYMTAB:
      return;
    default:
      impossible();
  }
}

static void drop_record(data *d) {
  int32_t t = record_type(d);
  if (t < 0) {
    pointer *cell = &d->Function;
    if (t == FUNCTION) {
      dereferencepoint(cell);
    } else if (is_name_kind(t)) {
      drop_field(cell->shape_pointer);
      drop_field(cell->data_pointer);
    } else {
      impossible();
    }
    return;
  }
  switch (t) {
    case SUBARRAY:
      if (d->Subarray.pointer != nullptr) {
        dereferencepoint(static_cast<pointer *>(d->Subarray.pointer));
        drop_field(d->Subarray.pointer);
      }
      return;
    case OCTONION:
      drop_field(d->Subarray.name_pointer);
      drop_field(d->Subarray.pointer);
      return;
    case HANDLE: {
      // The file name holds one count per holder of the element, so its
      // last drop closes the stream (unless CLOSE did) and frees the
      // substructure's block, which is not counted per holder. It comes off
      // last, so that of holders letting go at once exactly one closes, after
      // every other has done with the record.
      a_file &f = d->File;
      drop_field(f.scanformat);
      if (f.substructure != nullptr)
        dereferencepoint(static_cast<pointer *>(f.substructure));
      if (f.name_pointer != nullptr && !is_static(f.name_pointer)) {
        header *name = header_of(f.name_pointer);
        if (release_count(name)) {
          close_stream(f);
          release_storage(name);
          f.name_pointer = nullptr;
          drop_field(f.substructure);
        }
      }
      return;
    }
    case ASCII:
    case UNI_CODE:
    case INTEGER:
    case REAL:
    case COMPLEX:
    case QUATERNION:
    case SYMTAB:
      return;
    default:
      impossible();
  }
}

void referencedataelems(data *records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) take_record(&records[i]);
}

void dereferencedataelems(data *records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) drop_record(&records[i]);
}

static bool scalar_named(const pointer *cell) {
  if (cell->rank != SCALAR || cell->data_pointer == nullptr) return false;
  const data *d = static_cast<const data *>(cell->data_pointer);
  int32_t t = record_type(d);
  return t > 0 && t != QUATERNION && (d->Filler.subdetail & NAMED) &&
         d->Filler.name_pointer != nullptr;
}

// The address of a local is a cell of the stack itself, not a block.
static bool points_into_stack(const pointer *cell) {
  return cell->rank == ADDRESS && (cell->type_details & ISLOCAL);
}

void (*release_scopes)(pointer *cell) = nullptr;

// Name and instruction cells hold their scope even without a data block.
void walkers::take(pointer *cell) {
  if (is_name_kind(cell->rank) || cell->rank == OPERATOR) {
    take_field(cell->Named_Union.ConText);
  } else if (cell->data_pointer == nullptr) {
    // only the shape, below
  } else if (cell->rank == FUNCTION) {
    referencefun(static_cast<pointer *>(cell->data_pointer));
    take_field(cell->Named_Union.ConTinue);
  } else {
    data *d = static_cast<data *>(cell->data_pointer);
    if (scalar_named(cell)) take_block(d->Filler.name_pointer);
    if (walks_elements(cell)) referencedataelems(d, cell->elements);
  }
  take_field(cell->shape_pointer);
  if (!points_into_stack(cell)) take_field(cell->data_pointer);
}

void walkers::drop(pointer *cell) {
  if (is_name_kind(cell->rank) || cell->rank == OPERATOR) {
    // Only the symbol tables make scopes, and they install their rule first.
    if (release_scopes != nullptr) release_scopes(cell);
  } else if (cell->data_pointer == nullptr) {
    // only the shape, below
  } else if (cell->rank == FUNCTION) {
    dereferencefun(static_cast<pointer *>(cell->data_pointer));
    drop_field(cell->Named_Union.ConTinue);
  } else {
    data *d = static_cast<data *>(cell->data_pointer);
    if (scalar_named(cell)) drop_field(d->Filler.name_pointer);
    if (walks_elements(cell)) dereferencedataelems(d, cell->elements);
  }
  drop_field(cell->shape_pointer);
  // A name cell that holds the last count on a value cell (its table gave
  // the cell up) releases what the value cell holds. A local address
  // points into the stack and holds nothing.
  if (cell->data_pointer != nullptr && (cell->rank == VARIABLE || cell->rank == ADDRESS ||
                                        cell->rank == LABEL) &&
      !(cell->type_details & ISLOCAL) && !is_static(cell->data_pointer) &&
      block_count(cell->data_pointer) == 1)
    dereferencepoint(static_cast<pointer *>(cell->data_pointer));
  if (!points_into_stack(cell)) drop_field(cell->data_pointer);
}

// A function defined inside a body holds its own body block like any other
// holder does, so that the inner body goes with the last holder of the
// outer one.
void referencefun(pointer *body) {
  if (body == nullptr) return;
  take_field(body[0].Named_Union.ConTinue);
  for (pointer *c = body + 1; c->type_details != END; ++c) referencepoint(c);
}

void dereferencefun(pointer *body) {
  if (body == nullptr) return;
  drop_field(body[0].Named_Union.ConTinue);
  pointer *c = body + 1;
  for (; c->type_details != END; ++c) dereferencepoint(c);
  // The END cell may keep the function's key text, made once for every
  // holder of the body: it goes with the body's last holder.
  if (c->shape_pointer != nullptr && block_count(body) == 1) drop_field(c->shape_pointer);
}

void referencestruct(pointer *cell) {
  if (cell == nullptr || cell->data_pointer == nullptr || cell->rank < 0 ||
      !walks_elements(cell))
    return;
  data *d = static_cast<data *>(cell->data_pointer);
  for (uint32_t i = 0; i < cell->elements; ++i) {
    if (record_type(&d[i]) == SUBARRAY && d[i].Subarray.pointer != nullptr)
      referencestructa(static_cast<pointer *>(d[i].Subarray.pointer));
    else if (record_type(&d[i]) == OCTONION)
      take_field(d[i].Subarray.pointer);
  }
}

void referencestructa(pointer *cell) {
  if (cell == nullptr) return;
  take_block(cell);
  take_field(cell->data_pointer);
  take_field(cell->shape_pointer);
  referencestruct(cell);
}

void cleanup(pointer *first) {
  for (pointer *c = first; c->type_details != END; ++c) dereferencepoint(c);
}

pointer *copyfun(const pointer *function) {
  const pointer *body = static_cast<const pointer *>(function->data_pointer);
  std::size_t n = static_cast<std::size_t>(function->elements) + 1;
  pointer *copy = allocate_cells(n);
  std::memcpy(static_cast<void *>(copy), body, n * sizeof(pointer));
  // The header cell points at its own body without a count.
  copy[0].data_pointer = copy;
  // The key text kept in the END cell is the original's; a copy makes its own.
  copy[n - 1].shape_pointer = nullptr;
  referencefun(copy);
  return copy;
}

void *Reallocate(void *payload, int64_t size, bool filled) {
  if (size < 0) size = 0;
  std::size_t bytes = static_cast<std::size_t>(size);
  if (bytes > (SIZE_MAX >> 2)) exceptionjump(errors::out_of_storage);
  if (!is_static(payload) && block_count(payload) == 1) {
    header *h = header_of(payload);
    auto *moved = allocation_fails(bytes) ? nullptr
                                          : static_cast<header *>(resize_storage(
                                                h, length_of(h), sizeof(header) + bytes, filled));
    if (moved == nullptr) exceptionjump(errors::out_of_storage);
    moved->size = static_cast<int64_t>(bytes);
    return moved + 1;
  }
  void *fresh = allocate_block(bytes);
  std::size_t old = block_size(payload);
  std::memcpy(fresh, payload, old < bytes ? old : bytes);
  return fresh;
}

void *trimmed(void *payload, std::size_t size) {
  if (is_static(payload) || block_count(payload) != 1) return payload;
  header *h = header_of(payload);
  if (size >= static_cast<std::size_t>(h->size)) return payload;
  auto *moved = static_cast<header *>(resize_storage(h, length_of(h), sizeof(header) + size, false));
  if (moved == nullptr) return payload;
  moved->size = static_cast<int64_t>(size);
  return moved + 1;
}

void *joined(void *left, std::size_t kept, void *right, std::size_t moved) {
  if (is_static(left) || is_static(right) || block_count(left) != 1 || block_count(right) != 1)
    return nullptr;
  // The bytes are moved down with no look at the signals between: a
  // gigabyte takes a few hundredths of a second, well within what an
  // interrupt may wait.
  constexpr std::size_t MOVED_AT_MOST = std::size_t{1} << 30;
  header *l = header_of(left), *r = header_of(right);
  std::size_t size = kept + moved, right_length = length_of(r);
  if (!mapped(right_length) || moved > MOVED_AT_MOST || moved > right_length - sizeof(header) ||
      kept > static_cast<std::size_t>(l->size) || size > (SIZE_MAX >> 2) ||
      allocation_fails(size))
    return nullptr;
  auto *h = static_cast<header *>(joined_storage(l, length_of(l), sizeof(header) + kept, r,
                                                 right_length, sizeof(header), moved));
  if (h == nullptr) return nullptr;
  h->size = static_cast<int64_t>(size);
  count_block(-1);
  return h + 1;
}

void *resized(void *payload, std::size_t size) {
  bool shared = is_static(payload) || block_count(payload) != 1;
  void *result = Reallocate(payload, static_cast<int64_t>(size));
  if (shared) drop_block(payload);
  return result;
}

char *stringdup(const char *text) {
  std::size_t n = std::strlen(text);
  char *copy = static_cast<char *>(allocate_block(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

char *stringcat(const char *a, const char *b) {
  std::size_t na = std::strlen(a), nb = std::strlen(b);
  char *text = static_cast<char *>(allocate_block(na + nb + 1));
  std::memcpy(text, a, na);
  std::memcpy(text + na, b, nb + 1);
  return text;
}

int64_t live_blocks() {
  int64_t sum = 0;
  for (const slot &s : live) sum += s.blocks.load(std::memory_order_relaxed);
  return sum;
}

void fail_allocation_after(int64_t allocations, bool lasting) {
  failing_lasts = lasting && allocations >= 0;
  failing_after = allocations;
}

void interrupt_allocation_after(int64_t allocations) { interrupting_after = allocations; }

void signal_at_block_of(std::size_t bytes, int signal) {
  signalling_from = 0;
  block_signal = signal;
  signalling_from = bytes;
}

void signal_at_block_from_environment() {
#ifdef TAMRIN_TEST_BUILD
  const char *set = std::getenv("TAMRIN_SIGNAL_AT_BLOCK");
  if (set == nullptr) return;
  char *end = nullptr;
  unsigned long long bytes = std::strtoull(set, &end, 10);
  if (*end != ':') return;
  if (int signal = sys::signal_named(end + 1)) signal_at_block_of(bytes, signal);
#endif
}

void limit_block_size(std::size_t bytes) { largest_block = bytes; }

bool allocation_refused(std::size_t bytes) { return allocation_fails(bytes); }

int64_t report_leaks() {
  int64_t left = live_blocks();
#ifdef TAMRIN_TEST_BUILD
  if (left != 0)
    std::fprintf(stderr, texts::blocks_left, static_cast<long long>(left));
#endif
  return left;
}
