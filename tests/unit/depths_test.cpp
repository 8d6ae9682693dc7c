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
// depth of what it holds, which it nests whatever it is; an empty value
// may have depth 0 or 1. A value is flagged nested when it holds a
// nested member, and only then.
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
  const bool atom = p.rank > 0 && (p.type_details & ISSCALAR);
  const bool flagged = (p.type_details & STRUCTURED) != 0;
  bool agrees;
  if (n == 0) agrees = depth == 0 || depth == 1;
  else if (atom) agrees = deepest >= 0 && depth == deepest;
  else agrees = depth == (deepest >= 0 ? deepest + 1 : p.rank > 0 ? 1 : 0);
  if (n > 0 && flagged != (deepest >= 0)) agrees = false;
  if (agrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where << ": rank " << p.rank << ", depth " << depth
                                       << ", deepest member " << deepest
                                       << (flagged ? ", flagged nested" : ", flagged simple");
}

// The structure of `p` at every level: each cell's rank, depth and
// whether it is flagged a scalar, then its nested members.
std::string structure(const pointer &p) {
  std::string s = "r" + std::to_string(p.rank) + "d" + std::to_string(p.element.depth) +
                  ((p.type_details & ISSCALAR) ? "s" : "");
  if (p.rank < 0) return s;
  for (uint32_t i = 0, n = held(p); i < n; ++i) {
    const pointer *member = nested(records(p)[i]);
    s += member != nullptr ? "(" + structure(*member) + ")" : ".";
  }
  return s;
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
      // What the builders make of an atom: the value it encloses taken
      // into an array of its own, a level down; the atom kept, holding
      // what a function gives for that value, whatever it is; and a vector
      // holding an atom.
      "(1 2) ATOM 2 REPLICATE",
      "(1 2) ATOM 3 RESHAPE",
      "(1 2) ATOM (1 1) RESHAPE",
      "'ab' ATOM 1 RESHAPE",
      "(1 2) ATOM MONADIC FUNCTIONEND EACH",
      "5 ATOM MONADIC FUNCTIONEND EACH",
      "5 ATOM ATOM MONADIC FUNCTIONEND EACH",
      "(1 2) ATOM (1) MONADIC FUNCTIONEND MASK",
      "5 ATOM (1) MONADIC SUM FUNCTIONEND MASK",
      "(1 2 3) 2 ATOM MONADIC FUNCTIONEND MASK",
      "5 ATOM ATOM 1 ADD",
      "(1 2) ATOM (10 20) ADD",
      "(10 20) (1 2) ATOM ADD",
      "(1 2) ATOM (10) ADD",
      "MARK 5 ATOM 4 COLLECT 1 ADD",
      "'ab' ATOM DEASCII",
      "(65 66) ATOM ENASCII",
      "65 ATOM ATOM ENASCII",
      "MARK 65 ATOM 66 COLLECT ENASCII",
      "5 ATOM DECAPSULATE",
      "(1 2) ATOM ATOM DECAPSULATE",
      "((1 2)) FIRST ATOM DECAPSULATE",
      "(1 2) ATOM ATOM ENCAPSULATE",
      "2 ATOM SUM",
  };
  for (const char *program : programs) {
    run_text(std::string(program) + " .");
    ASSERT_EQ(reported(), 0) << program << "\n" << err;
    EXPECT_TRUE(depths_agree(top())) << program;
    clear_stack();
  }
}

// A scalar function of a scalar and an atom gives the structure of the
// atom at every level, whichever operand is which, as nested levels of
// atoms meet their scalars in either order.
TEST_F(Depths, AScalarAndAnAtomGiveTheAtomsStructureInEitherOrder) {
  const char *atoms[] = {"5 ATOM", "5 ATOM ATOM", "(1 2) ATOM", "(1 2) ATOM ATOM",
                         "MARK 5 ATOM 4 COLLECT"};
  const char *functions[] = {"ADD", "MULTIPLY", "MAXIMUM", "EQUIVALENT", "AND"};
  for (const char *atom : atoms) {
    run_text(std::string(atom) + " .");
    const std::string expected = structure(top());
    clear_stack();
    for (const char *f : functions) {
      const std::string a = atom;
      for (const std::string &order : {a + " 1 " + f, "1 " + a + " " + f}) {
        run_text(order + " .");
        ASSERT_EQ(reported(), 0) << order << "\n" << err;
        EXPECT_EQ(structure(top()), expected) << order;
        clear_stack();
      }
    }
  }
}

}  // namespace
