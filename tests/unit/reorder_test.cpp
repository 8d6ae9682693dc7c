// MIRROR, REVERSE, TRANSPOSE and CATENATE: the elements' new places, the
// flags of the results, which blocks change in place, and the errors.
#include <cstring>
#include <string>
#include <vector>

#include "arrays_support.h"

namespace {

using arrays::plain;

class Reorder : public arrays::Arrays {};

TEST_F(Reorder, EachInstructionGivesItsResult) {
  const uint32_t INT = HASINTEGER, V = ISVECTOR, NEST = STRUCTURED | ISSTRUCTURE;
  const result_case cases[] = {
      {"(1 2 3 4 5 6)[2 3] REVERSE .", "(6 5 4 3 2 1)[2 3]", ISARRAY | INT, 1},
      {"'abc' MIRROR .", "('c' 'b' 'a')", V | HASASCII, 1},
      {"((1 2) 3) REVERSE .", "(3 (1 2))", V | NEST | INT, 2},
      {"5 REVERSE .", "5", ISSCALAR | INT, 0},
      {"() MIRROR .", "()", V | ISEMPTY | INT, 1},
      {"(1 2 3 4 5 6)[2 3] TRANSPOSE .", "(1 3 5 2 4 6)[3 2]", ISARRAY | INT, 1},
      {"((1 2) (3 4) (5 6) (7 8))[2 2] TRANSPOSE .", "((1 2) (5 6) (3 4) (7 8))[2 2]",
       ISARRAY | NEST, 2},
      {"(1 2 3) TRANSPOSE .", "(1 2 3)", V | INT, 1},
      {"5 TRANSPOSE .", "5", ISSCALAR | INT, 0},
      {"1 2 CATENATE .", "(1 2)", V | INT, 1},
      {"1 (2 3 4) CATENATE .", "(1 2 3 4)", V | INT, 1},
      {"(1 2 3) 4 CATENATE .", "(1 2 3 4)", V | INT, 1},
      {"(1 2) () CATENATE .", "(1 2)", V | INT, 1},
      {"() (1 2) CATENATE .", "(1 2)", V | INT, 1},
      {"() () CATENATE .", "()", V | ISEMPTY | INT, 1},
      {"'a' 'b' CATENATE .", "('a' 'b')", V | HASASCII, 1},
      {"'ab' (1 2) CATENATE .", "('a' 'b' 1 2)", V | HASASCII | INT | COMPLEXED, 1},
      {"1 2.5 CATENATE .", "(1 2.5)", V | INT | HASREAL | COMPLEXED, 1},
      {"(1 (2 3)) (4 5) CATENATE .", "(1 (2 3) 4 5)", V | NEST | INT, 2},
      {"(4 5) ((2 3)) CATENATE .", "(4 5 (2 3))", V | NEST | INT, 2},
      {"1i2 (3 4) CATENATE .", "(1:2 3 4)", V | HASCOMPLEX | INT | COMPLEXED, 1},
      {"(7) () CATENATE .", "(7)", V | ISONEELEMENT | INT, 1},
      // An atom brings the value it holds, which is a level deeper in the
      // result than in the atom.
      {"(1 2) ATOM (5) CATENATE .", "((1 2) 5)", V | NEST | INT, 2},
      {"(5) (1 2) ATOM CATENATE .", "(5 (1 2))", V | NEST | INT, 2},
      {"5 ATOM (4) CATENATE .", "(5 4)", V | NEST | INT, 1},
  };
  expect_results(cases);
}

// Element (j0, .., jr-1) of the result is element (jr-1, .., j0) of the
// operand, at every rank up to 8.
TEST_F(Reorder, TransposeReversesTheAxesOfEveryRank) {
  std::vector<std::vector<int64_t>> shapes = {{2, 3},          {2, 3, 4},          {3, 1, 2, 2},
                                              {2, 2, 3, 1, 2}, {2, 1, 3, 1, 2, 2}, {2, 2, 1, 2, 2, 1, 2},
                                              {2, 3, 2, 2, 1, 2, 2, 2}};
  for (const auto &axes : shapes) {
    int64_t n = 1;
    std::string shape;
    for (int64_t a : axes) n *= a, shape += " " + std::to_string(a);
    run_text(std::to_string(n) + " INTERVAL (" + shape + ") RESHAPE DUP TRANSPOSE .");
    ASSERT_EQ(err, "") << shape;
    const pointer &a = stack_[1], &t = stack_[2];
    auto r = static_cast<int32_t>(axes.size());
    ASSERT_EQ(t.rank, r);
    for (int32_t k = 0; k < r; ++k) EXPECT_EQ(t.shape_pointer[k].Integer.number, axes[r - 1 - k]);
    const auto *from = static_cast<const data *>(a.data_pointer);
    const auto *to = static_cast<const data *>(t.data_pointer);
    for (int64_t p = 0; p < n; ++p) {
      // The result's indices of position p, then the operand's position.
      int64_t rest = p, source = 0, stride = 1;
      std::vector<int64_t> j(r);
      for (int32_t k = 0; k < r; ++k) {
        j[k] = rest % axes[r - 1 - k];
        rest /= axes[r - 1 - k];
      }
      for (int32_t k = 0; k < r; ++k) {
        source += j[r - 1 - k] * stride;
        stride *= axes[k];
      }
      ASSERT_EQ(to[p].Integer.number, from[source].Integer.number) << shape << " at " << p;
    }
    clear_stack();
  }
}

TEST_F(Reorder, ErrorsLeaveTheOperands) {
  std::string nine = "512 INTERVAL (2 2 2 2 2 2 2 2 2) RESHAPE";
  struct {
    std::string text;
    const char *stack;
    int number;
  } cases[] = {
      {nine + " TRANSPOSE .", "", 970},
      {"@x TRANSPOSE .", "cell", 159},
      {"MONADIC 1 FUNCTIONEND TRANSPOSE .", "cell", 994},
      {"@x REVERSE .", "cell", 994},
      {"MONADIC 1 FUNCTIONEND MIRROR .", "cell", 994},
      {"(1 2 3 4)[2 2] 5 CATENATE .", "(1 2 3 4)[2 2] 5", 994},
      {"5 (1 2 3 4)[2 2] CATENATE .", "5 (1 2 3 4)[2 2]", 994},
      {"@x 5 CATENATE .", "cell 5", 994},
      {"5 MONADIC 1 FUNCTIONEND CATENATE .", "5 cell", 994},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(reported(), c.number) << c.text << err;
    if (c.number == 970)
      EXPECT_EQ(top_->rank, 9);
    else
      EXPECT_EQ(picture(), c.stack) << c.text;
    clear_stack();
  }
}

TEST_F(Reorder, OnlyABlockHeldOnceChangesInPlace) {
  // Held once: reversed and grown where it is.
  run_text("6 INTERVAL");
  void *block = top_->data_pointer;
  run_text("REVERSE .");
  EXPECT_EQ(top_->data_pointer, block);
  EXPECT_EQ(picture(), "(6 5 4 3 2 1)");
  clear_stack();
  // Shared with the literal and a copy below: both stay as they were.
  for (const char *text : {"(1 2 3) DUP REVERSE .", "(1 2 3) DUP 4 CATENATE .",
                           "(1 2 3) DUP (4 5) SWAP CATENATE .", "(1 2 3) DUP TRANSPOSE ."}) {
    run_text(text);
    EXPECT_EQ(plain(stack_[1]), "(1 2 3)") << text;
    EXPECT_EQ(plain(cells()[0]), "(1 2 3)") << text;
    clear_stack();
  }
  // A copied octonion gets a block of its own.
  run_text("(1i1j1k1l1 2i2j2k2l2) DUP REVERSE .");
  const auto *whole = static_cast<const data *>(stack_[1].data_pointer);
  const auto *reversed = static_cast<const data *>(stack_[2].data_pointer);
  EXPECT_NE(reversed[1].Subarray.pointer, whole[0].Subarray.pointer);
  EXPECT_EQ(plain(stack_[2]), "(2:2:2:2:2:0:0:0 1:1:1:1:1:0:0:0)");
  clear_stack();
  // A named scalar in a vector keeps no count on its name.
  run_text("#PI DUP 1 CATENATE SWAP DISCARD .");
  EXPECT_EQ(static_cast<data *>(top_->data_pointer)->Real.name_pointer, nullptr);
}

// A large right operand held once gives its block up to the left's, its
// records following the left's, and no block is left behind or freed twice
// (the fixture counts them); a shared one is copied and stays whole; so is
// the right of a shared left, whose result, written over the bytes a freed
// block left in its mapping, is written whole.
TEST_F(Reorder, ALargeRightHeldOnceMovesInAndASharedOneIsCopied) {
  static constexpr int64_t n = 900000;
  const std::string range = std::to_string(n) + " INTERVAL";
  auto expect_catenation = [](const pointer &p, int64_t right_start) {
    ASSERT_EQ(p.elements, 2 * n);
    const auto *d = static_cast<const data *>(p.data_pointer);
    bool right = true;
    for (int64_t k = 0; k < 2 * n; ++k) {
      data e = d[k < n ? 0 : n];
      e.Integer.number = k < n ? k + 1 : right_start + k - n;
      right = right && std::memcmp(&d[k], &e, sizeof e) == 0;
    }
    EXPECT_TRUE(right);
  };

  run_text(range + " " + range + " 1 ADD");
  give_back_kept();
  run_text("CATENATE");
  expect_catenation(*top_, 2);
  // Its pages went in behind the left's: no mapping was freed to be kept.
  EXPECT_EQ(kept_bytes(), 0u);
  clear_stack();

  run_text(range + " DUPLICATE " + range + " SWAP CATENATE");
  expect_catenation(*top_, 1);
  EXPECT_EQ(stack_[1].elements, n);
  EXPECT_EQ(static_cast<const data *>(stack_[1].data_pointer)[n - 1].Integer.number, n);
  clear_stack();

  run_text(range + " DUPLICATE " + range);
  give_back_kept();
  void *freed = allocate_block(2 * n * sizeof(data));
  std::memset(freed, 0xff, 2 * n * sizeof(data));
  drop_block(freed);
  run_text("CATENATE");
  EXPECT_EQ(top_->data_pointer, freed);
  expect_catenation(*top_, 1);
  EXPECT_EQ(stack_[1].elements, n);
}

TEST_F(Reorder, AFailedAllocationLeavesTheOperands) {
  const allocation_case cases[] = {
      {"(1 2 3) DUP", "REVERSE", "(1 2 3) (3 2 1)"},
      {"((1 2) 1i1j1k1l1) DUP", "REVERSE",
       "((1 2) 1:1:1:1:1:0:0:0) (1:1:1:1:1:0:0:0 (1 2))"},
      {"(1 2 3 4 5 6)[2 3]", "TRANSPOSE", "(1 3 5 2 4 6)[3 2]"},
      {"(1 2) (3 4)", "CATENATE", "(1 2 3 4)"},
      {"3 INTERVAL (4 5)", "CATENATE", "(1 2 3 4 5)"},
      {"3 INTERVAL (1i1j1k1l1)", "CATENATE", "(1 2 3 1:1:1:1:1:0:0:0)"},
  };
  expect_failed_allocations(cases, 16);
}

}  // namespace
