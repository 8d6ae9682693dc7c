// The depth of every value an instruction builds from parts: at every
// level, what its members give it, as the loader gives a literal of the
// same value.
#include <algorithm>
#include <cstdio>
#include <string>

#include "arrays_support.h"
#include "foundation/records.h"

namespace {

// Whether `p` and every cell nested in it have the depth their members
// give them: one more than the deepest nested member (a scalar holding
// one too), else 1 for an array and 0 for a scalar. An atom keeps the
// depth of what it holds; an empty value may have depth 0 or 1.
::testing::AssertionResult depths_agree(const pointer &p, const std::string &where = "top") {
  if (p.rank < 0) return ::testing::AssertionSuccess();
  int deepest = -1;
  const uint32_t n = held(p);
  for (uint32_t i = 0; i < n; ++i) {
    const pointer *member = nested(records(p)[i]);
    if (member == nullptr) continue;
    auto r = depths_agree(*member, where + "/" + std::to_string(i));
    if (!r) return r;
    deepest = std::max<int>(deepest, member->element.depth);
  }
  const int depth = p.element.depth;
  bool agrees;
  if (n == 0) agrees = depth == 0 || depth == 1;
  else if (p.rank > 0 && (p.type_details & ISSCALAR)) agrees = depth == deepest;  // an atom
  else agrees = depth == (deepest >= 0 ? deepest + 1 : p.rank > 0 ? 1 : 0);
  if (agrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where << ": rank " << p.rank << ", depth " << depth
                                       << ", deepest member " << deepest;
}

class Depths : public arrays::Arrays {};

TEST_F(Depths, EveryBuilderGivesTheDepthItsMembersGive) {
  const char *programs[] = {
      // Reductions of nested members, to a scalar and to an array, by the
      // functions that fold from either end.
      "((1 2) (3 4)) SUM",
      "((1 2) (3 4) (5 6)) SUM",
      "((1 2) (3 4)) EQUAL REDUCE",
      "((1 2) (3 4)) EQUIVALENT REDUCE",
      "((1 2) (3 4)) MAXIMUM REDUCE",
      "((1 2) (3 4)) GREATER REDUCE",
      "((1 2) (3 4)) ADD REDUCELASTAXIS",
      "(((1 2)) ((3 4))) SUM",
      "((1 2) 3) SUM",
      "((1 2)) SUM",
      "((1 2) (3 4))[1 2] SUM",
      "((1 (2 3)) (4 (5 6))) SUM",
      "((1 2) 10 (3 4) 20)[2 2] SUM",
      "((1 2) 10 (3 4) 20)[2 2] SUMROWS",
      "(1 (2 3) 4 5)[2 2] SUM",
      "(1 2 3 4)[2 2] SUM",
      // What the other builders make of a reduction's nested scalar.
      "MARK ((1 2) (3 4)) SUM 5 COLLECT",
      "MARK ((1 2) 3) FIRST 5 COLLECT",
      "((1 2) (3 4)) SUM RAVEL",
      "((1 2) (3 4)) SUM 1 ADD",
      "((1 2) (3 4)) SUM ENCLOSE",
      "((1 2) (3 4)) SUM 3 RESHAPE",
      "((1 2) (3 4)) SUM DECAPSULATE",
      "((1 2) (3 4)) SUM ENCAPSULATE",
      "((1 2) (3 4)) SUM MONADIC FUNCTIONEND EACH",
      "(1 2) MONADIC ((3 4) (5 6)) SUM ADD FUNCTIONEND EACH",
      // Selections that keep some members and leave others out.
      "((1 2) 3 (4 5)) (0 1 0) COMPRESS",
      "((1 2) 3 (4 5)) (1 0 1) COMPRESS",
      "((1 2) 3) (0 0) COMPRESS",
      "((1 2) 3) 0 COMPRESS",
      "((1 2) 3 (4 5) 6)[2 2] (0 1) COMPRESS",
      "((1 2) 3 (4 5) 6)[2 2] (0 1) COMPRESSLASTAXIS",
      "((1 2) 3 6 (4 5))[2 2] (1 0) COMPRESSLASTAXIS",
      "((1 2) (3 4)) 2 REPLICATE",
      "((1 2) (3 4)) 0 REPLICATE",
      // Packing a nested scalar's member into one number, and back.
      "((1 2)) FIRST ENCAPSULATE",
      "((1 2) (3 4)) ENCAPSULATE",
      "((1 2) (3 4 5 6 7 8 9 10 11)) ENCAPSULATE",
      "(3i4 5) DECAPSULATE",
      "((1 2) 3) DECAPSULATE",
      "(65 (66 67)) ENASCII",
      "('ab' ('cd')) DEASCII",
      // Products that MASK leaves to MULTIPLY: simple ones, nested ones.
      "(0l11) (0 0j1 0) MONADIC FUNCTIONEND MASK",
      "(1l2 3) (1i1 1 0j1) MONADIC FUNCTIONEND MASK",
      "((1 2) 3) (2 2 2) MONADIC FUNCTIONEND MASK",
      // The structural instructions, the scalar functions and EACH.
      "((1 2) 3) REST",
      "(1 (2 3)) REST",
      "((5 6) 1 2 4)[2 2] REST",
      "(1 (2 3) 4 5)[2 2] RREST",
      "(1 (2 3) 4 5)[2 2] FIRST",
      "(1 2 4 (5 6))[2 2] FIRST",
      "((1 2) 3) FIRST",
      "((1 2) 3) FIRSTONE",
      "((1 2) (3 4))[2 1] TRANSPOSE",
      "((1 2) 3) REVERSE",
      "(1 (2 3) 4 5)[2 2] ENLIST",
      "(1 2) ENCLOSE 3 CATENATE",
      "((1 2)) ((3 4)) CATENATE",
      "(1 2) ENCLOSE ENCLOSE",
      "(3 (1 2)) 1 RESHAPE",
      "((1 2) 3) ( ) RESHAPE",
      "MARK (1 2) ENCLOSE 3 COLLECT",
      "((1 2)) FIRST (1 2) ADD",
      "(1 2) ((1 2)) FIRST ADD",
      "((1 2) (3 4)) ((1 2)) FIRST ADD",
      "(((1 2))) FIRST FIRST NEGATIVE",
      "((1 2) (3 4)) MONADIC ENCLOSE FUNCTIONEND EACH",
      "((1 2) (3 4)) MONADIC FIRST FUNCTIONEND EACH",
      // Literals and their shape lists.
      "((1 2) 3)[1 2]",
      "(1 (2 3))[1]",
      "(1 (2 (3 4)))",
  };
  for (const char *program : programs) {
    run_text(std::string(program) + " .");
    ASSERT_EQ(reported(), 0) << program << "\n" << err;
    EXPECT_TRUE(depths_agree(top())) << program;
    clear_stack();
  }
}

}  // namespace
