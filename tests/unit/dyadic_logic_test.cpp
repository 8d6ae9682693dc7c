// AND, OR, NAND and NOR: the truth of every kind, the rule of each
// function with its ties, NaN and -0 by operand role, the bitwise and
// two-valued forms of OR, every pair of kinds in every arrangement, the
// refusals by the operand each layout reads first, nested values, shared
// octonion blocks, and the same results on every worker count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "scalar/logic.h"
#include "scalar/members.h"
#include "logic_kit.h"
#include "scalar_kit.h"
#include "support.h"
#include "threads_support.h"

namespace {

namespace rec = element_record;
using scalar_kit::run_dyadic;
using scalar_kit::run_result;
using scalar_kit::text;
using scalar_kit::value_of;

using logic_kit::boolean;
using logic_kit::check;
using logic_kit::expected_call;
using logic_kit::function_of;
using logic_kit::INF;
using logic_kit::logical;
using logic_kit::logical_octonion;
using logic_kit::NaN;

// Runs four two-argument logic functions on small hand-built values and compares the resulting
// records, operation counts, kind flags and error numbers with what is written here. Some tests
// list rows of arguments and expected records and hand them to check; others pass the FUNCTIONS
// table with argument builders or reference rules to a helper of logic_kit, so that one list
// serves all four functions. The test on shared blocks lays out the stack by hand and calls the
// function directly. Each function_of joins a name for messages, the function and its verb;
// function and verb are passed on separately, so the three must belong together.
const function_of AND_{"AND", and_, AND}, OR_{"OR", or_, OR}, NAND_{"NAND", nand, NAND},
    NOR_{"NOR", nor, NOR};
// The order is part of a contract: the rules and the operation counts of
// EveryPairOfKindsInEveryArrangement are chosen by position, with AND at index 0. A function moved
// or inserted here needs the same change there.
const function_of FUNCTIONS[] = {AND_, OR_, NAND_, NOR_};

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own, so that
// the two logic suites can be told apart and filtered.
class DyadicLogic : public logic_kit::Fixture {};

TEST_F(DyadicLogic, TruthValuesTiesAndNaNOfAndAndOr) {
  using rec::ascii;
  using rec::integer;
  using rec::real;
  // AND keeps its first operand unless the second is smaller, OR takes its second unless the first
  // is larger. Ties and NaN therefore show the roles: NaN with 0.7 gives NaN under AND and 0.7
  // under OR, and 0 with -0 gives 0 under AND and -0 under OR. Reals are clamped to 0 to 1 before
  // that, so 2.5 with 0.3 compares 1 with 0.3. The number after the expected records is the
  // operation count: AND counts 4 for two reals and 3 for a real beside an integer, hence 4 + 3,
  // while OR counts 1 for either pair.
  const std::vector<expected_call> cases = {
      {"integers", AND_, {integer(-5), integer(0), integer(7)}, 1,
       {integer(3), integer(0), integer(1)}, 1, {boolean(0), boolean(0), boolean(1)}, 0},
      {"integers", OR_, {integer(-5), integer(0), integer(7)}, 1,
       {integer(3), integer(0), integer(1)}, 1, {boolean(1), boolean(0), boolean(1)}, 0},
      {"characters: the blank and below are false, 33 to 255 true", AND_,
       {ascii(' '), ascii(31), ascii(255)}, 1, {ascii('A'), ascii(33), ascii(255)}, 1,
       {boolean(0), boolean(0), boolean(1)}, 0, HASINTEGER},
      {"characters", OR_, {ascii(' '), ascii(31), ascii(' ')}, 1,
       {ascii('A'), ascii(33), ascii(10)}, 1, {boolean(1), boolean(1), boolean(0)}, 0},
      {"reals clamped; a real beside an integer is real", AND_, {real(2.5), real(-7.0)}, 1,
       {real(0.3), integer(1)}, 1, {logical(0.3), logical(0.0)}, 4 + 3, HASREAL},
      {"reals clamped; a real beside an integer is real", OR_, {real(2.5), real(-7.0)}, 1,
       {real(0.3), integer(1)}, 1, {logical(1.0), logical(1.0)}, 2},
      {"NaN on either side of the same rank", AND_, {real(NaN), real(0.7)}, 1,
       {real(0.7), real(NaN)}, 1, {logical(NaN), logical(0.7)}, 8},
      {"NaN on either side of the same rank", OR_, {real(NaN), real(0.7)}, 1,
       {real(0.7), real(NaN)}, 1, {logical(0.7), logical(NaN)}, 2},
      {"two scalars: the right one is first", AND_, {real(0.7)}, 0, {real(NaN)}, 0,
       {logical(NaN)}, 4},
      {"two scalars: the right one is first", AND_, {real(NaN)}, 0, {real(0.7)}, 0,
       {logical(0.7)}, 4},
      {"a NaN scalar on the left is first", AND_, {real(NaN)}, 0, {real(0.7), real(0.7)}, 1,
       {logical(NaN), logical(NaN)}, 8},
      {"a NaN scalar on the left is first", OR_, {real(NaN)}, 0, {real(0.7), real(0.7)}, 1,
       {logical(0.7), logical(0.7)}, 2},
      {"an integer beside NaN", AND_, {integer(1), integer(0)}, 1, {real(NaN), real(0.5)}, 1,
       {logical(1.0), logical(0.0)}, 6},
      {"an integer beside NaN", OR_, {integer(1), integer(0)}, 1, {real(NaN), real(0.5)}, 1,
       {logical(NaN), logical(0.5)}, 2},
      {"0 and -0 by role", AND_, {real(0.0), real(-0.0)}, 1, {real(-0.0), real(0.0)}, 1,
       {logical(0.0), logical(-0.0)}, 8},
      {"0 and -0 by role", OR_, {real(0.0), real(-0.0)}, 1, {real(-0.0), real(0.0)}, 1,
       {logical(-0.0), logical(0.0)}, 2},
      {"infinities", AND_, {real(INF), real(-INF)}, 1, {real(0.4), real(0.4)}, 1,
       {logical(0.4), logical(0.0)}, 8},
      {"infinities", OR_, {real(INF), real(-INF)}, 1, {real(0.4), real(0.4)}, 1,
       {logical(1.0), logical(0.4)}, 2},
      {"an integer with a complex number, either order", AND_, {integer(4)}, 0,
       {rec::complex(0.5, 0.9)}, 0, {logical(0.5, 0.0)}, 3},
      {"an integer with a complex number, either order", AND_, {rec::complex(0.5, 0.9)}, 0,
       {integer(4)}, 0, {logical(0.5, 0.0)}, 3},
  };
  // A row may end with the kind flags the result must announce; rows without them leave that
  // argument to its default.
  for (const expected_call &c : cases) check(c);
}

TEST_F(DyadicLogic, HypercomplexComponentsAreIndependentTruths) {
  using rec::complex;
  using rec::octonion;
  using rec::quaternion;
  // Only the components both operands have are combined, and the rest of the wider kind are 0. A
  // quaternion (0.5, 0.25, 2, -1) with a complex (0.75, NaN) gives (0.5, 0.25, 0, 0) under AND:
  // 0.25 is first and stays against NaN. Under OR the second operand wins there and the result is
  // (0.75, NaN, 0, 0). AND counts 4 for each shared component, so two such pairs count 2 * 2 * 4 =
  // 16, and two octonion pairs 2 * 8 * 4 = 64; the integer beside an octonion shares one component
  // and counts 3.
  const std::vector<expected_call> cases = {
      {"quaternion with complex", AND_,
       {quaternion(0.5, 0.25, 2, -1), quaternion(0.5, 0.25, 2, -1)}, 1,
       {complex(0.75, NaN), complex(0.75, NaN)}, 1,
       {logical(0.5, 0.25, 0, 0), logical(0.5, 0.25, 0, 0)}, 16},
      {"quaternion with complex", OR_,
       {quaternion(0.5, 0.25, 2, -1), quaternion(0.5, 0.25, 2, -1)}, 1,
       {complex(0.75, NaN), complex(0.75, NaN)}, 1,
       {logical(0.75, NaN, 0, 0), logical(0.75, NaN, 0, 0)}, 4},
      {"octonions", AND_,
       {octonion({2, -1, 0.5, NaN, 0.25, 0.75, 1, 0}), octonion({0.5})}, 1,
       {octonion({0.5, 0.5, 0.25, 0.5, NaN, 0.75, -0.0, 0.1}), octonion({0.25})}, 1,
       {logical_octonion({0.5, 0, 0.25, NaN, 0.25, 0.75, -0.0, 0}),
        logical_octonion({0.25, 0, 0, 0, 0, 0, 0, 0})},
       64},
      {"octonions", OR_,
       {octonion({2, -1, 0.5, NaN, 0.25, 0.75, 1, 0}), octonion({0.5})}, 1,
       {octonion({0.5, 0.5, 0.25, 0.5, NaN, 0.75, -0.0, 0.1}), octonion({0.25})}, 1,
       {logical_octonion({1, 0.5, 0.5, 0.5, NaN, 0.75, 1, 0.1}),
        logical_octonion({0.5, 0, 0, 0, 0, 0, 0, 0})},
       16},
      {"a polar complex is taken as stored; the scalar is first", AND_,
       {complex(NaN, 0.5, POLAR_)}, 0, {complex(0.5, NaN), complex(3, 0.25)}, 1,
       {logical(NaN, 0.5), logical(NaN, 0.25)}, 16},
      {"the scalar is first on the right too", AND_, {complex(0.5, NaN), complex(3, 0.25)}, 1,
       {complex(NaN, 0.5, POLAR_)}, 0, {logical(NaN, 0.5), logical(NaN, 0.25)}, 16},
      {"a polar complex is taken as stored; the scalar is first", OR_,
       {complex(NaN, 0.5, POLAR_)}, 0, {complex(0.5, NaN), complex(3, 0.25)}, 1,
       {logical(0.5, NaN), logical(1, 0.5)}, 4},
      {"an integer with an octonion", AND_, {rec::integer(3)}, 0,
       {octonion({0.2, 5, 5, 5, 5, 5, 5, 5}), octonion({-1, 1})}, 1,
       {logical_octonion({0.2, 0, 0, 0, 0, 0, 0, 0}),
        logical_octonion({0, 0, 0, 0, 0, 0, 0, 0})},
       6},
  };
  // A NaN in one component must not spread to its neighbours, which is why the rows place it in
  // the middle of otherwise plain components.
  for (const expected_call &c : cases) check(c);
}

TEST_F(DyadicLogic, OrCombinesMarkedBitsAndMeetsMarkedReals) {
  using rec::ascii;
  using rec::integer;
  using rec::real;
  // The marks decide which form of OR runs. Two integers with the same mark are combined bit by
  // bit: 12 | 10 is 14, and -8 | 3 is -5. Different marks, or a mark on one side only, fall back
  // to the two truths. Characters follow suit: 'A' is 65 and the blank 32, so their bits give 97,
  // 'a'. An integer that is first beside a BOOLEAN_ real gives a two-valued integer and counts
  // nothing; beside a LOGICAL_ real the larger value is taken without a clamp, so 3 with 0.25
  // stays 3.0.
  const std::vector<expected_call> cases = {
      {"integers sharing a mark", OR_,
       {integer(12, BINARY_), integer(-8, BINARY_), integer(12, BINARY_), integer(12, BINARY_),
        integer(2, BOOLEAN_), integer(0, BOOLEAN_), integer(12, BINARY_ | NUMBER_)},
       1,
       {integer(10, BINARY_), integer(3, BINARY_), integer(10), integer(10, BOOLEAN_),
        integer(4, BOOLEAN_), integer(1, BOOLEAN_), integer(10, BINARY_ | NUMBER_)},
       1,
       {text(integer(14, BINARY_)), text(integer(-5, BINARY_)), boolean(1), boolean(1),
        boolean(6), boolean(1), text(integer(14, BINARY_ | NUMBER_))},
       0, HASINTEGER},
      {"AND has no bitwise form", AND_, {integer(12, BINARY_), integer(12, BINARY_)}, 1,
       {integer(10, BINARY_), integer(0, BINARY_)}, 1, {boolean(1), boolean(0)}, 0},
      {"characters sharing a mark, then not", OR_,
       {ascii('A', BINARY_), ascii('A', BINARY_)}, 1, {ascii(' ', BINARY_), ascii(' ')}, 1,
       {text(ascii('a', BINARY_)), boolean(1)}, 0, COMPLEXED | HASASCII | HASINTEGER},
      {"an integer first beside marked reals", OR_,
       {integer(0, BOOLEAN_), integer(-3, BOOLEAN_), integer(0, BOOLEAN_), integer(3),
        integer(-2), integer(3, BINARY_)},
       1,
       {real(NaN, BOOLEAN_), real(0.0, BOOLEAN_), real(0.0, BOOLEAN_), real(0.25, LOGICAL_),
        real(0.25, LOGICAL_), real(0.25, BINARY_)},
       1,
       {boolean(1), boolean(1), boolean(0), logical(3.0), logical(0.25), logical(1.0)}, 3},
      {"a real first takes the general rule, marked or not", OR_,
       {real(NaN, LOGICAL_), real(0.25)}, 1,
       {integer(3), integer(3)}, 1, {logical(1.0), logical(1.0)}, 2},
      {"a real first takes the general rule", OR_, {real(0.0, BOOLEAN_), real(0.5, BOOLEAN_)}, 1,
       {integer(-3, BOOLEAN_), integer(0, BOOLEAN_)}, 1, {logical(0.0), logical(0.5)}, 2},
      {"an integer scalar is first on the left", OR_, {integer(0, BOOLEAN_)}, 0,
       {real(0.0, BOOLEAN_), real(-2.5, BOOLEAN_)}, 1, {boolean(0), boolean(1)}, 0},
      {"an integer scalar is first on the right", OR_,
       {real(0.0, BOOLEAN_), real(-2.5, BOOLEAN_)}, 1, {integer(0, BOOLEAN_)}, 0,
       {boolean(0), boolean(1)}, 0},
      {"the shortcut gives NaN for a NaN real", OR_, {integer(3)}, 0,
       {real(NaN, LOGICAL_), real(7, LOGICAL_)}, 1, {logical(NaN), logical(7.0)}, 2},
  };
  // The order of the operands matters in these rows: with the real first the marks are ignored, so
  // 0.0 with -3, both BOOLEAN_, gives the real 0.0, while the integer -3 first beside the real 0.0
  // gives the integer 1.
  for (const expected_call &c : cases) check(c);
}

TEST_F(DyadicLogic, NandAndNorNegateTheSmallerAndTheLarger) {
  using rec::ascii;
  using rec::complex;
  using rec::integer;
  using rec::octonion;
  using rec::quaternion;
  using rec::real;
  // Paired by position with reals_right and used for both functions, so that the same eight pairs
  // show the two rules side by side. The first pair clamps 1.5 to 1 against 0.25: NAND gives 1 -
  // 0.25 = 0.75 and NOR gives 1 - 1 = 0.
  const std::vector<data> reals_left = {real(1.5), real(-2), real(1.0), real(0.0), real(-0.0),
                                        real(INF), real(NaN), real(0.5)};
  // The last two pairs hold NaN on opposite sides. NAND keeps the first operand and gives NaN,
  // then 1 - 0.5; NOR takes the second and gives 1 - 0.5, then NaN. Adding a pair means extending
  // both vectors, both lists of expected records and both counts of 8.
  const std::vector<data> reals_right = {real(0.25), real(0.25), real(1.0), real(0.0),
                                         real(-0.0), real(-INF), real(0.5), real(NaN)};
  // The negation is applied after AND's or OR's choice, so NaN follows the same roles as there.
  // Unlike AND, NAND counts one operation for each shared component, also beside an integer.
  // INT64_MIN is false and INT64_MAX true, which a truth taken from a narrowed or negated integer
  // could get wrong. Expected values such as 1.0 - 0.3 are left as expressions because the records
  // are compared as text and must carry the same rounding as the function's own subtraction.
  const std::vector<expected_call> cases = {
      {"integers", NAND_, {integer(0), integer(2), integer(INT64_MIN), integer(INT64_MAX)}, 1,
       {integer(-3), integer(7), integer(1), integer(1)}, 1,
       {boolean(1), boolean(0), boolean(1), boolean(0)}, 0},
      {"integers", NOR_, {integer(0), integer(2), integer(INT64_MIN), integer(2)}, 1,
       {integer(-3), integer(7), integer(0), integer(0)}, 1,
       {boolean(1), boolean(0), boolean(1), boolean(0)}, 0},
      {"characters", NAND_, {ascii(' '), ascii('\n'), ascii('A'), ascii(0x80), ascii(' ')}, 1,
       {ascii('A'), ascii('!'), ascii(0x7F), ascii(0xFF), ascii('\n')}, 1,
       {boolean(1), boolean(1), boolean(0), boolean(0), boolean(1)}, 0},
      {"characters", NOR_, {ascii(' '), ascii('\n'), ascii('A'), ascii(0x80), ascii(' ')}, 1,
       {ascii('A'), ascii('!'), ascii(0x7F), ascii(0xFF), ascii('\n')}, 1,
       {boolean(0), boolean(0), boolean(0), boolean(0), boolean(1)}, 0},
      {"reals, bounds, infinities and NaN", NAND_, reals_left, 1, reals_right, 1,
       {logical(0.75), logical(1.0), logical(0.0), logical(1.0), logical(1.0), logical(1.0),
        logical(NaN), logical(0.5)},
       8},
      {"reals, bounds, infinities and NaN", NOR_, reals_left, 1, reals_right, 1,
       {logical(0.0), logical(0.75), logical(0.0), logical(1.0), logical(1.0), logical(0.0),
        logical(0.5), logical(NaN)},
       8},
      {"an integer with a real", NAND_, {integer(5), integer(0)}, 1, {real(0.3), real(0.3)}, 1,
       {logical(1.0 - 0.3), logical(1.0)}, 2},
      {"a real with an integer", NOR_, {real(0.3), real(0.3)}, 1, {integer(0), integer(5)}, 1,
       {logical(1.0 - 0.3), logical(0.0)}, 2},
      {"complex with quaternion", NAND_, {complex(0.5, 0.25), complex(0.5, 0.25)}, 1,
       {quaternion(0.75, 0.125, 0.9, 0.9), quaternion(0.75, 0.125, 0.9, 0.9)}, 1,
       {logical(0.5, 0.875, 0, 0), logical(0.5, 0.875, 0, 0)}, 4},
      {"complex with quaternion", NOR_, {complex(0.5, 0.25), complex(0.5, 0.25)}, 1,
       {quaternion(0.75, 0.125, 0.9, 0.9), quaternion(0.75, 0.125, 0.9, 0.9)}, 1,
       {logical(0.25, 0.75, 0, 0), logical(0.25, 0.75, 0, 0)}, 4},
      {"an integer with an octonion", NAND_, {integer(3)}, 0,
       {octonion({0.2, 9, 9, 9, 9, 9, 9, 9}), octonion({0.2, 9})}, 1,
       {logical_octonion({1.0 - 0.2, 0, 0, 0, 0, 0, 0, 0}),
        logical_octonion({1.0 - 0.2, 0, 0, 0, 0, 0, 0, 0})},
       2},
      {"an integer with an octonion", NOR_, {integer(3)}, 0, {octonion({0.2, 9}), octonion({0.2})},
       1, {logical_octonion({0, 0, 0, 0, 0, 0, 0, 0}), logical_octonion({0, 0, 0, 0, 0, 0, 0, 0})},
       2},
      {"quaternion with complex", NOR_, {quaternion(0.5, 0.25, 2, -1), real(0.5)}, 1,
       {complex(0.75, NaN), real(0.5)}, 1, {logical(0.25, NaN, 0, 0), logical(0.5)}, 3,
       COMPLEXED | HASQUATERNION | HASREAL},
      {"quaternion with complex", NAND_, {quaternion(0.5, 0.25, 2, -1), real(0.5)}, 1,
       {complex(0.75, NaN), real(0.5)}, 1, {logical(0.5, 0.75, 0, 0), logical(0.5)}, 3},
  };
  // The closing rows mix a hypercomplex pair with a pair of reals in one vector: 2 shared
  // components and 1 give the 3 operations, and the flags must name both kinds.
  for (const expected_call &c : cases) check(c);
}

// A scalar extension takes the scalar as the first operand on either side:
// the same call with the scalar moved gives the same records.
TEST_F(DyadicLogic, TheScalarIsFirstOnEitherSide) {
  using rec::integer;
  using rec::real;
  // One row serves two calls. The records and the operations are those with the scalar as first
  // operand, and they are listed once because neither may change when the scalar moves to the
  // other side.
  struct case_of {
    function_of fn;
    data scalar;
    std::vector<data> array;
    std::vector<std::string> records;
    double operations;
  };
  // The NaN and -0 rows are the ones that would notice a swapped role. NAND of the scalar 0.4 with
  // a NaN element keeps 0.4 and gives 1 - 0.4; were the element first, the result would be NaN.
  // NOR of the scalar NaN with 0.3 takes the element and gives 1 - 0.3. AND of the scalar -0 gives
  // -0 against 0 as well, and OR gives the element's own zero. Integer pairs count nothing, so
  // five elements of which three are real count 3.
  const std::vector<case_of> cases = {
      {NAND_, integer(3), {integer(5), integer(-1), real(0.25), real(2.0), real(-3.0)},
       {boolean(0), boolean(1), logical(0.75), logical(0.0), logical(1.0)}, 3},
      {NOR_, integer(0), {integer(5), integer(-1), real(0.25), real(2.0), real(-3.0)},
       {boolean(0), boolean(1), logical(0.75), logical(0.0), logical(1.0)}, 3},
      {NAND_, rec::complex(0.3, 0.9), {real(0.5), integer(0)},
       {logical(1.0 - 0.3, 0), logical(1.0, 0)}, 2},
      {NOR_, rec::complex(0.3, 0.9), {real(0.5), integer(0)},
       {logical(0.5, 0), logical(1.0 - 0.3, 0)},
       2},
      {NAND_, real(NaN), {real(0.3), integer(1)}, {logical(NaN), logical(NaN)}, 2},
      {NAND_, real(0.4), {real(NaN), real(0.1)}, {logical(1.0 - 0.4), logical(1.0 - 0.1)}, 2},
      {NOR_, real(NaN), {real(0.3), integer(1)}, {logical(1.0 - 0.3), logical(0.0)}, 2},
      {NOR_, real(0.4), {real(NaN), real(0.1)}, {logical(NaN), logical(1.0 - 0.4)}, 2},
      {NAND_, rec::ascii('A'), {rec::ascii(' '), rec::ascii(0xC8)}, {boolean(1), boolean(0)}, 0},
      {AND_, real(-0.0), {real(0.0), real(-0.0)}, {logical(-0.0), logical(-0.0)}, 8},
      {OR_, real(-0.0), {real(0.0), real(-0.0)}, {logical(0.0), logical(-0.0)}, 2},
  };
  for (const case_of &c : cases) {
    // Both arrangements go through the same expectations; the trace names the side, since a
    // failure on one side alone points at the layout that mixed up the roles.
    for (bool scalar_left : {true, false}) {
      SCOPED_TRACE(std::string(c.fn.name) + (scalar_left ? ", scalar left" : ", scalar right") +
                   " " + text(c.scalar));
      // Both values are built anew for each arrangement, as these functions may write their result
      // over an argument and a value used once cannot be relied on for the second call. Rank 0
      // makes s a scalar; a takes the default, a vector.
      pointer s = value_of({c.scalar}, 0), a = value_of(c.array);
      const run_result r = scalar_left ? run_dyadic(c.fn.f, c.fn.verb, s, a)
                                       : run_dyadic(c.fn.f, c.fn.verb, a, s);
      // Stops here on an error, since the records and the count below mean something only for a
      // call that succeeded.
      ASSERT_EQ(r.error, 0);
      EXPECT_EQ(r.records, c.records);
      // The counter must read one more than the operations of the row: 3 in the table is 4.0 here.
      // The same figure is expected after both calls, so the count must start afresh for each run.
      EXPECT_EQ(flopos, 1.0 + c.operations);
    }
  }
}

// Every pair of number kinds, and two characters, in four arrangements
// (vector with vector, scalar with vector, vector with scalar, two
// scalars): the higher kind, _BOOLEAN_ for two integers and _LOGICAL_ for
// the rest, subdetail 0 whatever the operands carried, the components both
// have combined and the others 0, and the operations each function counts.
TEST_F(DyadicLogic, EveryPairOfKindsInEveryArrangement) {
  // Characters are in the list because these four functions give them a truth, but they pair only
  // with each other; a character beside a number is refused and belongs to the refusal test.
  constexpr uint32_t KINDS[] = {ASCII, INTEGER, REAL, COMPLEX, QUATERNION, OCTONION};
  // In the order of FUNCTIONS. The rules state the result for ordinary numbers only. On a tie or
  // NaN std::max returns its first argument, whereas OR gives its second operand, so these lambdas
  // are no reference for zeros of opposite sign or for NaN; the tables of the tests above hold
  // those cases.
  const logic_kit::rule rules[] = {
      [](double x, double y) { return std::min(x, y); },
      [](double x, double y) { return std::max(x, y); },
      [](double x, double y) { return 1.0 - std::min(x, y); },
      [](double x, double y) { return 1.0 - std::max(x, y); },
  };
  // One per component, AND four less one beside an integer.
  auto operations = [](int f, uint32_t ka, uint32_t kb, int shared) {
    // The index f is the position in FUNCTIONS, 0 being AND. A quaternion with a complex number
    // shares two components, so AND counts 8 and the others 2; an integer with an octonion shares
    // one, so AND counts 4 - 1 = 3 and the others 1.
    return f == 0 ? 4.0 * shared - (ka == INTEGER || kb == INTEGER ? 1 : 0) : 1.0 * shared;
  };
  // The helper takes all four parts together and walks the pairs itself, so a new kind needs only
  // an entry in KINDS as long as the rules and the count hold for it.
  logic_kit::expect_every_pair_of_kinds({FUNCTIONS, rules, KINDS, operations});
}

// Refused pairs, the same number in all four functions: the operand whose
// kind the layout reads first leads, and its partner decides with it.
TEST_F(DyadicLogic, RefusalsFollowTheOperandReadFirst) {
  using rec::ascii;
  using rec::integer;
  using rec::real;
  using rec::unicode;
  using logic_kit::scalar;
  using logic_kit::vector;
  // A file's record, of another kind than numbers and characters.
  auto other = rec::file;
  // A nested value of mixed kinds, and one of integers only.
  auto mixed_nested = [] { return rec::nested(value_of({integer(1), real(2.5)})); };
  // Differs from mixed_nested only in holding one kind, and that changes the refusal. Against a
  // UNI_CODE scalar the inner call of (1, 2.5) is led by the scalar and gives 994, while that of
  // (1, 2) is led by its integers and gives 162.
  auto plain_nested = [] { return rec::nested(value_of({integer(1), integer(2)})); };
  // A leading UNI_CODE element gives 994 whatever its partner is, and a leading number gives 162
  // whatever its partner is. A leading character gives 994 beside a UNI_CODE partner and 162
  // beside a number, except where a vector of characters leads a UNI_CODE scalar, which gives 162.
  // Hence the same two kinds can give either number: integers left and UNI_CODE right, each of one
  // kind, are led by the right and give 994, and exchanged they give 162. The arguments are
  // lambdas so that every call gets values of its own.
  const std::vector<logic_kit::refusal> cases = {
      // A scalar beside mixed elements: the scalar leads.
      {"character scalar, mixed with an integer", [&] { return scalar(ascii('a')); },
       [&] { return vector({ascii('b'), integer(1)}); }, 162},
      {"character scalar, mixed with UNI_CODE first", [&] { return scalar(ascii('a')); },
       [&] { return vector({unicode(65), ascii('b')}); }, 994},
      {"UNI_CODE scalar, mixed, on the right", [&] { return vector({ascii('b'), integer(1)}); },
       [&] { return scalar(unicode(65)); }, 994},
      {"a scalar of another kind, mixed", [&] { return scalar(other()); },
       [&] { return vector({real(0.5), integer(1)}); }, 162},
      {"integer scalar, mixed with UNI_CODE", [&] { return scalar(integer(1)); },
       [&] { return vector({real(0.5), unicode(65)}); }, 162},
      {"integer scalar, mixed with another kind", [&] { return scalar(integer(1)); },
       [&] { return vector({real(0.5), other()}); }, 162},
      {"nested scalar with another kind", [&] { return scalar(plain_nested()); },
       [&] { return vector({real(0.5), other()}); }, 162},
      // A nested scalar recurses into a UNI_CODE element: the nested call
      // decides, by its own layout.
      {"nested mixed scalar with UNI_CODE", [&] { return scalar(mixed_nested()); },
       [&] { return vector({real(0.5), unicode(65)}); }, 994},
      {"nested plain scalar with UNI_CODE", [&] { return scalar(plain_nested()); },
       [&] { return vector({real(0.5), unicode(65)}); }, 162},
      // A scalar beside elements of one kind: the array leads.
      {"UNI_CODE scalar, characters", [&] { return scalar(unicode(65)); },
       [&] { return vector({ascii('a'), ascii('b')}); }, 162},
      {"integer scalar, characters", [&] { return scalar(integer(1)); },
       [&] { return vector({ascii('a'), ascii('b')}); }, 162},
      {"character scalar, UNI_CODE", [&] { return scalar(ascii('a')); },
       [&] { return vector({unicode(65), unicode(66)}); }, 994},
      {"UNI_CODE scalar, integers", [&] { return vector({integer(1), integer(2)}); },
       [&] { return scalar(unicode(65)); }, 162},
      {"another kind of scalar, reals", [&] { return vector({real(1), real(2)}); },
       [&] { return scalar(other()); }, 162},
      // Both mixed: each left element leads.
      {"both mixed, character then integer", [&] { return vector({ascii('a'), integer(1)}); },
       [&] { return vector({integer(1), ascii('b')}); }, 162},
      {"both mixed, character then UNI_CODE", [&] { return vector({ascii('a'), integer(1)}); },
       [&] { return vector({unicode(65), real(1)}); }, 994},
      {"both mixed, UNI_CODE then character", [&] { return vector({unicode(65), integer(1)}); },
       [&] { return vector({ascii('a'), real(1)}); }, 994},
      {"both mixed, integer then UNI_CODE", [&] { return vector({integer(1), ascii('a')}); },
       [&] { return vector({unicode(65), ascii('b')}); }, 162},
      {"both mixed, nested then UNI_CODE recurses",
       [&] { return vector({mixed_nested(), integer(1)}); },
       [&] { return vector({unicode(65), real(1)}); }, 994},
      // Only the left mixed: the right's one kind leads.
      {"left mixed, right UNI_CODE", [&] { return vector({integer(1), real(0.5)}); },
       [&] { return vector({unicode(65), unicode(66)}); }, 994},
      {"left mixed with UNI_CODE, right characters",
       [&] { return vector({unicode(65), integer(1)}); },
       [&] { return vector({ascii('a'), ascii('b')}); }, 994},
      {"left mixed with UNI_CODE, right integers",
       [&] { return vector({unicode(65), ascii('a')}); },
       [&] { return vector({integer(1), integer(2)}); }, 162},
      {"left mixed with a character, right reals", [&] { return vector({real(1), ascii('a')}); },
       [&] { return vector({real(1), real(2)}); }, 162},
      // Only the right mixed: the left's one kind leads.
      {"left integers, right mixed with UNI_CODE",
       [&] { return vector({integer(1), integer(2)}); },
       [&] { return vector({real(1), unicode(65)}); }, 162},
      {"left characters, right mixed with UNI_CODE",
       [&] { return vector({ascii('a'), ascii('b')}); },
       [&] { return vector({unicode(65), ascii('c')}); }, 994},
      {"left UNI_CODE, right mixed", [&] { return vector({unicode(65), unicode(66)}); },
       [&] { return vector({ascii('a'), integer(1)}); }, 994},
      {"left of another kind, right mixed", [&] { return vector({other(), other()}); },
       [&] { return vector({ascii('a'), integer(1)}); }, 162},
      // Both of one kind: the right leads.
      {"integers and UNI_CODE", [&] { return vector({integer(1), integer(2)}); },
       [&] { return vector({unicode(65), unicode(66)}); }, 994},
      {"UNI_CODE and integers", [&] { return vector({unicode(65), unicode(66)}); },
       [&] { return vector({integer(1), integer(2)}); }, 162},
      {"UNI_CODE and characters", [&] { return vector({unicode(65), unicode(66)}); },
       [&] { return vector({ascii('a'), ascii('b')}); }, 994},
      {"characters and integers", [&] { return vector({ascii('a'), ascii('b')}); },
       [&] { return vector({integer(1), integer(2)}); }, 162},
      {"integers and characters", [&] { return vector({integer(1), integer(2)}); },
       [&] { return vector({ascii('a'), ascii('b')}); }, 162},
      {"other kinds", [&] { return vector({real(1), real(2)}); },
       [&] { return vector({other(), other()}); }, 162},
  };
  // The expected number has no place for a function, so a kind refused differently by one of the
  // four cannot be expressed in this list.
  logic_kit::expect_refusals(FUNCTIONS, cases);
}

// A nested scalar whose value does not announce it meets one kind of
// elements: the array's kind leads.
TEST_F(DyadicLogic, ANestedScalarAnnouncedAsSimple) {
  // The scalar is the same in both turns; only the kind of the array changes, which shows that the
  // array is looked at first.
  for (bool characters : {false, true}) {
    SCOPED_TRACE(characters ? "characters" : "integers");
    // Characters refuse a partner that is no character with their usual 162 and never get as far
    // as the nesting. Integers accept a number as partner, so there the unannounced nested value
    // itself is met and gives 991.
    logic_kit::expect_unannounced_nesting_refused(
        AND_, value_of({rec::nested(value_of({rec::integer(1), rec::integer(2)}))}, 0),
        characters ? value_of({rec::ascii('a'), rec::ascii('b')})
                   : value_of({rec::integer(1), rec::integer(2)}),
        characters ? 162 : 991);
  }
}

// No element is read of an empty argument, of whatever kinds the other is.
TEST_F(DyadicLogic, EmptyArgumentsGiveEmptyResults) {
  // A UNI_CODE element is refused by all four functions wherever it is read, so a result without
  // an error shows that it was not looked at.
  logic_kit::expect_empty_results(FUNCTIONS, rec::unicode(65));
}

// A nested value meets a simple one element by element, at every depth;
// characters pair with characters inside it too.
TEST_F(DyadicLogic, NestedValuesRecurse) {
  using rec::integer;
  using rec::nested;
  using rec::real;
  // Gives a new value at each call, as one test passes it twice in a single call and each argument
  // has to be a value of its own. It holds an integer, a nested pair of a real and an integer, and
  // a real above 1.
  auto make = [] {
    return value_of({integer(1), nested(value_of({real(0.5), integer(0)})), real(2)});
  };
  // The scalar 0.7 is carried into the nested pair. The integer 1 counts as 1 and gives 0.7, the
  // pair gives 0.5 and 0, and 2 is clamped to 1 and gives 0.7. The inner 0 is the real 0.0,
  // because a real took part.
  run_result r = run_dyadic(and_, AND, make(), value_of({real(0.7)}, 0));
  ASSERT_EQ(r.error, 0);
  // The result keeps the nested shape and has to announce it, or a later function would take its
  // elements for simple ones.
  EXPECT_TRUE(r.flags & STRUCTURED);
  EXPECT_EQ(r.records, (std::vector<std::string>{
                           logical(0.7), "(" + logical(0.5) + ", " + logical(0.0) + ")",
                           logical(0.7)}));
  // Here both sides are nested and are paired member by member. Integers meet integers, so 1 with
  // 1 gives the integer 0 and the inner 0 with 0 the integer 1, while 0.5 with 0.5 gives the real
  // 0.5 and 2 with 2 the real 0.0.
  r = run_dyadic(nor, NOR, make(), make());
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.records, (std::vector<std::string>{
                           boolean(0), "(" + logical(0.5) + ", " + boolean(1) + ")",
                           logical(0.0)}));
  // Characters inside a nested value.
  r = run_dyadic(or_, OR, value_of({nested(value_of({rec::ascii(' '), rec::ascii('a')})),
                                    integer(0)}),
                 value_of({nested(value_of({rec::ascii(' '), rec::ascii(' ')})), integer(0)}));
  ASSERT_EQ(r.error, 0);
  // Two blanks are both false and give 0; 'a' with a blank gives 1. The characters carry no common
  // mark, so the result is a truth and not their combined bits.
  EXPECT_EQ(r.records[0], "(" + boolean(0) + ", " + boolean(1) + ")");
  // A character beside a nested number is refused where it is reached.
  r = run_dyadic(and_, AND, value_of({nested(value_of({integer(1), integer(2)})), integer(0)}),
                 value_of({rec::ascii('a'), integer(0)}));
  // The refusal comes from inside the nested value, one level down, and must still surface as the
  // number of the outer call.
  EXPECT_EQ(r.error, 162);
}

// The same number 994 also stands for UNI_CODE refusals above, so the number alone does not tell
// which of the two causes was met.
TEST_F(DyadicLogic, NestingBeyondTheBoundIs994) { logic_kit::expect_nesting_bound(NAND_); }

// Written in place, an octonion element's block is rewritten only where
// the element alone holds it; a block another value holds keeps its value.
TEST_F(DyadicLogic, SharedOctonionBlocksAreNeverWritten) {
  // The arguments lie side by side on a small stack, left below right, because the test must look
  // at the blocks before and after the call, which the table-driven helpers do not offer.
  pointer stack[3]{};
  stack[0] = value_of({rec::octonion({0.5, 0.5}), rec::octonion({0.25, 0.75})});
  stack[1] = value_of({rec::real(0.4)}, 0);
  // Kept from before the call: the result must lie in the same records, which shows that the left
  // vector was written in place and not replaced.
  auto *d = static_cast<data *>(stack[0].data_pointer);
  // The two block addresses have to be read now, since the first element is expected to point
  // elsewhere afterwards.
  void *shared = d[0].Subarray.pointer, *own = d[1].Subarray.pointer;
  // Raises the holders of the first block to two. The second block stays with its element alone,
  // so one call shows both outcomes.
  take_block(shared);  // another holder
  // The function works through a pointer to the top entry, which must be the right argument when
  // it is called; on success the top has moved down to the left one, which then holds the result.
  pointer *top = &stack[1];
  pointer pc = scalar_kit::instruction(AND);
  and_(&top, &pc, nullptr, 0);
  ASSERT_EQ(top, &stack[0]);
  EXPECT_EQ(stack[0].data_pointer, d);
  // With two holders the element must get a new block; writing 0.4 into the old one would change
  // the value of the other holder.
  EXPECT_NE(d[0].Subarray.pointer, shared);
  // With one holder the old block is used again, so no new block is taken for it.
  EXPECT_EQ(d[1].Subarray.pointer, own);
  EXPECT_EQ(static_cast<octonion *>(shared)->real, 0.5);
  // The element has given up its share, so the test's own hold is the one left. A count of 2 would
  // mean a block that is never released.
  EXPECT_EQ(block_count(shared), 1);
  // The scalar 0.4 has a real part only, so the second component becomes 0: min(0.4, 0.5) is 0.4
  // here, and min(0.4, 0.25) is 0.25 in the next element.
  EXPECT_EQ(text(d[0]), logical_octonion({0.4}));
  EXPECT_EQ(text(d[1]), logical_octonion({0.25}));
  // Gives back the hold taken above, and only after the block's value and count were read, as this
  // releases its last holder.
  drop_block(shared);
  dereferencepoint(&stack[0]);
}

// The serial result, error and kinds on every worker count, for long
// arguments of every layout, with the bitwise OR and refusals beyond the
// main thread's slice.
TEST_F(DyadicLogic, TheSameOnEveryWorkerCount) {
  // Long enough to be split among several workers; the values vary with the index, so that a slice
  // computed at the wrong offset shows in the records.
  constexpr uint32_t N = 600;
  // The seed shifts the pattern, so that two mixtures pair different kinds. Place 6 supplies
  // integers marked BINARY_, which meet the marked scalar 3 in the second case and give 12 | 3 =
  // 15; place 7 supplies reals marked LOGICAL_ for the unclamped form of OR. The remaining place
  // is a nested pair or, where nesting is not wanted, a -0 that would show a lost operand role.
  auto mixture = [](uint32_t seed, bool nested) {
    return logic_kit::mixture(N, seed, 9, [nested](uint32_t i, double x, uint32_t place) {
      if (place == 6) return rec::integer(12, BINARY_);
      if (place == 7) return rec::real(x, LOGICAL_);
      return nested ? rec::nested(value_of({rec::integer(i), rec::real(x)})) : rec::real(-0.0);
    });
  };
  // Runs through 40 characters from the given one. Every third element is GENERIC_ and the others
  // BINARY_, so OR changes between the bits and the truths within a slice. The two vectors start
  // at '!' and at the blank, so at each multiple of 40 a true character meets a false one.
  auto chars = [](char from) {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i)
      v.push_back(rec::ascii(static_cast<uint8_t>(from + i % 40), i % 3 ? BINARY_ : GENERIC_));
    return v;
  };
  // Puts one character into an otherwise accepted mixture. It must be late, so that a worker other
  // than the main thread finds it and its error has to be carried back.
  auto refused_late = [&] { return logic_kit::late(mixture(2, false), rec::ascii('z')); };
  // The values are built by lambdas because a call may write over its arguments, and each function
  // and worker count needs the same ones again.
  const std::vector<logic_kit::arguments> cases = {
      {"mixed with mixed", [&] { return value_of(mixture(0, true)); },
       [&] { return value_of(mixture(4, true)); }},
      {"scalar with mixed", [&] { return value_of({rec::integer(3, BINARY_)}, 0); },
       [&] { return value_of(mixture(1, true)); }},
      {"mixed with a nested scalar", [&] { return value_of(mixture(3, false)); },
       [&] { return value_of({rec::nested(value_of({rec::real(0.5), rec::integer(1)}))}, 0); }},
      {"characters with characters", [&] { return value_of(chars('!')); },
       [&] { return value_of(chars(' ')); }},
      {"a character beyond the first slice", [&] { return value_of(refused_late()); },
       [&] { return value_of({rec::real(0.5)}, 0); }},
  };
  // The serial run is the reference, so no expected records are listed here; whether that
  // reference is right is settled by the tables above.
  logic_kit::expect_same_on_workers(FUNCTIONS, cases);
}

}  // namespace
