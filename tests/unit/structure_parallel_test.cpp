// Every array instruction right after a parallel ADD, whose workers may
// still be writing the operand: each must collect them before it reads,
// moves or releases the value. Runs under ThreadSanitizer.
#include <string>

#include "arrays_support.h"
#include "scalar/dyadic.h"
#include "threads_support.h"

namespace {

using arrays::plain;

// Runs array instructions on a sum whose ADD went to worker threads, and checks the value each
// leaves on the stack. The fixture starts four threads, installs the sliced ADD and lowers
// MIN_PARALLEL to 100, which the 2000-element sums far exceed. The test then feeds one program
// text per case through run_text and compares err and the top value.
class StructureParallel : public arrays::Arrays {
 protected:
  void SetUp() override {
    arrays::Arrays::SetUp();
    ASSERT_EQ(threads_.start(4), 4u);
    install_slice(ADD, vec_add);
    MIN_PARALLEL = 100;
  }
  void TearDown() override {
    // The stack is emptied while the workers still run, because it may hold values they wrote; the
    // base fixture goes last, in the reverse of SetUp.
    clear_stack();
    threads_.stop();
    arrays::Arrays::TearDown();
  }
  worker_threads threads_;
};

TEST_F(StructureParallel, EachInstructionCollectsThePendingSum) {
  // The sum runs from 2 to 4000, so REVERSE FIRST reads its last element, 4000. FIRST of the
  // matrix keeps the first 40 elements, the last of which is 80.
  const std::string sum = "2000 INTERVAL DUP ADD ";
  const std::string matrix = "2000 INTERVAL (40 50) RESHAPE DUP ADD ";
  struct {
    std::string text;
    const char *top;
  } cases[] = {
      {sum + "SHAPE .", "(2000)"},
      {sum + "RANK .", "1"},
      {sum + "DEPTH .", "1"},
      {sum + "RAVEL REVERSE FIRST .", "4000"},
      {matrix + "RAVEL REVERSE FIRST .", "4000"},
      {sum + "ENCLOSE FIRSTONE REVERSE FIRST .", "4000"},
      {sum + "ENCLOSE DISCLOSE REVERSE FIRST .", "4000"},
      {sum + "FIRST .", "2"},
      {matrix + "FIRST REVERSE FIRST .", "80"},
      {sum + "REST REVERSE FIRST .", "4000"},
      {sum + "RREST REVERSE FIRST .", "4000"},
      {sum + "ENLIST REVERSE FIRST .", "4000"},
      {sum + "MIRROR FIRST .", "4000"},
      {sum + "REVERSE FIRST .", "4000"},
      {matrix + "TRANSPOSE REVERSE FIRSTONE .", "4000"},
      {"1 " + sum + "CATENATE REVERSE FIRST .", "4000"},
      {sum + "7 CATENATE REVERSE REST FIRST .", "4000"},
      {sum + "DUP " + sum + "MATCH .", "1"},
      {sum + "DUP " + sum + "EXACT MATCH .", "1"},
      {sum + "ENASCII REVERSE FIRST .", "4000"},
      {sum + "DEASCII REVERSE FIRST .", "4000"},
      {sum + "ENCAPSULATE REVERSE FIRST .", "4000"},
      {sum + "DECAPSULATE REVERSE FIRST .", "(4000)"},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    EXPECT_EQ(plain(top()), c.top) << c.text;
    clear_stack();
  }
}

}  // namespace
