// Counts that several threads change at once: while a job is pending every
// worker and the main thread take and drop counts on the same nested value
// and on blocks of their own, and none is lost; of holders that let go of a
// file at once, exactly one closes it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/streams.h"
#include "foundation/tokens.h"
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
  post_job();
  race_counts();
  wait_for_coprocessors();
  EXPECT_EQ(counts_of(blocks), counts);
  EXPECT_EQ(live_blocks(), live);
  dereferencepoint(&top);
  dereferencepoint(&shared_value);
  install_slice(NOOP, static_cast<monadic_slice>(nullptr));
  threads.stop();
}

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A file value whose name every copy holds once, on an open pipe.
pointer file_on(int fd) {
  FILE *stream = fdopen(fd, "w");
  pointer file{};
  file.rank = SCALAR;
  file.type_details = ISSCALAR | HASFILE;
  file.elements = 1;
  data *d = allocate_records(1);
  d->File.type = HANDLE;
  d->File.name_pointer = stringdup("out");
  d->File.pointer = stream;
  stream_opened(d->File);
  file.data_pointer = d;
  return file;
}

// Two holders of one structure holding a file, each a copy of the other,
// let go at the same moment on two threads: whichever is the last closes
// the file. A holder that looked at the count before it dropped its own
// could find another holder still there, as the other found it, and
// neither would close.
TEST_F(SharedCounts, AFileWhoseHoldersLetGoAtOnceClosesOnce) {
  share_counts(true);
  int left_open = 0;
  for (int round = 0; round < 1000; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pointer first = nested_vector({file_on(fds[1])});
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
