// Counts that several threads change at once: while a job is pending every
// worker and the main thread take and drop counts on the same nested value
// and on blocks of their own, and none is lost; the scalar functions split
// over a value whose elements share one nested value compute what a serial
// call does and leave its counts as they were; of holders that let go of a
// file at once, exactly one closes it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "scalar/members.h"
#include "support.h"
#include "threads_support.h"

namespace {

constexpr uint32_t THREADS = 4;
constexpr int ROUNDS = 1000;

// The value every thread copies: a vector of elements that share one
// holder of a nested value three deep, beside an octonion of its own.
pointer shared_value;

pointer nested_three_deep() {
  pointer inner = nested_vector({integer_vector({1, 2}), octonion_scalar(0.5)});
  return nested_vector({nested_vector({inner})});
}

pointer sharing_vector(const pointer &member, uint32_t n) {
  pointer v = nested_vector({member});
  auto *d = static_cast<data *>(v.data_pointer);
  data *records = allocate_records(n);
  for (uint32_t k = 0; k < n; ++k) {
    records[k] = d[0];
    if (k > 0) referencedataelems(&records[k], 1);
  }
  drop_block(d);
  drop_block(v.shape_pointer);
  v.shape_pointer = shape_of({n});
  v.elements = n;
  v.data_pointer = records;
  return v;
}

// Every block of a value, outer first, in the order the walkers visit them.
void blocks_of(const pointer &cell, std::vector<void *> &out) {
  if (cell.shape_pointer != nullptr) out.push_back(cell.shape_pointer);
  if (cell.data_pointer == nullptr) return;
  out.push_back(cell.data_pointer);
  const auto *d = static_cast<const data *>(cell.data_pointer);
  for (uint32_t k = 0; k < cell.elements; ++k) {
    if (record_type(&d[k]) == SUBARRAY) {
      out.push_back(d[k].Subarray.pointer);
      blocks_of(*static_cast<const pointer *>(d[k].Subarray.pointer), out);
    } else if (record_type(&d[k]) == OCTONION) {
      out.push_back(d[k].Subarray.pointer);
    }
  }
}

std::vector<int64_t> counts_of(const std::vector<void *> &blocks) {
  std::vector<int64_t> counts;
  for (void *b : blocks) counts.push_back(block_count(b));
  return counts;
}

// A copy of the shared value taken and given up, and a nested value of the
// thread's own made around a copy and released whole, many times over.
void race_counts() {
  for (int k = 0; k < ROUNDS; ++k) {
    pointer copy = shared_value;
    referencepoint(&copy);
    pointer mine = nested_vector({copy, integer_vector({k})});
    pointer again = mine;
    referencepoint(&again);
    dereferencepoint(&mine);
    dereferencepoint(&again);
  }
}
void racing_slice(pointer *, pointer *, pointer *, uint32_t) { race_counts(); }

class SharedCounts : public Counted {};

TEST_F(SharedCounts, NestedValuesCopiedOnEveryThreadWhileAJobIsPendingKeepTheirCounts) {
  worker_threads threads;
  ASSERT_EQ(threads.start(THREADS), THREADS);
  install_slice(NOOP, racing_slice);
  shared_value = sharing_vector(nested_three_deep(), 64);
  std::vector<void *> blocks;
  blocks_of(shared_value, blocks);
  const std::vector<int64_t> counts = counts_of(blocks);
  pointer instruction{};
  instruction.rank = OPERATOR;
  instruction.element.operator_.verb = NOOP;
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  const int64_t live = live_blocks();
  begin_job(&instruction, &top, 4000);
  // The workers are woken at once, so that they race the main thread.
  hand_off([] {
    wake_workers(true);
    race_counts();
  });
  EXPECT_EQ(counts_of(blocks), counts);
  EXPECT_EQ(live_blocks(), live);
  dereferencepoint(&top);
  dereferencepoint(&shared_value);
  install_slice(NOOP, static_cast<monadic_slice>(nullptr));
  threads.stop();
}

// Everything a value shows at every level, as text: the cell's kind and
// shape, and each element's header and components.
void describe(const pointer &cell, std::string &out) {
  out += "[" + std::to_string(cell.rank) + " " + std::to_string(cell.type_details) + " " +
         std::to_string(cell.elements) + ":";
  for (int32_t k = 0; k < cell.rank && cell.shape_pointer != nullptr; ++k)
    out += " " + std::to_string(cell.shape_pointer[k].Integer.number);
  const auto *d = static_cast<const data *>(cell.data_pointer);
  for (uint32_t k = 0; k < cell.elements; ++k) {
    int32_t t = record_type(&d[k]);
    out += " " + std::to_string(t) + "/" + std::to_string(d[k].Filler.subtype) + "/" +
           std::to_string(d[k].Filler.subdetail);
    if (t == SUBARRAY) {
      describe(*static_cast<const pointer *>(d[k].Subarray.pointer), out);
      continue;
    }
    double c[8] = {};
    components(d[k], c);
    for (double x : c) out += "," + std::to_string(x);
  }
  out += "]";
}

class SplitNested : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    ASSERT_EQ(threads_.start(THREADS), THREADS);
    install_slice(ADD, vec_add);
    install_slice(NEGATIVE, vec_negative);
    pc_.rank = OPERATOR;
  }
  void TearDown() override {
    threads_.stop();
    Counted::TearDown();
  }

  // The value left by `run` on a stack holding `arguments`, as text; the
  // stack is released. A monadic call nests on the cells above its argument.
  template <class F>
  std::string result_of(std::vector<pointer> arguments, uint16_t verb, F run) {
    pointer stack[16]{};
    pointer *top = &stack[0];
    for (pointer a : arguments) *++top = a;
    pc_.element.operator_.verb = verb;
    int number = 0;
    recover([&] { run(top); }, &number);
    EXPECT_EQ(number, 0);
    std::string text;
    describe(*top, text);
    while (top > &stack[0]) dereferencepoint(top--);
    return text;
  }
  std::string sum(std::vector<pointer> arguments) {
    return result_of(arguments, ADD, [&](pointer *&top) { add(&top, &pc_, nullptr, 0); });
  }
  std::string negated(pointer argument) {
    return result_of({argument}, NEGATIVE, [&](pointer *&top) { negative(top, &pc_, nullptr, 0); });
  }

  worker_threads threads_;
  pointer pc_{};
};

pointer copy_of(const pointer &v) {
  pointer c = v;
  referencepoint(&c);
  return c;
}

// Every element of the value is one nested value three deep, held by one
// holder: every slice reads the same blocks. Held as a variable holds it,
// each result is a new value and the shared one keeps every count; held by
// the stack alone, the sum of the value and itself is written over it.
TEST_F(SplitNested, ElementsSharingOneNestedValueComeOutAsSerially) {
  constexpr uint32_t N = 3000;
  pointer shared = sharing_vector(nested_three_deep(), N);
  std::vector<void *> blocks;
  blocks_of(shared, blocks);
  const std::vector<int64_t> counts = counts_of(blocks);
  std::vector<std::string> serial, split;
  for (int64_t min_parallel : {int64_t{10000000}, int64_t{100}}) {
    MIN_PARALLEL = min_parallel;
    auto &out = min_parallel > N ? serial : split;
    const int64_t live = live_blocks();
    out.push_back(sum({copy_of(shared), integer_scalar(1)}));
    out.push_back(sum({integer_scalar(1), copy_of(shared)}));
    out.push_back(sum({copy_of(shared), copy_of(shared)}));
    out.push_back(negated(copy_of(shared)));
    EXPECT_EQ(counts_of(blocks), counts);
    EXPECT_EQ(live_blocks(), live);
    pointer own = sharing_vector(nested_three_deep(), N);
    out.push_back(sum({own, copy_of(own)}));
    EXPECT_EQ(live_blocks(), live);
    out.push_back(negated(sharing_vector(nested_three_deep(), N)));
    EXPECT_EQ(live_blocks(), live);
  }
  EXPECT_EQ(split, serial);
  dereferencepoint(&shared);
}

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A file value on an open pipe, whose name every copy holds once, with a
// substructure that each holder counts and the last one frees.
pointer file_with_substructure(int fd) {
  pointer file = file_on(fdopen(fd, "w"), stringdup("out"));
  auto *structure = allocate_cells(1);
  *structure = integer_vector({1, 2});
  static_cast<data *>(file.data_pointer)->File.substructure = structure;
  return file;
}

// Two holders of one structure holding a file, each a copy of the other,
// let go at the same moment on two threads: whichever is the last closes
// the file and frees its substructure. A holder that looked at the count
// before it dropped its own could find another holder still there, as the
// other found it, and neither would close; one that freed the substructure
// as the name's last holder while the other still walked it would read
// freed memory (which the sanitizers see).
TEST_F(SharedCounts, AFileWhoseHoldersLetGoAtOnceClosesOnce) {
  share_counts(true);
  int left_open = 0;
  for (int round = 0; round < 1000; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pointer first = nested_vector({file_with_substructure(fds[1])});
    pointer second = first;
    referencepoint(&second);
    std::atomic<int> ready{0};
    auto let_go = [&ready](pointer *holder) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      dereferencepoint(holder);
    };
    std::thread other(let_go, &second);
    let_go(&first);
    other.join();
    if (fd_open(fds[1])) {
      ++left_open;
      close(fds[1]);
    }
    close(fds[0]);
  }
  share_counts(false);
  EXPECT_EQ(left_open, 0);
}

}  // namespace
