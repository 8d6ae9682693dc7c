// The control-flow instructions: what each leaves on the stack, graded truth
// drawn from the main thread's generator, jumps to labels, the errors, and
// conditional cells that are back in their form after every run.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/hypercomplex.h"
#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/machine.h"
#include "running_support.h"

namespace {

class Control : public Running {
 protected:
  void SetUp() override {
    Running::SetUp();
    SEED_PRNGS(0, &prngs_seed, 12345);
  }
  // Runs one unit as a nested run on a cleared stack.
  void run_text(const std::string &text, int64_t allocations = -1) override {
    clear_stack();
    run_at(text, 1, allocations);
  }

  // The first conditional instruction cell of the unit.
  pointer *conditional_cell() {
    for (pointer *p = cells(); p->type_details != END; ++p)
      if (p->rank == OPERATOR &&
          (p->element.operator_.verb == IF_YES || p->element.operator_.verb == IF_NO))
        return p;
    return nullptr;
  }
  void expect_error(const std::string &text) {
    EXPECT_EQ(err.rfind("\n" + text + "\n", 0), 0u) << err;
  }
  static std::string decimal(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12f", x);
    return text;
  }
  // The next draw of the main thread's generator, without taking it.
  static double next_draw() {
    int64_t s = prngs_seed;
    return static_cast<double>(PRNGS(&s)) / 2147483647.0;
  }
};

TEST_F(Control, EachTextLeavesItsStack) {
  struct {
    const char *text, *stack;
  } cases[] = {
      {"5 CHECK 1 ?Y 0 ?N .", "1"},
      {"0 CHECK 1 ?Y 0 ?N .", "0"},
      {"-3 CHECK 1 ?Y 0 ?N .", "0"},
      {"(1 2 3) CHECK 1 ?Y 0 ?N .", "1"},
      {"() CHECK 1 ?Y 0 ?N .", "0"},
      {"'ab' CHECK 1 ?Y 0 ?N .", "1"},
      {"1 CHECK 2 3 SWAP ?Y .", "3 2"},
      {"0 CHECK 2 3 SWAP ?Y .", "2 3"},
      {"0 CHECK 2 3 SWAP ?N .", "3 2"},
      {"1 CHECK 2 3 SWAP ?Y SWAP ?N .", "3 2"},
      {"1 7 IF .", "7"},
      {"0 7 IF .", "()"},
      {"-1 (7 8) IF .", "()"},
      {"1.0 7 IF .", "7"},
      {"0.0 7 IF .", "()"},
      {"() JUMP 4 .", "4"},
      {"1 2 0 JUMP 4 .", "1 2"},
      {"(0 9) JUMP 4 .", ""},
      {"1 1 1 %L DISCARD COUNTSTACK CHECK @%L ?Y JUMP ?Y 7 .", "7"},
      {"1 CHECK 1 1 %L DISCARD COUNTSTACK CHECK @%L JUMP ?Y 7 .", "6 7"},
      {"@%E JUMP 1 %L 2 %E 3 .", "3"},
      {"5 JUMP 1 2 3 .", "3"},
      {"6 JUMP 1 2 3 .", ""},
      // The END cell again, once an earlier jump has found it.
      {"3 JUMP 7 7 JUMP 1 .", "7"},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(picture(), c.stack) << c.text;
    EXPECT_EQ(err, "") << c.text;
  }
}

TEST_F(Control, GradedTruthIsDecidedByTheNextDraw) {
  // Just above the draw gives 1, just below 0; each CHECK takes one draw.
  for (double delta : {1e-9, -1e-9}) {
    double x = next_draw();
    std::string t = decimal(x + delta);
    run_text(t + " CHECK 1 ?Y 0 ?N .");
    EXPECT_EQ(picture(), delta > 0 ? "1" : "0") << t;
    EXPECT_NE(next_draw(), x);
  }
  // Certain real truths still draw once; integers never draw.
  for (const char *text : {"1.0 CHECK .", "0.0 CHECK .", "-0.5 CHECK .", "2.5 CHECK ."}) {
    int64_t once = prngs_seed;
    PRNGS(&once);
    run_text(text);
    EXPECT_EQ(prngs_seed, once) << text;
  }
  // An integer truth for IF, or a real at an end or past it, takes no draw.
  int64_t before = prngs_seed;
  run_text("1 CHECK 0 CHECK 1 7 IF 0.0 8 IF 1.5 9 IF 1.0 10 IF -0.5 11 IF .");
  EXPECT_EQ(prngs_seed, before);
  EXPECT_EQ(picture(), "7 () 9 10 ()");
  // A NaN for IF is false, after one draw.
  int64_t once = prngs_seed;
  PRNGS(&once);
  run_text("nan 7 IF .");
  EXPECT_EQ(prngs_seed, once);
  EXPECT_EQ(picture(), "()");
  double x = next_draw();
  run_text(decimal(x + 1e-9) + " 7 IF .");
  EXPECT_EQ(picture(), "7");
}

TEST_F(Control, HypercomplexTruthIsOneLessItsContradiction) {
  run_text("1i2 .");
  uint64_t flops = 0;
  double t = 1.0 - contradict_c(static_cast<const data *>(top_->data_pointer), flops);
  bool expected = t > next_draw();
  run_text("1i2 CHECK 1 ?Y 0 ?N .");
  EXPECT_EQ(picture(), expected ? "1" : "0");
}

TEST_F(Control, NanLeavesTheConditionUndecided) {
  int64_t before = prngs_seed;
  run_text("nan CHECK 1 ?Y .");
  EXPECT_EQ(prngs_seed, before);
  expect_error("147 - no CHECK before IF_YES in the sentence.");
  run_text("1 CHECK nan CHECK DISCARD ?N .");
  expect_error("148 - no CHECK before IF_NO in the sentence.");
}

TEST_F(Control, EveryErrorHasItsText) {
  struct {
    const char *text, *error, *stack;
  } cases[] = {
      {"5 ?Y .", "147 - no CHECK before IF_YES in the sentence.", ""},
      {"5 ?N .", "148 - no CHECK before IF_NO in the sentence.", ""},
      {"1 2 SWAP ?Y .", "147 - no CHECK before IF_YES in the sentence.", "1 2"},
      {"CHECK .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"7 IF .", "800 - not enough arguments on stack for the reqested operation.", "7"},
      {"JUMP .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"GOTO .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"(1 2) 7 IF .", "801 - argument to IF must be scalar or one element.", "7 (1 2)"},
      {"'a' 7 IF .", "802 - IF is not available for the given data type.", "7 'a'"},
      {"'a' CHECK .", "804 - CHECK is not available for the given data type.", "'a'"},
      {"5 GOTO .", "993 - instruction ignored -- not implemented yet.", "5"},
      {"2.5 JUMP .", "138 - argument to jump and goto must be NIL, 0 or positive integer.",
       "2.5"},
      {"-1 JUMP .", "138 - argument to jump and goto must be NIL, 0 or positive integer.",
       "-1"},
      {"'a' JUMP .", "138 - argument to jump and goto must be NIL, 0 or positive integer.",
       "'a'"},
      {"7 JUMP 1 .", "139 - can not use a non-initialized JUMP address.", "7"},
      {"3 JUMP 7 8 JUMP 1 .", "139 - can not use a non-initialized JUMP address.", "7 8"},
      {"@%M JUMP .", "23 - this name has no meaning yet. Please ASSIGN or SET it first.", ""},
  };
  for (auto &c : cases) {
    run_text(c.text);
    expect_error(c.error);
    EXPECT_EQ(picture(), c.stack) << c.text;
  }
}

TEST_F(Control, ConditionalCellsKeepTheirFormOnEveryPath) {
  auto expect_form = [&](const char *text, uint16_t verb, uint16_t inner) {
    pointer *c = conditional_cell();
    ASSERT_NE(c, nullptr) << text;
    EXPECT_EQ(c->element.operator_.verb, verb) << text;
    EXPECT_EQ(c->element.operator_.adverb, inner) << text;
    EXPECT_EQ(c->elements, 0u) << text;
  };
  for (const char *text : {"0 CHECK 1 2 SWAP ?Y .", "1 CHECK 1 2 SWAP ?Y .",
                           "1 CHECK 1 2 SWAP ?Y 1 2 SWAP ?Y ."}) {
    run_text(text);
    expect_form(text, IF_YES, SWAP);
  }
  // The inner instruction fails; JUMP leaves the cell; an unwind.
  run_text("1 CHECK DUP ?Y .");
  expect_error("800 - not enough arguments on stack for the reqested operation.");
  expect_form("DUP ?Y", IF_YES, DUPLICATE);
  run_text("1 1 %L DISCARD COUNTSTACK CHECK @%L ?Y JUMP ?Y .");
  expect_form("JUMP ?Y", IF_YES, JUMP);
  run_text("0 CHECK 7 JUMP ?N .");
  expect_form("JUMP ?N", IF_NO, JUMP);
  run_text("1 CHECK COUNTSTACK ?Y .", 0);
  EXPECT_EQ(picture(), "");
  expect_form("COUNTSTACK ?Y", IF_YES, COUNTSTACK);
  // Conditional twice: both levels come back.
  run_text("1 CHECK 1 2 SWAP ?Y ?N .");
  pointer *c = conditional_cell();
  EXPECT_EQ(c->element.operator_.verb, IF_NO);
  EXPECT_EQ(c->element.operator_.adverb, IF_YES);
  EXPECT_EQ(c->elements, uint32_t{SWAP});
}

TEST_F(Control, FalseIfEmptiesInPlace) {
  run_text("0 (7 8 9) IF .");
  EXPECT_EQ(top_->rank, VECTOR);
  EXPECT_EQ(top_->element.depth, 1);
  EXPECT_EQ(top_->type_details, uint32_t{ISEMPTY | ISVECTOR});
  EXPECT_EQ(top_->elements, 0u);
  EXPECT_EQ(top_->data_pointer, nullptr);
  EXPECT_EQ(top_->shape_pointer->Integer.number, 0);
  // A shared shape is left to its other holders.
  run_text("(7 8 9) DUP 0 SWAP IF .");
  EXPECT_EQ(picture(), "(7 8 9) ()");
  EXPECT_EQ(stack_[1].shape_pointer->Integer.number, 3);
}

}  // namespace
