// The memory under the counted blocks: freed mappings kept and taken again,
// within their bound and given back before memory is refused; the heap's
// freed storage kept for the next blocks and given back the same way; zeroed
// storage zeroed; grown and joined mappings at their huge-page phase, with
// the counts of the blocks they were made of right.
#include "foundation/pages.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "foundation/exception.h"
#include "support.h"
// Under ThreadSanitizer with the tests of the workers.
#include "threads_support.h"

// TAMRIN_TSAN is set in a build under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define TAMRIN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAMRIN_TSAN 1
#endif
#endif

namespace {

constexpr std::size_t M = MAPPED_BLOCK;
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

// Room for every mapping the tests keep, whatever the machine's memory.
class Pages : public Counted {
  kept_bound room_{std::size_t{1} << 30};
};

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The bytes of a mapping that storage of n payload bytes takes.
std::size_t pages_of(std::size_t n) {
  return (BLOCK_HEADER + n + page_size() - 1) / page_size() * page_size();
}

bool all_bytes(const void *p, std::size_t n, unsigned char v) {
  const auto *b = static_cast<const unsigned char *>(p);
  return n == 0 || (b[0] == v && std::memcmp(b, b + 1, n - 1) == 0);
}

// Where a block's storage starts against the huge pages.
std::size_t phase(const void *payload) {
  return (reinterpret_cast<uintptr_t>(payload) - BLOCK_HEADER) & (HUGE_PAGE - 1);
}

// A freed mapping is taken for the next block that fits it: zeroed for a
// block that must start zeroed, as it was for one its maker fills.
TEST_F(Pages, AFreedMappingIsTakenForTheNextLargeBlock) {
  const std::size_t n = 3 * M;
  auto *first = static_cast<unsigned char *>(allocate_block(n));
  std::memset(first, 0xab, n);
  drop_block(first);
  EXPECT_EQ(kept_bytes(), pages_of(n));

  auto *zeroed = static_cast<unsigned char *>(allocate_block(n));
  EXPECT_EQ(zeroed, first);
  EXPECT_EQ(kept_bytes(), 0u);
  EXPECT_TRUE(all_bytes(zeroed, n, 0));
  std::memset(zeroed, 0xcd, n);
  drop_block(zeroed);

  data *to_fill = records_to_fill(n / sizeof(data));
  EXPECT_EQ(static_cast<void *>(to_fill), first);
  EXPECT_TRUE(all_bytes(to_fill, n / sizeof(data) * sizeof(data), 0xcd));
  EXPECT_EQ(block_count(to_fill), 1);
  drop_block(to_fill);

  // A small block is never a kept mapping, and comes zeroed as ever.
  data *small = records_to_fill(10);
  EXPECT_TRUE(all_bytes(small, 10 * sizeof(data), 0));
  drop_block(small);
  EXPECT_EQ(kept_bytes(), pages_of(n / sizeof(data) * sizeof(data)));
}

// The smallest that fits is taken, cut to the block; what lies past the
// next huge-page boundary is kept again when it is large enough to take.
TEST_F(Pages, AKeptMappingIsCutToTheBlockThatTakesIt) {
  void *large = allocate_block(5 * M);
  void *small = allocate_block(3 * M);
  drop_block(large);
  drop_block(small);
  EXPECT_EQ(kept_bytes(), pages_of(5 * M) + pages_of(3 * M));

  void *b = allocate_block(M);
  EXPECT_EQ(b, small);
  std::size_t rest = pages_of(3 * M) - ((pages_of(M) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
  EXPECT_EQ(kept_bytes(), pages_of(5 * M) + rest);
  void *c = allocate_block(rest - BLOCK_HEADER);
  EXPECT_EQ(phase(c), 0u);
  EXPECT_GT(static_cast<char *>(c), static_cast<char *>(b));
  EXPECT_LT(static_cast<char *>(c), static_cast<char *>(small) + 3 * M);
  EXPECT_EQ(kept_bytes(), pages_of(5 * M));
  drop_block(b);
  drop_block(c);
}

// A block longer than every kept mapping takes the pages of as many as it
// needs, the largest first, moved in at their huge-page phase; zeroed, or
// as they were for a maker that fills it; what it does not need of the
// last is kept again.
TEST_F(Pages, ABlockLongerThanEveryKeptMappingTakesTheirPages) {
  for (bool zeroed : {true, false}) {
    SCOPED_TRACE(zeroed);
    auto *a = static_cast<unsigned char *>(allocate_block(3 * M));
    auto *b = static_cast<unsigned char *>(allocate_block(2 * M));
    std::memset(a, 0xab, 3 * M);
    std::memset(b, 0xcd, 2 * M);
    drop_block(a);
    drop_block(b);
    const std::size_t n = 4 * M;
    void *c = zeroed ? allocate_block(n) : records_to_fill(n / sizeof(data));
    auto *bytes = static_cast<unsigned char *>(c);
    EXPECT_EQ(phase(c), 0u);
    // Of the smaller one it takes what the larger leaves it to take, from
    // the next huge page on; the rest is long enough to be kept again.
    std::size_t second = (pages_of(3 * M) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    std::size_t taken = pages_of(block_size(c)) - second;
    EXPECT_EQ(kept_bytes(), pages_of(2 * M) - taken);
    if (zeroed) {
      EXPECT_TRUE(all_bytes(bytes, n, 0));
    } else {
      EXPECT_TRUE(all_bytes(bytes, 3 * M, 0xab));
      EXPECT_TRUE(all_bytes(bytes + second, block_size(c) - second, 0xcd));
    }
    drop_block(c);
    give_back_kept();
  }
}

// What a block grows by for a caller that fills it is made of kept pages
// where there are any; its own bytes stay, and so does its phase.
TEST_F(Pages, AGrowthToBeFilledTakesKeptPages) {
  auto *freed = static_cast<unsigned char *>(allocate_block(3 * M));
  auto *b = static_cast<unsigned char *>(allocate_block(M));
  std::memset(b, 7, M);
  drop_block(freed);
  ASSERT_EQ(kept_bytes(), pages_of(3 * M));
  b = static_cast<unsigned char *>(Reallocate(b, 3 * M, true));
  // It takes what it grows by from the next huge page on; the rest of the
  // freed mapping stays kept.
  std::size_t taken = pages_of(3 * M) - ((pages_of(M) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
  EXPECT_EQ(kept_bytes(), pages_of(3 * M) - taken);
  EXPECT_EQ(phase(b), 0u);
  EXPECT_TRUE(all_bytes(b, M, 7));
  std::memset(b + M, 8, 2 * M);
  EXPECT_TRUE(all_bytes(b + M, 2 * M, 8));
  drop_block(b);
}

// No more than the bound is kept, in no more than KEPT_MAPPINGS mappings;
// a mapping the bound has no room for goes back to the kernel.
TEST_F(Pages, KeptMappingsStayWithinTheirBound) {
  std::vector<void *> blocks;
  {
    kept_bound two(2 * pages_of(M) + page_size());
    void *larger = allocate_block(3 * M);
    for (int i = 0; i < 3; ++i) blocks.push_back(allocate_block(M));
    for (void *b : blocks) drop_block(b);
    EXPECT_EQ(kept_bytes(), 2 * pages_of(M));
    drop_block(larger);
    EXPECT_EQ(kept_bytes(), 2 * pages_of(M));
  }
  give_back_kept();
  kept_bound room(std::size_t{1} << 32);
  blocks.clear();
  for (std::size_t i = 0; i <= KEPT_MAPPINGS; ++i) blocks.push_back(allocate_block(M));
  for (void *b : blocks) drop_block(b);
  EXPECT_EQ(kept_bytes(), KEPT_MAPPINGS * pages_of(M));
  EXPECT_TRUE(give_back_kept());
  EXPECT_FALSE(give_back_kept());
  EXPECT_EQ(kept_bytes(), 0u);
}

// A zeroing that meets an interrupt stops, and the block still reads 0:
// the kernel zeroes the pages it did not reach.
TEST_F(Pages, AZeroingThatMeetsAnInterruptStillGivesZeros) {
  const std::size_t n = 4 * M;
  auto *first = static_cast<unsigned char *>(allocate_block(n));
  std::memset(first, 0xab, n);
  drop_block(first);
  pending_signal = SIGINT;
  auto *again = static_cast<unsigned char *>(allocate_block(n));
  EXPECT_EQ(pending_signal, SIGINT);
  pending_signal = 0;
  EXPECT_EQ(again, first);
  EXPECT_TRUE(all_bytes(again, n, 0));
  drop_block(again);
}

// The exit status of `body` run in a process of its own, which tells what
// failed; -1 when the process did not exit.
template <class Body>
int status_of_child(Body body) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Limits the process's address space to what it maps now and `more` bytes.
bool limit_address_space(std::size_t more) {
  long size = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return false;
  bool read = std::fscanf(statm, "%ld", &size) == 1;
  std::fclose(statm);
  std::size_t used = static_cast<std::size_t>(size) * page_size();
  rlimit limit{used + more, used + more};
  return read && setrlimit(RLIMIT_AS, &limit) == 0;
}

constexpr std::size_t MB = std::size_t{1} << 20;

// Under a limit on its address space a process that keeps a freed mapping
// still gets the memory it asks for: the kept mappings go back first, for
// a block and for the new operator alike.
TEST_F(Pages, AnAllocationThatWouldFailGivesBackTheKeptMappingsFirst) {
#if defined(TAMRIN_ASAN) || defined(TAMRIN_TSAN)
  GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for a limit";
#endif
  EXPECT_EQ(status_of_child([] {
              if (!limit_address_space(600 * MB)) return 11;
              void *kept_one = nullptr;
              int got = recover([&] { kept_one = allocate_block(350 * MB); });
              if (got != 0) return 12;
              drop_block(kept_one);
              if (kept_bytes() == 0) return 13;
              void *larger = nullptr;
              got = recover([&] { larger = allocate_block(400 * MB); });
              if (got != 0) return 14;
              if (kept_bytes() != 0) return 15;
              drop_block(larger);
              if (kept_bytes() == 0) return 16;
              try {
                void *bytes = ::operator new(450 * MB);
                static_cast<volatile char *>(bytes)[0] = 1;
                ::operator delete(bytes);
              } catch (const std::bad_alloc &) {
                return 17;
              }
              return kept_bytes() == 0 ? 0 : 18;
            }),
            0);
}

// Storage below the mappings comes from a heap that keeps what is freed.
// Blocks that each outgrow the last, as a variable catenated onto in a loop
// makes them (each a copy of the one before, which is then freed), find
// their pages in place when the loop runs again; without the keeping, the
// C library hands them to the kernel at the frees and faults them in anew.
TEST_F(Pages, BlocksThatOutgrowTheLastFindTheHeapsFreedPages) {
#if defined(TAMRIN_ASAN) || defined(TAMRIN_TSAN)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
#endif
  EXPECT_EQ(status_of_child([] {
              keep_freed_heap();
              auto faults = [] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                return usage.ru_minflt;
              };
              auto appends = [] {
                constexpr std::size_t FIRST = 200000, LAST = 1200000, STEP = 4000;
                void *x = new_storage(FIRST, contents::to_fill);
                std::memset(x, 1, FIRST);
                for (std::size_t n = FIRST; n < LAST; n += STEP) {
                  void *y = new_storage(n + STEP, contents::to_fill);
                  std::memcpy(y, x, n);
                  std::memset(static_cast<char *>(y) + n, 1, STEP);
                  free_storage(x, n);
                  x = y;
                }
                free_storage(x, LAST);
              };
              appends();
              long before = faults();
              appends();
              return faults() - before < 50 ? 0 : 11;
            }),
            0);
}

// What the heap keeps goes back before the interpreter waits for input, as
// the kept mappings do.
TEST_F(Pages, TheHeapsFreedPagesGoBackBeforeTheInterpreterWaits) {
#if defined(TAMRIN_ASAN) || defined(TAMRIN_TSAN)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
#endif
  EXPECT_EQ(status_of_child([] {
              keep_freed_heap();
              const std::size_t n = M / 2;
              std::size_t before = resident_bytes();
              void *b = new_storage(n, contents::to_fill);
              std::memset(b, 1, n);
              free_storage(b, n);
              if (resident_bytes() < before + n) return 11;
              give_back_before_waiting();
              return resident_bytes() < before + n / 8 ? 0 : 12;
            }),
            0);
}

// The room the heap keeps counts against a limit on the address space too:
// a large block that finds no room gets it back from the heap first.
TEST_F(Pages, AnAllocationThatWouldFailGivesBackTheHeapsRoomFirst) {
#if defined(TAMRIN_ASAN) || defined(TAMRIN_TSAN)
  GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for a limit";
#endif
  EXPECT_EQ(status_of_child([] {
              keep_freed_heap();
              if (!limit_address_space(3 * M)) return 11;
              const std::size_t below = M - page_size();
              void *heap = new_storage(below, contents::to_fill);
              if (heap == nullptr) return 12;
              std::memset(heap, 1, below);
              free_storage(heap, below);
              void *large = new_storage(2 * M, contents::to_fill);
              if (large == nullptr) return 13;
              free_storage(large, 2 * M);
              return 0;
            }),
            0);
}

// Threads that free and make large blocks at once never share a mapping:
// each finds its own bytes in its block (under ThreadSanitizer, no race on
// the kept ones).
TEST_F(Pages, ThreadsKeepAndTakeMappingsAtOnce) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned char t = 1; t <= 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 8; ++round) {
        std::size_t n = M + static_cast<std::size_t>(t) * 2 * HUGE_PAGE;
        auto *b = static_cast<unsigned char *>(allocate_block(n));
        if (!all_bytes(b, n, 0)) ++wrong;
        std::memset(b, t, n);
        std::this_thread::yield();
        if (!all_bytes(b, n, t)) ++wrong;
        drop_block(b);
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Occupies the page right after a block's mapping, so that it cannot grow
// where it is: the page mapped, to be given back, or none when another
// mapping holds it already.
void *block_after(const void *payload) {
  std::size_t length = pages_of(block_size(payload));
  char *end = static_cast<char *>(const_cast<void *>(payload)) - BLOCK_HEADER + length;
  void *p = mmap(end, page_size(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (p != end) {
    munmap(p, page_size());
    return nullptr;
  }
  return p;
}

// A block that must move to grow moves to a huge-page boundary, keeping
// the phase of its huge pages, its contents and its count; and again
// after it was grown once.
TEST_F(Pages, AGrownBlockKeepsItsHugePagePhase) {
  for (bool filled : {false, true}) {
    SCOPED_TRACE(filled);
    auto *b = static_cast<unsigned char *>(allocate_block(2 * M));
    std::memset(b, 7, 2 * M);
    std::size_t size = 2 * M;
    for (std::size_t to : {3 * M, 5 * M}) {
      void *wall = block_after(b);
      auto *grown = static_cast<unsigned char *>(Reallocate(b, static_cast<int64_t>(to), filled));
      if (wall != nullptr) munmap(wall, page_size());
      EXPECT_NE(grown, b);
      EXPECT_EQ(phase(grown), 0u);
      EXPECT_EQ(block_count(grown), 1);
      EXPECT_TRUE(all_bytes(grown, size, 7));
      if (!filled) {
        EXPECT_TRUE(all_bytes(grown + size, to - size, 0));
      }
      std::memset(grown, 7, to);
      b = grown;
      size = to;
    }
    drop_block(b);
  }
}

// Joined: the left's bytes, then the right's, the right's pages moved in
// at their phase; the right block gone, freed once, the left's the one
// block left. A shared or small right, or a shared left, is refused with
// both blocks as they were.
TEST_F(Pages, AJoinedBlockHoldsBothAndTheRightIsGone) {
  for (std::size_t left_size : {std::size_t{40 * 7}, 2 * M + 40 * 3}) {
    SCOPED_TRACE(left_size);
    auto *left = static_cast<unsigned char *>(allocate_block(left_size));
    auto *right = static_cast<unsigned char *>(allocate_block(2 * M));
    std::memset(left, 1, left_size);
    for (std::size_t i = 0; i < 2 * M; ++i) right[i] = static_cast<unsigned char>(i * 7 + 3);
    int64_t before = live_blocks();
    const std::size_t moved = 2 * M - 40;
    auto *joined_block = static_cast<unsigned char *>(joined(left, left_size, right, moved));
    ASSERT_NE(joined_block, nullptr);
    EXPECT_EQ(live_blocks(), before - 1);
    EXPECT_EQ(block_count(joined_block), 1);
    EXPECT_EQ(block_size(joined_block), left_size + moved);
    EXPECT_EQ(phase(joined_block), 0u);
    EXPECT_TRUE(all_bytes(joined_block, left_size, 1));
    bool same = true;
    for (std::size_t i = 0; i < moved; ++i)
      same = same && joined_block[left_size + i] == static_cast<unsigned char>(i * 7 + 3);
    EXPECT_TRUE(same);
    // It grows again, as any block held once.
    auto *grown = static_cast<unsigned char *>(Reallocate(joined_block, 6 * M));
    EXPECT_TRUE(all_bytes(grown, left_size, 1));
    EXPECT_TRUE(all_bytes(grown + left_size + moved, 6 * M - left_size - moved, 0));
    drop_block(grown);
  }

  auto *left = static_cast<unsigned char *>(allocate_block(M));
  auto *right = static_cast<unsigned char *>(allocate_block(M));
  auto *small = static_cast<unsigned char *>(allocate_block(4000));
  std::memset(left, 1, M);
  std::memset(right, 2, M);
  take_block(right);
  EXPECT_EQ(joined(left, M, right, M), nullptr);
  drop_block(right);
  take_block(left);
  EXPECT_EQ(joined(left, M, right, M), nullptr);
  drop_block(left);
  EXPECT_EQ(joined(left, M, small, 4000), nullptr);
  EXPECT_TRUE(all_bytes(left, M, 1));
  EXPECT_TRUE(all_bytes(right, M, 2));
  EXPECT_EQ(block_count(left), 1);
  EXPECT_EQ(block_count(right), 1);
  drop_block(left);
  drop_block(right);
  drop_block(small);
}

// Numbers its n bytes word by word, so that no two pages read alike; and
// whether they are so numbered.
void number_words(unsigned char *b, std::size_t n) {
  for (std::size_t i = 0; i < n / 8; ++i) {
    uint64_t w = i + 1;
    std::memcpy(b + 8 * i, &w, 8);
  }
}
bool holds_numbered_words(const unsigned char *b, std::size_t n) {
  for (std::size_t i = 0; i < n / 8; ++i) {
    uint64_t w = 0;
    std::memcpy(&w, b + 8 * i, 8);
    if (w != i + 1) return false;
  }
  return true;
}

// A block of several kernel mappings, joined or pieced together from kept
// ones, grows and is joined again where something after it keeps it from
// growing in place, under a limit on the address space that leaves room
// for what it gains and not for a second copy of it. In a process of its
// own, whose exit status tells what failed.
TEST_F(Pages, ABlockOfSeveralMappingsGrowsWithoutRoomForASecondCopy) {
#if defined(TAMRIN_ASAN) || defined(TAMRIN_TSAN)
  GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for a limit";
#endif
  const std::size_t n = 6 * M, grown = 7 * M;
  for (bool pieced : {false, true}) {
    SCOPED_TRACE(pieced);
    EXPECT_EQ(status_of_child([&] {
                unsigned char *b = nullptr;
                if (pieced) {
                  void *kept_one = allocate_block(4 * M), *other = allocate_block(3 * M);
                  drop_block(kept_one);
                  drop_block(other);
                  b = static_cast<unsigned char *>(allocate_block(n));
                } else {
                  void *left = allocate_block(n / 2), *right = allocate_block(n / 2);
                  b = static_cast<unsigned char *>(joined(left, n / 2, right, n / 2));
                }
                if (b == nullptr) return 10;
                number_words(b, n);
                auto *right = static_cast<unsigned char *>(allocate_block(M));
                std::memset(right, 9, M);
                give_back_kept();
                // A page after it, unless a mapping is there already.
                block_after(b);
                if (!limit_address_space(3 * M)) return 12;
                if (recover([&] { b = static_cast<unsigned char *>(Reallocate(b, grown)); }) != 0)
                  return 13;
                if (!holds_numbered_words(b, n) || !all_bytes(b + n, grown - n, 0)) return 14;
                block_after(b);
                auto *twice = static_cast<unsigned char *>(joined(b, grown, right, M));
                if (twice == nullptr) return 15;
                if (!holds_numbered_words(twice, n) || !all_bytes(twice + n, grown - n, 0) ||
                    !all_bytes(twice + grown, M, 9))
                  return 16;
                drop_block(twice);
                return 0;
              }),
              0);
  }
}

// What a block grows by from the heap into storage of its own reads 0 when
// it is made of kept mappings' pages, though they hold a freed block's
// bytes.
TEST_F(Pages, WhatAGrowthFromTheHeapAddsReadsZeroInKeptPages) {
  for (std::size_t n : {2 * M, 3 * M}) {
    auto *freed = static_cast<unsigned char *>(allocate_block(n));
    std::memset(freed, 0xab, n);
    drop_block(freed);
  }
  auto *b = static_cast<unsigned char *>(allocate_block(1000));
  std::memset(b, 7, 1000);
  const std::size_t n = 4 * M;
  b = static_cast<unsigned char *>(Reallocate(b, n));
  // Longer than either, it took the pages of both.
  EXPECT_LT(kept_bytes(), pages_of(2 * M));
  EXPECT_TRUE(all_bytes(b, 1000, 7));
  EXPECT_TRUE(all_bytes(b + 1000, n - 1000, 0));
  drop_block(b);
}

// What a resize adds reads 0, the bytes that an earlier shrink left
// behind included: in the heap's storage, in a mapping's last page, and
// in the last page a mapping kept of the pages it gave back.
TEST_F(Pages, WhatAResizeAddsAfterAShrinkReadsZero) {
  struct {
    std::size_t size, shrunk;
  } cases[] = {
      {100000, 60000},
      {M + 8000, M + 4200},
      {M + 5 * page_size(), M},
  };
  for (auto [size, shrunk] : cases) {
    SCOPED_TRACE(size);
    auto *b = static_cast<unsigned char *>(allocate_block(size));
    std::memset(b, 0xab, size);
    b = static_cast<unsigned char *>(trimmed(b, shrunk));
    ASSERT_EQ(block_size(b), shrunk);
    b = static_cast<unsigned char *>(Reallocate(b, static_cast<int64_t>(size)));
    EXPECT_TRUE(all_bytes(b, shrunk, 0xab));
    EXPECT_TRUE(all_bytes(b + shrunk, size - shrunk, 0));
    drop_block(b);
  }
}

}  // namespace
