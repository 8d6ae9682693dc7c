// REDUCE and REDUCELASTAXIS: the folds along either axis on every rank and
// their directions, the own loops of each kind with their flags and
// floating-point counts, the mixed-kind sum, nested values through the
// dyadic function, and errors, interrupts and failed allocations that
// leave the argument as it was and nothing behind.
#include "arrays/reduce.h"

#include <cmath>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "arrays_support.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "running_support.h"

namespace {

using arrays::records_of;
using arrays::show;
using arrays::value;

using namespace element_letters;

constexpr double TWO_62 = 4611686018427387904.0;

class Reduce : public arrays::Arrays {
 protected:
  void TearDown() override {
    EXPECT_EQ(summation.data_pointer, nullptr);
    Arrays::TearDown();
  }

  // Reduces the top with `verb`; returns the number of the error that
  // unwound, or 0.
  int reduce_top(uint16_t verb, bool last_axis = false) {
    pointer cell{};
    cell.rank = OPERATOR;
    cell.element.operator_.verb = last_axis ? REDUCELASTAXIS : REDUCE;
    cell.element.operator_.adverb = verb;
    pointer *sp = top_;
    int number = 0;
    testing::internal::CaptureStderr();
    recover(
        [&] {
          if (last_axis) reducelastaxis(&sp, &cell, &quads[0][0]);
          else reduce(&sp, &cell, &quads[0][0]);
        },
        &number);
    err = testing::internal::GetCapturedStderr();
    stepping = 0;
    EXPECT_EQ(sp, top_);
    return number;
  }

  // The top after one reduction of v.
  std::string reduced(pointer v, uint16_t verb, bool last_axis = false) {
    push(v);
    int e = reduce_top(verb, last_axis);
    std::string s = e != 0 ? "error " + std::to_string(e) : show(top());
    clear_stack();
    return s;
  }
};

TEST_F(Reduce, FoldsAlongTheFirstOrTheLastAxis) {
  struct {
    const char *text, *result;
    int32_t rank;
  } cases[] = {
      {"(1 2 3) SUM .", "6", 0},
      {"(1 2 3 4 5 6)[3 2] SUM .", "(6 15)", 1},
      {"(1 2 3 4 5 6)[3 2] SUMROWS .", "(5 7 9)", 1},
      {"(1 2 3 4 5 6)[3 2] ADD REDUCELASTAXIS .", "(5 7 9)", 1},
      {"(1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24)[2 3 4] SUM .",
       "[3 4](3 7 11 15 19 23 27 31 35 39 43 47)", 2},
      {"(1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24)[2 3 4] SUMROWS .", "[2 3](40 44 48 52 56 60)", 2},
      {"(1 2 3) SUBTRACT REDUCE .", "2", 0},
      {"(1 2 3 4 5 6)[3 2] SUBTRACT REDUCE .", "(2 5)", 1},
      {"(1 2 3 4 5 6)[3 2] SUBTRACT REDUCELASTAXIS .", "(-3 -3 -3)", 1},
      {"(8 4 2) DIVIDE REDUCE .", "4r", 0},
      {"(8 4 2 2 1 4)[3 2] DIVIDE REDUCE .", "(4r 8r)", 1},
      {"(2 3 4) PRODUCT .", "24", 0},
      {"(2 3 4 5)[2 2] PRODUCTROWS .", "(8 15)", 1},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    EXPECT_EQ(show(top()), c.result) << c.text;
    EXPECT_EQ(top().rank, c.rank) << c.text;
    if (c.rank == 0) {
      EXPECT_EQ(top().shape_pointer, nullptr);
      EXPECT_EQ(top().element.depth, 0);
      EXPECT_EQ(top().type_details & (ISSCALAR | ISVECTOR | ISARRAY), uint32_t{ISSCALAR});
    }
    clear_stack();
  }
}

// Integer sums of every rank up to 4 and every axis length up to 3, each
// against the sum of its elements taken by their indices.
TEST_F(Reduce, EveryRankAndAxis) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 40; ++trial) {
    int32_t rank = 1 + trial % 4;
    std::vector<int64_t> axes;
    int64_t n = 1;
    for (int32_t k = 0; k < rank; ++k) {
      axes.push_back(1 + static_cast<int64_t>(random() % 3));
      n *= axes.back();
    }
    std::vector<data> records;
    for (int64_t i = 0; i < n; ++i) records.push_back(I(static_cast<int64_t>(random() % 100)));
    for (bool last : {false, true}) {
      int32_t axis = last ? rank - 1 : 0;
      // Position p lies at index (p / stride) % length along the axis.
      int64_t stride = 1;
      for (int32_t k = 0; k < axis; ++k) stride *= axes[k];
      int64_t length = axes[axis];
      std::vector<int64_t> expected(n / length, 0);
      for (int64_t p = 0; p < n; ++p) {
        int64_t outer = p / (stride * length), inner = p % stride;
        expected[outer * stride + inner] += records[p].Integer.number;
      }
      push(value(records, axes));
      ASSERT_EQ(reduce_top(ADD, last), 0) << err;
      ASSERT_EQ(top().rank, rank - 1);
      std::vector<int64_t> got;
      for (uint32_t i = 0; i < top().elements; ++i) {
        got.push_back(records_of(top())[i].Integer.number);
      }
      EXPECT_EQ(got, expected) << trial << " " << last;
      for (int32_t k = 0, j = 0; k < rank; ++k) {
        if (k == axis) continue;
        EXPECT_EQ(top().shape_pointer[j++].Integer.number, axes[k]);
      }
      clear_stack();
    }
  }
}

TEST_F(Reduce, ScalarsAndEmptyValuesStayAsTheyAre) {
  auto empty_with_block = [] {
    pointer p = value({}, {3, 0});
    p.data_pointer = allocate_records(1);
    return p;
  };
  std::function<pointer()> values[] = {
      [] { return value({I(5)}, {}); },
      [] { return value({}, {0}); },
      [] { return value({}, {0, 2}); },
      empty_with_block,
  };
  for (const auto &make : values) {
    for (bool last : {false, true}) {
      for (uint16_t verb : {uint16_t{ADD}, uint16_t{NAND}, uint16_t{MINIMUM}}) {
        push(make());
        pointer before = top();
        EXPECT_EQ(reduce_top(verb, last), 0) << err;
        EXPECT_EQ(std::memcmp(&before, &top(), sizeof before), 0);
        clear_stack();
      }
    }
  }
}

struct loop_case {
  uint16_t verb;
  std::vector<data> records;
  const char *result;
  uint32_t flags;
  double flops;
};

TEST_F(Reduce, OwnLoopsOfEachKind) {
  const double inf = HUGE_VAL, nan = std::nan("");
  loop_case cases[] = {
      {ADD, {I(1), I(2), I(3)}, "6", HASINTEGER, 0},
      {ADD, {R(TWO_62), R(TWO_62)}, "9.2233720368547758e+18r", HASREAL, 0},
      {ADD, {I(4611686018427387904), I(4611686018427387904)}, "9.2233720368547758e+18r",
       HASREAL, 0},
      {ADD, {I(-4611686018427387904), I(-4611686018427387904)}, "-9223372036854775808",
       HASINTEGER, 0},
      {ADD, {I(INT64_MAX)}, "9.2233720368547758e+18r", HASREAL, 0},
      {SUBTRACT, {I(1), I(2), I(3)}, "2", HASINTEGER, 0},
      {MULTIPLY, {I(2), I(3), I(4)}, "24", HASINTEGER, 0},
      {DIVIDE, {I(8), I(4), I(2)}, "4r", HASREAL, 0},
      {DIVIDE, {I(1), I(0)}, "infr", HASREAL, 0},
      {ADD, {R(1.5), R(0.5)}, "2r", HASREAL, 0},
      {MULTIPLY, {R(0.5), R(-4)}, "-2r", HASREAL, 0},
      {ADD, {C(1, 2), C(3, 4)}, "4i6", HASCOMPLEX, 2},
      {SUBTRACT, {C(1, 2), C(3, 4)}, "-2i-2", HASCOMPLEX, 2},
      // The product's four cases by the imaginary parts that are zero.
      {MULTIPLY, {C(2, 0), C(3, 0)}, "6i0", HASCOMPLEX, 1},
      {MULTIPLY, {C(2, 0), C(3, 4)}, "6i8", HASCOMPLEX, 2},
      {MULTIPLY, {C(2, 3), C(4, 0)}, "8i12", HASCOMPLEX, 2},
      {MULTIPLY, {C(1, 2), C(3, 4)}, "-5i10", HASCOMPLEX, 6},
      {MULTIPLY, {C(1, 1), C(2, 0), C(3, 0)}, "6i6", HASCOMPLEX, 3},
      // Infinite operands give infinite parts; a NaN operand stays NaN.
      {MULTIPLY, {C(inf, 1), C(0, 1)}, "infiinf", HASCOMPLEX, 6},
      // The quotient's four cases.
      {DIVIDE, {C(6, 0), C(3, 0)}, "2i0", HASCOMPLEX, 1},
      {DIVIDE, {C(1, 0), C(0, 1)}, "0i-1", HASCOMPLEX, 7},
      {DIVIDE, {C(2, 4), C(2, 0)}, "1i2", HASCOMPLEX, 5},
      {DIVIDE, {C(1, 1), C(1, 1)}, "1i0", HASCOMPLEX, 11},
      {ADD, {Q(1, 2, 3, 4), Q(1, 1, 1, 1)}, "2i3j4k5", HASQUATERNION, 4},
      // i times j is k, the element on the left; j times i is -k.
      {MULTIPLY, {Q(0, 1, 0, 0), Q(0, 0, 1, 0)}, "0i0j0k1", HASQUATERNION, 28},
      {MULTIPLY, {Q(0, 0, 1, 0), Q(0, 1, 0, 0)}, "0i0j0k-1", HASQUATERNION, 28},
      // k divided by j is k times -j: i.
      {DIVIDE, {Q(0, 0, 0, 1), Q(0, 0, 1, 0)}, "0i1j0k0", HASQUATERNION, 42},
      {DIVIDE, {Q(0, 0, 0, 2), Q(0, 0, 2, 0), Q(0, 0, 0, 1)}, "0i0j1k0", HASQUATERNION, 84},
      {ADD, {O({1, 2}), O({0, 0, 0, 0, 0, 0, 0, 5})}, "o(1 2 0 0 0 0 0 5)", HASOCTONION, 8},
      {SUBTRACT, {O({1, 2}), O({0, 1})}, "o(1 1 0 0 0 0 0 0)", HASOCTONION, 8},
      // i times l is m; l times m is i; o times n is i; j times n is -l.
      {MULTIPLY, {O({0, 1}), O({0, 0, 0, 0, 1})}, "o(0 0 0 0 0 1 0 0)", HASOCTONION, 120},
      {MULTIPLY, {O({0, 0, 0, 0, 1}), O({0, 0, 0, 0, 0, 1})}, "o(0 1 0 0 0 0 0 0)", HASOCTONION,
       120},
      {MULTIPLY, {O({0, 0, 0, 0, 0, 0, 0, 1}), O({0, 0, 0, 0, 0, 0, 1})}, "o(0 1 0 0 0 0 0 0)",
       HASOCTONION, 120},
      {MULTIPLY, {O({0, 0, 1}), O({0, 0, 0, 0, 0, 0, 1})}, "o(0 0 0 0 -1 0 0 0)", HASOCTONION,
       120},
      {DIVIDE, {O({0, 0, 0, 0, 0, 2}), O({0, 0, 0, 0, 0, 2})}, "o(1 0 0 0 0 0 0 0)", HASOCTONION,
       150},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "verb " << c.verb << " case " << (&c - cases));
    push(value(c.records));
    operations = 0;
    ASSERT_EQ(reduce_top(c.verb), 0) << err;
    EXPECT_EQ(show(top()), c.result);
    EXPECT_EQ(top().type_details, ISSCALAR | c.flags);
    EXPECT_EQ(flopos, c.flops);
    EXPECT_EQ(operations, static_cast<double>(c.records.size()));
    clear_stack();
  }
  push(value({C(nan, 1), C(1, 1)}));
  ASSERT_EQ(reduce_top(MULTIPLY), 0);
  EXPECT_TRUE(std::isnan(records_of(top())->Complex.number.real));
  EXPECT_TRUE(std::isnan(records_of(top())->Complex.number.imaginary));
  clear_stack();
  // No special case for 0 times infinity among reals.
  push(value({R(0), R(inf)}));
  ASSERT_EQ(reduce_top(MULTIPLY), 0);
  EXPECT_TRUE(std::isnan(records_of(top())->Real.number));
}

TEST_F(Reduce, IntegerFoldsAnnounceTheRealsTheyMake) {
  // One fold stays an integer and one turns real.
  push(value({I(4611686018427387904), I(4611686018427387904), I(1), I(2)}, {2, 2}));
  ASSERT_EQ(reduce_top(ADD), 0);
  EXPECT_EQ(show(top()), "(9.2233720368547758e+18r 3)");
  EXPECT_EQ(top().type_details, uint32_t{ISVECTOR | HASINTEGER | HASREAL | COMPLEXED});
  clear_stack();
  push(value({I(8), I(4), I(2), I(1)}, {2, 2}));
  ASSERT_EQ(reduce_top(DIVIDE), 0);
  EXPECT_EQ(show(top()), "(2r 2r)");
  EXPECT_EQ(top().type_details, uint32_t{ISVECTOR | HASREAL});
  clear_stack();
  // Results are plain records: no subtype, no name.
  push(value({I(1, BOOLEAN_), I(1, BOOLEAN_)}));
  ASSERT_EQ(reduce_top(ADD), 0);
  EXPECT_EQ(records_of(top())->Integer.subtype, 0);
}

// The product of octonions keeps the norm: a sign wrong anywhere in the
// table of units would break it for most pairs.
TEST_F(Reduce, OctonionProductsKeepTheNorm) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> part(-2, 2);
  auto norm = [](const double *o) {
    double s = 0;
    for (int k = 0; k < 8; ++k) s += o[k] * o[k];
    return s;
  };
  for (int trial = 0; trial < 20; ++trial) {
    double e[8], a[8];
    for (double &x : e) x = part(random);
    for (double &x : a) x = part(random);
    push(value({O({e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]}),
                O({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]})}));
    ASSERT_EQ(reduce_top(MULTIPLY), 0);
    const auto *p = static_cast<const double *>(records_of(top())->Subarray.pointer);
    EXPECT_NEAR(norm(p), norm(e) * norm(a), 1e-9 * norm(e) * norm(a));
    clear_stack();
    // And a quotient undoes the product: (e * a) / a is e.
    push(value({O({e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]}),
                O({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]})}));
    ASSERT_EQ(reduce_top(MULTIPLY), 0);
    pointer product = top();
    top() = pointer{};
    --top_;
    const data &pr = records_of(product)[0];
    push(value({O({}), O({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]})}));
    auto *slot = static_cast<double *>(const_cast<data *>(records_of(top()))[0].Subarray.pointer);
    std::memcpy(slot, pr.Subarray.pointer, sizeof(octonion));
    dereferencepoint(&product);
    ASSERT_EQ(reduce_top(DIVIDE), 0);
    const auto *q = static_cast<const double *>(records_of(top())->Subarray.pointer);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(q[k], e[k], 1e-9);
    clear_stack();
  }
}

TEST_F(Reduce, MixedKindsAreSummedAsOneNumber) {
  const double nan = std::nan("");
  struct {
    std::vector<data> records;
    const char *result;
    uint32_t flags;
  } cases[] = {
      {{I(1), R(1.5), R(0.5)}, "3", HASINTEGER},
      {{I(1), R(1.25)}, "2.25r", HASREAL},
      {{I(1), C(2, 3), C(0, -3)}, "3", HASINTEGER},
      {{I(1), C(2, 3)}, "3i3", HASCOMPLEX},
      {{I(1), Q(0, 0, 1, 0)}, "1i0j1k0", HASQUATERNION},
      {{R(0.5), O({0, 0, 0, 0, 0, 1})}, "o(0.5 0 0 0 0 1 0 0)", HASOCTONION},
      {{I(1), C(0, nan)}, "1inan", HASCOMPLEX},
  };
  for (auto &c : cases) {
    push(value(c.records));
    ASSERT_TRUE(top().type_details & COMPLEXED);
    ASSERT_EQ(reduce_top(ADD), 0) << err;
    EXPECT_EQ(show(top()), c.result);
    EXPECT_EQ(top().type_details, ISSCALAR | c.flags) << c.result;
    EXPECT_EQ(flopos, 0);
    clear_stack();
  }
  push(value({I(1), R(2.5), I(3), I(4)}, {2, 2}));
  ASSERT_EQ(reduce_top(ADD), 0);
  EXPECT_EQ(show(top()), "(3.5r 7)");
  EXPECT_EQ(top().type_details, uint32_t{ISVECTOR | HASINTEGER | HASREAL | COMPLEXED});
}

TEST_F(Reduce, NestedValuesFoldThroughTheDyadicFunction) {
  struct {
    const char *text, *result, *below;
    uint32_t flags;
  } cases[] = {
      {"((1 2) (3 4)) SUM .", "(4 6)", "", ISSCALAR | STRUCTURED | HASINTEGER},
      {"(1 (2 3) 4) SUM .", "(7 8)", "", ISSCALAR | STRUCTURED | HASINTEGER},
      {"((1 2) (3 4) (5 6)) SUBTRACT REDUCE .", "(3 4)", "",
       ISSCALAR | STRUCTURED | HASINTEGER},
      // Matrices: fold j of the first axis, then of the last.
      {"((1 2) 10 (3 4) 20)[2 2] SUM .", "((11 12) (23 24))", "",
       ISVECTOR | STRUCTURED | HASINTEGER},
      {"((1 2) 10 (3 4) 20)[2 2] SUMROWS .", "((4 6) 30)", "",
       ISVECTOR | STRUCTURED | HASINTEGER},
      // An axis of length 1 gives each element as it was.
      {"((1 2) (3 4))[1 2] SUM .", "((1 2) (3 4))", "", ISVECTOR | STRUCTURED | HASINTEGER},
      // The argument held elsewhere too is not changed.
      {"((1 2) (3 4)) DUP SUM .", "(4 6)", "((1 2) (3 4))", ISSCALAR | STRUCTURED | HASINTEGER},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    EXPECT_EQ(show(top()), c.result) << c.text;
    EXPECT_EQ(top().type_details & ~uint32_t{ISSTRUCTURE}, c.flags) << c.text;
    if (*c.below != 0) {
      ASSERT_EQ(depth(), 2);
      EXPECT_EQ(show(at(1)), c.below);
    }
    clear_stack();
  }
}

TEST_F(Reduce, AFoldFromTheLastSetsItsOwnShapeFlags) {
  // A fold from the last element makes a single result a scalar or a
  // one-element vector; the folds from the first keep the shape flags of
  // the reduced rank.
  struct {
    const char *text, *result;
    uint32_t flags;
  } cases[] = {
      {"(1 2.5 3) SUBTRACT REDUCE .", "1.5r", ISSCALAR | HASREAL},
      {"(1 2.5 3)[3 1] SUBTRACT REDUCE .", "(1.5r)", ISVECTOR | ISONEELEMENT | HASREAL},
      {"(1 2.5 3 4)[2 2] SUBTRACT REDUCE .", "(-1.5r -1)",
       ISVECTOR | HASINTEGER | HASREAL | COMPLEXED},
      {"((1 2) (3 4))[2 1] SUM .", "((4 6))", ISVECTOR | STRUCTURED | HASINTEGER},
      {"(1 2 3)[3 1] SUM .", "(6)", ISVECTOR | HASINTEGER},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    EXPECT_EQ(show(top()), c.result) << c.text;
    EXPECT_EQ(top().type_details & ~uint32_t{ISSTRUCTURE}, c.flags) << c.text;
    clear_stack();
  }
}

TEST_F(Reduce, ErrorsLeaveTheArgumentAsItWas) {
  struct {
    const char *value, *reduction;
    int number;
  } cases[] = {
      {"'abc'", "SUM", 75},
      {"'ab'", "SUBTRACT REDUCE", 75},
      {"(1 2 3)", "NAND REDUCE", 79},
      {"(1 2 3)", "NOR REDUCE", 79},
      {"(1 2 3)", "PRINT REDUCE", 79},
      {"'x' AT", "SUM", 145},
      {"MONADIC 1 FUNCTIONEND", "SUM", 994},
      // Functions not built yet, named by their own 993.
      // The dyadic function's own refusals.
      {"((1 2) 'ab')", "SUM", 17},
      {"((1 2) (3 4 5))", "SUM", 17},
      {"((1 2) (3 4 5))", "DIVIDE REDUCE", 17},
      {"(2 'a')", "PRODUCT", 75},
      {"(2 1i0j1)", "LARGEST", 994},
      {"(1 'a')", "LARGEST", 162},
      {"(1 0i0j1)", "RESIDUE REDUCE", 994},
      {"(1 0i0j0k0l1)", "SMALLEST", 994},
  };
  for (auto &c : cases) {
    run_text(std::string("5 ") + c.value + " .");
    pointer before = top();
    std::string shown = before.rank >= 0 ? show(before) : "";
    run_text(std::string(c.reduction) + " .");
    std::string head = "\n" + std::to_string(c.number) + " - ";
    EXPECT_EQ(err.rfind(head, 0), 0u) << c.value << ": " << err;
    ASSERT_EQ(depth(), 2) << c.value;
    EXPECT_EQ(std::memcmp(&before, &top(), sizeof before), 0) << c.value;
    if (before.rank >= 0) {
      EXPECT_EQ(show(top()), shown);
    }
    clear_stack();
  }
}

TEST_F(Reduce, RefusedElementsAndNoRoomLeaveTheArgument) {
  auto refused = [&](pointer v, uint16_t verb, int number) {
    push(v);
    pointer before = top();
    std::string shown = show(top());
    EXPECT_EQ(reduce_top(verb), number) << shown;
    EXPECT_EQ(std::memcmp(&before, &top(), sizeof before), 0) << shown;
    EXPECT_EQ(show(top()), shown);
    clear_stack();
  };
  // A record the loops do not fold, among mixed kinds and where one kind
  // is announced.
  pointer mixed = value({I(1), R(2)});
  static_cast<data *>(mixed.data_pointer)[1].Real.type = SYMTAB;
  refused(mixed, ADD, 994);
  pointer wrong = value({I(1), I(2)});
  static_cast<data *>(wrong.data_pointer)[1] = R(2);
  refused(wrong, SUBTRACT, 994);
  refused(value({I(1), I(2)}), 0, 79);
  refused(value({I(1), I(2)}), END_OF_TOKENS + 7, 79);
  // A nested element where none is announced is impossible.
  pointer hidden = value({I(1), I(2)});
  static_cast<data *>(hidden.data_pointer)[1] = element_record::nested(value({I(3), I(4)}));
  hidden.type_details = ISVECTOR | HASINTEGER;
  push(hidden);
  EXPECT_EQ(reduce_top(ADD), 991);
  top().type_details |= STRUCTURED;  // so that the release finds it
  clear_stack();
  // A serial fold needs two cells above the argument.
  push(nested_vector({integer_vector({1}), integer_vector({2})}));
  pointer *limit = stacktop;
  stacktop = top_;
  EXPECT_EQ(reduce_top(ADD), 806);
  stacktop = limit;
  EXPECT_EQ(show(top()), "((1) (2))");
  EXPECT_EQ(reduce_top(ADD), 0);
  EXPECT_EQ(show(top()), "(3)");
}

TEST_F(Reduce, InterruptsAndFailedAllocationsLeaveTheArgument) {
  std::vector<data> many;
  for (int i = 0; i < 10000; ++i) many.push_back(I(i));
  for (uint16_t verb : {uint16_t{ADD}, uint16_t{SUBTRACT}}) {
    push(value(many));
    pending_signal = SIGINT;
    testing::internal::CaptureStdout();
    EXPECT_NE(reduce_top(verb), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(top().elements, 10000u);
    EXPECT_EQ(top().rank, 1);
    clear_stack();
  }
  // Every allocation of a nested fold fails in turn.
  int failures = 0;
  for (int64_t k = 0; k < 40; ++k) {
    run_text("((1 2) (3 4) (5 6) 7)[2 2] DUP");
    fail_allocation_after(k);
    int e = reduce_top(ADD);
    fail_allocation_after(-1);
    if (e == 0) {
      EXPECT_EQ(show(top()), "((4 6) (12 13))");
      break;
    }
    ++failures;
    EXPECT_EQ(e, 27);
    EXPECT_EQ(show(top()), "[2 2]((1 2) (3 4) (5 6) 7)") << k;
    EXPECT_EQ(show(at(1)), show(top()));
    clear_stack();
  }
  EXPECT_GE(failures, 5);
}

}  // namespace
