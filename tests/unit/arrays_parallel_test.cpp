// The selections and reductions run right after a parallel ADD, and
// reductions whose dyadic calls on nested values go parallel themselves:
// each gives what it gives serially, flags included, and touches nothing
// a worker still writes (run under ThreadSanitizer).
#include <string>

#include "arrays_support.h"
#include "foundation/prngs.h"
#include "machine/coprocessor.h"
#include "threads_support.h"

namespace {

using arrays::show;

class ArraysParallel : public arrays::Arrays {
 protected:
  static constexpr uint32_t THREADS = 4;
  void SetUp() override {
    Arrays::SetUp();
    ASSERT_EQ(threads_.start(THREADS), THREADS);
    MIN_PARALLEL = 100;
  }
  void TearDown() override {
    threads_.stop();
    Arrays::TearDown();
  }

  // The stack after the text, on one processor or on all.
  std::string stack_after(const std::string &text, uint32_t on) {
    processors = on;
    prngs_seed = 7;
    run_text(text);
    EXPECT_EQ(err, "") << text;
    std::string s;
    for (int64_t i = 1; i <= depth(); ++i)
      s += show(at(i)) + " " + std::to_string(at(i).type_details) + "; ";
    clear_stack();
    processors = THREADS;
    return s;
  }

  worker_threads threads_;
};

TEST_F(ArraysParallel, EachRightAfterAParallelAdd) {
  const std::string sum = "5000 INTERVAL DUPLICATE ADD ";
  const std::string mask = "5000 INTERVAL 2500 SUBTRACT ";
  for (const std::string &text : {
           sum + "SUM .",
           sum + "SUMROWS .",
           sum + "SUBTRACT REDUCE .",
           sum + "0.5 ADD SUM .",
           sum + mask + "COMPRESS .",
           sum + mask + "COMPRESSLASTAXIS .",
           sum + "0 COMPRESS .",
           sum + "3 REPLICATE .",
           sum + "1 REPLICATE .",
           sum + "10 5 DEAL .",
           // Nested values: the dyadic calls of the fold go parallel.
           "MARK 5000 INTERVAL " + sum + "COLLECT SUM .",
           std::string("MARK 5000 INTERVAL 7 5000 INTERVAL COLLECT SUM ."),
           "MARK 5000 INTERVAL 5000 INTERVAL " + sum + "COLLECT SUBTRACT REDUCE .",
           // Sums a worker turns real that the main thread's slice does not.
           std::string("MARK 5000 INTERVAL 9223372036854770000 ADD 5000 INTERVAL COLLECT SUM ."),
       }) {
    std::string serial = stack_after(text, 1);
    EXPECT_EQ(stack_after(text, THREADS), serial) << text;
  }
}

TEST_F(ArraysParallel, TheFoldsCallsOnNestedValuesGoParallel) {
  uint64_t posted = jobs_posted();
  run_text("5000 INTERVAL DUPLICATE ADD .");
  EXPECT_EQ(jobs_posted(), posted + 2);
  // Every job is collected before its poster returns.
  EXPECT_FALSE(job_under_way);
  clear_stack();
  run_text("MARK 5000 INTERVAL 0.5 ADD 5000 INTERVAL COLLECT .");
  double before = from_coprocessor[1].sum_flop;
  posted = jobs_posted();
  run_text("SUM .");
  EXPECT_GT(jobs_posted(), posted);
  EXPECT_FALSE(job_under_way);
  EXPECT_GT(from_coprocessor[1].sum_flop, before);
  EXPECT_EQ(show(top()).substr(0, 12), "(2.5r 4.5r 6");
}

}  // namespace
