// Counted blocks and the walkers: every take has its drop, nothing is freed
// twice, and nothing is left behind.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/exception.h"
#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "support.h"

namespace {

class Blocks : public Counted {};

TEST_F(Blocks, MadeWithOneCountAndFreedAtZero) {
  int64_t before = live_blocks();
  void *b = allocate_block(24);
  EXPECT_EQ(block_count(b), 1);
  EXPECT_EQ(block_size(b), 24u);
  EXPECT_EQ(live_blocks(), before + 1);
  take_block(b);
  EXPECT_EQ(block_count(b), 2);
  EXPECT_FALSE(drop_block(b));
  EXPECT_TRUE(drop_block(b));
  EXPECT_EQ(live_blocks(), before);
}

TEST_F(Blocks, PermanentBlockKeepsItsCount) {
  int64_t before = live_blocks();
  static void *b = allocate_block(8);  // lives as long as the program
  make_permanent(b);
  for (int i = 0; i < 3; ++i) take_block(b);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(drop_block(b));
  EXPECT_EQ(block_count(b), -1);
  EXPECT_EQ(live_blocks(), before);  // made, then no longer counted as live
}

TEST_F(Blocks, CopyOfAValueReleasedLeavesCountsAsTheyWere) {
  pointer v = integer_vector({1, 2, 3});
  pointer copy = v;
  referencepoint(&copy);
  EXPECT_EQ(block_count(v.data_pointer), 2);
  EXPECT_EQ(block_count(v.shape_pointer), 2);
  dereferencepoint(&copy);
  EXPECT_EQ(block_count(v.data_pointer), 1);
  EXPECT_EQ(block_count(v.shape_pointer), 1);
  dereferencepoint(&v);
  EXPECT_EQ(v.data_pointer, nullptr);
  EXPECT_EQ(v.shape_pointer, nullptr);
}

TEST_F(Blocks, NestedValueCopiedTwiceIsFreedOnTheThirdRelease) {
  pointer v = nested_vector({integer_vector({1, 2}), char_vector("ab")});
  pointer *member = static_cast<pointer *>(static_cast<data *>(v.data_pointer)[0].Subarray.pointer);
  pointer a = v, b = v;
  referencepoint(&a);
  referencepoint(&b);
  EXPECT_EQ(block_count(member), 3);
  EXPECT_EQ(block_count(member->data_pointer), 3);
  int64_t held = live_blocks();
  dereferencepoint(&a);
  dereferencepoint(&b);
  EXPECT_EQ(live_blocks(), held);  // every nested block still held once
  EXPECT_EQ(block_count(member->data_pointer), 1);
  dereferencepoint(&v);
}

TEST_F(Blocks, OctonionScalarFreesItsBlockOnTheLastRelease) {
  pointer v = octonion_scalar(1.5);
  void *o = static_cast<data *>(v.data_pointer)->Subarray.pointer;
  pointer copy = v;
  referencepoint(&copy);
  EXPECT_EQ(block_count(o), 2);
  dereferencepoint(&copy);
  EXPECT_EQ(block_count(o), 1);
  dereferencepoint(&v);
}

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(Blocks, FileInAStructureClosesWithItsLastHolder) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE *stream = fdopen(fds[1], "w");
  ASSERT_NE(stream, nullptr);
  pointer file = file_on(stream, stringdup("out"));
  static_cast<data *>(file.data_pointer)->File.scanformat = stringdup("%d");
  pointer v = nested_vector({file});
  pointer copy = v;
  referencepoint(&copy);
  dereferencepoint(&copy);
  EXPECT_TRUE(fd_open(fds[1]));
  dereferencepoint(&v);
  EXPECT_FALSE(fd_open(fds[1]));
  close(fds[0]);
}

TEST_F(Blocks, ClosedFileIsNotClosedAgain) {
  FILE *stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  pointer file = file_value(stream, stringdup("tmp"));
  data *d = static_cast<data *>(file.data_pointer);
  std::fclose(stream);
  d->File.pointer = nullptr;  // as CLOSE leaves it
  dereferencepoint(&file);
}

TEST_F(Blocks, CellWithoutDataCountsOnlyItsShape) {
  pointer c{};
  c.rank = VECTOR;
  c.shape_pointer = shape_of({4});
  referencepoint(&c);
  EXPECT_EQ(block_count(c.shape_pointer), 2);
  dereferencepoint(&c);
  dereferencepoint(&c);
  EXPECT_EQ(c.shape_pointer, nullptr);
}

TEST_F(Blocks, ReleasingFunctionendWipesTheTableWhileOthersHoldIt) {
  symbols *table = makesmallhashtab();
  symbols *slot = smallhashtab(table, stringdup("x"));
  drop_block(slot->name);  // the table keeps its own count
  *slot->address = integer_scalar(5);
  pointer end{};
  end.rank = OPERATOR;
  end.type_details = ISOPERATOR;
  end.element.operator_.verb = FUNCTIONEND;
  end.data_pointer = table;
  referencepoint(&end);  // a second holder
  dereferencepoint(&end);
  EXPECT_EQ(block_count(table), 1);
  EXPECT_EQ(checksmallhash(table, "x"), nullptr);
  dereferencepoint(&end);
}

// The walkers leave scopes to the symbol tables' rule: a name cell's count
// on a scope, and the last count of a FUNCTIONEND on its local scope, which
// takes the scope's own table and that table's bindings with it.
TEST_F(Blocks, CellsLetGoOfTheirScopesThroughTheTablesRule) {
  ASSERT_NE(release_scopes, nullptr);
  symbols *global = makehashtab();
  symtabs *outer = makemeaning(global);
  symbols *table = makesmallhashtab();
  symbols *slot = smallhashtab(table, stringdup("x"));
  drop_block(slot->name);
  *slot->address = integer_vector({1, 2});
  symtabs *local = pushtable(outer, table);
  drop_block(table);  // the scope holds the table now
  pointer name{};
  name.rank = VARIABLE;
  name.Named_Union.ConText = local;
  take_block(local);
  dereferencepoint(&name);
  EXPECT_EQ(block_count(local), 1);
  pointer end{};
  end.rank = OPERATOR;
  end.type_details = ISOPERATOR;
  end.element.operator_.verb = FUNCTIONEND;
  end.Named_Union.ConText = local;
  dereferencepoint(&end);  // the last count: scope, table and binding go
  EXPECT_EQ(end.Named_Union.ConText, nullptr);
  hashwipe(global);
  drop_block(global);
  drop_block(outer);
}

// A FUNCTION cell over a body: header, the instructions, FUNCTIONEND, END.
pointer function_of(std::vector<pointer> instructions) {
  std::size_t n = instructions.size();
  pointer *body = allocate_cells(n + 3);
  pointer f{};
  f.rank = FUNCTION;
  f.type_details = ISFUNCTION;
  f.element.function.arguments = 1;
  f.elements = static_cast<uint32_t>(n + 2);
  f.data_pointer = body;
  body[0] = f;
  for (std::size_t i = 0; i < n; ++i) body[i + 1] = instructions[i];
  body[n + 1].rank = OPERATOR;
  body[n + 1].type_details = ISOPERATOR;
  body[n + 1].element.operator_.verb = FUNCTIONEND;
  body[n + 1].shape_pointer = reinterpret_cast<data *>(stringdup(";"));
  return f;
}

TEST_F(Blocks, CopyfunTakesAReferenceForEachCopiedCell) {
  pointer f = function_of({integer_scalar(7)});
  pointer *body = static_cast<pointer *>(f.data_pointer);
  pointer *copy = copyfun(&f);
  EXPECT_EQ(copy[0].data_pointer, copy);  // the header points at its own body
  EXPECT_EQ(block_count(body[1].data_pointer), 2);
  EXPECT_EQ(block_count(body[2].shape_pointer), 2);
  EXPECT_EQ(copy[3].type_details, 0u);
  dereferencefun(copy);
  drop_block(copy);
  EXPECT_EQ(block_count(body[1].data_pointer), 1);
  dereferencepoint(&f);
}

TEST_F(Blocks, FunctionDefinedInsideABodyGoesWithIt) {
  pointer inner = function_of({integer_vector({1, 2})});
  pointer outer = function_of({inner, integer_scalar(3)});
  pointer copy = outer;
  referencepoint(&copy);
  dereferencepoint(&copy);
  dereferencepoint(&outer);  // the fixture checks nothing is left
}

TEST_F(Blocks, CleanupDropsEveryCellUpToTheEnd) {
  pointer *array = allocate_cells(4);
  array[0] = integer_vector({4, 5});
  array[1].rank = OPERATOR;
  array[1].type_details = ISOPERATOR;
  array[1].shape_pointer = reinterpret_cast<data *>(stringdup("ADD"));
  array[2] = char_vector("x");
  cleanup(array);
  EXPECT_EQ(array[0].rank, VECTOR);
  EXPECT_EQ(array[0].type_details & HASINTEGER, uint32_t{HASINTEGER});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(array[i].data_pointer, nullptr);
    EXPECT_EQ(array[i].shape_pointer, nullptr);
  }
  drop_block(array);
}

TEST_F(Blocks, ReallocateResizesAHeldOnceBlockAndCopiesASharedOne) {
  char *a = stringdup("abcdef");
  char *grown = static_cast<char *>(Reallocate(a, 64));
  EXPECT_STREQ(grown, "abcdef");
  EXPECT_EQ(block_count(grown), 1);
  EXPECT_EQ(block_size(grown), 64u);
  take_block(grown);
  char *copy = static_cast<char *>(Reallocate(grown, 3));
  EXPECT_NE(copy, grown);
  EXPECT_EQ(std::memcmp(copy, "abc", 3), 0);
  EXPECT_EQ(block_count(grown), 2);
  EXPECT_EQ(block_count(copy), 1);
  drop_block(copy);
  drop_block(grown);
  drop_block(grown);
}

// Whether the n bytes at p are all v.
bool all_bytes(const unsigned char *p, std::size_t n, unsigned char v) {
  return n == 0 || (p[0] == v && std::memcmp(p, p + 1, n - 1) == 0);
}

// Sizes on both sides of the size from which a block is a mapping of its
// own: each resize keeps the contents, zeroes what it adds (bytes that an
// earlier shrink left behind included) and keeps the one count.
TEST_F(Blocks, ResizingAcrossTheMappedSizesKeepsContentsAndZeroesTheRest) {
  constexpr std::size_t M = MAPPED_BLOCK;
  const std::size_t sizes[] = {
      1000,           // on the heap
      M + 8000,       // onto a mapping
      M + 4200,       // in place, leaving old bytes in the last page
      M + 8100,       // in place again, over them
      M,              // the mapping shrinks, old bytes left again
      3 * M,          // and grows, maybe moved
      1000,           // back onto the heap
      2 * M,          // and onto a mapping again
  };
  int64_t before = live_blocks();
  auto *b = static_cast<unsigned char *>(allocate_block(sizes[0]));
  std::size_t size = sizes[0];
  unsigned char fill = 1;
  std::memset(b, fill, size);
  for (std::size_t to : sizes) {
    SCOPED_TRACE(to);
    b = static_cast<unsigned char *>(Reallocate(b, static_cast<int64_t>(to)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_EQ(block_count(b), 1);
    EXPECT_EQ(block_size(b), to);
    EXPECT_EQ(live_blocks(), before + 1);
    std::size_t kept = std::min(size, to);
    EXPECT_TRUE(all_bytes(b, kept, fill));
    EXPECT_TRUE(all_bytes(b + kept, to - kept, 0));
    size = to;
    std::memset(b, ++fill, size);
  }
  // A shared large block is copied, its holders keeping their counts.
  take_block(b);
  auto *copy = static_cast<unsigned char *>(Reallocate(b, static_cast<int64_t>(3 * M)));
  EXPECT_EQ(block_count(b), 2);
  EXPECT_EQ(block_count(copy), 1);
  EXPECT_TRUE(all_bytes(copy, size, fill));
  EXPECT_TRUE(all_bytes(copy + size, 3 * M - size, 0));
  EXPECT_TRUE(drop_block(copy));
  EXPECT_FALSE(drop_block(b));
  EXPECT_TRUE(drop_block(b));
  EXPECT_EQ(live_blocks(), before);
}

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// How many pages of the n bytes at p are in memory.
std::size_t resident_pages(const void *p, std::size_t n) {
  std::size_t page = page_size();
  uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  std::size_t pages = (reinterpret_cast<uintptr_t>(p) + n - first + page - 1) / page;
  std::vector<unsigned char> in(pages);
  if (mincore(reinterpret_cast<void *>(first), pages * page, in.data()) != 0) return 0;
  return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) {
    return (c & 1) != 0;
  }));
}

// What may stay in memory of `blocks` mappings of n bytes each once they are
// given back: under AddressSanitizer their shadow, an eighth of them, which
// the sanitizer keeps; else nothing.
constexpr std::size_t shadow_kept([[maybe_unused]] std::size_t n,
                                  [[maybe_unused]] std::size_t blocks) {
#ifdef TAMRIN_ASAN
  return blocks * n / 8;
#else
  return 0;
#endif
}

// A mapped block has every page in place when it is made, so that no
// writer, a worker or the main thread, faults on it; zeroed all the same.
// Its part past the last huge-page boundary, a page or most of a huge
// page's worth, is put in place first.
TEST_F(Blocks, AFreshMappedBlockIsInPlaceAndZeroed) {
  for (std::size_t n : {2 * MAPPED_BLOCK, 2 * MAPPED_BLOCK + (std::size_t{3} << 19)}) {
    SCOPED_TRACE(n);
    auto *b = static_cast<unsigned char *>(allocate_block(n));
    EXPECT_GE(resident_pages(b, n), n / page_size());
    EXPECT_TRUE(all_bytes(b, n, 0));
    drop_block(b);
  }
}

// A block grown for a caller that fills what it adds (CATENATE, RESHAPE)
// has the added pages in place, as a fresh block has; from small storage
// and as a mapping alike, its contents kept.
TEST_F(Blocks, ABlockGrownToBeFilledHasItsAddedPagesInPlace) {
  constexpr std::size_t M = MAPPED_BLOCK;
  for (std::size_t from : {std::size_t{4096}, 2 * M}) {
    SCOPED_TRACE(from);
    auto *b = static_cast<unsigned char *>(allocate_block(from));
    std::memset(b, 7, from);
    b = static_cast<unsigned char *>(Reallocate(b, static_cast<int64_t>(5 * M), true));
    const std::size_t tail = (5 * M - from) / page_size() * page_size();
    EXPECT_GE(resident_pages(b + 5 * M - tail, tail), tail / page_size());
    EXPECT_TRUE(all_bytes(b, from, 7));
    EXPECT_TRUE(all_bytes(b + from, 5 * M - from, 0));
    drop_block(b);
  }
}

// Its pages are found on two page sizes first, yet it is one mapping, which
// grows and shrinks in place or moves, keeping its contents.
TEST_F(Blocks, APlacedBlockResizesAsOneMapping) {
  constexpr std::size_t M = MAPPED_BLOCK;
  auto *b = static_cast<unsigned char *>(allocate_block(3 * M));
  std::memset(b, 7, 3 * M);
  for (std::size_t to : {5 * M, 2 * M, 4 * M}) {
    SCOPED_TRACE(to);
    std::size_t kept = std::min(to, block_size(b));
    b = static_cast<unsigned char *>(Reallocate(b, static_cast<int64_t>(to)));
    EXPECT_TRUE(all_bytes(b, kept, 7));
    EXPECT_TRUE(all_bytes(b + kept, to - kept, 0));
    std::memset(b, 7, to);
  }
  drop_block(b);
}

// A freed large block is kept for the next one until the kept mappings go
// back to the kernel, as they do before the interpreter waits for input;
// with none to be kept it goes back at once.
TEST_F(Blocks, AFreedMappedBlockIsGivenBack) {
  constexpr std::size_t n = 4 * MAPPED_BLOCK;
  std::size_t before = resident_bytes();
  void *b = allocate_block(n);
  EXPECT_GE(resident_bytes(), before + n);
  drop_block(b);
  EXPECT_GE(resident_bytes(), before + n);
  EXPECT_GE(kept_bytes(), n);
  EXPECT_TRUE(give_back_kept());
  EXPECT_EQ(kept_bytes(), 0u);
  EXPECT_LT(resident_bytes(), before + n / 8 + shadow_kept(n, 1));

  kept_bound none(0);
  b = allocate_block(n);
  EXPECT_GE(resident_bytes(), before + n);
  drop_block(b);
  EXPECT_EQ(kept_bytes(), 0u);
  EXPECT_LT(resident_bytes(), before + n / 8 + shadow_kept(n, 2));
}

// An interrupt that comes while a large block's pages are put in place
// stops the placing: the block is made, the rest of its pages left to the
// writer, and the signal stays for the next look, which the writer's loop
// makes within a few thousand elements and which reports it as anywhere.
TEST_F(Blocks, AnInterruptStopsPuttingALargeBlockInPlace) {
  kept_bound none(0);
  signals_for_running();
  constexpr std::size_t n = 8 * MAPPED_BLOCK;
  std::size_t before = resident_bytes();
  const pthread_t main_thread = pthread_self();
  // The signal comes once a few stretches are in place. A try in which it
  // came too late to tell, after the block was made or once a quarter of it
  // was in place, goes again, however many tries that takes; in the first
  // that tells, the placing stops short of half the block.
  bool told = false;
  while (!told) {
    std::atomic<bool> made{false};
    std::thread watcher([&] {
      while (!made.load() && resident_bytes() < before + MAPPED_BLOCK / 2) std::this_thread::yield();
      if (made.load()) return;
      pthread_kill(main_thread, SIGINT);
      told = resident_bytes() < before + n / 4 && !made.load();
    });
    void *b = allocate_block(n);
    made = true;
    watcher.join();
    const bool stopped = resident_bytes() < before + n / 2;
    drop_block(b);
    give_back_waiting();
    if (told) {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(pending_signal, SIGINT);
      testing::internal::CaptureStdout();
      EXPECT_EQ(recover([] { poll_signals(); }), -1000 - SIGINT);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n** User interrupt. **\n");
    }
    pending_signal = 0;
  }
  EXPECT_LT(resident_bytes(), before + n / 8);

  // Pending before: nothing is put in place, and the block is whole.
  pending_signal = SIGINT;
  auto *b = static_cast<unsigned char *>(allocate_block(n));
  EXPECT_LT(resident_pages(b, n), n / page_size() / 8);
  EXPECT_EQ(pending_signal, SIGINT);
  pending_signal = 0;
  EXPECT_TRUE(all_bytes(b, n, 0));
  drop_block(b);
  A_Problem = 0;
}

// The release of a large block that meets an interrupt leaves the rest of
// it for after the notice, which is then given at once.
TEST_F(Blocks, AReleaseThatMeetsAnInterruptGivesBackTheRestAfterTheNotice) {
  kept_bound none(0);
  constexpr std::size_t n = 4 * MAPPED_BLOCK;
  std::size_t before = resident_bytes();
  void *b = allocate_block(n);
  pending_signal = SIGINT;
  drop_block(b);
  EXPECT_GE(resident_bytes(), before + n / 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(recover([] { poll_signals(); }), -1000 - SIGINT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n** User interrupt. **\n");
  EXPECT_LT(resident_bytes(), before + n / 8 + shadow_kept(n, 1));
  A_Problem = 0;
}

// In a slice the interrupt of its job stops the placing, and a release
// goes whole: the main thread's signal is not the slice's to look at.
TEST_F(Blocks, InASliceTheJobsInterruptStopsThePlacing) {
  kept_bound none(0);
  constexpr std::size_t n = 4 * MAPPED_BLOCK;
  std::size_t before = resident_bytes();
  void *kept = allocate_block(n);
  slice_mode as_slice;
  slices_interrupted = true;
  void *b = allocate_block(n);
  EXPECT_LT(resident_pages(b, n), n / page_size() / 8);
  drop_block(b);
  slices_interrupted = false;
  pending_signal = SIGINT;
  b = allocate_block(n);
  EXPECT_GE(resident_pages(b, n), n / page_size());
  drop_block(b);
  drop_block(kept);
  EXPECT_LT(resident_bytes(), before + n / 8 + shadow_kept(n, 3));
  pending_signal = 0;
}

TEST_F(Blocks, CountedTexts) {
  char *e = stringcat("", "");
  EXPECT_STREQ(e, "");
  EXPECT_EQ(block_count(e), 1);
  char *ab = stringcat("ab", "cd");
  EXPECT_STREQ(ab, "abcd");
  char *d = stringdup(ab);
  EXPECT_NE(d, ab);
  EXPECT_EQ(block_count(ab), 1);
  for (char *t : {e, ab, d}) drop_block(t);
}

TEST_F(Blocks, ImpossibleKindIs991) {
  const uint32_t bad[] = {0, APV, GEOPOSITION, EPHEMERIS};
  for (uint32_t kind : bad) {
    pointer v = nested_vector({integer_scalar(1)});
    data *d = static_cast<data *>(v.data_pointer);
    data saved = d[0];
    d[0] = data{};
    d[0].Filler.type = kind;
    int number = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(recover([&] { referencepoint(&v); }, &number), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n991 - an impossible case occured -- something is not as it should be.\n");
    EXPECT_EQ(number, 991) << kind;
    d[0] = saved;
    dereferencepoint(&v);
  }
  stepping = 0;
}

TEST_F(Blocks, EmbeddedOperatorCellIs991) {
  pointer v = nested_vector({integer_scalar(1)});
  data *d = static_cast<data *>(v.data_pointer);
  data saved = d[0];
  d[0] = data{};
  d[0].Function.rank = OPERATOR;
  int number = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(recover([&] { dereferencepoint(&v); }, &number), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(number, 991);
  // The walk stopped before the cell's own blocks were dropped.
  EXPECT_NE(v.data_pointer, nullptr);
  d[0] = saved;
  dereferencepoint(&v);
  stepping = 0;
}

TEST_F(Blocks, FailedAllocationIs27) {
  int number = 0;
  testing::internal::CaptureStderr();
  fail_allocation_after(0);
  EXPECT_EQ(recover([] { allocate_block(16); }, &number), -1);
  EXPECT_EQ(number, 27);
  EXPECT_EQ(A_Problem, 1);
  fail_allocation_after(1);
  char *kept = nullptr;
  EXPECT_EQ(recover([&] {
              kept = stringdup("a");
              stringcat(kept, "b");
            }, &number), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n27 - out of main storage.\n\n27 - out of main storage.\n");
  drop_block(kept);
  // A size beyond any memory is the same error, not an overflow.
  testing::internal::CaptureStderr();
  EXPECT_EQ(recover([] { allocate_records(SIZE_MAX / 8); }, &number), -1);
  testing::internal::GetCapturedStderr();
  A_Problem = 0;
  stepping = 0;
}

TEST_F(Blocks, FailedReallocateKeepsTheBlock) {
  char *a = stringdup("kept");
  int number = 0;
  testing::internal::CaptureStderr();
  fail_allocation_after(0);
  EXPECT_EQ(recover([&] { Reallocate(a, 1 << 20); }, &number), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(a, "kept");
  drop_block(a);
  A_Problem = 0;
  stepping = 0;
}

}  // namespace

namespace {

class LocalAddress : public Counted {};

TEST_F(LocalAddress, HoldsNoCountOnTheStackCellItNames) {
  pointer stack_cell = integer_scalar(3);
  pointer address{};
  address.rank = ADDRESS;
  address.type_details = ISLOCAL | ISADDRESS;
  address.elements = 1;
  address.data_pointer = &stack_cell;
  referencepoint(&address);
  dereferencepoint(&address);
  EXPECT_EQ(address.data_pointer, &stack_cell);
  EXPECT_EQ(block_count(stack_cell.data_pointer), 1);
  dereferencepoint(&stack_cell);
}

}  // namespace
