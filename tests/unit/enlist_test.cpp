// ENLIST and MATCH on nested values of several depths and mixed kinds.
#include <cmath>
#include <string>

#include "arrays/enlist.h"
#include "arrays_support.h"

namespace {

using arrays::plain;

// Runs ENLIST and MATCH programs as text through the arrays fixture, then inspects the stack they
// leave. The ENLIST tests check leaf order, type flags, depth and block counts, and also call
// enlist1 and enlist2 directly. The MATCH tests go through two helpers, one for the graded result
// and one for EXACT, which check the result's kind before handing back its number. Loops clear the
// stack after each program so that the next starts afresh.
class Enlist : public arrays::Arrays {};

TEST_F(Enlist, FlattensDepthFirst) {
  const uint32_t V = ISVECTOR;
  struct {
    const char *text, *stack;
    // COMPLEXED is expected just where leaves of different kinds meet, ISONEELEMENT for a single
    // leaf, and HASINTEGER even for an empty result.
    uint32_t flags;
  } cases[] = {
      {"((1 2) (3 (4 5)) 6) ENLIST .", "(1 2 3 4 5 6)", V | HASINTEGER},
      {"(() 7) ENLIST .", "(7)", V | ISONEELEMENT | HASINTEGER},
      {"('a' (1 2)) ENLIST .", "('a' 1 2)", V | HASASCII | HASINTEGER | COMPLEXED},
      {"(1 (2.5 ('xy' (3i4)))) ENLIST .", "(1 2.5 'x' 'y' 3:4)",
       V | HASINTEGER | HASREAL | HASASCII | HASCOMPLEX | COMPLEXED},
      {"((((((1))))) 2) ENLIST .", "(1 2)", V | HASINTEGER},
      {"(1 2 3 4)[2 2] ENLIST .", "(1 2 3 4)", V | HASINTEGER},
      {"5 ENLIST .", "(5)", V | ISONEELEMENT | HASINTEGER},
      {"5 ATOM ENLIST .", "(5)", V | ISONEELEMENT | HASINTEGER},
      {"(() ()) ENLIST .", "()", V | ISEMPTY | HASINTEGER},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    EXPECT_EQ(picture(), c.stack) << c.text;
    // The whole word is compared, so a leftover STRUCTURED from the nested operand would fail
    // here.
    EXPECT_EQ(top_->type_details, c.flags) << c.text << std::hex << " " << top_->type_details;
    EXPECT_EQ(top_->element.depth, 1) << c.text;
    clear_stack();
  }
}

TEST_F(Enlist, LeavesOutliveTheOperand) {
  // The octonion leaf holds its block once more; the nested cells are
  // released with the operand, the literal's stay.
  run_text("((1 1i1j1k1l1) (2)) DUP ENLIST .");
  const auto *leaves = static_cast<const data *>(top_->data_pointer);
  EXPECT_EQ(block_count(leaves[1].Subarray.pointer), 3);
  // DUP left a second holder of the operand in stack_[1]; ENLIST must flatten the top one without
  // disturbing it.
  EXPECT_EQ(plain(stack_[1]), "((1 1:1:1:1:1:0:0:0) (2))");
  EXPECT_EQ(picture(), "((1 1:1:1:1:1:0:0:0) (2)) (1 1:1:1:1:1:0:0:0 2)");
  EXPECT_EQ(top_->type_details & (HASOCTONION | COMPLEXED), uint32_t{HASOCTONION | COMPLEXED});
}

TEST_F(Enlist, CountsTheLeavesItCopies) {
  run_text("((1 2) (3 (4 5)) 6)");
  pointer gathered{};
  EXPECT_EQ(enlist1(&gathered, top_, top_->elements), 6u);
  // Unlike the flags of a finished ENLIST, those gathered here still carry STRUCTURED, because the
  // walk met nested cells.
  EXPECT_EQ(gathered.type_details & (HASINTEGER | STRUCTURED), uint32_t{HASINTEGER | STRUCTURED});
  data leaves[6];
  // The 3 counts top-level records, not leaves: (1 2), (3 (4 5)) and 6 expand to six. No capacity
  // is passed, so the array must already have the size enlist1 counted; the returned pointer is
  // one past the last leaf written.
  EXPECT_EQ(enlist2(leaves, static_cast<data *>(top_->data_pointer), 3), leaves + 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(leaves[i].Integer.number, i + 1);
}

class Match : public arrays::Arrays {
 protected:
  double degree(const std::string &operands) {
    run_text(operands + " MATCH .");
    EXPECT_EQ(err, "") << operands;
    double d = top_ > &stack_[0] ? static_cast<data *>(top_->data_pointer)->Real.number : -1;
    EXPECT_EQ(top_->type_details, uint32_t{ISSCALAR | HASREAL});
    EXPECT_EQ(static_cast<data *>(top_->data_pointer)->Real.subtype, LOGICAL_);
    clear_stack();
    return d;
  }
  int64_t exact(const std::string &operands) {
    run_text(operands + " EXACT MATCH .");
    EXPECT_EQ(err, "") << operands;
    int64_t e = static_cast<data *>(top_->data_pointer)->Integer.number;
    EXPECT_EQ(top_->type_details, uint32_t{ISSCALAR | HASINTEGER});
    EXPECT_EQ(static_cast<data *>(top_->data_pointer)->Integer.subtype, BOOLEAN_);
    // stack_[0] lies below the first item, so a difference of 1 means both operands were replaced
    // by one result.
    EXPECT_EQ(top_ - &stack_[0], 1);
    clear_stack();
    return e;
  }
};

TEST_F(Match, GradesLikeness) {
  struct {
    const char *operands;
    // Kind and shape weigh in as well as value: 1 against 1.0 gives 0.5, and the same six numbers
    // as 2 by 3 and 3 by 2 give 14/16.
    double degree;
  } cases[] = {
      {"(1 2 3) (1 2 3)", 1},
      {"(1 2 3) (1 2)", 6.0 / 9},
      {"1 1.0", 0.5},
      {"1 1", 1},
      {"'a' 'b'", 3.0 / 4},
      {"NaN NaN", 1},
      {"NaN 1.0", 3.0 / 4},
      {"(1 (2 3)) (1 (2 4))", 8.0 / 9},
      {"(1 (2 3)) (1 5)", 4.0 / 11},
      {"(1 2 3 4 5 6)[2 3] (1 2 3 4 5 6)[3 2]", 14.0 / 16},
      {"Inf -Inf", 3.0 / 4},
      {"1i2 1i2", 1},
      {"1i2 1i3", 3.0 / 4},
      {"1i2j3k4l5 1i2j3k4l5", 1},
      {"() ()", 1},
      {"() (1 2)", 2.0 / 7},
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(degree(c.operands), c.degree) << c.operands;
}

TEST_F(Match, ExactAsksForTheSameValue) {
  struct {
    const char *operands;
    // Kind and nesting must agree, and NaN equals itself. Shape decides between bare arrays, yet 2
    // by 2 and 4 by 1 match once each is enclosed in a further pair of parentheses.
    int64_t same;
  } cases[] = {
      {"(1 2 3) (1 2 3)", 1},
      {"(1 2 3) (1 2 4)", 0},
      {"(1 2 3 4 5 6)[2 3] (1 2 3 4 5 6)[3 2]", 0},
      {"((1 2 3 4)[2 2]) ((1 2 3 4)[4 1])", 1},
      {"1 1.0", 0},
      {"NaN NaN", 1},
      {"(1 (2 (3 4))) (1 (2 (3 4)))", 1},
      {"(1 (2 (3 4))) (1 (2 (3 5)))", 0},
      {"'abc' 'abc'", 1},
      {"1i2j3k4l5 1i2j3k4l5", 1},
      {"1i2j3k4l5 1i2j3k4l6", 0},
      {"() ()", 1},
      {"(1 2) ((1 2))", 0},
      {"Inf Inf", 1},
      {"Inf -Inf", 0},
      {"-Inf Inf", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(exact(c.operands), c.same) << c.operands;
}

TEST_F(Match, RefusesCellsThatAreNoValues) {
  // Both forms of MATCH and ENLIST must report the same number, whether the offending cell is @x
  // or a function.
  for (const char *text : {"@x 1 MATCH .", "1 MONADIC 1 FUNCTIONEND EXACT MATCH .", "@x ENLIST ."}) {
    run_text(text);
    EXPECT_EQ(reported(), 994) << text;
    clear_stack();
  }
}

}  // namespace
