// The job protocol between the main thread and the worker threads: the
// hand-off and its collection, the kinds the slices report, errors in
// slices, the blocks a job holds, the slices the main thread takes over and
// the reseeding of every generator.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "support.h"
#include "threads_support.h"

namespace {

constexpr uint32_t THREADS = 4;

// Slices the tests post. Each writes its elements of the job's result; the
// element's number says which processor wrote it, and how often.
void mark_slice(pointer *, pointer *, pointer *, uint32_t p) {
  job_description &job = to_coprocessors;
  auto n = static_cast<uint32_t>(job.elements);
  for (int64_t k = LOWER(n, processors, p); k <= UPPER(n, processors, p); ++k) {
    job.result[k].Integer.type = p == 2 ? REAL : INTEGER;
    job.result[k].Integer.number += 1000 + p;
  }
  from_coprocessor[p].kinds = p == 2 ? HASREAL : HASINTEGER;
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
  add_flops(p);
}

// How the slices from 1 on are shared out: as they come, every one taken
// over by the main thread (the workers held back), or every one left to a
// worker (the main thread's own share waits until they have begun).
enum class sharing { as_they_come, main_takes_all, workers_take_all };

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
    for (uint32_t p = 1; p < THREADS; ++p) hold_back_worker(p, false);
    threads_.stop();
    Counted::TearDown();
  }

  pointer *instruction(uint16_t verb) {
    cell_.element.operator_.verb = verb;
    return &cell_;
  }

  // Hands off a job of n elements whose result stands in `top`; the main
  // thread writes slice 0 as a poster does, and `also` besides.
  template <class Also>
  job_outcome post(pointer *top, uint16_t verb, uint32_t n, sharing how, Also &&also) {
    for (uint32_t p = 1; p < THREADS; ++p) hold_back_worker(p, how == sharing::main_takes_all);
    job_description &job = begin_job(instruction(verb), top, n);
    job.result = static_cast<data *>(top->data_pointer);
    return hand_off([&] {
      for (int64_t k = 0; k <= UPPER(n, processors, 0); ++k) {
        job.result[k].Integer.type = INTEGER;
        job.result[k].Integer.number += 1000;
      }
      also();
      if (how == sharing::workers_take_all) {
        // Until every worker, woken at once, has begun its slice.
        wake_workers(true);
        for (uint32_t p = 1; p < processors; ++p)
          while ((from_coprocessor[p].slot.load() & 3) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  job_outcome post(pointer *top, uint16_t verb, uint32_t n, sharing how = sharing::as_they_come) {
    return post(top, verb, n, how, [] {});
  }

  worker_threads threads_;
  pointer cell_{};
};

TEST_F(Coprocessors, EveryElementIsWrittenOnceAndTheKindsAreMerged) {
  for (sharing how : {sharing::as_they_come, sharing::main_takes_all, sharing::workers_take_all}) {
    for (uint32_t n : {5u, 10u, 1001u, 4096u}) {
      MIN_PARALLEL = 3;
      pointer top = integer_vector(std::vector<int64_t>(n, 0));
      job_outcome o = post(&top, CONJUGATE, n, how);
      EXPECT_FALSE(job_under_way);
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
      EXPECT_EQ(o.kinds, uint64_t{HASINTEGER | HASREAL}) << n;
      EXPECT_EQ(o.error, 0);
      EXPECT_FALSE(o.stopped);
      dereferencepoint(&top);
    }
  }
}

TEST_F(Coprocessors, TheJobKeepsItsResultUntilCollected) {
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  int64_t during = 0;
  post(&top, CONJUGATE, 4000, sharing::as_they_come, [&] {
    during = live_blocks();
    // The cell lets go while the workers may still write into its block.
    drop_block(top.data_pointer);
    EXPECT_EQ(live_blocks(), during);
  });
  EXPECT_EQ(live_blocks(), during - 1);
  top.data_pointer = nullptr;
  top.type_details = 0;
  dereferencepoint(&top);
}

// While a job is pending the main thread and every worker change counts at
// once; none is lost.
TEST_F(Coprocessors, CountsChangedOnEveryThreadAtOnceStayExact) {
  for (sharing how : {sharing::workers_take_all, sharing::main_takes_all}) {
    int64_t before = live_blocks();
    pointer top = integer_vector(std::vector<int64_t>(4000, 0));
    void *held = allocate_block(8);
    for (uint32_t p = 1; p < THREADS; ++p) hold_back_worker(p, how == sharing::main_takes_all);
    job_description &job = begin_job(instruction(SIGNUM), &top, 4000);
    job.left = static_cast<data *>(held);
    hand_off([&] {
      // Woken at once, the workers change counts while this thread does.
      if (how == sharing::workers_take_all) wake_workers(true);
      count_changes();
      if (how == sharing::workers_take_all)
        for (uint32_t p = 1; p < processors; ++p)
          while ((from_coprocessor[p].slot.load() & 3) == 0) std::this_thread::yield();
    });
    EXPECT_EQ(block_count(held), int64_t{THREADS} + 1);
    EXPECT_EQ(live_blocks(), before + 3);
    for (uint32_t k = 0; k < THREADS; ++k) EXPECT_FALSE(drop_block(held));
    EXPECT_TRUE(drop_block(held));
    dereferencepoint(&top);
  }
}

TEST_F(Coprocessors, TheLowestSlicesErrorIsTheOutcomes) {
  for (sharing how : {sharing::as_they_come, sharing::main_takes_all, sharing::workers_take_all}) {
    pointer top = integer_vector(std::vector<int64_t>(4000, 0));
    A_Problem = 0;
    testing::internal::CaptureStderr();
    job_outcome o = post(&top, NEGATIVE, 4000, how);
    // Nothing is reported: the poster reports the outcome's error, the one
    // a serial run meets first, before the later slice runs out of storage.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o.error, 164);
    EXPECT_FALSE(o.stopped);
    EXPECT_EQ(A_Problem, 0);
    for (uint32_t p = 0; p < THREADS; ++p) EXPECT_EQ(from_coprocessor[p].error_number, 0);
    // The next job runs as if nothing had happened.
    EXPECT_EQ(post(&top, CONJUGATE, 4000, how).error, 0);
    dereferencepoint(&top);
  }
}

// The share's own error is the outcome's, whatever the slices after it met;
// those the workers had not begun are not computed at all.
TEST_F(Coprocessors, TheSharesErrorComesFirst) {
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  job_outcome o = post(&top, CONJUGATE, 4000, sharing::main_takes_all,
                       [] { exception(36, nullptr, nullptr); });
  EXPECT_EQ(o.error, 36);
  const auto *d = static_cast<const data *>(top.data_pointer);
  EXPECT_EQ(d[3999].Integer.number, 0);
  dereferencepoint(&top);
}

// The poster's clean-up comes after the report of an error, which it may
// read (27 marks the top as damaged), and before the report of an
// interrupt, which unwinds at once. A job that ended needs none.
TEST_F(Coprocessors, TheCleanUpFollowsAnErrorsReportAndPrecedesAnInterrupts) {
  struct row {
    job_outcome o;
    int unwind;          // the unwind's value, 0 for none
    int cleaned_seeing;  // A_Problem when the clean-up ran, -1 for no clean-up
    int problem_after;
  };
  const row rows[] = {
      {{0, 0, false}, 0, -1, 0},
      {{0, 164, false}, -1, 0, 0},
      {{0, errors::out_of_storage, false}, -1, 1, 1},
      {{0, 0, true}, -1000 - SIGINT, 0, 1},
  };
  for (const row &r : rows) {
    A_Problem = 0;
    int seen = -1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int value = recover([&] { settle_job(r.o, nullptr, nullptr, [&] { seen = A_Problem; }); });
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(value, r.unwind) << r.o.error;
    EXPECT_EQ(seen, r.cleaned_seeing) << r.o.error;
    EXPECT_EQ(A_Problem, r.problem_after) << r.o.error;
  }
  A_Problem = 0;
}

// A call that failed part way over an argument it was rewriting in place
// leaves records of kinds the value's flags do not announce: the poster's
// clean-up announces the kinds the slices wrote, without reading the
// records, and releases everything, whichever slices were written.
TEST_F(Coprocessors, AFailedSliceLeavesAValueThatCanBeReleased) {
  MIN_PARALLEL = 3;
  pointer top = integer_vector(std::vector<int64_t>(40, 0));
  auto *d = static_cast<data *>(top.data_pointer);
  for (int k = 0; k < 40; ++k) {
    d[k] = data{};
    d[k].Subarray.type = OCTONION;
    d[k].Subarray.pointer = allocate_block(sizeof(octonion));
  }
  top.type_details = ISVECTOR | HASOCTONION;
  job_description &job = begin_job(instruction(NEGATIVE), &top, 40);
  job.result = d;
  job_outcome o = hand_off([&] {
    for (int64_t k = 0; k <= UPPER(40, processors, 0); ++k) {
      drop_block(d[k].Subarray.pointer);
      d[k] = data{};
      d[k].Integer.type = INTEGER;
    }
  });
  EXPECT_EQ(o.error, 164);
  const uint64_t written = o.kinds | HASINTEGER;
  announce_records(&top, written);
  EXPECT_EQ(top.type_details & (HASOCTONION | HASINTEGER | COMPLEXED),
            HASOCTONION | HASINTEGER | COMPLEXED);
  EXPECT_EQ(recover([&] { discard_damaged(&top, ISVECTOR, written); }), 0);
  EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY});
  dereferencepoint(&top);
}

// A share that fails before it has woken the workers, however long it
// took, wakes none: the rest of the job is not wanted.
TEST_F(Coprocessors, AShareThatFailsFirstWakesNoWorker) {
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  const uint64_t before = workers_woken();
  job_outcome o = post(&top, CONJUGATE, 4000, sharing::as_they_come, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    exceptionjump(164);
  });
  EXPECT_EQ(o.error, 164);
  EXPECT_EQ(workers_woken(), before);
  for (uint32_t p = 1; p < THREADS; ++p) EXPECT_EQ(from_coprocessor[p].error_number, 0);
  dereferencepoint(&top);
}

TEST_F(Coprocessors, AVerbWithoutASliceIs993) {
  pointer top = integer_vector(std::vector<int64_t>(4000, 0));
  EXPECT_EQ(post(&top, SIN, 4000, sharing::main_takes_all).error, 993);
  EXPECT_EQ(post(&top, SIN, 4000, sharing::workers_take_all).error, 993);
  dereferencepoint(&top);
}

// SEED reseeds every processor's generator from its number; slice p draws
// from processor p's, whichever thread computes it, and its count goes to
// processor p's record.
TEST_F(Coprocessors, SeedReseedsEveryProcessorFromItsNumber) {
  install_coprocessor_handlers(handlers);
  MIN_PARALLEL = 3;
  for (sharing how : {sharing::main_takes_all, sharing::workers_take_all}) {
    pointer stack[2]{};
    stack[1] = integer_scalar(4242);
    pointer *saved = live_top;
    live_top = &stack[1];
    run r{nullptr, nullptr, &stack[1], &stack[1], nullptr, 0, 0, instruction(SEED), -1,
          false, false, 0};
    EXPECT_EQ(handlers[SEED](r), outcome::timed);
    live_top = saved;
    std::vector<double> flops(THREADS);
    for (uint32_t p = 0; p < THREADS; ++p) flops[p] = from_coprocessor[p].sum_flop;
    pointer top = integer_vector(std::vector<int64_t>(THREADS, 0));
    post(&top, ROLL, THREADS, how);
    auto *d = static_cast<data *>(top.data_pointer);
    for (uint32_t p = 1; p < THREADS; ++p) {
      int64_t state = 0;
      SEED_PRNGS(p, &state, 4242);
      EXPECT_EQ(d[p].Integer.number, static_cast<int64_t>(PRNGS(&state))) << p;
      EXPECT_EQ(from_coprocessor[p].sum_flop - flops[p], p) << p;
    }
    int64_t main_state = 0;
    SEED_PRNGS(0, &main_state, 4242);
    EXPECT_EQ(prngs_seed, main_state);
    dereferencepoint(&top);
  }
}

TEST_F(Coprocessors, FewerProcessorsTakePartAfterParallel) {
  MIN_PARALLEL = 3;
  processors = 2;
  pointer top = integer_vector(std::vector<int64_t>(100, 0));
  post(&top, CONJUGATE, 100);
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
