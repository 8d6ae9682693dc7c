// Storage, mappings, their placing and the mappings kept for reuse.
#include "foundation/pages.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <new>

#include "foundation/exception.h"

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

std::size_t page_size() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t whole_pages(std::size_t length) {
  return (length + page_size() - 1) / page_size() * page_size();
}

// Cleared for good when the kernel cannot populate a range on request.
std::atomic<bool> populating{true};

// This thread's own time, which a preemption does not inflate.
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
// stretch on the page size that cost less per byte lately. A virtual
// machine's host may back a page only at the guest's first write, so each
// page is written here and timed with its placing. Huge pages cost a
// fraction of small ones when at hand and several times more when they must
// be won back, so the choice is made again as the block goes, which a
// writer faulting its pages in could not do. An interrupt stops the placing
// between stretches and leaves the rest of the pages to their first writer,
// whose next look at the signals takes it.
placed place_pages(char *start, std::size_t length) {
  // A try keeps the stretches on huge-page boundaries. A tail shorter than
  // TAIL is too few pages to tell their cost by.
  constexpr std::size_t STRETCH = std::size_t{8} << 20, TRY = HUGE_PAGE;
  constexpr std::size_t TAIL = std::size_t{1} << 18;
  // The loser is tried again once the winner has spent SPEND times what the
  // try would cost, so that tries take a bounded share of the time; small
  // pages that the tail did not price, after PATIENCE stretches.
  constexpr double SPEND = 16;
  constexpr std::size_t PATIENCE = 8;
  const std::size_t page = page_size();
  enum { SMALL, HUGE };
  double last[2][2] = {{-1, -1}, {-1, -1}};  // seconds per byte, the latest first
  // A size's cost is the lower of its last two, so that one slow stretch
  // does not send the rest of the block to the other size.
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
  // One advice over the whole block before any page is written keeps it one
  // mapping: the advice of a stretch splits it, the last advice joins it
  // again, and mremap can grow it.
  madvise(start, length, MADV_HUGEPAGE);
  std::size_t whole = length & ~(HUGE_PAGE - 1);
  // The tail past the last huge-page boundary takes only small pages;
  // placed first, it prices them. The rest starts with a try of huge pages.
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

// Puts in place the pages of `length` bytes at `start` when asked and the
// kernel can; false when memory ran out meanwhile.
bool placed_pages(char *start, std::size_t length) {
  if (!populating.load(std::memory_order_relaxed)) return true;
  switch (place_pages(start, length)) {
    case placed::done:
      return true;
    case placed::no_memory:
      return false;
    case placed::unsupported:
      populating.store(false, std::memory_order_relaxed);
      return true;
  }
  return true;
}

// A mapping of `length` bytes, whole pages, on a huge-page boundary, with
// no advice: asked for with room to spare and trimmed. None when refused.
char *reserve(std::size_t length) {
  std::size_t room = length + HUGE_PAGE;
  void *p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto first = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = (first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (start > first) munmap(p, start - first);
  if (first + room > start + length)
    munmap(reinterpret_cast<void *>(start + length), first + room - (start + length));
  return reinterpret_cast<char *>(start);
}

// What releases left of their mappings when an interrupt came.
struct mapping {
  char *start;
  std::size_t length;
};
mapping waiting[16];
std::size_t waiting_mappings = 0;

// Gives a mapping back to the kernel from its end, a stretch at a time. A
// few gigabytes of small pages take a good part of a second, so on the main
// thread an interrupt leaves the rest waiting and is reported at once.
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

// Moves the pages of `length` bytes at `from` to `to`, over what the caller
// holds there, in address order: of a range of several mappings, which
// a kernel may move only one at a time, part by part. What moved, from the
// start: all of it unless the kernel refused.
std::size_t move_part(char *from, std::size_t length, char *to) {
  if (mremap(from, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED)
    return length;
  if (errno != EFAULT || length <= page_size()) return 0;
  std::size_t half = length / 2 / page_size() * page_size();
  std::size_t done = move_part(from, half, to);
  return done < half ? done : half + move_part(from + half, length - half, to + half);
}

// Whether the pages moved; when the kernel refused a part, the parts moved
// before it go back to the address space they left.
bool moved_pages(char *from, std::size_t length, char *to) {
  std::size_t done = move_part(from, length, to);
  if (done == length) return true;
  if (done > 0) move_part(to, done, from);
  return false;
}

// Calls `each(start, end, stack)` for every mapping of the process, in
// address order; false when their list cannot be read.
template <class Each>
bool each_mapping(Each each) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr char STACK[] = "[stack]";
  constexpr std::size_t STACK_LENGTH = sizeof STACK - 1;
  uintptr_t bound[2] = {0, 0};
  int field = 0;  // the start, the end, then the rest of the line
  std::size_t matched = 0;  // of STACK, by the last bytes of the line
  char buffer[4096];
  bool read_all = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read_all = n == 0;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      char c = buffer[i];
      if (c == '\n') {
        each(bound[0], bound[1], matched == STACK_LENGTH);
        bound[0] = bound[1] = 0;
        field = 0;
        matched = 0;
      } else if (field == 2) {
        matched = matched < STACK_LENGTH && c == STACK[matched] ? matched + 1 : c == '[';
      } else if (c == '-' || c == ' ') {
        field = c == '-' ? 1 : 2;
      } else {
        int digit = c <= '9' ? c - '0' : c - 'a' + 10;
        bound[field] = bound[field] << 4 | static_cast<uintptr_t>(digit);
      }
    }
  }
  close(fd);
  return read_all;
}

// The start of `length` bytes of address space that nothing maps, on a
// huge-page boundary, in the highest gap between two mappings that holds
// them, the gap under the stack left for its growth. The kernel places a
// mapping at the top of such a gap, so the room lies below its top by
// half of what the gap has to spare, up to MARGIN: a mapping another
// thread makes meanwhile goes above it. None when there is no such gap or
// the list of mappings cannot be read.
char *free_room(std::size_t length) {
  constexpr std::size_t MARGIN = std::size_t{1} << 30;
  uintptr_t best = 0, previous_end = 0;
  bool below_stack = true;
  bool read = each_mapping([&](uintptr_t start, uintptr_t end, bool stack) {
    if (!below_stack) return;
    below_stack = !stack;
    if (below_stack && previous_end != 0 && start - previous_end >= length) {
      std::size_t spare = start - previous_end - length;
      uintptr_t at = (start - length - std::min(spare / 2, MARGIN)) & ~(HUGE_PAGE - 1);
      if (at >= previous_end) best = std::max(best, at);
    }
    previous_end = end;
  });
  return read ? reinterpret_cast<char *>(best) : nullptr;
}

// Holds `length` bytes of address space at `at`, which must be free: as
// storage, or, when not `usable`, as room that no page backs and no other
// mapping may take. False when it cannot be had there.
bool held_at(char *at, std::size_t length, bool usable) {
  void *p = mmap(at, length, usable ? PROT_READ | PROT_WRITE : PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | (usable ? 0 : MAP_NORESERVE),
                 -1, 0);
  if (p == MAP_FAILED) return false;
  // A kernel that knows no MAP_FIXED_NOREPLACE takes the address as a hint.
  if (p != at) munmap(p, length);
  return p == at;
}

// A mapping of `from` bytes, of however many kernel mappings it is made,
// moved into free room of `to` bytes, a stretch at a time, each stretch of
// the room held only while the pages move in: it needs the address space
// of what it gains and of one stretch, never a second copy of itself. None,
// the mapping as it was, when no such room is found.
char *moved_into_free_room(char *start, std::size_t from, std::size_t to) {
  constexpr std::size_t STRETCH = std::size_t{8} << 20;
  // Two threads that move at once would find the same room.
  static std::mutex moving;
  std::lock_guard<std::mutex> one_at_a_time(moving);
  char *room = free_room(to);
  if (room == nullptr) return nullptr;
  // What it gains first, so that a refusal finds nothing moved.
  if (to > from && !held_at(room + from, to - from, true)) return nullptr;
  for (std::size_t done = 0; done < from;) {
    std::size_t n = std::min(STRETCH, from - done);
    bool held = held_at(room + done, n, false);
    if (!held || !moved_pages(start + done, n, room + done)) {
      if (held) munmap(room + done, n);
      if (done > 0) moved_pages(room, done, start);
      if (to > from) munmap(room + from, to - from);
      return nullptr;
    }
    done += n;
  }
  // One advice over it all joins what can be joined of it.
  madvise(room, to, MADV_NOHUGEPAGE);
  return room;
}

// ---- Kept mappings ------------------------------------------------------------

// Each slot holds one kept mapping as one word, its start and its length
// in units of 4 KiB, or 0: a thread claims a mapping by swapping its word
// for 0, and reads nothing of it before. A mapping of more than 1 TiB or
// beyond the 48-bit space is never kept.
constexpr unsigned LENGTH_BITS = 28, UNIT = 12;
std::atomic<uint64_t> kept[KEPT_MAPPINGS];
std::atomic<std::size_t> kept_total{0};

// An eighth of the machine's memory, 2 GiB at most: room for a catenation
// of two vectors of 10^7 records and its operands (1.6 GB), well below what
// the machine has.
std::size_t default_bound() {
  long pages = sysconf(_SC_PHYS_PAGES);
  std::size_t memory = pages > 0 ? static_cast<std::size_t>(pages) * page_size() : 0;
  return std::min(memory / 8, std::size_t{2} << 30);
}
std::atomic<std::size_t> kept_bound{default_bound()};

uint64_t word_of(const char *start, std::size_t length) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(start) >> UNIT) << LENGTH_BITS |
         length >> UNIT;
}
char *start_of(uint64_t word) {
  return reinterpret_cast<char *>(static_cast<uintptr_t>(word >> LENGTH_BITS) << UNIT);
}
std::size_t length_of(uint64_t word) {
  return static_cast<std::size_t>(word & ((uint64_t{1} << LENGTH_BITS) - 1)) << UNIT;
}

// Keeps a freed mapping when the bound leaves room for it and a slot is
// free; false when it is not kept.
bool keep(char *start, std::size_t length) {
  auto at = reinterpret_cast<uintptr_t>(start);
  if ((at | length) & ((std::size_t{1} << UNIT) - 1) || at >> 48 != 0 ||
      length >> (UNIT + LENGTH_BITS) != 0)
    return false;
  std::size_t total = kept_total.load(std::memory_order_relaxed);
  do {
    if (total + length > kept_bound.load(std::memory_order_relaxed)) return false;
  } while (!kept_total.compare_exchange_weak(total, total + length, std::memory_order_relaxed));
  uint64_t word = word_of(start, length);
  for (std::atomic<uint64_t> &slot : kept) {
    uint64_t empty = 0;
    if (slot.compare_exchange_strong(empty, word, std::memory_order_release)) return true;
  }
  kept_total.fetch_sub(length, std::memory_order_relaxed);
  return false;
}

// The kept mapping that `better` prefers to every other (it is asked of
// each in turn and the best so far, 0 before any), claimed: its word, no
// longer kept; 0 when it prefers none.
template <class Better>
uint64_t claim(Better better) {
  for (;;) {
    std::atomic<uint64_t> *best = nullptr;
    uint64_t word = 0;
    for (std::atomic<uint64_t> &slot : kept) {
      uint64_t w = slot.load(std::memory_order_acquire);
      if (w != 0 && better(w, word)) {
        best = &slot;
        word = w;
      }
    }
    if (best == nullptr) return 0;
    if (best->compare_exchange_strong(word, 0, std::memory_order_acquire)) {
      kept_total.fetch_sub(length_of(word), std::memory_order_relaxed);
      return word;
    }
  }
}

// The smallest kept mapping of `length` bytes or more, claimed, cut to
// `length` (what lies past the next huge-page boundary kept again, when it
// is large enough, else given back); none when no kept mapping is as long.
char *take_kept(std::size_t length) {
  uint64_t word = claim([length](uint64_t w, uint64_t best) {
    return length_of(w) >= length && (best == 0 || length_of(w) < length_of(best));
  });
  if (word == 0) return nullptr;
  char *start = start_of(word);
  std::size_t all = length_of(word);
  std::size_t cut = std::min(all, (length + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
  if (all - cut >= MAPPED_BLOCK && keep(start + cut, all - cut)) all = cut;
  if (all > length) unmap(start + length, all - length);
  return start;
}

// Writes zeros over a kept mapping's first `length` bytes, a stretch at a
// time; at an interrupt the rest of its pages go back to the kernel, which
// gives them zeroed at their first touch.
void zero(char *start, std::size_t length) {
  constexpr std::size_t STRETCH = std::size_t{8} << 20;
  for (std::size_t done = 0; done < length; done += STRETCH) {
    if (interrupt_waits()) {
      madvise(start + done, whole_pages(length - done), MADV_DONTNEED);
      return;
    }
    std::memset(start + done, 0, std::min(STRETCH, length - done));
  }
}

// The largest kept mapping, claimed; none when none is kept.
uint64_t claim_largest() {
  return claim([](uint64_t w, uint64_t best) { return length_of(w) > length_of(best); });
}

// Fills bytes `at` .. `length` of `room`, fresh pages no one has written
// yet, with the pages of kept mappings, the largest first, each moved in at
// its huge-page phase; the rest of the last one is kept again or given
// back. Pages left fresh are put in place unless `how` leaves them to the
// writer.
void take_kept_into(char *room, std::size_t at, std::size_t length, contents how) {
  std::size_t fresh_from = at;
  auto fresh = [&](std::size_t from, std::size_t to) {
    if (to > from && how != contents::zeroed_later) placed_pages(room + from, to - from);
  };
  while (at < length && kept_total.load(std::memory_order_relaxed) != 0) {
    uint64_t word = claim_largest();
    if (word == 0) break;
    char *start = start_of(word);
    std::size_t all = length_of(word);
    std::size_t phase = reinterpret_cast<uintptr_t>(start) & (HUGE_PAGE - 1);
    std::size_t to = at + ((phase - (reinterpret_cast<uintptr_t>(room) + at)) & (HUGE_PAGE - 1));
    std::size_t taken = to < length ? std::min(all, length - to) : 0;
    if (taken == 0 || !moved_pages(start, taken, room + to)) {
      if (!keep(start, all)) unmap(start, all);
      break;
    }
    if (all > taken && !keep(start + taken, all - taken)) unmap(start + taken, all - taken);
    if (how != contents::to_fill) zero(room + to, taken);
    fresh(fresh_from, to);
    at = to + taken;
    fresh_from = at;
  }
  fresh(fresh_from, length);
}

// Storage of `length` bytes, whole pages, that none of the kept mappings is
// as long as: a room filled with their pages. None, every kept mapping as
// it was, when no mapping is kept or the room cannot be had.
char *gathered(std::size_t length, contents how) {
  if (kept_total.load(std::memory_order_relaxed) == 0) return nullptr;
  char *room = reserve(length);
  if (room == nullptr) return nullptr;
  take_kept_into(room, 0, length, how);
  // One advice over it all joins what can be joined of it.
  madvise(room, length, MADV_NOHUGEPAGE);
  return room;
}

// ---- The heap -----------------------------------------------------------------

// The C library gives back the free room at the top of its heap once it
// passes a threshold, and maps a block of its own from another on, raising
// both to the size of the largest mapped block it frees. Blocks that each
// outgrow the last (a variable catenated onto in a loop) then keep landing
// above them: every free hands its pages to the kernel, and the next block
// faults them in again, which costs many times the copy. So the heap serves
// all storage below MAPPED_BLOCK, and keeps up to HEAP_KEPT bytes of free
// room at its top, the most the library's own raising would keep.
constexpr std::size_t HEAP_KEPT = 2 * MAPPED_BLOCK;
static_assert(HEAP_KEPT <= INT_MAX, "mallopt takes an int");

// Gives the heap's free pages back to the kernel; whether the heap gave
// up address space, which is what a refused request may find again (the
// pages it only lets go of count against no limit, and would be given
// again at every call).
bool trim_heap() {
  std::size_t held = mallinfo2().arena;
  malloc_trim(0);
  return mallinfo2().arena < held;
}

// Gives back the kept mappings and the heap's free pages; whether that
// gave up any address space.
bool give_back_all() {
  bool mappings = give_back_kept();
  return trim_heap() || mappings;
}

// The new operator's way of giving memory back before it gives up.
void on_failed_new() {
  if (!give_back_all()) throw std::bad_alloc();
}
[[maybe_unused]] const std::new_handler previous_new_handler = std::set_new_handler(on_failed_new);

// Runs `attempt` once more, after giving back every kept mapping and the
// heap's free pages, when it found no memory.
template <class Attempt>
auto or_after_giving_back(Attempt attempt) {
  auto got = attempt();
  if (got == nullptr && give_back_all()) got = attempt();
  return got;
}

// A fresh mapping of whole pages, put in place when asked.
char *fresh_mapping(std::size_t length, bool place) {
  char *block = reserve(length);
  if (block != nullptr && place && !placed_pages(block, length)) {
    munmap(block, length);
    return nullptr;
  }
  return block;
}

// A mapping of `from` bytes grown to `to`, moved if it must be: in place,
// where its last kernel mapping grows however many it is made of; else
// moved whole into room of its new length on a huge-page boundary; else
// where the kernel puts it, which it does for a mapping of one piece; else
// into free room a stretch at a time. None when none of these can be had.
char *grown_mapping(char *start, std::size_t from, std::size_t to) {
  char *last = start + from - page_size();
  if (mremap(last, page_size(), page_size() + to - from, 0) != MAP_FAILED) return start;
  if (char *room = reserve(to)) {
    if (moved_pages(start, from, room)) {
      // One advice over it all joins the room to the pages moved in.
      madvise(room, to, MADV_NOHUGEPAGE);
      return room;
    }
    munmap(room, to);
  }
  void *p = mremap(start, from, to, MREMAP_MAYMOVE);
  if (p != MAP_FAILED) return static_cast<char *>(p);
  return moved_into_free_room(start, from, to);
}

// Storage of `length` bytes holding the first `old` bytes of `storage`,
// copied, the old storage freed; the rest as `how` says.
void *copied_storage(void *storage, std::size_t old, std::size_t length, contents how) {
  void *moved = new_storage(length, how);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, storage, std::min(old, length));
  free_storage(storage, old);
  return moved;
}

}  // namespace

void *new_storage(std::size_t length, contents how) {
  if (!mapped(length)) return or_after_giving_back([&] { return std::calloc(1, length); });
  std::size_t pages = whole_pages(length);
  if (char *reused = take_kept(pages)) {
    if (how != contents::to_fill) zero(reused, length);
    return reused;
  }
  if (char *pieces = gathered(pages, how)) return pieces;
  return or_after_giving_back([&] { return fresh_mapping(pages, how != contents::zeroed_later); });
}

void free_storage(void *storage, std::size_t length) {
  if (!mapped(length)) return std::free(storage);
  char *start = static_cast<char *>(storage);
  std::size_t pages = whole_pages(length);
  if (!keep(start, pages)) unmap(start, pages);
}

// A mapping grows or shrinks in place or is moved by the kernel, without a
// copy; bytes that an earlier shrink left in its last page are zeroed
// when the length comes back over them.
void *resize_storage(void *storage, std::size_t old, std::size_t length, bool filled) {
  std::size_t unknown = length;  // the bytes added up to here may not be zero
  void *moved = nullptr;
  if (!mapped(old) && !mapped(length)) {
    moved = or_after_giving_back([&] { return std::realloc(storage, length); });
  } else if (mapped(old) && mapped(length)) {
    std::size_t from = whole_pages(old), to = whole_pages(length);
    auto *start = static_cast<char *>(storage);
    if (to <= from) {
      if (to < from) munmap(start + to, from - to);
      moved = start;
    } else {
      char *grown = or_after_giving_back([&] { return grown_mapping(start, from, to); });
      // The pages added for a writer of them all are kept ones where they
      // can be, else fresh ones put in place, as a fresh block's are.
      if (grown != nullptr && filled) {
        take_kept_into(grown, from, to, contents::to_fill);
        madvise(grown, to, MADV_NOHUGEPAGE);
      }
      moved = grown;
      // Pages the kernel moves no way (at its bound of mappings, say) are
      // copied where there is room for both.
      if (moved == nullptr)
        return copied_storage(storage, old, length, filled ? contents::to_fill : contents::zeroed);
    }
    unknown = std::min(unknown, from);
  } else {
    // What a resize adds is written later if at all (a literal's block
    // grows by doubling), so its pages are put in place only when asked.
    return copied_storage(storage, old, length,
                          filled ? contents::to_fill : contents::zeroed_later);
  }
  if (moved != nullptr && !filled && unknown > old)
    std::memset(static_cast<char *>(moved) + old, 0, unknown - old);
  return moved;
}

void *joined_storage(void *left, std::size_t left_length, std::size_t kept, void *right,
                     std::size_t right_length, std::size_t from, std::size_t moved) {
  std::size_t right_pages = whole_pages(right_length);
  bool left_mapped = mapped(left_length);
  std::size_t left_span = left_mapped ? whole_pages(left_length) : whole_pages(kept);
  // The right's pages go at the first place past the left's that keeps
  // their huge-page phase, the left's being kept as it grows.
  auto phase_of = [](const void *p) { return reinterpret_cast<uintptr_t>(p) & (HUGE_PAGE - 1); };
  std::size_t left_phase = left_mapped ? phase_of(left) : 0;
  std::size_t at = left_span + ((phase_of(right) - left_phase - left_span) & (HUGE_PAGE - 1));
  std::size_t span = at + right_pages;
  // A left mapping grows as any that grows does, so that joining needs no
  // room for a second copy of it.
  char *room = or_after_giving_back([&] {
    return left_mapped ? grown_mapping(static_cast<char *>(left), left_span, span) : reserve(span);
  });
  if (room == nullptr) return nullptr;
  if (!left_mapped) std::memcpy(room, left, kept);
  if (moved_pages(static_cast<char *>(right), right_pages, room + at)) {
    std::memmove(room + kept, room + at + from, moved);
  } else {
    std::memcpy(room + kept, static_cast<char *>(right) + from, moved);
    free_storage(right, right_length);
  }
  if (!left_mapped) free_storage(left, left_length);
  std::size_t length = whole_pages(kept + moved);
  if (span > length) munmap(room + length, span - length);
  madvise(room, length, MADV_NOHUGEPAGE);
  return room;
}

void give_back_waiting() {
  if (on_coprocessor_thread()) return;
  while (waiting_mappings > 0) {
    const mapping &m = waiting[--waiting_mappings];
    munmap(m.start, m.length);
  }
}

bool give_back_kept() {
  bool any = false;
  for (std::atomic<uint64_t> &slot : kept) {
    uint64_t word = slot.exchange(0, std::memory_order_acquire);
    if (word == 0) continue;
    munmap(start_of(word), length_of(word));
    kept_total.fetch_sub(length_of(word), std::memory_order_relaxed);
    any = true;
  }
  return any;
}

void keep_freed_heap() {
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  auto unless_tuned = [tunables](const char *tunable, int parameter, std::size_t value) {
    if (tunables == nullptr || std::strstr(tunables, tunable) == nullptr)
      mallopt(parameter, static_cast<int>(value));
  };
  unless_tuned("glibc.malloc.mmap_threshold=", M_MMAP_THRESHOLD, MAPPED_BLOCK);
  unless_tuned("glibc.malloc.trim_threshold=", M_TRIM_THRESHOLD, HEAP_KEPT);
}

void give_back_before_waiting() {
  give_back_kept();
  malloc_trim(0);
}

std::size_t kept_bytes() { return kept_total.load(std::memory_order_relaxed); }

std::size_t keep_mappings(std::size_t bound) {
  std::size_t before = kept_bound.exchange(bound, std::memory_order_relaxed);
  if (bound < kept_bytes()) give_back_kept();
  return before;
}
