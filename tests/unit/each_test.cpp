// EACH with a monadic function: the results' array, its flags and depth,
// runs that leave no value or several, locals and local names, and what
// an unwind part way leaves.
#include <string>
#include <vector>

#include "foundation/symtab.h"
#include "machine/machine.h"
#include "running_support.h"

namespace {

class Each : public Running {};

TEST_F(Each, TheResultsMakeAnArrayOfTheArgumentsShape) {
  const uint32_t NESTED = ISVECTOR | HASINTEGER | STRUCTURED | ISSTRUCTURE;
  const result_case cases[] = {
      {"(1 2 3) MONADIC DUPLICATE ADD FUNCTIONEND EACH .", "(2 4 6)", ISVECTOR | HASINTEGER, 1},
      {"5 MONADIC DUPLICATE ADD FUNCTIONEND EACH .", "10", ISSCALAR | HASINTEGER, 0},
      // Vector results are boxed; the array is one level deeper than they.
      {"(1 2) MONADIC DUPLICATE COLLECT FUNCTIONEND EACH .", "((1 1) (2 2))", NESTED, 2},
      // Nested elements are passed as they are.
      {"((1 2) (3 4 5)) MONADIC FUNCTIONEND EACH .", "((1 2) (3 4 5))", NESTED, 2},
      // Scalar results of a nested array make a simple one.
      {"((1 2) (3 4 5)) MONADIC DISCARD 7 FUNCTIONEND EACH .", "(7 7)", ISVECTOR | HASINTEGER, 1},
      // Two kinds: COMPLEXED, unless there is one element only.
      {"(1 2) MONADIC DUPLICATE 1 SUBTRACT CHECK 0.5 ?Y ADD ?Y FUNCTIONEND EACH .", "(1 2.5)",
       ISVECTOR | HASINTEGER | HASREAL | COMPLEXED, 1},
      {"(2) MONADIC 0.5 ADD FUNCTIONEND EACH .", "(2.5)", ISVECTOR | ISONEELEMENT | HASREAL, 1},
      // A run that leaves nothing gives an empty vector; one that leaves
      // more gives its top, and the rest go.
      {"(1 2) MONADIC DISCARD FUNCTIONEND EACH .", "(() ())",
       ISVECTOR | ISSTRUCTURE | STRUCTURED, 1},
      {"9 (1 2) MONADIC DUPLICATE 5 FUNCTIONEND EACH .", "9 (5 5)", ISVECTOR | HASINTEGER, 1},
      // Locals go with their run.
      {"(1 2) VARS 2 MONADIC DUPLICATE ADD FUNCTIONEND EACH .", "(2 4)", ISVECTOR | HASINTEGER, 1},
  };
  expect_results(cases);
}

TEST_F(Each, ARunEndedByAnErrorGivesWhatItLeftOnTop) {
  // The local is empty in every run: reading it fails, the argument is on
  // top, and the local left below it goes.
  run_fresh("9 (1 2) VARS 1 MONADIC &1 FUNCTIONEND EACH .");
  EXPECT_EQ(picture(), "9 (1 2)");
  EXPECT_EQ(err.find("\n23 - "), 0u) << err;
  EXPECT_NE(err.find("\n23 - ", 1), std::string::npos) << err;
}

TEST_F(Each, AScalarArgumentAnnouncesItsOwnKind) {
  // The last argument kept: an integer of a vector that holds characters too.
  run_fresh("'a' 1 COLLECT MONADIC DUPLICATE 'arg' AT SET FUNCTIONEND EACH .");
  EXPECT_EQ(err, "");
  symbols *arg = checkhash(scope()->symbol_table, "arg");
  ASSERT_NE(arg, nullptr);
  EXPECT_EQ(arg->address->type_details, uint32_t{ISSCALAR | HASINTEGER});
}

TEST_F(Each, AnArgumentHeldOnceTakesTheResultsInPlace) {
  clear_stack();
  *++top_ = integer_vector({1, 2, 3});
  void *block = top_->data_pointer;
  void *shape = top_->shape_pointer;
  run_text("MONADIC DUPLICATE ADD FUNCTIONEND EACH .");
  EXPECT_EQ(picture(), "(2 4 6)");
  EXPECT_EQ(top_->data_pointer, block);
  EXPECT_EQ(top_->shape_pointer, shape);
  // Held twice, it keeps its elements.
  run_fresh("(1 2 3) DUPLICATE MONADIC DUPLICATE ADD FUNCTIONEND EACH .");
  EXPECT_EQ(picture(), "(1 2 3) (2 4 6)");
}

TEST_F(Each, AScalarResultHeldByNothingElseGivesItsBlockToTheNextArgument) {
  // A hundred runs within two allocations: the first argument's block, then
  // each result's for the argument after it. A result that something else
  // holds too gives nothing back, and a block per run does not fit.
  const struct {
    const char *function, *first, *last;
    bool fits;
  } cases[] = {
      {"MONADIC 1 ADD FUNCTIONEND", "2", "101", true},
      {"MONADIC DISCARD 7 FUNCTIONEND", "7", "7", false},
  };
  for (const auto &c : cases) {
    clear_stack();
    std::vector<int64_t> numbers(100);
    for (int64_t k = 0; k < 100; ++k) numbers[static_cast<std::size_t>(k)] = k + 1;
    *++top_ = integer_vector(numbers);
    run_text(std::string(c.function) + " EACH .", 2);
    EXPECT_EQ(err.find("27 - out of main storage.") == std::string::npos, c.fits) << c.function;
    if (!c.fits) continue;
    const auto *d = static_cast<const data *>(top_->data_pointer);
    EXPECT_EQ(stack_text::element(d[0]), c.first);
    EXPECT_EQ(stack_text::element(d[99]), c.last);
  }
}

TEST_F(Each, LocalNamesKeepTheirValuesFromRunToRun) {
  // Each run gives the value the run before it left in $s.
  run_fresh("(1 2 3) MONADIC 's' GET SWAP @$s SET FUNCTIONEND EACH .");
  EXPECT_EQ(err, "");
  EXPECT_EQ(picture(), "(() 1 2)");
  EXPECT_EQ(checkhash(scope()->symbol_table, "s"), nullptr);
}

TEST_F(Each, AnUnwindLeavesAnEmptyVectorInTheArgumentsPlace) {
  // A result that is not a value; locals beyond the stack's limit.
  for (const char *text : {"9 (1 2) MONADIC DISCARD NILADIC FUNCTIONEND FUNCTIONEND EACH 8 .",
                           "9 (1 2) VARS 40 MONADIC FUNCTIONEND EACH 8 ."}) {
    run_fresh(text);
    EXPECT_EQ(picture(), "9 ()") << text;
    EXPECT_TRUE(err.rfind("\n994 - ", 0) == 0 || err.rfind("\n806 - ", 0) == 0) << err;
  }
  // An element that cannot be an argument.
  clear_stack();
  pointer v = nested_vector({integer_vector({1}), integer_vector({2})});
  auto *d = static_cast<data *>(v.data_pointer);
  dereferencepoint(static_cast<pointer *>(d[1].Subarray.pointer));
  drop_block(d[1].Subarray.pointer);
  d[1] = data{};
  d[1].Integer.type = SYMTAB;
  *++top_ = v;
  run_text("MONADIC FUNCTIONEND EACH .");
  EXPECT_EQ(err.rfind("\n994 - ", 0), 0u) << err;
  EXPECT_EQ(picture(), "()");
}

TEST_F(Each, AFailedAllocationPartWayLeavesNothingBehind) {
  int failures = 0;
  for (int64_t k = 0; k < 40; ++k) {
    clear_stack();
    *++top_ = integer_vector({1, 2, 3, 4});
    run_text("MONADIC DUPLICATE COLLECT FUNCTIONEND EACH .", k);
    if (err.find("27 - out of main storage.") == std::string::npos) {
      EXPECT_EQ(picture(), "((1 1) (2 2) (3 3) (4 4))") << k;
      break;
    }
    ++failures;
    EXPECT_EQ(picture(), "()") << k;
  }
  EXPECT_GE(failures, 8);  // the collected vectors, their boxes, the blocks
}

}  // namespace
