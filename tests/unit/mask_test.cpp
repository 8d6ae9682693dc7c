// MASK: the weighting of a window element by its mask element, the
// windows under each edge rule, the results, and what is left after errors.
#include <cmath>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "arrays/mask.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/machine.h"
#include "running_support.h"
#include "scalar/dyadic.h"

namespace {

namespace e = element_record;
using masking::weigh;
using masking::weighed;
using stack_text::show;

// The window elements as text: the kind's initial and the components.
std::string text_of(const data &d) {
  auto num = [](double x) {
    if (std::isnan(x)) return std::string("nan");
    if (std::isinf(x)) return std::string(x < 0 ? "-inf" : "inf");
    char t[32];
    std::snprintf(t, sizeof t, "%g", x);
    return std::string(t);
  };
  switch (record_type(&d)) {
    case INTEGER: return "I" + std::to_string(d.Integer.number);
    case REAL: return "R" + num(d.Real.number);
    case ASCII: return std::string("A'") + static_cast<char>(d.Ascii.character) + "'";
    case COMPLEX: return "C" + num(d.Complex.number.real) + "," + num(d.Complex.number.imaginary);
    case QUATERNION: {
      const quaternion_number &q = d.Quaternion.number;
      return "Q" + num(q.real) + "," + num(q.i) + "," + num(q.j) + "," + num(q.k);
    }
    case OCTONION: {
      const auto *o = static_cast<const double *>(d.Subarray.pointer);
      std::string s = "O";
      for (int k = 0; k < 8; ++k) s += (k ? "," : "") + num(o[k]);
      return s;
    }
    default: return "?";
  }
}

class Weighing : public Counted {};

TEST_F(Weighing, EachPairOfKindsAsTheTableSays) {
  const double inf = INFINITY, nan = NAN;
  const struct {
    data m, d;
    const char *result;
  } cases[] = {
      {e::integer(3), e::integer(4), "I12"},
      {e::integer(int64_t{1} << 62), e::integer(4), "I0"},  // wraps
      {e::integer(0), e::real(inf), "R0"},
      {e::real(0.5), e::integer(3), "R1.5"},
      {e::real(0), e::real(nan), "R0"},
      {e::integer(2), e::ascii('x'), "A'x'"},
      {e::integer(0), e::ascii('x'), "A' '"},
      {e::real(0.6), e::ascii('x'), "A'x'"},
      {e::real(0.5), e::ascii('x'), "A' '"},
      {e::real(nan), e::ascii('x'), "A' '"},
      {e::ascii('m'), e::integer(0), "A' '"},
      {e::ascii('m'), e::integer(-5), "A'm'"},
      {e::ascii('m'), e::real(0.7), "A'm'"},
      {e::ascii(' '), e::ascii('x'), "A' '"},
      {e::ascii('!'), e::ascii('x'), "A'x'"},
      {e::integer(2), e::complex(1, 2), "C2,4"},
      {e::integer(0), e::complex(inf, 2), "C0,0"},
      {e::integer(2), e::quaternion(1, 2, 3, 4), "Q2,4,6,8"},
      {e::real(0.5), e::quaternion(2, 4, 6, 8), "Q1,2,3,4"},
      {e::complex(1, 1), e::integer(2), "C2,2"},
      {e::complex(0, 0), e::real(inf), "C0,0"},
      {e::quaternion(1, 2, 3, 4), e::real(2), "Q2,4,6,8"},
      // Complex products by their cases, the mask a + bi, the data c + ei.
      {e::complex(2, 0), e::complex(3, 0), "C6,0"},
      {e::complex(0, 1), e::complex(2, 0), "C0,2"},
      {e::complex(2, 0), e::complex(1, 3), "C2,6"},
      {e::complex(1, 2), e::complex(3, 4), "C-5,10"},
      {e::complex(inf, 1), e::complex(1, inf), "Cinf,inf"},
      {e::complex(nan, 1), e::complex(1, 1), "Cnan,nan"},
      // Quaternion products take the data as the left factor.
      {e::complex(0, 1), e::quaternion(1, 2, 3, 4), "Q-2,1,4,-3"},
      {e::complex(0, 0), e::quaternion(1, 2, 3, 4), "Q0,0,0,0"},
      {e::quaternion(0, 0, 1, 0), e::complex(0, 1), "Q0,0,0,1"},
      {e::quaternion(0, 0, 1, 0), e::quaternion(0, 1, 0, 0), "Q0,0,0,1"},
      {e::quaternion(0, 1, 0, 0), e::quaternion(0, 0, 1, 0), "Q0,0,0,-1"},
      // A polar element is weighed by its cartesian parts.
      {e::integer(2), e::complex(1, PI, POLAR_), "C-2,0"},
  };
  for (const auto &c : cases) {
    data out;
    ASSERT_EQ(weigh(c.m, c.d, out), weighed::done) << c.result;
    EXPECT_EQ(text_of(out), c.result);
    EXPECT_EQ(out.Filler.subtype, GENERIC_) << c.result;
    if (record_type(&out) != QUATERNION) {
      EXPECT_EQ(out.Filler.name_pointer, nullptr) << c.result;
    }
  }
}

TEST_F(Weighing, OctonionsAreWeighedIntoABlockOfTheirOwn) {
  data o = e::octonion({1, 2, 3, 4, 5, 6, 7, 8});
  const std::pair<data, const char *> weights[] = {{e::integer(3), "O3,6,9,12,15,18,21,24"},
                                                   {e::integer(0), "O0,0,0,0,0,0,0,0"},
                                                   {e::real(0.5), "O0.5,1,1.5,2,2.5,3,3.5,4"}};
  for (const auto &c : weights) {
    data out;
    ASSERT_EQ(weigh(c.first, o, out), weighed::done);
    EXPECT_EQ(text_of(out), c.second);
    EXPECT_NE(out.Subarray.pointer, o.Subarray.pointer);
    dereferencedataelems(&out, 1);
  }
  data out;
  ASSERT_EQ(weigh(o, e::integer(2), out), weighed::done);
  EXPECT_EQ(text_of(out), "O2,4,6,8,10,12,14,16");
  dereferencedataelems(&out, 1);
  EXPECT_EQ(text_of(o), "O1,2,3,4,5,6,7,8");
  dereferencedataelems(&o, 1);
}

TEST_F(Weighing, NestedAndMixedHypercomplexPairsGoThroughMultiply) {
  pointer member = integer_vector({1, 2});
  data n = e::nested(member);
  data o = e::octonion({1});
  const struct {
    data m, d;
    weighed how;
  } cases[] = {
      {n, e::integer(1), weighed::through_multiply},
      {e::integer(1), n, weighed::through_multiply},
      {n, e::ascii('a'), weighed::through_multiply},
      {n, n, weighed::through_multiply},
      {e::complex(1, 1), o, weighed::through_multiply},
      {e::quaternion(1, 1, 1, 1), o, weighed::through_multiply},
      {e::ascii('a'), n, weighed::refused},
      {e::ascii('a'), e::complex(1, 1), weighed::refused},
      {e::complex(1, 1), e::ascii('a'), weighed::refused},
      {o, e::ascii('a'), weighed::refused},
      {o, e::complex(1, 1), weighed::refused},
      {o, o, weighed::refused},
      {e::integer(1), e::unicode(0x263A), weighed::refused},
      {e::unicode(0x263A), e::integer(1), weighed::refused},
      {n, e::unicode(0x263A), weighed::refused},
  };
  for (const auto &c : cases) {
    data out{};
    EXPECT_EQ(weigh(c.m, c.d, out), c.how) << text_of(c.m) << " " << text_of(c.d);
  }
  dereferencedataelems(&n, 1);
  dereferencedataelems(&o, 1);
}

class Mask : public Running {
 protected:
  void SetUp() override {
    Running::SetUp();
    // The sum of a window's elements, one by one through EACH.
    run_at("'total' AT MONADIC 0 'acc' AT SET MONADIC acc ADD DUPLICATE 'acc' AT SET "
           "FUNCTIONEND EACH DISCARD acc FUNCTIONEND SWAP SET .",
           1, -1);
  }
  void run_text(const std::string &text, int64_t allocations = -1) override {
    clear_stack();
    run_at(text, 1, allocations);
  }

  std::string top() const { return show(*top_); }
};

TEST_F(Mask, EachEdgeRuleFillsTheWindowsItsWay) {
  const struct {
    const char *text, *result;
  } cases[] = {
      {"(1 2 3 4 5) (1 1 1) total MASK .", "(3 6 9 12 9)"},
      {"(1 2 3 4 5) (1 1 1) total WRAP MASK .", "(8 6 9 12 10)"},
      {"(1 2 3 4 5) (1 1 1) total REFLECT MASK .", "(5 6 9 12 13)"},
      // A mask of five reaches two to each side.
      {"(1 2 3 4 5) (1 1 1 1 1) total MASK .", "(6 10 15 14 12)"},
      // The weights multiply; an outside element is 0 whatever its weight.
      {"(1 2 3) (10 1 100) total MASK .", "(201 312 23)"},
      // A 2 x 3 matrix and a 3 x 3 mask: the first axis varies fastest,
      // and one past the end of an axis wraps to its index 0.
      {"(1 2 3 4 5 6)[2 3] (1 1 1 1 1 1 1 1 1)[3 3] MONADIC FUNCTIONEND WRAP MASK .",
       "((6 5 6 2 1 2 4 3 4)[3 3] (5 6 5 1 2 1 3 4 3)[3 3] (2 1 2 4 3 4 6 5 6)[3 3] "
       "(1 2 1 3 4 3 5 6 5)[3 3] (4 3 4 6 5 6 2 1 2)[3 3] (3 4 3 5 6 5 1 2 1)[3 3])[2 3]"},
      {"(1 2 3 4 5 6)[2 3] (0 0 0 0 1 1 0 1 1)[3 3] total REFLECT MASK .",
       "(10 10 18 18 18 18)[2 3]"},
      // The data and the mask of rank 0: one window of one element.
      {"5 3 total MASK .", "15"},
      // Characters: a blank where the weight is 0; the mask's own
      // characters where the data is not 0.
      {"'abc' (0 1 0) MONADIC FUNCTIONEND MASK .", "((0 'a' ' ') ' b ' (' ' 'c' 0))"},
      {"(0 7 0) 'xyz' MONADIC FUNCTIONEND MASK .", "((0 ' ' 'z') ' y ' ('x' ' ' 0))"},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err, "") << c.text;
    ASSERT_EQ(top_ - &stack_[0], 2) << c.text;
    EXPECT_EQ(top(), c.result) << c.text;
  }
}

TEST_F(Mask, TheDataStaysAndTheResultTakesItsShape) {
  run_text("(1.5 2.5 3.5) (0 1 0) total MASK .");
  EXPECT_EQ(picture(), "(1.5 2.5 3.5) (1.5 2.5 3.5)");
  EXPECT_EQ(top_->type_details, stack_[1].type_details);
  EXPECT_EQ(top_->shape_pointer, stack_[1].shape_pointer);
  EXPECT_NE(top_->data_pointer, stack_[1].data_pointer);
  // A window announces the kinds it holds: the outside zeros are integers.
  run_text("(1.5 2.5) (1 1 1) MONADIC FUNCTIONEND MASK .");
  const auto *windows = static_cast<const data *>(top_->data_pointer);
  const auto *first = static_cast<const pointer *>(windows[0].Subarray.pointer);
  EXPECT_EQ(first->type_details, uint32_t{ISVECTOR | HASINTEGER | HASREAL | COMPLEXED});
  EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | HASINTEGER | HASREAL | COMPLEXED |
                                         STRUCTURED | ISSTRUCTURE});
  EXPECT_EQ(top_->element.depth, 2);
}

TEST_F(Mask, EmptyDataGivesItsEmptyValue) {
  run_text("#NIL (1 1 1) total MASK .");
  EXPECT_EQ(err, "");
  EXPECT_EQ(picture(), "() ()");
}

TEST_F(Mask, AProductMultiplyCannotFormLeavesTheDataAndTheMask) {
  // MULTIPLY's own report, then the unit ends; nothing is lost or kept.
  run_text("('ab' 3) (2 2 2) total MASK 8 .");
  EXPECT_EQ(err.rfind("\n149 - ", 0), 0u) << err;
  EXPECT_NE(err.find("MULTIPLY"), std::string::npos) << err;
  EXPECT_EQ(picture(), "('ab' 3) (2 2 2)");
  // A pair the weighting refuses.
  run_text("(1i1 2) 'abc' total MASK 8 .");
  EXPECT_EQ(err.rfind("\n994 - ", 0), 0u) << err;
  EXPECT_EQ(top_ - &stack_[0], 2);
}

TEST_F(Mask, AnErrorInALaterWindowLeavesTheDataAndTheMask) {
  // Windows already run, and a window part built of products that hold
  // blocks, are let go.
  run_text("(1 2 3 4 (5 6)) 'abc' MONADIC FUNCTIONEND MASK 8 .");
  EXPECT_EQ(err.rfind("\n994 - ", 0), 0u) << err;
  EXPECT_EQ(picture(), "(1 2 3 4 (5 6)) 'abc'");
  run_text("((1 2) (3 4) ('ab' 3)) (2 2 2) total MASK 8 .");
  EXPECT_EQ(err.rfind("\n149 - ", 0), 0u) << err;
  EXPECT_EQ(picture(), "((1 2) (3 4) ('ab' 3)) (2 2 2)");
}

// Products of nested elements come from MULTIPLY itself, not from its
// handler, whose class checks would make an empty element the other
// operand: an empty element times 2 stays empty.
TEST_F(Mask, NestedProductsComeFromMultiplyItself) {
  run_text("((1 2) 3) (2 2 2) MONADIC FUNCTIONEND MASK .");
  EXPECT_EQ(err, "");
  EXPECT_EQ(picture(), "((1 2) 3) ((0 (2 4) 6) ((2 4) 6 0))");
  const auto *windows = static_cast<const data *>(top_->data_pointer);
  const auto *first = static_cast<const pointer *>(windows[0].Subarray.pointer);
  EXPECT_EQ(first->type_details, uint32_t{ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE});
  EXPECT_EQ(first->element.depth, 2);
  EXPECT_EQ(top_->element.depth, 3);
  run_text("(() 3) (2 2 2) MONADIC FUNCTIONEND MASK .");
  EXPECT_EQ(err, "");
  EXPECT_EQ(picture(), "(() 3) ((0 () 6) (() 6 0))");
}

// A product MULTIPLY forms of two simple elements (a hypercomplex weight
// and octonion data) is a simple element of the window, as every other
// weighted element is, and never a scalar enclosed in it.
TEST_F(Mask, ASimpleProductFromMultiplyIsTheWindowElementItself) {
  const struct {
    const char *text;
    int32_t kinds[3];
    uint32_t flags;
  } cases[] = {
      {"(0l11) (0 0j1 0) MONADIC FUNCTIONEND MASK .", {INTEGER, OCTONION, INTEGER},
       ISVECTOR | HASINTEGER | HASOCTONION | COMPLEXED},
      {"(1l2) (1i1 0j1 1i1) MONADIC FUNCTIONEND MASK .", {INTEGER, OCTONION, INTEGER},
       ISVECTOR | HASINTEGER | HASOCTONION | COMPLEXED},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    run_text(c.text);
    ASSERT_EQ(err, "");
    ASSERT_EQ(top_ - &stack_[0], 2);
    const auto *windows = static_cast<const data *>(top_->data_pointer);
    const auto *first = static_cast<const pointer *>(windows[0].Subarray.pointer);
    const auto *d = static_cast<const data *>(first->data_pointer);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(record_type(&d[k]), c.kinds[k]) << k;
    EXPECT_EQ(first->type_details, c.flags);
    EXPECT_EQ(first->element.depth, 1);
    EXPECT_EQ(top_->element.depth, 2);
  }
  // The octonion 0l11 weighed by the quaternion 0i0j1 is MULTIPLY's 0l11 × 0i0j1.
  run_text("(0l11) (0 0j1 0) MONADIC FUNCTIONEND MASK .");
  const auto *window = static_cast<const pointer *>(records(*top_)[0].Subarray.pointer);
  const auto *o = static_cast<const double *>(records(*window)[1].Subarray.pointer);
  EXPECT_EQ(std::vector<double>(o, o + 8), (std::vector<double>{0, 0, 0, 0, 0, 0, -11, 0}));
}

TEST_F(Mask, AOneElementWindowTakesTheBlockOfTheResultBeforeIt) {
  // The allocations a run takes: the fewest after which none fails.
  auto allocations = [&](const std::string &text) {
    for (int64_t k = 0; k < 1000; ++k) {
      run_text(text, k);
      if (err.find("27 - out of main storage.") == std::string::npos) return k;
    }
    return int64_t{-1};
  };
  std::string values = "(";
  for (int k = 1; k <= 100; ++k) values += std::to_string(k) + " ";
  values += ")";
  // FIRST makes a scalar of its own, held by nothing else, whose block the
  // next window of one element takes: beyond the result's records and the
  // first window, a hundred windows take no more than FIRST makes. Windows
  // of three elements take a block each besides, after the first.
  const int64_t one = allocations(values + " (1) MONADIC FIRST FUNCTIONEND MASK .");
  const auto *d = static_cast<const data *>(top_->data_pointer);
  EXPECT_EQ(stack_text::element(d[0]), "1");
  EXPECT_EQ(stack_text::element(d[99]), "100");
  const int64_t three = allocations(values + " (0 1 0) MONADIC FIRST FUNCTIONEND MASK .");
  EXPECT_LE(one, 2 + 100);
  EXPECT_GE(three, one + 99);
}

TEST_F(Mask, AFailedAllocationPartWayLeavesTheDataAndTheMask) {
  int failures = 0;
  for (int64_t k = 0; k < 60; ++k) {
    run_text("(1 2 3) (1 1 1) total MASK .", k);
    if (err.find("27 - out of main storage.") == std::string::npos) {
      EXPECT_EQ(picture(), "(1 2 3) (3 6 5)") << k;
      break;
    }
    ++failures;
    EXPECT_EQ(picture(), "(1 2 3) (1 1 1)") << k;
  }
  EXPECT_GE(failures, 10);
}

}  // namespace
