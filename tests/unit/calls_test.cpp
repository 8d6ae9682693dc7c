// Calls of user functions: the frame each kind of header makes and leaves,
// errors at and inside a call, recursion, YIELD's continuation, OPERATOR,
// EXECUTE of functions and of text, and the scopes of $ names.
#include <string>

#include "foundation/tokens.h"
#include "machine/machine.h"
#include "running_support.h"

namespace {

using stack_text::show;

pointer *body_of(const pointer &function) { return static_cast<pointer *>(function.data_pointer); }

class Calls : public Running {
 protected:
};

TEST_F(Calls, EachKindOfHeaderLeavesItsFrame) {
  const stack_case cases[] = {
      {"1 2 DYADIC SWAP FUNCTIONEND EXECUTE .", 0, "2 1"},
      {"1 2 3 DYADIC DISCARD FUNCTIONEND EXECUTE 9 .", 0, "1 2 9"},
      {"1 2 3 TRIADIC COUNTSTACK FUNCTIONEND EXECUTE .", 0, "1 2 3 3"},
      // Locals: more results than locals, fewer, none at all.
      {"1 2 3 VARS 2 DYADIC DUP DUP DUP FUNCTIONEND EXECUTE .", 0, "1 2 3 3 3 3"},
      {"1 2 3 VARS 3 DYADIC DISCARD FUNCTIONEND EXECUTE .", 0, "1 2"},
      {"1 2 3 VARS 2 DYADIC CLEAR FUNCTIONEND EXECUTE 9 .", 0, "1 9"},
      {"7 VARS 1 MONADIC DISCARD FUNCTIONEND EXECUTE COUNTSTACK .", 0, "0"},
      {"1 2 VARS 2 MONADIC MARK COUNTSTACK FUNCTIONEND EXECUTE .", 0, "1 2 M 2"},
      {"1 2 3 ARGS 2 VARS 1 FUNCTION COUNTSTACK FUNCTIONEND EXECUTE .", 0, "1 2 3 2"},
      // The whole stack is a NEADIC function's, in its caller's frame.
      {"1 2 3 : DISCARD DISCARD ; EXECUTE 9 .", 0, "1 9"},
      {"1 2 NEADIC CLEAR 5 FUNCTIONEND EXECUTE .", 0, "5"},
      {"1 2 FUNCTION COUNTSTACK FUNCTIONEND EXECUTE .", 0, "1 2 2"},
      // A niladic function sees none of its caller's values.
      {"1 2 NILADIC 7 COUNTSTACK FUNCTIONEND EXECUTE .", 0, "1 2 7 1"},
      {"1 2 VARS 2 NILADIC 7 FUNCTIONEND EXECUTE .", 0, "1 2 7"},
      {"1 2 NILADIC DUP FUNCTIONEND EXECUTE 9 .", 800, "1 2 9"},
      // RETURN and 0 JUMP end the body as FUNCTIONEND does.
      {"1 2 MONADIC DUP RETURN 9 FUNCTIONEND EXECUTE 8 .", 0, "1 2 2 8"},
      {"1 VARS 2 MONADIC DUP RETURN 9 FUNCTIONEND EXECUTE 8 .", 0, "1 1 8"},
      {"1 VARS 2 MONADIC DUP 0 JUMP 9 FUNCTIONEND EXECUTE 8 .", 0, "1 1 8"},
  };
  expect_stacks(cases);
}

TEST_F(Calls, ErrorsEndOnlyTheRunTheyHappenIn) {
  const stack_case cases[] = {
      // At the call: the function is gone, nothing else has moved.
      {"1 DYADIC SWAP FUNCTIONEND EXECUTE 9 .", 800, "1"},
      {"1 2 VARS -1 MONADIC DUP FUNCTIONEND EXECUTE 9 .", 806, "1 2"},
      {"EXECUTE .", 800, ""},
      // The caller's frame bounds a call made inside it.
      {"1 2 MONADIC DYADIC FUNCTIONEND EXECUTE 9 FUNCTIONEND EXECUTE 8 .", 800, "1 2 8"},
      // Inside: the call ends, its unset locals stay, the caller goes on.
      {"1 2 3 VARS 2 DYADIC &1 FUNCTIONEND EXECUTE 9 .", 23, "1 U U 2 3 9"},
      {"1 MONADIC NILADIC DUP FUNCTIONEND EXECUTE 5 FUNCTIONEND EXECUTE 9 .", 800, "1 5 9"},
  };
  expect_stacks(cases);
}

TEST_F(Calls, LocalsMayFillTheStackUpToItsLimit) {
  run_fresh("7 .");
  const long room = stacktop - top_;
  run_text("VARS " + std::to_string(room + 1) + " MONADIC 8 FUNCTIONEND EXECUTE .");
  EXPECT_TRUE(reported(806)) << err;
  EXPECT_EQ(picture(), "7");
  run_text("VARS " + std::to_string(room) + " MONADIC 8 FUNCTIONEND EXECUTE .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "7 8");
}

TEST_F(Calls, RecursionThroughAnOperatorEndsWithStackFull) {
  // No pushes: the limit on nested runs stops it.
  run_fresh("'f' AT NILADIC f FUNCTIONEND OPERATOR SWAP SET .");
  run_text("5 f 6 .");
  EXPECT_TRUE(reported(806)) << err;
  EXPECT_EQ(picture(), "5 6");
  // A push at every level: the stack's limit stops it, each level ending.
  run_fresh("'g' AT NILADIC 1 g 2 FUNCTIONEND OPERATOR SWAP SET .");
  run_text("g .");
  EXPECT_TRUE(reported(806)) << err;
  EXPECT_EQ(top_, stacktop + 1);
  for (const pointer *p = &stack_[1]; p <= top_; ++p) ASSERT_EQ(show(*p), "1");
  run_fresh("4 f 3 .");
  EXPECT_EQ(picture(), "4 3");
}

TEST_F(Calls, ConditionalCellsAreIntactWhenTheBodyRunsAgain) {
  // A taken RETURN ?Y must not stay a plain RETURN for the next call.
  run_fresh("'f' AT MONADIC DUP CHECK RETURN ?Y 8 FUNCTIONEND SWAP SET .");
  run_text("1 f EXECUTE 0 f EXECUTE .");
  EXPECT_EQ(picture(), "1 0 8");
  // A recursive call through EXECUTE ?Y meets its cell as a condition.
  run_fresh("'h' AT MONADIC CHECK 0 h EXECUTE ?Y 5 FUNCTIONEND SWAP SET .");
  run_text("1 h EXECUTE .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "0 F 5 5");
}

TEST_F(Calls, ARunningFunctionMayRebindItsOwnName) {
  run_fresh("'f' AT NILADIC 0 'f' AT SET 7 FUNCTIONEND SWAP SET .");
  run_text("f EXECUTE 8 f .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "7 8 0");
}

TEST_F(Calls, YieldGivesTheFunctionAContinuation) {
  run_fresh("3 VARS 2 MONADIC 4 NILADIC 9 FUNCTIONEND YIELD 6 FUNCTIONEND EXECUTE .");
  ASSERT_TRUE(reported(0)) << err;
  ASSERT_EQ(picture(), "3 4 F");
  pointer *outer = body_of(cells()[1]);
  const pointer &inner = outer[2];
  ASSERT_EQ(inner.rank, FUNCTION);
  // A body of its own: the one in the definition is no longer shared.
  pointer *body = body_of(*top_);
  EXPECT_NE(body, body_of(inner));
  EXPECT_EQ(block_count(body_of(inner)), 1);
  EXPECT_EQ(body_of(inner)[0].Named_Union.ConTinue, nullptr);
  data *saved = body[0].Named_Union.ConTinue;
  ASSERT_NE(saved, nullptr);
  const continuation &k = saved->Continuation;
  EXPECT_EQ(k.type, 241u);
  // The frame from its locals to the function on top: five cells.
  EXPECT_EQ(k.sppoint, 4u);
  EXPECT_EQ(k.framepoint, 2u);
  EXPECT_EQ(block_size(saved), sizeof(continuation) + 5 * sizeof(pointer));
  const auto *cell = reinterpret_cast<const pointer *>(saved + 1);
  EXPECT_EQ(show(cell[0]) + " " + show(cell[1]) + " " + show(cell[2]) + " " + show(cell[3]),
            "U U 3 4");
  EXPECT_EQ(cell[4].rank, FUNCTION);

  // A second YIELD replaces the continuation; the fixture checks the old
  // one is released.
  run_text("YIELD 5 .");
  EXPECT_EQ(picture(), "3 4 F");
  ASSERT_NE(body_of(*top_)[0].Named_Union.ConTinue, nullptr);
  EXPECT_EQ(body_of(*top_)[0].Named_Union.ConTinue->Continuation.sppoint, 2u);
  // Called, it runs its body.
  run_text("EXECUTE .");
  EXPECT_EQ(picture(), "3 4 9");
}

TEST_F(Calls, YieldAndYieldtoNeedAFunction) {
  const stack_case cases[] = {
      {"1 2 YIELD 3 .", 950, "1 2"},
      {"YIELD 3 .", 950, ""},
      {"5 MONADIC YIELD 7 FUNCTIONEND EXECUTE 8 .", 950, "5 8"},
      {"1 2 YIELDTO 3 .", 950, "1 2"},
      // The caller's function lies outside the frame.
      {"NILADIC 7 FUNCTIONEND NILADIC YIELDTO FUNCTIONEND EXECUTE 9 .", 800, "F 9"},
      // YIELDTO calls, then ends the run it is in.
      {"1 MONADIC NILADIC 7 FUNCTIONEND YIELDTO 8 FUNCTIONEND EXECUTE 9 .", 0, "1 7 9"},
  };
  expect_stacks(cases);
}

TEST_F(Calls, OperatorMarksAPrivateBody) {
  run_fresh("NILADIC 7 FUNCTIONEND OPERATOR .");
  const pointer &definition = cells()[0];
  ASSERT_EQ(top_->rank, FUNCTION);
  pointer *body = body_of(*top_);
  EXPECT_NE(body, body_of(definition));
  EXPECT_EQ(block_count(body_of(definition)), 1);
  EXPECT_EQ(block_count(body), 1);
  EXPECT_FALSE(body_of(definition)[0].type_details & ISOPERATOR);
  EXPECT_TRUE(body[0].type_details & ISOPERATOR);
  EXPECT_TRUE(top_->type_details & ISOPERATOR);

  // Held by the stack alone, the body is marked where it is.
  run_fresh("NILADIC 7 FUNCTIONEND .");
  body = body_of(*top_);
  run_text("OPERATOR .");  // assembling released the defining cell's hold
  EXPECT_EQ(body_of(*top_), body);
  EXPECT_TRUE(body[0].type_details & ISOPERATOR);

  // Only a function is marked.
  run_fresh("5 OPERATOR .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "5");
}

TEST_F(Calls, AnOperatorRunsWhenItsNameIsRead) {
  run_fresh("'d' AT MONADIC DUP FUNCTIONEND OPERATOR SWAP SET "
            "'p' AT MONADIC DUP FUNCTIONEND SWAP SET .");
  run_text("4 d 5 p .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "4 4 5 F");
}

TEST_F(Calls, ExecuteRunsTextUnitByUnit) {
  const stack_case cases[] = {
      {"'1 2 SWAP' EXECUTE .", 0, "2 1"},
      {"'1 2 . 3' EXECUTE 4 .", 0, "1 2 3 4"},
      {"'' EXECUTE 4 .", 0, "4"},
      // The text runs in the frame of the function that executes it.
      {"1 2 MONADIC 'COUNTSTACK' EXECUTE FUNCTIONEND EXECUTE .", 0, "1 2 1"},
      // A function the text defines outlives the text's cells.
      {"'NILADIC 4 FUNCTIONEND' EXECUTE EXECUTE .", 0, "4"},
      // An error ends its unit; the next unit and the caller go on.
      {"'1 5 ?Y 3 . 4' EXECUTE 9 .", 147, "1 4 9"},
      // Only functions and texts run; the value stays.
      {"5 EXECUTE 9 .", 995, "5"},
      {"(1 2) EXECUTE .", 995, "(1 2)"},
      {"1 (2 3) COLLECT EXECUTE .", 995, "(1 (2 3))"},
      {"'ab' 'cd' COLLECT EXECUTE .", 995, "('ab' 'cd')"},
      {"1 'a' :] EXECUTE .", 995, "(1 'a')"},
  };
  expect_stacks(cases);
}

// An error that unwinds past EXECUTE (to the fixture's recovery point here)
// leaves the text's unit behind unless the instruction's array releases
// it; the fixture counts the blocks.
TEST_F(Calls, AnUnwindThroughExecuteReleasesTheTextsUnit) {
  const stack_case cases[] = {
      {"'(1 2) (1 2 3) +' EXECUTE 9 .", 17, "(1 2) (1 2 3)"},
      {"'@x ..' EXECUTE 9 .", 142, "@x"},  // the address stays
      {"'1 ''(4 5) (1 2 3) ADD'' EXECUTE 2' EXECUTE 9 .", 17, "1 (4 5) (1 2 3)"},
      {"NILADIC '(1 2) (1 2 3) +' EXECUTE FUNCTIONEND EXECUTE 9 .", 17, "(1 2) (1 2 3)"},
      {"'(1 2) (1 2 3) +' ASSEMBLE EXECUTE 9 .", 17, "(1 2) (1 2 3)"},
  };
  expect_stacks(cases);
  // Storage that runs out anywhere, while assembling or running.
  for (const char *text : {"'(1 2) (3 4) + . ''(5 6) 7'' EXECUTE' EXECUTE .",
                           "1 MONADIC '(2 3) +' EXECUTE FUNCTIONEND EXECUTE ."}) {
    int64_t allocations = 0;
    for (bool failed = true; failed; ++allocations) {
      clear_stack();
      run_at(text, 1, allocations);
      failed = reported(27);
    }
    EXPECT_GT(allocations, 5) << text;
  }
}

TEST_F(Calls, ExecutedTextEndsAtAZeroByte) {
  clear_stack();
  pointer text = char_vector("1 2_ 3");
  static_cast<data *>(text.data_pointer)[3].Ascii.character = 0;
  push(text);
  run_text("EXECUTE .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "1 2");
}

TEST_F(Calls, ACharacterMatrixIsNotText) {
  clear_stack();
  pointer matrix = char_vector("1234");
  drop_block(matrix.shape_pointer);
  matrix.shape_pointer = shape_of({2, 2});
  matrix.rank = 2;
  matrix.type_details = ISARRAY | HASASCII;
  push(matrix);
  run_text("EXECUTE .");
  EXPECT_TRUE(reported(995)) << err;
  EXPECT_EQ(top_, &stack_[1]);
  EXPECT_EQ(top_->rank, 2);
}

TEST_F(Calls, DollarNamesLiveInTheFunctionsScope) {
  // $y is the function's own: set afresh at every call, never global.
  run_fresh("'f' AT MONADIC @$y SET $y $y FUNCTIONEND SWAP SET .");
  run_text("5 f EXECUTE 6 f EXECUTE .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "5 5 6 6");
  run_fresh("'y' GET .");
  EXPECT_EQ(picture(), "()");
  // Each level of a recursion enters the scope and leaves it, the deepest
  // by an error.
  run_fresh("'r' AT NILADIC 1 @$n SET $n r FUNCTIONEND OPERATOR SWAP SET .");
  run_text("r .");
  EXPECT_TRUE(reported(806)) << err;
  EXPECT_EQ(top_, stacktop + 1);
  run_fresh("'n' GET .");
  EXPECT_EQ(picture(), "()");
}

}  // namespace
