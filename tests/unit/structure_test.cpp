// SHAPE, RANK, DEPTH, RAVEL, ENCLOSE, DISCLOSE, FIRST and REST: what each
// leaves, with its flags and depth; that shared blocks are never written;
// and that an error or a failed allocation leaves the operand as it was.
#include <algorithm>
#include <cstdio>
#include <string>

#include "arrays_support.h"
#include "foundation/records.h"

namespace {

using arrays::plain;

class Structure : public arrays::Arrays {};

TEST_F(Structure, EachInstructionGivesItsResult) {
  const uint32_t INT = HASINTEGER, V = ISVECTOR, ONE = ISONEELEMENT, S = ISSCALAR;
  const uint32_t NEST = STRUCTURED | ISSTRUCTURE;
  const result_case cases[] = {
      {"(1 2 3) SHAPE .", "(3)", V | ONE | INT, 1},
      {"(1 2 3 4 5 6)[2 3] SHAPE .", "(2 3)", V | INT, 1},
      {"5 SHAPE .", "()", ISEMPTY, 1},
      {"@abc SHAPE .", "('a' 'b' 'c')", V | HASASCII, 1},
      {"(1 2 3 4 5 6)[2 3] RANK .", "2", S | INT, 0},
      {"@x RANK .", "-7", S | INT, 0},
      {"(1 (2 (3 4))) DEPTH .", "3", S | INT, 0},
      {"5 DEPTH .", "0", S | INT, 0},
      {"7 RAVEL .", "(7)", V | ONE | INT, 1},
      {"(1 2 3 4 5 6)[2 3] RAVEL .", "(1 2 3 4 5 6)", V | INT, 1},
      {"(1 2 3) RAVEL .", "(1 2 3)", V | INT, 1},
      {"5 ENCLOSE .", "5", S | INT, 0},
      {"(1 2) ENCLOSE .", "((1 2))", NEST | V | ONE, 2},
      {"5 ATOM .", "(5)", NEST | S, 0},
      {"(1 2) ENCLOSE DISCLOSE .", "(1 2)", V | INT, 1},
      {"(1 2) DISCLOSE .", "(1 2)", V | INT, 1},
      {"5 ATOM DISCLOSE .", "5", S | INT, 0},
      {"'' FIRST .", "' '", S | HASASCII, 0},
      {"() FIRST .", "0", S | INT, 0},
      {"5 FIRST .", "5", S | INT, 0},
      {"(1 2 3) FIRST .", "1", S | INT, 0},
      {"(1 2 3 4 5 6)[2 3] FIRST .", "(1 2)", V | INT, 1},
      {"(1 2 3 4 5 6 7 8)[2 2 2] FIRST .", "(1 2 3 4)[2 2]", ISARRAY | INT, 1},
      // A mixed value's kept elements decide its flags and depth.
      {"(1 2 'a' 'b')[2 2] FIRST .", "(1 2)", V | INT, 1},
      {"((1 2) (3 4) 5 6)[2 2] FIRST .", "((1 2) (3 4))", V | NEST, 2},
      // A nested first element stays enclosed; FIRSTONE discloses it.
      {"((1 2) 3) FIRST .", "(1 2)", S | NEST, 2},
      {"((1 2) 3) FIRSTONE .", "(1 2)", V | INT, 1},
      {"(1 (2 3)) FIRSTONE .", "1", S | INT, 0},
      {"(4 5 6) FIRSTONE .", "4", S | INT, 0},
      {"'' FIRSTONE .", "' '", S | HASASCII, 0},
      {"(7) REST .", "()", V | ISEMPTY, 0},
      {"(1 2 3 4) REST .", "(2 3 4)", V | INT, 1},
      {"'' REST .", "()", V | ISEMPTY | HASASCII, 0},
      {"'abc' REST .", "('b' 'c')", V | HASASCII, 1},
      {"5 REST .", "()", V | ISEMPTY, 0},
      {"(1 2 3 4 5 6)[3 2] REST .", "(4 5 6)[3 1]", ISARRAY | INT, 1},
      {"(1 2 3 4 5 6)[2 3] REST .", "(3 4 5 6)[2 2]", ISARRAY | INT, 1},
      {"(1 2 3 4 5 6)[3 2] RREST .", "(4 5 6)", V | INT, 1},
      {"(1 2) RREST .", "2", S | INT, 0},
      {"(1 2 3 4 5 6)[3 1] RREST .", "()", V | ISEMPTY, 0},
      {"((1 2) 3 'a') REST .", "(3 'a')", V | INT | HASASCII | COMPLEXED, 1},
      {"(1 (2 3) (4 5)) REST .", "((2 3) (4 5))", V | NEST, 2},
      {"((1 2) 3) REST .", "(3)", V | ONE | INT, 1},
  };
  expect_results(cases);
}

TEST_F(Structure, ShapeAndRankCountElementsOfTheirResult) {
  run_text("(1 2 3 4 5 6)[2 3] SHAPE .");
  EXPECT_EQ(top_->elements, 2u);
  EXPECT_EQ(top_->shape_pointer[0].Integer.number, 2);
  EXPECT_EQ(top_->Named_Union.Processor_Domain.last, 1u);
  run_text("RANK .");
  EXPECT_EQ(top_->elements, 1u);
  EXPECT_EQ(top_->rank, SCALAR);
  EXPECT_EQ(top_->shape_pointer, nullptr);
}

// The literal of an instruction array is held by the array and by the
// value it pushed: neither may see a change.
TEST_F(Structure, SharedBlocksAreCopiedNotChanged) {
  struct {
    const char *instruction, *result;
  } cases[] = {
      {"FIRST", "1"},        {"REST", "(2 3)"},      {"RREST", "(2 3)"},
      {"RAVEL", "(1 2 3)"},  {"SHAPE", "(3)"},       {"ENCLOSE", "((1 2 3))"},
      {"FIRSTONE", "1"},     {"DEPTH", "1"},         {"RANK", "1"},
  };
  for (const auto &c : cases) {
    run_text(std::string("(1 2 3) DUP ") + c.instruction + " .");
    EXPECT_EQ(picture(), std::string("(1 2 3) ") + c.result) << c.instruction;
    EXPECT_EQ(plain(cells()[0]), "(1 2 3)") << c.instruction;
    EXPECT_EQ(stack_[1].type_details, uint32_t{ISVECTOR | HASINTEGER}) << c.instruction;
    clear_stack();
  }
  // A nested element copied into a result gains a count of its own.
  run_text("((1 2) (3 4)) DUP FIRST .");
  auto *literal = static_cast<data *>(cells()[0].data_pointer);
  auto *first = static_cast<data *>(top_->data_pointer);
  EXPECT_EQ(first->Subarray.pointer, literal->Subarray.pointer);
  EXPECT_EQ(block_count(literal->Subarray.pointer), 3);
  clear_stack();
  // A named scalar made a vector no longer counts its name.
  run_text("#PI DUP RAVEL SWAP DISCARD .");
  EXPECT_EQ(picture(), "(3.141593)");
  EXPECT_EQ(static_cast<data *>(top_->data_pointer)->Real.name_pointer, nullptr);
}

// FIRST and REST share an octonion's block; a new copy of one gets a block
// of its own.
TEST_F(Structure, OctonionsAreSharedByFirstAndRest) {
  run_text("(1i1j1k1l1 2i2j2k2l2 3i3j3k3l3) DUP FIRST SWAP DUP REST .");
  const data *whole = static_cast<const data *>(stack_[2].data_pointer);
  const data *first = static_cast<const data *>(stack_[1].data_pointer);
  const data *rest = static_cast<const data *>(stack_[3].data_pointer);
  EXPECT_EQ(first->Subarray.pointer, whole[0].Subarray.pointer);
  EXPECT_EQ(rest[0].Subarray.pointer, whole[1].Subarray.pointer);
  EXPECT_EQ(plain(stack_[3]), "(2:2:2:2:2:0:0:0 3:3:3:3:3:0:0:0)");
}

TEST_F(Structure, ErrorsLeaveTheOperand) {
  struct {
    const char *text, *stack;
    int number;
  } cases[] = {
      {"(1 (2 3)) DISCLOSE .", "(1 (2 3))", 973},
      {"MONADIC 1 FUNCTIONEND SHAPE .", "cell", 994},
      {"MONADIC 1 FUNCTIONEND DEPTH .", "cell", 994},
      {"@x RAVEL .", "cell", 994},
      {"@x ENCLOSE .", "cell", 994},
      {"@x FIRST .", "cell", 994},
      {"MONADIC 1 FUNCTIONEND REST .", "cell", 994},
      {"MONADIC 1 FUNCTIONEND DISCLOSE .", "cell", 994},
      {"MARK FIRSTONE .", "cell", 994},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(reported(), c.number) << c.text << err;
    EXPECT_EQ(picture(), c.stack) << c.text;
    clear_stack();
  }
}

// Addresses, functions and instruction cells are no values, and an unset
// cell is none either: each instruction refuses them and leaves them.
TEST_F(Structure, EveryInstructionRefusesCellsThatAreNoValues) {
  const char *monadic[] = {"SHAPE",    "RANK",    "DEPTH",   "RAVEL",       "ENCLOSE",
                           "ATOM",     "DISCLOSE", "FIRST",  "FIRSTONE",    "REST",
                           "RREST",    "ENLIST",  "MIRROR",  "REVERSE",     "TRANSPOSE",
                           "ENASCII",  "DEASCII", "ENCAPSULATE", "DECAPSULATE"};
  const char *cells[] = {"@x ", "MONADIC 1 FUNCTIONEND ", "MARK "};
  for (const char *word : monadic) {
    for (const char *cell : cells) {
      std::string w = word;
      run_text(std::string(cell) + word + " .");
      int expected = 994;
      if (w == "RANK") expected = 0;
      if (w == "SHAPE" && cell[0] == '@') expected = 0;
      if (w == "TRANSPOSE" && cell[0] == '@') expected = 159;
      EXPECT_EQ(reported(), expected) << cell << word;
      if (expected != 0) {
        EXPECT_EQ(picture(), "cell") << cell << word;
      }
      clear_stack();
    }
    run_text("1");
    *++top_ = pointer{};
    run_text(std::string(word) + " .");
    EXPECT_EQ(reported(), 23) << "unset " << word;
    EXPECT_EQ(top_ - &stack_[0], 2) << word;
    --top_;
    clear_stack();
  }
  for (const char *word : {"CATENATE", "MATCH", "EXACTMATCH", "RESHAPE"}) {
    for (const char *cell : cells) {
      run_text(std::string("(1 2) ") + cell + word + " .");
      EXPECT_EQ(reported(), std::string(word) == "RESHAPE" ? 10 : 994) << cell << word;
      EXPECT_EQ(picture(), "(1 2) cell") << cell << word;
      clear_stack();
      run_text(std::string(cell) + "(1 2) " + word + " .");
      EXPECT_EQ(reported(), 994) << cell << word;
      EXPECT_EQ(picture(), "cell (1 2)") << cell << word;
      clear_stack();
    }
  }
}

// Nesting stops at 255 levels, however the levels are made.
TEST_F(Structure, NestingIsBounded) {
  std::string many = "1";
  for (int i = 0; i < 300; ++i) many += " ENCLOSE";
  run_text("(1 2)" + many.substr(1) + " .");
  EXPECT_EQ(reported(), 994);
  EXPECT_EQ(top_->element.depth, 255);
  clear_stack();
  std::string atoms;
  for (int i = 0; i < 300; ++i) atoms += " ATOM";
  run_text("5" + atoms + " .");
  EXPECT_EQ(reported(), 994);
  int levels = 0;
  for (const pointer *p = top_; p->rank == VECTOR; ++levels)
    p = static_cast<const pointer *>(static_cast<const data *>(p->data_pointer)->Subarray.pointer);
  EXPECT_EQ(levels, 255);
  clear_stack();
  // Unpacking makes every simple element a vector: one level more.
  run_text("(1 2)" + many.substr(1) + " .");
  run_text("DECAPSULATE .");
  EXPECT_EQ(reported(), 994);
  EXPECT_NE(err.find("DECAPSULATE"), std::string::npos) << err;
  EXPECT_EQ(top_->element.depth, 255);
}

// The levels a walk of the value goes down, counted the slow way.
int walked_levels(const pointer &p) {
  int deepest = p.rank > 0 ? 1 : 0;
  const auto *d = static_cast<const data *>(p.data_pointer);
  for (uint32_t i = 0; d != nullptr && i < p.elements; ++i) {
    const void *inner = record_type(&d[i]) == SUBARRAY ? d[i].Subarray.pointer
                        : record_type(&d[i]) == HANDLE ? d[i].File.substructure
                                                       : nullptr;
    if (inner != nullptr)
      deepest = std::max(deepest, 1 + walked_levels(*static_cast<const pointer *>(inner)));
  }
  return deepest;
}

// Every builder knows how deep what it builds goes, an atom's level and a
// file's kept structure counted, whatever the depth says.
TEST_F(Structure, BuildersCountTheLevelsTheyBuild) {
  struct {
    const char *program;
    int levels;
  } cases[] = {
      {"(1 2) ATOM 5 CATENATE ATOM 5 CATENATE", 3},
      {"5 ATOM ATOM (1 2) CATENATE", 2},
      {"(1 2) ATOM 5 CATENATE ATOM 3 REPLICATE", 3},
      {"(1 2) ATOM 5 CATENATE ATOM 2 REPLICATE (0 1) COMPRESS", 3},
      {"(1 2) ATOM 5 CATENATE ATOM (2 2) RESHAPE", 3},
      {"(1 2) ATOM 5 CATENATE ATOM 5 CATENATE ENCLOSE", 4},
      {"MARK (1 2) ATOM 5 CATENATE ATOM 7 COLLECT", 4},
      {"(1 2) ATOM 5 CATENATE ATOM 7 SWAP CATENATE REST", 3},
      {"(1 2) ATOM 5 CATENATE ATOM 7 CATENATE FIRST", 3},
      {"(1 2) ATOM 5 CATENATE ATOM 7 CATENATE MIRROR", 3},
      {"(1 2) ATOM 5 CATENATE ATOM 7 CATENATE 1 ADD", 3},
      {"(1 2) ATOM 5 CATENATE ATOM 7 CATENATE DECAPSULATE", 4},
      {"(1 2) ATOM 5 CATENATE ATOM 7 CATENATE MONADIC ATOM FUNCTIONEND EACH", 4},
      {"'levels.tmp' ((1 2) ATOM 5 CATENATE) OPEN", 3},
      {"MARK 'levels.tmp' ((1 2) ATOM 5 CATENATE) OPEN 2 COLLECT", 3},
      {"MARK 'levels.tmp' ((1 2) ATOM 5 CATENATE) OPEN 2 COLLECT ENLIST", 3},
      {"(1 (2 (3 4)))", 3},
  };
  std::FILE *opened = std::fopen("levels.tmp", "w");
  ASSERT_NE(opened, nullptr);
  std::fclose(opened);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.program);
    run_text(std::string(c.program) + " .");
    ASSERT_EQ(reported(), 0) << err;
    EXPECT_EQ(walked_levels(*top_), c.levels);
    EXPECT_EQ(levels_of(*top_), c.levels);
    clear_stack();
  }
  std::remove("levels.tmp");
}

// Every allocation an instruction makes may fail: the operand stays whole,
// and nothing is left behind (the fixture counts the blocks).
TEST_F(Structure, AFailedAllocationLeavesTheOperand) {
  const allocation_case cases[] = {
      {"(1 2 3 4 5 6)[2 3]", "SHAPE", "(2 3)"},
      {"(1 2 3 4 5 6)[2 3]", "RANK", "2"},
      {"(1 2 3 4 5 6)[2 3]", "RAVEL", "(1 2 3 4 5 6)"},
      {"(1 2)", "ENCLOSE", "((1 2))"},
      {"(1 2 3 4 5 6)[2 3]", "FIRST", "(1 2)"},
      {"((1 2) 3)", "FIRST", "(1 2)"},
      {"(1 2 3 4 5 6)[2 3]", "REST", "(3 4 5 6)[2 2]"},
      {"((1 2) 'a' 3)", "RREST", "('a' 3)"},
      {"'' ", "FIRST", "' '"},
      {"@abc ", "SHAPE", "('a' 'b' 'c')"},
  };
  expect_failed_allocations(cases, 16);
}

}  // namespace
