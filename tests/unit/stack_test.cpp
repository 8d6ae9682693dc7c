// The stack instructions: what each leaves on the stack, their errors, and
// that they neither lose nor keep references.
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "machine/machine.h"
#include "running_support.h"

namespace {

class Stack : public Running {
 protected:
  // Runs one unit with the subframe at cell `base` (1: the top level).
  // With `allocations` 0 or more, the allocation after that many fails.
  void run_from(const std::string &text, int64_t base = 1, int64_t allocations = -1) {
    run_at(text, base, allocations);
  }
};

TEST_F(Stack, EachInstructionLeavesItsStack) {
  struct {
    const char *text, *stack;
  } cases[] = {
      {"1 2 3 CLEAR .", ""},
      {"CLEAR .", ""},
      {"1 2 DISCARD .", "1"},
      {"DISCARD .", ""},
      {"1 2 RIGHT .", "2"},
      {"1 RIGHT .", "1"},
      {"1 2 SWAP .", "2 1"},
      {"1 SWAP .", "1"},
      {"1 2 DUP .", "1 2 2"},
      {"(1 2) DUP .", "(1 2) (1 2)"},
      {"1 MARK .", "1 M"},
      {"1 2 3 COUNTSTACK .", "1 2 3 3"},
      {"COUNTSTACK .", "0"},
      {"1 MARK 2 3 COUNTTOMARK .", "1 M 2 3 2"},
      {"1 2 COUNTTOMARK .", "1 2 2"},
      {"1 MARK 2 3 CLEARTOMARK .", "1 M"},
      {"1 2 CLEARTOMARK .", ""},
      {"MARK 1 2 3 COLLECT .", "(1 2 3)"},
      {"9 MARK 1 2 3 ..] .", "9 (1 2 3)"},
      {"MARK 7 COLLECT .", "7"},
      {"MARK (7 8) COLLECT .", "(7 8)"},
      {"MARK COLLECT .", "()"},
      {"MARK 1 MARK 2 3 .] .", "M 1 (2 3)"},
      {"1 (2 3) 2.5 COLLECT .", "(1 (2 3) 2.5)"},
      {"1 'a' :] .", "(1 'a')"},
      {"1 COLLECT .", "1"},
      {"1 2 DISPERSE .", "1 2"},
      {"1 2 DISPERSEFROMMARK .", "1 2"},
      {"1 2 WIPE .", "1 2"},
  };
  for (auto &c : cases) {
    run_from(c.text);
    EXPECT_EQ(picture(), c.stack) << c.text;
    EXPECT_EQ(err, "") << c.text;
    clear_stack();
  }
}

TEST_F(Stack, CollectedVectorsCarryTheirFlagsAndDepth) {
  run_from("MARK 1 2 3 COLLECT .");
  EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | HASINTEGER});
  EXPECT_EQ(top_->element.depth, 1);
  EXPECT_EQ(static_cast<data *>(top_->shape_pointer)->Integer.number, 3);
  dereferencepoint(top_--);

  run_from("1 (2 3) 2.5 COLLECT .");
  EXPECT_EQ(top_->type_details,
            uint32_t{ISVECTOR | HASINTEGER | HASREAL | STRUCTURED | ISSTRUCTURE | COMPLEXED});
  EXPECT_EQ(top_->element.depth, 2);
  EXPECT_EQ(top_->elements, 3u);
  dereferencepoint(top_--);

  // Two arrays are one kind: nested.
  run_from("(1 2) (3 4) COLLECT .");
  EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE});
  dereferencepoint(top_--);

  run_from("MARK COLLECT .");
  EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | ISEMPTY});
  EXPECT_EQ(top_->element.depth, 0);
  EXPECT_EQ(top_->data_pointer, nullptr);
  EXPECT_EQ(static_cast<data *>(top_->shape_pointer)->Integer.number, 0);
}

TEST_F(Stack, CollectedValuesShareNothingWithTheStack) {
  // A copy of a collected array stays whole when the vector goes.
  run_from("(1 2) DUP MARK SWAP 5 COLLECT DISCARD .");
  EXPECT_EQ(picture(), "(1 2)");
  // Held by the literal's instruction cell and by the stack value.
  EXPECT_EQ(block_count(top_->data_pointer), 2);
}

TEST_F(Stack, TheFrameBoundsEveryInstruction) {
  run_from("1 MARK 2");
  // A frame starting at cell 3 sees only the 2 and what it pushes.
  run_from("COUNTSTACK COUNTTOMARK CLEARTOMARK 5 6 COLLECT .", 3);
  EXPECT_EQ(picture(), "1 M (5 6)");
  run_from("CLEAR DISCARD RIGHT SWAP .", 3);
  EXPECT_EQ(picture(), "1 M");
  EXPECT_EQ(err, "");
  run_from("DUP .", 3);
  EXPECT_EQ(err.rfind("\n800 - not enough arguments on stack for the reqested operation.\n", 0), 0u)
      << err;
}

TEST_F(Stack, Errors) {
  struct {
    const char *text;
    int number;
    const char *stack;
  } cases[] = {
      {"1 2 .] .", 201, "1 2"},
      {"DUP .", 800, ""},
      {"PEEK .", 800, ""},
      {"1 PEEK .", 993, "1"},
      {"1 2 POKE .", 993, "1 2"},
      {"1 2 DIP .", 995, "2"},
  };
  for (auto &c : cases) {
    run_from(c.text);
    std::string head = "\n" + std::to_string(c.number) + " - ";
    EXPECT_EQ(err.rfind(head, 0), 0u) << c.text << ": " << err;
    EXPECT_EQ(picture(), c.stack) << c.text;
    clear_stack();
  }
}

TEST_F(Stack, PushesStopAtTheStackLimit) {
  top_ = stacktop;  // filled with values, as far as a push is allowed
  for (pointer *p = &stack_[1]; p <= top_; ++p) *p = integer_scalar(1);
  ++top_;
  *top_ = integer_scalar(2);
  for (const char *text : {"DUP .", "MARK .", "COUNTSTACK .", "COUNTTOMARK ."}) {
    run_from(text);
    EXPECT_NE(err.find("\n806 - stack full.\n"), std::string::npos) << text << err;
    EXPECT_EQ(top_, stacktop + 1) << text;
    EXPECT_EQ(static_cast<data *>(top_->data_pointer)->Integer.number, 2) << text;
  }
}

TEST_F(Stack, UnsetAndUncollectableCellsAreRefused) {
  run_from("1");
  ++top_;
  *top_ = pointer{};  // an unset cell: type_details 0
  run_from("DUP .");
  EXPECT_EQ(err.rfind("\n23 - ", 0), 0u) << err;
  run_from("COLLECT .");
  EXPECT_EQ(err.rfind("\n23 - ", 0), 0u) << err;
  EXPECT_EQ(top_ - &stack_[0], 2);
  --top_;
  // A mark among the values of a markless COLLECT cannot be; another
  // instruction cell as a value has no element to give.
  ++top_;
  *top_ = cells()[0];
  top_->element.operator_.verb = DISCARD;
  referencepoint(top_);
  run_from("COLLECT .");
  EXPECT_EQ(err.rfind("\n994 - ", 0), 0u) << err;
  EXPECT_EQ(picture(), "1 op");
}

TEST_F(Stack, FailedAllocationLeavesTheStackAsItWas) {
  int failures = 0;
  for (int64_t k = 0; k < 8; ++k) {
    run_from("1 (2 3) (4 5) 6");
    run_from("COLLECT .", 1, k);
    if (err.find("27 - out of main storage.") == std::string::npos) {
      EXPECT_EQ(picture(), "(1 (2 3) (4 5) 6)") << k;
      break;
    }
    ++failures;
    EXPECT_EQ(picture(), "1 (2 3) (4 5) 6") << k;
    clear_stack();
  }
  EXPECT_GE(failures, 3);  // the shape, the elements and a moved cell
}

TEST_F(Stack, WipeReleasesTheScopesBindings) {
  char *name = stringdup("x");
  symbols *s = hashtab(scope()->symbol_table, name);
  drop_block(name);  // the table keeps a count of its own
  *s->address = integer_scalar(4);
  run_from("WIPE .");
  EXPECT_EQ(checkhash(scope()->symbol_table, "x"), nullptr);
}

}  // namespace
