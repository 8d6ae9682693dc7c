// COMPRESS, COMPRESSLASTAXIS and REPLICATE: what each keeps or repeats on
// every rank with the flags of the result, that a value held elsewhere
// too is never changed, and the errors, each leaving both operands.
#include <string>
#include <vector>

#include "arrays_support.h"
#include "foundation/tokens.h"

namespace {

using arrays::records_of;
using arrays::show;
using arrays::value;

// Each test hands program text to run_text, then reads what the words left through depth, top and
// at, and the report through err or first_error. The table tests run row by row and call
// clear_stack after each, because the depth they check counts from an empty stack. The refusal
// tests use two runs, operands first and the instruction second, so that the operand cells can be
// copied in between and compared byte for byte afterwards. Sharing is tested by DUP or a variable,
// which gives a value a second holder before the instruction runs.
class Selection : public arrays::Arrays {};

// The result is written as show prints it: a shape in brackets only for arrays. Only the REPLICATE
// table skips flags of 0; the COMPRESS loop compares the flags of every row.
struct top_case {
  const char *text, *result;
  uint32_t flags;  // 0: not looked at
};

// Elements lie with the first axis running fastest: in the [2 3] array 1 to 6, the mask (1 0)
// keeps 1, 3 and 5, the entries whose first index is the first. A mask as long as the axis that
// keeps nothing leaves the other lengths and the kind flag, as in [0 3], while a one-element mask
// of 0 gives an empty vector with no kind at all.
TEST_F(Selection, CompressKeepsThePositivePositions) {
  top_case cases[] = {
      {"(1 2 3 4 5) (1 0 1 0 1) COMPRESS .", "(1 3 5)", ISVECTOR | HASINTEGER},
      {"(1 2 3) (-1 0 5) COMPRESS .", "(3)", ISVECTOR | ISONEELEMENT | HASINTEGER},
      {"(1 2 3) (0 0 0) COMPRESS .", "()", ISVECTOR | ISEMPTY | HASINTEGER},
      // A one-element mask takes or leaves the whole.
      {"(1 2 3 4 5) 1 COMPRESS .", "(1 2 3 4 5)", ISVECTOR | HASINTEGER},
      {"(1 2 3 4 5) 2 COMPRESS .", "(1 2 3 4 5)", ISVECTOR | HASINTEGER},
      {"(1 2 3 4 5) (1) COMPRESS .", "(1 2 3 4 5)", ISVECTOR | HASINTEGER},
      {"(1 2 3 4 5) 0 COMPRESS .", "()", ISVECTOR | ISEMPTY},
      {"(1 2 3 4 5) -3 COMPRESS .", "()", ISVECTOR | ISEMPTY},
      {"'abc' 0 COMPRESS .", "()", ISVECTOR | ISEMPTY},
      // The mask runs along the first axis again and again.
      {"(1 2 3 4 5 6)[2 3] (1 0) COMPRESS .", "[1 3](1 3 5)", ISARRAY | HASINTEGER},
      {"(1 2 3 4 5 6)[2 3] (0 1) COMPRESS .", "[1 3](2 4 6)", ISARRAY | HASINTEGER},
      {"(1 2 3 4 5 6)[3 2] (1 0 1) COMPRESS .", "[2 2](1 3 4 6)", ISARRAY | HASINTEGER},
      {"(1 2 3 4 5 6 7 8 9 10 11 12)[2 3 2] (0 1) COMPRESS .", "[1 3 2](2 4 6 8 10 12)",
       ISARRAY | HASINTEGER},
      {"(1 2 3 4 5 6)[2 3] (0 0) COMPRESS .", "[0 3]()", ISARRAY | ISEMPTY | HASINTEGER},
      // Along the last axis a positive entry keeps a whole cell.
      {"(1 2 3 4 5 6)[2 3] (0 1 1) COMPRESSLASTAXIS .", "[2 2](3 4 5 6)", ISARRAY | HASINTEGER},
      {"(1 2 3 4 5 6 7 8 9 10 11 12)[2 3 2] (1 0) COMPRESSLASTAXIS .", "[2 3 1](1 2 3 4 5 6)",
       ISARRAY | HASINTEGER},
      {"(1 2 3) (0 1 1) COMPRESSLASTAXIS .", "(2 3)", ISVECTOR | HASINTEGER},
      {"'abcd' (1 0 0 1) COMPRESS .", "('a' 'd')", ISVECTOR | HASASCII},
      // Kinds are recomputed from what is kept when the data is mixed.
      {"(1 2.5 3) (1 0 1) COMPRESS .", "(1 3)", ISVECTOR | HASINTEGER},
      {"((1 2) 3 'a') (1 0 1) COMPRESS .", "((1 2) 'a')",
       ISVECTOR | HASASCII | STRUCTURED | ISSTRUCTURE | COMPLEXED},
      {"((1 2) 3 (4 5)) (0 1 0) COMPRESS .", "(3)", ISVECTOR | ISONEELEMENT | HASINTEGER},
      {"((1 2) 3 (4 5)) (1 0 1) COMPRESS .", "((1 2) (4 5))",
       ISVECTOR | STRUCTURED | ISSTRUCTURE},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    // Both operands must have been replaced by one result; the assertion ends the test before top
    // would be read from a stack of another height.
    ASSERT_EQ(depth(), 1) << c.text;
    EXPECT_EQ(show(top()), c.result) << c.text;
    EXPECT_EQ(top().type_details, c.flags) << c.text;
    // An empty result owns no data block, even when its shape still has a nonzero length such as
    // the 3 of [0 3].
    if (top().elements == 0) {
      EXPECT_EQ(top().data_pointer, nullptr) << c.text;
    }
    clear_stack();
  }
  // Keeping everything must still leave the depth right: 1 for the vector and 1 for the nested (1
  // 2) make 2.
  run_text("((1 2) 3) (1 1) COMPRESS .");
  EXPECT_EQ(top().element.depth, 2);
  EXPECT_EQ(top().Named_Union.Processor_Domain.last, 1u);
  clear_stack();
  // An empty integer mask matches an empty axis.
  push(value({}, {0, 2}));
  push(value({}, {0}));
  // The mask has no record that could show its kind, so this flag alone marks it as integer.
  top().type_details |= HASINTEGER;
  run_text("COMPRESS .");
  EXPECT_EQ(err, "");
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(show(top()), "[0 2]()");
}

TEST_F(Selection, CompressSharesWhatTheElementsHold) {
  // The data held twice: the copy keeps its elements, and the kept nested
  // and octonion elements are held by both.
  push(value({element_record::nested(value({element_record::integer(1)})),
              element_record::octonion({1, 2}), element_record::integer(3)}));
  // DUP gives the data block a second holder, so the upper copy cannot be compacted in place
  // without changing the lower one, which at(1) reads below.
  run_text("DUP (1 1 0) COMPRESS .");
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(show(top()), "((1) o(1 2 0 0 0 0 0 0))");
  EXPECT_EQ(top().type_details,
            uint32_t{ISVECTOR | STRUCTURED | ISSTRUCTURE | HASOCTONION | COMPLEXED});
  EXPECT_EQ(show(at(1)), "((1) o(1 2 0 0 0 0 0 0) 3)");
  const data *kept = records_of(top());
  const data *held = records_of(at(1));
  // Equal addresses show that the kept elements are the same blocks, not clones.
  EXPECT_EQ(kept[0].Subarray.pointer, held[0].Subarray.pointer);
  EXPECT_EQ(kept[1].Subarray.pointer, held[1].Subarray.pointer);
  // One count belongs to the record in the result and one to the record in the lower copy; a
  // missing count would free the block while the other still uses it.
  EXPECT_EQ(block_count(kept[1].Subarray.pointer), 2);
  clear_stack();
  // The same with plain integers: moving the 4 next to the 1 inside the shared block would show up
  // in at(1).
  run_text("(1 2 3 4) DUP (1 0 0 1) COMPRESS .");
  EXPECT_EQ(show(top()), "(1 4)");
  EXPECT_EQ(show(at(1)), "(1 2 3 4)");
}

// Error 4 answers a mask that is not an integer scalar or vector, and 31 a mask whose length
// differs from the axis. The axis decides: for [2 3], three entries fail with COMPRESS and two
// fail with COMPRESSLASTAXIS. A real such as 1.0 is refused although its value is whole.
TEST_F(Selection, CompressRefusals) {
  struct {
    const char *operands, *instruction;
    int number;
  } cases[] = {
      {"(1 2 3) (1.0 0 1)", "COMPRESS", 4},
      {"(1 2 3) (1 0.5 1)", "COMPRESS", 4},
      {"(1 2 3) 'abc'", "COMPRESS", 4},
      {"(1 2 3) 1.0", "COMPRESS", 4},
      {"(1 2 3) (1 (0 1) 1)", "COMPRESS", 4},
      {"(1 2 3) (1 0 1 0)[2 2]", "COMPRESS", 4},
      {"(1 2 3) 'x' AT", "COMPRESS", 4},
      {"(1 2 3) #NIL", "COMPRESS", 4},
      {"(1 2 3) (1 0)", "COMPRESS", 31},
      {"(1 2 3 4 5 6)[2 3] (1 0 1)", "COMPRESS", 31},
      {"(1 2 3 4 5 6)[2 3] (1 0)", "COMPRESSLASTAXIS", 31},
      {"5 (1 0)", "COMPRESS", 31},
      {"5 (1 0)", "COMPRESSLASTAXIS", 31},
      {"MONADIC 1 FUNCTIONEND (1 0)", "COMPRESS", 994},
      {"'x' AT (1 0)", "COMPRESS", 994},
      {"(1 2 3)", "COMPRESS", 800},
  };
  for (auto &c : cases) {
    run_text(std::string(c.operands) + " .");
    // The height is measured because the last row pushes one operand where the others push two.
    int64_t height = depth();
    pointer left = at(1), right = top();
    run_text(std::string(c.instruction) + " .");
    std::string head = std::to_string(c.number) + " - ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the " - " in head keeps 4 from matching a longer number.
    EXPECT_EQ(first_error().rfind(head, 0), 0u) << c.operands << ": " << err;
    ASSERT_EQ(depth(), height) << c.operands;
    // Comparing the whole cell covers its flags, counts and block addresses, so an operand
    // replaced by an equal copy would fail too.
    EXPECT_EQ(std::memcmp(&left, &at(1), sizeof left), 0) << c.operands;
    EXPECT_EQ(std::memcmp(&right, &top(), sizeof right), 0) << c.operands;
    clear_stack();
  }
}

// The result is a vector whatever the rank of the left operand: the [2 2] array is repeated in
// storage order and loses its shape.
TEST_F(Selection, ReplicateRepeatsTheElements) {
  top_case cases[] = {
      {"(1 2) 3 REPLICATE .", "(1 2 1 2 1 2)", ISVECTOR | HASINTEGER},
      {"5 3 REPLICATE .", "(5 5 5)", ISVECTOR | HASINTEGER},
      {"(1 2 3 4)[2 2] 2 REPLICATE .", "(1 2 3 4 1 2 3 4)", ISVECTOR | HASINTEGER},
      {"((1 2) 3) 2 REPLICATE .", "((1 2) 3 (1 2) 3)", 0},
      {"(1 2) (2) REPLICATE .", "(1 2 1 2)", ISVECTOR | HASINTEGER},
      {"(1 2) 1 REPLICATE .", "(1 2)", ISVECTOR | HASINTEGER},
      {"(1 2) 0 REPLICATE .", "()", ISVECTOR | ISEMPTY},
      {"#NIL 4 REPLICATE .", "()", 0},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    ASSERT_EQ(depth(), 1) << c.text;
    EXPECT_EQ(show(top()), c.result) << c.text;
    if (c.flags != 0) {
      EXPECT_EQ(top().type_details, c.flags) << c.text;
    }
    clear_stack();
  }
  // Zero copies still leave a shape block, holding the length 0, although there is no data block.
  run_text("(1 2) 0 REPLICATE .");
  EXPECT_EQ(top().element.depth, 1);
  EXPECT_EQ(top().data_pointer, nullptr);
  EXPECT_EQ(top().shape_pointer->Integer.number, 0);
}

TEST_F(Selection, ReplicateLeavesTheCountAsItWas) {
  // The count is held by the instruction cell, by a copy below and by a
  // variable; none of them sees the shape made of it.
  run_text("3 @n SET n DUP (1 2) SWAP REPLICATE .");
  // DUP leaves 3 3, the vector and SWAP make it 3 (1 2) 3, and REPLICATE takes the upper two, so
  // the lower 3 stays at(1).
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(show(top()), "(1 2 1 2 1 2)");
  EXPECT_EQ(show(at(1)), "3");
  EXPECT_EQ(at(1).rank, SCALAR);
  // The result's length is 3 * 2 = 6; had it been written into the count's own record, this would
  // read 6.
  EXPECT_EQ(records_of(at(1))->Integer.number, 3);
  // Clearing the stack and naming n again reads the variable's own value instead of a copy left
  // from before.
  run_text("CLEAR n .");
  EXPECT_EQ(show(top()), "3");
  EXPECT_EQ(top().rank, SCALAR);
}

// A negative integer count gives 113; a count that is not a single integer, or is too large, gives
// 994. With two elements, 3000000000 copies need 6000000000 elements, more than 32 bits hold, and
// doubling 9223372036854775807 would wrap to -2 in 64 bits, so the size has to be checked without
// trusting the product.
TEST_F(Selection, ReplicateRefusals) {
  struct {
    const char *operands;
    int number;
  } cases[] = {
      {"(1 2) 1.5", 994},
      {"(1 2) 2.0", 994},
      {"(1 2) 'a'", 994},
      {"(1 2) (2 3)", 994},
      {"(1 2) 'x' AT", 994},
      {"(1 2) -2", 113},
      {"(1 2) 3000000000", 994},
      {"(1 2) 9223372036854775807", 994},
      {"(1 2) -9223372036854775807", 113},
      {"MONADIC 1 FUNCTIONEND 2", 994},
  };
  for (auto &c : cases) {
    run_text(std::string(c.operands) + " .");
    pointer left = at(1), right = top();
    run_text("REPLICATE .");
    std::string head = std::to_string(c.number) + " - ";
    EXPECT_EQ(first_error().rfind(head, 0), 0u) << c.operands << ": " << err;
    ASSERT_EQ(depth(), 2) << c.operands;
    EXPECT_EQ(std::memcmp(&left, &at(1), sizeof left), 0) << c.operands;
    EXPECT_EQ(std::memcmp(&right, &top(), sizeof right), 0) << c.operands;
    clear_stack();
  }
}

// Raising k moves the failure to a later allocation until the statement no longer reports error
// 27, so each point of failure is tried in turn.
TEST_F(Selection, FailedAllocationsLeaveBothOperands) {
  for (const char *instruction : {"(1 0 1) COMPRESS", "2 REPLICATE"}) {
    int failures = 0;
    for (int64_t k = 0; k < 10; ++k) {
      // DUP leaves two holders of the same nested data; both must read unchanged after a failure,
      // which would expose a half-finished result written over them.
      run_text("((1 2) 3 (4 5)) DUP .");
      run_text(std::string(instruction) + " .", k);
      if (err.find("27 - out of main storage.") == std::string::npos) break;
      ++failures;
      ASSERT_GE(depth(), 2) << instruction << k;
      EXPECT_EQ(show(at(1)), "((1 2) 3 (4 5))") << instruction << k;
      EXPECT_EQ(show(at(2)), "((1 2) 3 (4 5))") << instruction << k;
      clear_stack();
    }
    // Without this the test would pass even if no allocation had ever failed.
    EXPECT_GE(failures, 1) << instruction;
    // The break skips the clear inside the loop, so the stack of the run that succeeded is emptied
    // here.
    clear_stack();
  }
}

// Two operands are on the stack for every word, enough for each to get past the operand check and
// report 993.
TEST_F(Selection, ReservedCodesReport993AndLeaveTheirOperands) {
  for (const char *word :
       {"FIND", "ENCODE", "DECODE", "MATRIXDIVIDE", "FORMATSPECIFIED", "INDEXED", "INDEXEDAXIS",
        "INDEX", "INDEXAXIS", "EXPAND", "EXPANDAXIS", "EXPANDLASTAXIS", "INNERPRODUCT",
        "COMPRESSAXIS", "REPLICATEAXIS", "REPLICATELASTAXIS", "ADD OUTERPRODUCT", "ADD SCAN",
        "ADD SCANAXIS", "ADD SCANLASTAXIS", "ADD REDUCEAXIS", "ADD REDUCENWISE",
        "ADD REDUCENWISEAXIS", "ADD REDUCENWISELASTAXIS"}) {
    run_text(std::string("(1 2) 3 ") + word + " .");
    EXPECT_EQ(first_error(), "993 - instruction ignored -- not implemented yet.") << word;
    ASSERT_EQ(depth(), 2) << word;
    EXPECT_EQ(show(at(1)) + " " + show(top()), "(1 2) 3") << word;
    clear_stack();
  }
  // The class still asks for its operands first.
  run_text("ADD SCAN .");
  // The stack is empty here, so 800 shows that the operand check comes before the 993 report; FIND
  // below does the same with one operand where it needs two.
  EXPECT_EQ(first_error().substr(0, 6), "800 - ");
  run_text("3 FIND .");
  EXPECT_EQ(first_error().substr(0, 6), "800 - ");
}

}  // namespace
