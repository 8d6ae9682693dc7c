// Counted blocks and the walkers that take and drop a cell's references.
#include "foundation/blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "foundation/exception.h"
#include "foundation/streams.h"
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
static_assert(sizeof(header) == 16, "payloads stay 16-byte aligned");

std::atomic<int64_t> failing_after{-1};
std::atomic<bool> failing_lasts{false};

pointer *static_first = nullptr;
std::size_t static_cells = 0;
header static_headers[64];

bool counts_shared() { return block_counts::shared.load(std::memory_order_relaxed); }

// Every count is read and written as an atomic. Between jobs the main
// thread is the only one that changes a count, and a plain load and store
// do; while workers may run, a change is one atomic instruction, so that
// threads meet on nothing but the counts they share.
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

int64_t blocks_live() {
  int64_t sum = 0;
  for (const slot &s : live) sum += s.blocks.load(std::memory_order_relaxed);
  return sum;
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
  int64_t n = failing_after.load();
  while (n >= 0) {
    if (n == 0 && failing_lasts.load()) return true;
    if (failing_after.compare_exchange_weak(n, n - 1)) return n == 0;
  }
#endif
  return false;
}

// A block of this many bytes or more, header included, is a mapping of its
// own that starts on a huge-page boundary. The heap maps every block this
// large afresh anyway; smaller blocks it recycles, their pages already
// touched. A freed mapping goes back to the kernel at once: keeping one for
// reuse would save only the kernel's faults, the block being zeroed again
// either way, and would leave an idle interpreter holding it. Which kind a
// block is follows from its size.
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

bool mapped(std::size_t bytes) { return bytes >= MAPPED_BLOCK - sizeof(header); }

std::size_t mapping_length(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (sizeof(header) + bytes + page - 1) / page * page;
}

// Cleared for good when the kernel cannot populate a range on request.
std::atomic<bool> populating{true};

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum class placed { done, unsupported, no_memory };

// Whether an interrupt waits for the thread's next look at the signals:
// the main thread's pending signal, or, in a slice, its job's interrupt.
bool interrupt_waits() {
  return on_coprocessor_thread() ? slice_interrupted() : pending_signal != 0;
}

// Puts in place every page of a fresh mapping, a stretch at a time, each
// stretch on the page size that costs less per byte by what it cost lately.
// The cost is counted whole, putting in place and first write: a virtual
// machine's host may back a page only when the guest first writes it (and
// take back free memory it was told of), which can cost several times the
// rest, so each page is written once here and timed with the rest. Which
// size wins changes with the machine and the moment: huge pages cost a
// fraction of small ones when kernel and host have them at hand, and several
// times more when they must be won back (compaction, the host backing them
// afresh). A size's cost is the lower of its last two, so that one slow
// stretch does not send the rest of the block to the other size. The part of
// the block past its last huge-page boundary can only take small pages; put
// in place first, it tells what they cost. Huge pages are tried first, on
// one huge page's worth. The size that lost is tried again on as much once
// the winner has taken, since the last try, sixteen times what that try
// would cost at the loser's cost: a loser many times dearer, as small pages
// are beside huge ones at hand, is seldom tried, one about as dear every few
// stretches, and the tries take a bounded share of the time however the two
// compare. Small pages that have no cost yet (the block has no such tail)
// are tried after 8 stretches. The time is this thread's own, which a
// preemption does not inflate. Left to the faults of their first writers,
// huge pages would come a little cheaper when at hand (each zeroed just
// before it is filled), but a writer cannot go over to small pages when they
// stall. Several gigabytes take seconds: an interrupt stops it between
// stretches and leaves the rest of the pages to the first writer, whose next
// look at the signals takes the interrupt, as the loops of its instruction
// take one anywhere else, and whose discarded result gives the block back.
placed place_pages(char *start, std::size_t length) {
  // A try keeps the stretches on huge-page boundaries. A tail shorter than
  // TAIL is too few pages to tell their cost by.
  constexpr std::size_t STRETCH = std::size_t{8} << 20, TRY = HUGE_PAGE;
  constexpr std::size_t TAIL = std::size_t{1} << 18;
  // What the winner takes before the loser is tried again, in times the
  // try's cost; and while small pages have no cost yet, in stretches.
  constexpr double SPEND = 16;
  constexpr std::size_t PATIENCE = 8;
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  enum { SMALL, HUGE };
  double last[2][2] = {{-1, -1}, {-1, -1}};  // seconds per byte, the latest first
  auto cost = [&](int size) {
    double a = last[size][0], b = last[size][1];
    return b < 0 || a < b ? a : b;
  };
  placed outcome = placed::done;
  // Puts n bytes in place on the size given, and keeps their cost; the
  // seconds taken, or below zero when the kernel refused.
  auto put = [&](char *from, std::size_t n, int size) {
    double began = thread_seconds();
    if (madvise(from, n, MADV_POPULATE_WRITE) != 0) {
      outcome = errno == EINVAL ? placed::unsupported : placed::no_memory;
      return -1.0;
    }
    for (std::size_t k = 0; k < n; k += page) static_cast<volatile char *>(from)[k] = 0;
    double took = thread_seconds() - began;
    last[size][1] = last[size][0];
    last[size][0] = took / static_cast<double>(n);
    return took;
  };
  // One advice over the whole block before its first page is written keeps
  // it one mapping whose parts the advice of a small stretch splits off and
  // the last advice joins again, into one that mremap can grow.
  madvise(start, length, MADV_HUGEPAGE);
  std::size_t whole = length & ~(HUGE_PAGE - 1);
  bool refused = false;
  if (whole < length && !interrupt_waits()) {
    refused = put(start + whole, length - whole, SMALL) < 0;
    if (length - whole < TAIL) last[SMALL][0] = -1;
  }
  double spent = 0;  // by the winner since the loser was last tried
  std::size_t since = 0;  // stretches since then
  int previous = HUGE;
  for (std::size_t done = 0; !refused && done < whole;) {
    if (interrupt_waits()) break;
    int size;
    bool trial;
    if (cost(HUGE) < 0) {
      size = HUGE;
      trial = true;
    } else if (cost(SMALL) < 0) {
      trial = since >= PATIENCE;
      size = trial ? SMALL : HUGE;
    } else {
      int cheaper = cost(HUGE) <= cost(SMALL) ? HUGE : SMALL, other = SMALL + HUGE - cheaper;
      if (cheaper != previous) {
        spent = 0;
        since = 0;
      }
      previous = cheaper;
      trial = spent >= SPEND * static_cast<double>(TRY) * cost(other);
      size = trial ? other : cheaper;
    }
    std::size_t n = std::min(trial ? TRY : STRETCH, whole - done);
    madvise(start + done, n, size == HUGE ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    double took = put(start + done, n, size);
    if (took < 0) break;
    if (trial) {
      spent = 0;
      since = 0;
    } else {
      spent += took;
      ++since;
    }
    done += n;
  }
  // One advice over the whole block joins it again; the pages in place keep
  // their size, and what a resize adds, unless it is put in place too,
  // comes in small pages, which never stall.
  madvise(start, length, MADV_NOHUGEPAGE);
  return outcome;
}

// Zeroed, as fresh pages are; none when memory has run out. The mapping is
// asked for with room to spare and trimmed to a huge-page boundary. Its
// pages are put in place now when `place` says so, else left to whoever
// first writes them, with no advice: a region advised for huge pages can
// stall on compaction at its first touch.
header *map_storage(std::size_t bytes, bool place) {
  std::size_t length = mapping_length(bytes);
  std::size_t room = length + HUGE_PAGE;
  void *p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto first = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = (first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (start > first) munmap(p, start - first);
  if (first + room > start + length)
    munmap(reinterpret_cast<void *>(start + length), first + room - (start + length));
  char *block = reinterpret_cast<char *>(start);
  if (place && populating.load(std::memory_order_relaxed)) {
    switch (place_pages(block, length)) {
      case placed::done:
        break;
      case placed::no_memory:
        munmap(block, length);
        return nullptr;
      case placed::unsupported:
        populating.store(false, std::memory_order_relaxed);
        break;
    }
  }
  return reinterpret_cast<header *>(block);
}

header *new_storage(std::size_t bytes, bool place) {
  if (mapped(bytes)) return map_storage(bytes, place);
  return static_cast<header *>(std::calloc(1, sizeof(header) + bytes));
}

// What releases left of their mappings when an interrupt came: the main
// thread's alone, given back once the notice is out.
struct mapping {
  char *start;
  std::size_t length;
};
mapping waiting[16];
std::size_t waiting_mappings = 0;

// Gives a mapping back to the kernel from its end, a stretch at a time. A
// few gigabytes of small pages take a good part of a second: on the main
// thread, an interrupt that comes meanwhile leaves the rest waiting, so
// that the look at the signals that follows reports it at once.
void unmap(char *start, std::size_t length) {
  constexpr std::size_t STRETCH = std::size_t{64} << 20;
  bool may_wait = !on_coprocessor_thread();
  while (length > STRETCH) {
    if (may_wait && pending_signal != 0 && waiting_mappings < std::size(waiting)) {
      waiting[waiting_mappings++] = mapping{start, length};
      return;
    }
    length -= STRETCH;
    munmap(start + length, STRETCH);
  }
  munmap(start, length);
}

void free_storage(header *h) {
  auto bytes = static_cast<std::size_t>(h->size);
  if (mapped(bytes)) unmap(reinterpret_cast<char *>(h), mapping_length(bytes));
  else std::free(h);
}

// The storage of a block resized to `bytes`, its contents kept and the bytes
// added zeroed; none, the old storage untouched, when memory has run out. A
// mapping grows or shrinks in place or is moved by the kernel, without a copy.
// With `place` the pages a mapping gains are put in place as a fresh block's
// are, for a caller that writes them all at once.
header *resize_storage(header *h, std::size_t bytes, bool place) {
  auto old = static_cast<std::size_t>(h->size);
  header *moved = nullptr;
  std::size_t unknown = bytes;  // the added bytes up to here may not be zero
  if (!mapped(old) && !mapped(bytes)) {
    moved = static_cast<header *>(std::realloc(h, sizeof(header) + bytes));
  } else if (mapped(old) && mapped(bytes)) {
    std::size_t from = mapping_length(old), to = mapping_length(bytes);
    void *p = to == from ? h : mremap(h, from, to, MREMAP_MAYMOVE);
    if (p != MAP_FAILED) {
      moved = static_cast<header *>(p);
      // Pages that do not come in place are left to the writer, as before.
      if (place && to > from && populating.load(std::memory_order_relaxed) &&
          place_pages(static_cast<char *>(p) + from, to - from) == placed::unsupported)
        populating.store(false, std::memory_order_relaxed);
    }
    // A shrink in place leaves old bytes in the last page; the pages added
    // are fresh.
    if (from - sizeof(header) < unknown) unknown = from - sizeof(header);
  } else {
    // What a resize adds is written later if at all (a literal's block
    // grows by doubling), so its pages are put in place only when asked.
    moved = new_storage(bytes, place);
    if (moved == nullptr) return nullptr;
    *moved = *h;
    std::memcpy(moved + 1, h + 1, old < bytes ? old : bytes);
    free_storage(h);
    unknown = 0;
  }
  if (moved != nullptr && unknown > old)
    std::memset(reinterpret_cast<char *>(moved + 1) + old, 0, unknown - old);
  return moved;
}

void release_storage(header *h) {
  free_storage(h);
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

void give_back_waiting() {
  if (on_coprocessor_thread()) return;
  while (waiting_mappings > 0) {
    const mapping &m = waiting[--waiting_mappings];
    munmap(m.start, m.length);
  }
}

void share_counts(bool shared) { block_counts::shared.store(shared, std::memory_order_relaxed); }

void *allocate_block(std::size_t bytes) {
  header *h = allocation_fails(bytes) ? nullptr : new_storage(bytes, true);
  if (h == nullptr) exceptionjump(errors::out_of_storage);
  h->count = 1;
  h->size = static_cast<int64_t>(bytes);
  count_block(1);
  return h + 1;
}

pointer *allocate_cells(std::size_t n) {
  if (n > (SIZE_MAX >> 3) / sizeof(pointer)) exceptionjump(errors::out_of_storage);
  return static_cast<pointer *>(allocate_block(n * sizeof(pointer)));
}

data *allocate_records(std::size_t n) {
  if (n > (SIZE_MAX >> 3) / sizeof(data)) exceptionjump(errors::out_of_storage);
  return static_cast<data *>(allocate_block(n * sizeof(data)));
}

// Only its maker, before anyone else holds it: the count it replaces
// changes under no other thread.
void make_permanent(void *payload) {
  auto count = count_of(header_of(payload));
  bool counted = count.load(std::memory_order_relaxed) >= 0 && !is_static(payload);
  count.store(-1, std::memory_order_relaxed);
  if (counted) count_block(-1);
}

void free_permanent(void *payload) {
  if (payload != nullptr && !is_static(payload)) free_storage(header_of(payload));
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
  return static_cast<std::size_t>(header_of(payload)->size);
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
  for (std::size_t i = 0; i < n; ++i) static_headers[i] = header{999999999, 0};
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
      // The file name is held once per holder of the element, so its last
      // count is the element's last holder: the stream closes with it,
      // unless CLOSE closed it already, and the substructure's block, not
      // counted per holder, goes with it. The name's count comes off last
      // and by itself, so that of holders letting go at once exactly one
      // is the last, after every other has done with the record.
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
    header *moved =
        allocation_fails(bytes) ? nullptr : resize_storage(header_of(payload), bytes, filled);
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
  header *moved = resize_storage(h, size, false);
  if (moved == nullptr) return payload;
  moved->size = static_cast<int64_t>(size);
  return moved + 1;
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

int64_t live_blocks() { return blocks_live(); }

void fail_allocation_after(int64_t allocations, bool lasting) {
  failing_lasts = lasting && allocations >= 0;
  failing_after = allocations;
}

void limit_block_size(std::size_t bytes) { largest_block = bytes; }

int64_t report_leaks() {
  int64_t left = blocks_live();
#ifdef TAMRIN_TEST_BUILD
  if (left != 0)
    std::fprintf(stderr, texts::blocks_left, static_cast<long long>(left));
#endif
  return left;
}
