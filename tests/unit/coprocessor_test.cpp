// The job protocol between the main thread and the worker threads: posting,
// collection, the kinds the slices report, errors on workers, the blocks a
// job holds and the reseeding of every generator.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "support.h"
#include "threads_support.h"

namespace {

constexpr uint32_t THREADS = 4;

// Slices the tests post. Each writes its elements of the job's result; the
// element's number says which processor wrote it, and how often.
void mark_slice(pointer *, pointer *, pointer *, uint32_t p) {
  Communicator &job = to_coprocessors;
  auto n = static_cast<uint32_t>(job.elements);
  for (int64_t k = LOWER(n, processors, p); k <= UPPER(n, processors, p); ++k) {
    job.result[k].Integer.type = p == 2 ? REAL : INTEGER;
    job.result[k].Integer.number += 1000 + p;
  }
  if (p == 2) from_coprocessor[p].datatype = HASREAL;
  else from_coprocessor[p].datatype = HASINTEGER;
}

void failing_slice(pointer *, pointer *, pointer *, uint32_t p) {
  if (p == 3) exceptionjump(27);
  if (p == 1) exception(164, nullptr, nullptr);
}

// Takes and drops counts on the job's left block and on blocks of its own,
// and keeps one count more on the left block.
constexpr int COUNT_CHANGES = 20000;
void count_changes() {
  void *held = to_coprocessors.left;
  for (int k = 0; k < COUNT_CHANGES; ++k) {
    take_block(held);
    void *own = allocate_block(8);
    take_block(own);
    drop_block(own);
    drop_block(own);
    drop_block(held);
  }
  take_block(held);
}
void counting_slice(pointer *, pointer *, pointer *, uint32_t) { count_changes(); }

void draw_slice(pointer *, pointer *, pointer *, uint32_t p, int64_t *state) {
  to_coprocessors.result[p].Integer.number = static_cast<int64_t>(PRNGS(state));
}

class Coprocessors : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    ASSERT_EQ(threads_.start(THREADS), THREADS);
    install_slice(CONJUGATE, mark_slice);
    install_slice(NEGATIVE, failing_slice);
    install_slice(ROLL, draw_slice);
    install_slice(SIGNUM, counting_slice);
    cell_ = pointer{};
    cell_.rank = OPERATOR;
  }
  void TearDown() override {
    threads_.stop();
    Counted::TearDown();
  }

  pointer *instruction(uint16_t verb) {
    cell_.element.operator_.verb = verb;
    return &cell_;
  }

  // Posts a job of n elements whose result stands in `top`; the main
  // thread writes slice 0 as a poster does.
  void post(pointer *top, uint16_t verb, uint32_t n) {
    Communicator &job = begin_job(instruction(verb), top, n);
    job.result = static_cast<data *>(top->data_pointer);
    post_job();
    for (int64_t k = 0; k <= UPPER(n, processors, 0); ++k) {
      job.result[k].Integer.type = INTEGER;
      job.result[k].Integer.number += 1000;
    }
  }

  worker_threads threads_;
  pointer cell_{};
};

TEST_F(Coprocessors, EveryElementIsWrittenOnceAndTheKindsAreMerged) {
  for (uint32_t n : {5u, 10u, 1001u, 4096u}) {
    MIN_PARALLEL = 3;
    pointer top = integer_vector(std::vector<int64_t>(n, 0));
    post(&top, CONJUGATE, n);
    wait_for_coprocessors();
    EXPECT_FALSE(job_pending());
    auto *d = static_cast<data *>(top.data_pointer);
    std::vector<int> writes(THREADS, 0);
    for (uint32_t k = 0; k < n; ++k) {
      int64_t p = d[k].Integer.number - 1000;
      ASSERT_TRUE(p >= 0 && p < THREADS) << "element " << k << " of " << n;
      ++writes[p];
    }
    for (uint32_t p = 0; p < THREADS; ++p)
      EXPECT_EQ(writes[p], UPPER(n, THREADS, p) - LOWER(n, THREADS, p) + 1) << n;
    // Slice 2 wrote reals beside the integers of the others.
    EXPECT_EQ(top.type_details & (HASINTEGER | HASREAL | COMPLEXED),
              HASINTEGER | HASREAL | COMPLEXED)
        << n;
    dereferencepoint(&top);
  }
}

TEST_F(Coprocessors, TheJobKeepsItsResultUntilCollected) {
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  post(&top, CONJUGATE, 4000);
  int64_t during = live_blocks();
  // The cell lets go while the workers still write into its block.
  drop_block(top.data_pointer);
  EXPECT_EQ(live_blocks(), during);
  top.data_pointer = nullptr;
  top.type_details = 0;
  wait_for_coprocessors();
  EXPECT_EQ(live_blocks(), during - 1);
  dereferencepoint(&top);
}

// While a job is pending the main thread and every worker change counts at
// once; none is lost.
TEST_F(Coprocessors, CountsChangedOnEveryThreadAtOnceStayExact) {
  int64_t before = live_blocks();
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  void *held = allocate_block(8);
  Communicator &job = begin_job(instruction(SIGNUM), &top, 4000);
  job.left = static_cast<data *>(held);
  post_job();
  count_changes();
  wait_for_coprocessors();
  EXPECT_EQ(block_count(held), int64_t{THREADS} + 1);
  EXPECT_EQ(live_blocks(), before + 3);
  for (uint32_t k = 0; k < THREADS; ++k) EXPECT_FALSE(drop_block(held));
  EXPECT_TRUE(drop_block(held));
  dereferencepoint(&top);
}

TEST_F(Coprocessors, AWorkersErrorIsReportedOnceCollected) {
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  Communicator &job = begin_job(instruction(NEGATIVE), &top, 4000);
  job.result = static_cast<data *>(top.data_pointer);
  post_job();
  int number = 0;
  A_Problem = 0;
  int value = recover([] { wait_for_coprocessors(); }, &number);
  // The lowest processor's error is the one reported: the one a serial run
  // meets first, before the later slice runs out of storage.
  EXPECT_EQ(value, -1);
  EXPECT_EQ(number, 164);
  EXPECT_EQ(A_Problem, 0);
  A_Problem = 0;
  for (uint32_t p = 0; p < THREADS; ++p) EXPECT_EQ(from_coprocessor[p].error_number, 0);
  // The next job runs as if nothing had happened.
  EXPECT_EQ(recover([&] {
              post(&top, CONJUGATE, 4000);
              wait_for_coprocessors();
            }),
            0);
  dereferencepoint(&top);
}

TEST_F(Coprocessors, AFailedSliceLeavesAValueThatCanBeReleased) {
  MIN_PARALLEL = 3;
  pointer top = integer_vector(std::vector<int64_t>(40, 0));
  top.type_details = ISVECTOR | HASOCTONION;
  auto *d = static_cast<data *>(top.data_pointer);
  for (int k = 0; k < 40; ++k) d[k] = data{};
  Communicator &job = begin_job(instruction(NEGATIVE), &top, 40);
  job.result = d;
  post_job();
  for (int64_t k = 0; k <= UPPER(40, processors, 0); ++k) {
    d[k].Subarray.type = OCTONION;
    d[k].Subarray.pointer = allocate_block(sizeof(octonion));
  }
  int number = 0;
  EXPECT_EQ(recover([] { wait_for_coprocessors(); }, &number), -1);
  EXPECT_EQ(number, 164);
  A_Problem = 0;
  EXPECT_EQ(top.type_details & (HASOCTONION | HASINTEGER | COMPLEXED),
            HASOCTONION | HASINTEGER | COMPLEXED);
  EXPECT_EQ(recover([&] { dereferencepoint(&top); }), 0);
}

// In place, the records a failed slice did not reach are still the
// argument's own, of kinds the result cell no longer announces: the
// collection announces them again, so that their blocks go with the value.
TEST_F(Coprocessors, AFailedSliceInPlaceKeepsTheArgumentsRecordsAnnounced) {
  MIN_PARALLEL = 3;
  pointer top = integer_vector(std::vector<int64_t>(40, 0));
  auto *d = static_cast<data *>(top.data_pointer);
  for (int k = 0; k < 40; ++k) {
    d[k] = data{};
    d[k].Subarray.type = OCTONION;
    d[k].Subarray.pointer = allocate_block(sizeof(octonion));
  }
  Communicator &job = begin_job(instruction(NEGATIVE), &top, 40);
  job.result = d;
  post_job();
  // Slice 0 overwrites its octonions with integers, and the poster's tail
  // announces what slice 0 wrote.
  for (int64_t k = 0; k <= UPPER(40, processors, 0); ++k) {
    drop_block(d[k].Subarray.pointer);
    d[k] = data{};
    d[k].Integer.type = INTEGER;
  }
  top.type_details = ISVECTOR | HASINTEGER;
  int number = 0;
  EXPECT_EQ(recover([] { wait_for_coprocessors(); }, &number), -1);
  EXPECT_EQ(number, 164);
  EXPECT_EQ(top.type_details & (HASOCTONION | HASINTEGER | COMPLEXED),
            HASOCTONION | HASINTEGER | COMPLEXED);
  dereferencepoint(&top);
}

TEST_F(Coprocessors, AVerbWithoutASliceIs993) {
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  Communicator &job = begin_job(instruction(SIN), &top, 4000);
  job.result = static_cast<data *>(top.data_pointer);
  post_job();
  int number = 0;
  EXPECT_EQ(recover([] { wait_for_coprocessors(); }, &number), -1);
  EXPECT_EQ(number, 993);
  dereferencepoint(&top);
}

TEST_F(Coprocessors, SeedReseedsEveryWorkerFromItsNumber) {
  pointer top = integer_vector(std::vector<int64_t>(THREADS, 0));
  pointer seed = integer_scalar(4242);
  // SEED as the instruction runs it.
  Communicator &job = begin_job(instruction(SEED), &seed, 0);
  job.seed = 4242;
  post_job();
  wait_for_coprocessors();
  Communicator &draws = begin_job(instruction(ROLL), &top, THREADS);
  draws.result = static_cast<data *>(top.data_pointer);
  post_job();
  wait_for_coprocessors();
  auto *d = static_cast<data *>(top.data_pointer);
  for (uint32_t p = 1; p < THREADS; ++p) {
    int64_t state = 0;
    SEED_PRNGS(p, &state, 4242);
    EXPECT_EQ(d[p].Integer.number, static_cast<int64_t>(PRNGS(&state))) << p;
  }
  dereferencepoint(&seed);
  dereferencepoint(&top);
}

TEST_F(Coprocessors, FewerProcessorsTakePartAfterParallel) {
  MIN_PARALLEL = 3;
  processors = 2;
  pointer top = integer_vector(std::vector<int64_t>(100, 0));
  post(&top, CONJUGATE, 100);
  wait_for_coprocessors();
  auto *d = static_cast<data *>(top.data_pointer);
  for (uint32_t k = 0; k < 100; ++k) EXPECT_EQ(d[k].Integer.number, k < 50 ? 1000 : 1001) << k;
  dereferencepoint(&top);
}

TEST(JobVerb, OperatorInstructionsPostTheirAdverb) {
  pointer c{};
  c.rank = OPERATOR;
  struct {
    uint16_t verb, adverb, expected;
  } cases[] = {{REDUCE, ADD, ADD},      {OUTERPRODUCT, MULTIPLY, MULTIPLY},
               {POW2, 0, POWER},        {LOG10, 0, LOGARITHM},
               {INTERVAL, 7, INTERVAL}, {SCANLASTAXIS, MAXIMUM, MAXIMUM}};
  for (const auto &k : cases) {
    c.element.operator_.verb = k.verb;
    c.element.operator_.adverb = k.adverb;
    EXPECT_EQ(job_verb(&c), k.expected) << k.verb;
  }
}

}  // namespace
