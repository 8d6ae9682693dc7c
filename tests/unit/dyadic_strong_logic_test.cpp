// STRONGAND, STRONGOR, STRONGNAND and STRONGNOR: the bounded rules with
// their rounding, NaN and the clamp, every pair of number kinds in every
// arrangement, the refusals of characters and other kinds by the kind each
// layout decides first, nested values, shared blocks, and the same results
// on every worker count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "machine/statistics.h"
#include "scalar/members.h"
#include "logic_kit.h"
#include "scalar_kit.h"
#include "support.h"
#include "threads_support.h"

namespace {

namespace rec = element_record;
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

// Checks the bounded-sum forms of the four logic functions against values, refusals and worker
// counts written here. Truths are added rather than compared, so the operands have no first and
// second role, and the tables turn on rounding, the clamp and NaN instead. Calls with listed
// records go through check, and helpers of logic_kit run the whole FUNCTIONS table over pairs of
// kinds, refusals and worker counts. Tests on what a refusal leaves behind and on shared blocks
// set up the stack by hand, call the function, read the arguments or the result, and release them.
const function_of SAND{"STRONGAND", strongand, STRONGAND}, SOR{"STRONGOR", strongor, STRONGOR},
    SNAND{"STRONGNAND", strongnand, STRONGNAND}, SNOR{"STRONGNOR", strongnor, STRONGNOR};
// The rules of EveryPairOfKindsInEveryArrangement are matched to these entries by position, so the
// two lists must keep the same order.
const function_of FUNCTIONS[] = {SAND, SOR, SNAND, SNOR};

// Takes over the shared fixture unchanged, under a suite name of its own.
class StrongLogic : public logic_kit::Fixture {};

// The values are written as the rules round them, not as the arithmetic
// of this test would.
TEST_F(StrongLogic, BoundedRulesRoundClampAndMeetNaN) {
  using rec::integer;
  using rec::real;
  // STRONGAND is (x + y) - 1 and not below 0, with the sum rounded before the 1 is taken off: 0.3
  // + 0.9 - 1 gives 0.19999999999999996, and another order of the same terms would end in other
  // digits. STRONGOR lets a sum below 1 stand and gives 1 for the rest; NaN is not below 1, so it
  // gives 1 even against 0. The negated forms subtract those results from 1, so NaN stays NaN in
  // STRONGNAND and becomes 0 in STRONGNOR. Operands are clamped first: 2.5 with 0.375 gives 0.375.
  const std::vector<expected_call> cases = {
      {"the sum is rounded first", SAND,
       {real(0.3), real(0.75), real(0.25), real(0.5), real(0.6), real(1.0)}, 1,
       {real(0.9), real(0.5), real(0.5), real(0.5), real(0.7), real(0.9)}, 1,
       {logical(0.19999999999999996), logical(0.25), logical(0.0), logical(0.0),
        logical(0.2999999999999998), logical(0.8999999999999999)},
       6},
      {"clamped truths; NaN on either side", SAND,
       {real(2.5), real(INF), real(-INF), real(NaN), real(0.7), real(-0.0)}, 1,
       {real(0.375), real(0.4), real(0.9), real(0.7), real(NaN), real(-0.0)}, 1,
       {logical(0.375), logical(0.3999999999999999), logical(0.0), logical(NaN), logical(NaN),
        logical(0.0)},
       6},
      {"integers give two values, an integer beside a real a real", SAND,
       {integer(5), integer(5), integer(2), integer(0)}, 1,
       {integer(-3), integer(3), real(0.4), real(0.4)}, 1,
       {boolean(0), boolean(1), logical(0.3999999999999999), logical(0.0)}, 2,
       COMPLEXED | HASINTEGER | HASREAL},
      {"sums below 1 stand, the rest are 1", SOR,
       {real(0.25), real(0.3), real(0.75), real(0.5), real(0.1), real(0.3)}, 1,
       {real(0.5), real(0.9), real(0.5), real(0.5), real(0.2), real(0.4)}, 1,
       {logical(0.75), logical(1.0), logical(1.0), logical(1.0), logical(0.30000000000000004),
        logical(0.7)},
       6},
      {"NaN on either side gives 1, also against 0", SOR,
       {real(NaN), real(0.0), real(2.5), real(-INF), real(-0.0)}, 1,
       {real(0.0), real(NaN), real(0.375), real(0.25), real(-0.0)}, 1,
       {logical(1.0), logical(1.0), logical(1.0), logical(0.25), logical(-0.0)}, 5},
      {"integers, and integers beside reals", SOR,
       {integer(5), integer(0), integer(2), integer(0)}, 1,
       {integer(-3), integer(-3), real(0.4), real(0.4)}, 1,
       {boolean(1), boolean(0), logical(1.0), logical(0.4)}, 2},
      {"integers", SNAND, {integer(1), integer(0), integer(-3), integer(INT64_MIN)}, 1,
       {integer(1), integer(5), integer(2), integer(INT64_MAX)}, 1,
       {boolean(0), boolean(1), boolean(1), boolean(1)}, 0},
      {"reals", SNAND,
       {real(0.5), integer(1), real(NaN), real(7.5), real(0.6), real(1.5), real(0.3)}, 1,
       {real(0.5), real(1.0), real(0.2), real(0.3), real(0.7), real(0.3), real(NaN)}, 1,
       {logical(1.0), logical(0.0), logical(NaN), logical(0.7), logical(0.7000000000000002),
        logical(0.7), logical(NaN)},
       7},
      {"integers", SNOR, {integer(0), integer(2), integer(-1), integer(3)}, 1,
       {integer(-4), integer(0), integer(0), integer(5)}, 1,
       {boolean(1), boolean(0), boolean(1), boolean(0)}, 0},
      {"reals", SNOR,
       {real(0.25), integer(0), real(NaN), real(-2.0), real(0.3), real(0.75), real(-0.5)}, 1,
       {real(0.75), real(0.0), real(0.3), real(0.4), real(0.4), real(NaN), real(0.7)}, 1,
       {logical(0.0), logical(1.0), logical(0.0), logical(0.6), logical(0.30000000000000004),
        logical(0.0), logical(0.30000000000000004)},
       7},
  };
  // Two integers count no operation and a pair with a real counts one, so four pairs of which two
  // are integers count 2.
  for (const expected_call &c : cases) check(c);
}

TEST_F(StrongLogic, HypercomplexComponentsPairByPosition) {
  using rec::complex;
  using rec::integer;
  using rec::octonion;
  using rec::quaternion;
  using rec::real;
  // Components are added position by position as far as both operands have them, and the others
  // are 0. The complex number (0.5, 0.75) with the real 0 gives (0.5, 0) under STRONGOR, not 0.75
  // in the second place. The negated forms do not negate the missing components either: the
  // integer 0 with an octonion of zeros gives 1 in the real part and 0 in the other seven under
  // STRONGNOR. One operation is counted for each component combined, so two pairs of quaternions
  // count 8 and two of octonions 16.
  const std::vector<expected_call> cases = {
      {"two complex numbers", SAND, {complex(0.6, 0.7)}, 0, {complex(0.7, 0.6)}, 0,
       {logical(0.2999999999999998, 0.2999999999999998)}, 2, HASCOMPLEX},
      {"two complex numbers", SOR, {complex(0.6, 0.7)}, 0, {complex(0.7, 0.6)}, 0,
       {logical(1, 1)}, 2},
      {"two complex numbers", SNAND, {complex(0.6, 0.7)}, 0, {complex(0.7, 0.6)}, 0,
       {logical(0.7000000000000002, 0.7000000000000002)}, 2},
      {"a complex number and a real, either order", SAND, {complex(0.5, 0.75), real(1)}, 1,
       {real(1), complex(0.5, 0.75)}, 1, {logical(0.5, 0), logical(0.5, 0)}, 2},
      {"a complex number and a real, either order", SOR, {complex(0.5, 0.75), real(0)}, 1,
       {real(0), complex(0.5, 0.75)}, 1, {logical(0.5, 0), logical(0.5, 0)}, 2},
      {"the larger kind's further components are 0, not its truth", SOR, {integer(0)}, 0,
       {complex(0.25, 0.5)}, 0, {logical(0.25, 0)}, 1},
      {"a real and a quaternion, either order", SOR,
       {real(0.2), quaternion(0.5, 0.9, 0.9, 0.9)}, 1,
       {quaternion(0.5, 0.9, 0.9, 0.9), real(0.2)}, 1,
       {logical(0.7, 0, 0, 0), logical(0.7, 0, 0, 0)}, 2},
      {"a quaternion and a real, either order", SAND, {quaternion(1, 0, 0, 0), real(1)}, 1,
       {real(1), quaternion(1, 0, 0, 0)}, 1, {logical(1, 0, 0, 0), logical(1, 0, 0, 0)}, 2},
      {"strong nand's further components are 0 too", SNAND, {real(0.5)}, 0,
       {quaternion(0.5, 0.9, 0.9, 0.9)}, 0, {logical(1, 0, 0, 0)}, 1},
      {"a quaternion and a real, either order", SNOR,
       {quaternion(0.2, 1, 1, 1), real(0.3)}, 1, {real(0.3), quaternion(0.2, 1, 1, 1)}, 1,
       {logical(0.5, 0, 0, 0), logical(0.5, 0, 0, 0)}, 2},
      {"two quaternions, four operations each", SOR,
       {quaternion(0.5, 0.25, 2, NaN), quaternion(0.5, 0.25, 2, NaN)}, 1,
       {quaternion(0.25, -1, 0.5, 0), quaternion(0.25, -1, 0.5, 0)}, 1,
       {logical(0.75, 0.25, 1, 1), logical(0.75, 0.25, 1, 1)}, 8, HASQUATERNION},
      {"an integer 0 and an octonion of zeros", SNOR, {integer(0)}, 0, {octonion({})}, 0,
       {logical_octonion({1})}, 1},
      {"a NaN imaginary part stays in its component", SNAND, {complex(0.5, NaN)}, 0,
       {complex(0.5, 0.5)}, 0, {logical(1, NaN)}, 2},
      {"a NaN imaginary part stays in its component", SNOR, {complex(0.5, NaN)}, 0,
       {complex(0.5, 0.5)}, 0, {logical(0, 0)}, 2},
      {"two octonions, eight operations each", SAND,
       {octonion({1, 0.5, 2, -1, NaN, 0.75, 0.25, 0.6}), octonion({1})}, 1,
       {octonion({0.5, 0.75, 0.5, 0.5, 0.5, 0.75, 0.5, 0.7}), octonion({0.5})}, 1,
       {logical_octonion({0.5, 0.25, 0.5, 0, NaN, 0.5, 0, 0.2999999999999998}),
        logical_octonion({0.5})},
       16},
      {"a polar complex is clamped as stored", SOR, {complex(2, 0.25, POLAR_)}, 0,
       {complex(0.5, 0.5)}, 0, {logical(1, 0.75)}, 2},
  };
  // A NaN stays in its own component: STRONGNAND of (0.5, NaN) with (0.5, 0.5) is (1, NaN), the
  // real part being 1 - 0.
  for (const expected_call &c : cases) check(c);
}

// Every pair of number kinds in four arrangements (vector with vector,
// scalar with vector, vector with scalar, two scalars): the higher kind,
// _BOOLEAN_ for two integers and _LOGICAL_ for the rest, subdetail 0
// whatever the operands carried, the components both have combined and
// the rest 0, one operation per component combined.
TEST_F(StrongLogic, EveryPairOfKindsInEveryArrangement) {
  // Characters are left out, since these functions refuse them even beside each other.
  constexpr uint32_t KINDS[] = {INTEGER, REAL, COMPLEX, QUATERNION, OCTONION};
  // In the order of FUNCTIONS, and bracketed as (x + y) - 1.0 because the records must agree to
  // the last digit. The rules hold for ordinary numbers: std::max(0.0, NaN) returns 0.0, while
  // STRONGAND gives NaN, so NaN cases belong in the tables and not here.
  const logic_kit::rule rules[] = {
      [](double x, double y) { return std::max(0.0, (x + y) - 1.0); },
      [](double x, double y) { return std::min(1.0, x + y); },
      [](double x, double y) { return 1.0 - std::max(0.0, (x + y) - 1.0); },
      [](double x, double y) { return 1.0 - std::min(1.0, x + y); },
  };
  // The kinds and the function do not enter the count, only the number of shared components: a
  // complex number with an octonion shares two and counts 2.
  auto operations = [](int, uint32_t, uint32_t, int shared) { return 1.0 * shared; };
  // The operands are taken as already clamped by the rules above, which contain no clamp of their
  // own.
  logic_kit::expect_every_pair_of_kinds({FUNCTIONS, rules, KINDS, operations});
}

// Characters and other kinds have no truth here: the same number in all
// four functions, decided by the kind each layout looks at first.
TEST_F(StrongLogic, RefusalsFollowTheKindDecidedFirst) {
  using rec::ascii;
  using rec::integer;
  using rec::real;
  using rec::unicode;
  using logic_kit::scalar;
  using logic_kit::vector;
  // A record that is neither a number, a character nor a nested value, to show that the refusal is
  // not limited to characters.
  auto other = rec::file;
  // Holds two different kinds, so that it is mixed inside as well as being nested.
  auto nested = [] { return rec::nested(value_of({integer(1), real(0.5)})); };
  // Nearly all refusals here are 162; a UNI_CODE scalar beside mixed elements is the one that
  // gives 994, because the scalar's kind is then looked at by itself before the elements. A
  // UNI_CODE element met by a nested value gives 162: its kind is refused before the nested value
  // is entered, as an inner call with it as scalar beside (1, 0.5) would give 994. The rows with
  // 17 come from the checks on shape, which hold for the outer vectors and again for the members
  // of nested ones.
  const std::vector<logic_kit::refusal> cases = {
      // A scalar beside mixed elements: its kind first, then each element.
      {"UNI_CODE scalar, mixed", [&] { return scalar(unicode(65)); },
       [&] { return vector({integer(1), real(0.5)}); }, 994},
      {"UNI_CODE scalar on the right, mixed", [&] { return vector({integer(1), real(0.5)}); },
       [&] { return scalar(unicode(65)); }, 994},
      {"character scalar, mixed", [&] { return scalar(ascii('a')); },
       [&] { return vector({integer(1), real(0.5)}); }, 162},
      {"another kind of scalar, mixed", [&] { return scalar(other()); },
       [&] { return vector({integer(1), real(0.5)}); }, 162},
      {"integer scalar, mixed with a character", [&] { return scalar(integer(1)); },
       [&] { return vector({real(0.5), ascii('a')}); }, 162},
      {"integer scalar, mixed with UNI_CODE", [&] { return scalar(integer(1)); },
       [&] { return vector({real(0.5), unicode(65)}); }, 162},
      {"nested scalar, mixed with a character", [&] { return scalar(nested()); },
       [&] { return vector({real(0.5), ascii('a')}); }, 162},
      {"nested scalar, mixed with UNI_CODE", [&] { return scalar(nested()); },
       [&] { return vector({real(0.5), unicode(65)}); }, 162},
      // A scalar beside one kind: the array's kind first.
      {"UNI_CODE scalar, integers", [&] { return scalar(unicode(65)); },
       [&] { return vector({integer(1), integer(2)}); }, 162},
      {"integer scalar, characters", [&] { return vector({ascii('a'), ascii('b')}); },
       [&] { return scalar(integer(1)); }, 162},
      {"two characters", [&] { return scalar(ascii('a')); }, [&] { return scalar(ascii('b')); },
       162},
      {"another kind of scalar, reals", [&] { return vector({real(1), real(2)}); },
       [&] { return scalar(other()); }, 162},
      // Same shape, both of one kind.
      {"characters and characters", [&] { return vector({ascii('a'), ascii('b')}); },
       [&] { return vector({ascii('a'), ascii('b')}); }, 162},
      {"integers and UNI_CODE", [&] { return vector({integer(1), integer(2)}); },
       [&] { return vector({unicode(65), unicode(66)}); }, 162},
      {"UNI_CODE and reals", [&] { return vector({unicode(65), unicode(66)}); },
       [&] { return vector({real(1), real(2)}); }, 162},
      // One side mixed: the uniform side's kind before any element, then
      // each element of the mixed side.
      {"left mixed, right UNI_CODE", [&] { return vector({integer(1), real(0.5)}); },
       [&] { return vector({unicode(65), unicode(66)}); }, 162},
      {"left UNI_CODE, right mixed", [&] { return vector({unicode(65), unicode(66)}); },
       [&] { return vector({integer(1), real(0.5)}); }, 162},
      {"left of another kind, right mixed", [&] { return vector({other(), other()}); },
       [&] { return vector({integer(1), real(0.5)}); }, 162},
      {"left mixed with a character, right reals", [&] { return vector({real(1), ascii('a')}); },
       [&] { return vector({real(1), real(2)}); }, 162},
      {"left integers, right mixed with UNI_CODE",
       [&] { return vector({integer(1), integer(2)}); },
       [&] { return vector({real(1), unicode(65)}); }, 162},
      // Both mixed.
      {"both mixed, UNI_CODE then a number", [&] { return vector({unicode(65), integer(1)}); },
       [&] { return vector({real(1), integer(1)}); }, 162},
      {"both mixed, a nested element then UNI_CODE",
       [&] { return vector({nested(), integer(1)}); },
       [&] { return vector({unicode(65), real(1)}); }, 162},
      {"both mixed, a number then a character", [&] { return vector({integer(1), real(1)}); },
       [&] { return vector({ascii('a'), integer(1)}); }, 162},
      // The template's own checks.
      {"shapes that do not conform", [&] { return vector({integer(1), integer(2)}); },
       [&] { return vector({integer(1), integer(2), integer(3)}); }, 17},
      {"an address", [&] { return vector({integer(1), integer(2)}); },
       [&] {
         // Made by hand, since the record builders make elements and not addresses. Apart from its
         // rank, flag and count the entry is zero, so it has no data pointer that a function could
         // read.
         pointer address{};
         address.rank = ADDRESS;
         address.type_details = ISADDRESS;
         address.elements = 1;
         return address;
       },
       17},
      {"nested values whose members do not conform",
       [&] { return vector({rec::nested(value_of({integer(1), integer(2)})), integer(1)}); },
       [&] {
         // The outer vectors both have two elements and conform; the mismatch of 2 and 3 members
         // is found only when the first pair is entered.
         return vector({rec::nested(value_of({integer(1), integer(2), integer(3)})), real(1)});
       },
       17},
  };
  // Each row is run with all four functions, so the builders have to return a new value at every
  // call.
  logic_kit::expect_refusals(FUNCTIONS, cases);
}

// A nested value whose flags do not say so, beside one kind: the array's
// kind is looked at first.
TEST_F(StrongLogic, ANestedValueAnnouncedAsSimple) {
  // The nested value is either a scalar beside a vector of the partner or a vector beside the
  // partner as scalar; the partner's shape follows from nested_scalar and is not stored.
  struct case_of {
    bool nested_scalar;
    data partner;
    int number;
  };
  // The array is looked at first. A nested scalar beside characters is thus refused for the
  // characters, 162, and beside integers for its own nesting, 991. Where the nested values form
  // the array they come first, so the number is 991 even with a character as scalar.
  const case_of cases[] = {
      {true, rec::integer(1), 991},
      {true, rec::ascii('a'), 162},
      {false, rec::integer(1), 991},
      {false, rec::ascii('a'), 991},
  };
  for (const function_of &fn : FUNCTIONS) {
    for (const case_of &c : cases) {
      SCOPED_TRACE(std::string(fn.name) +
                   (c.nested_scalar ? ", nested scalar " : ", nested array ") + text(c.partner));
      auto nested = [] { return rec::nested(value_of({rec::integer(1), rec::integer(2)})); };
      // Two elements on the array side and rank 0 on the other keep this a call of a scalar with
      // an array in both forms, which is the layout whose order of checks is tested.
      logic_kit::expect_unannounced_nesting_refused(
          fn, c.nested_scalar ? value_of({nested()}, 0) : value_of({nested(), nested()}),
          c.nested_scalar ? value_of({c.partner, c.partner}) : value_of({c.partner}, 0),
          c.number);
    }
  }
}

// A refused pair leaves both arguments on the stack, the kinds of the
// partly written one announced.
TEST_F(StrongLogic, ARefusalLeavesBothArguments) {
  // The character stands third, so two elements have been computed before the refusal and one is
  // never reached. The mixed left vector can take the result in place, which is what leaves it
  // partly written.
  pointer stack[3]{};
  stack[0] = value_of({rec::integer(1), rec::real(0.25), rec::ascii('a'), rec::real(0.5)});
  stack[1] = value_of({rec::real(0.5)}, 0);
  pointer *top = &stack[1];
  pointer pc = scalar_kit::instruction(STRONGOR);
  int number = 0;
  // Keeps the message of the expected error out of the test's output. The capture has to be ended
  // by GetCapturedStderr before the checks, or their own messages would be swallowed too.
  testing::internal::CaptureStderr();
  // The function does not return normally on a refusal; recover regains control and stores the
  // error number, which stays 0 if no error is raised.
  recover([&] { strongor(&top, &pc, nullptr, 0); }, &number);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(number, 162);
  // The top must still be at the right argument. Had the function taken it off, the two releases
  // at the end would not match what the stack holds.
  ASSERT_EQ(top, &stack[1]);
  // The first two were written in place when the character came: the left
  // one is emptied (a character vector still), the right one stands.
  EXPECT_EQ(stack[0].type_details, uint32_t{ISVECTOR | ISEMPTY | HASASCII});
  // A vector that is half result and half argument is of no use to the caller, so its elements are
  // given up and the flags keep only the shape, the emptiness and a kind.
  EXPECT_EQ(stack[0].data_pointer, nullptr);
  EXPECT_EQ(static_cast<const data *>(stack[1].data_pointer)->Real.number, 0.5);
  // The error handed neither argument on, so both are released here, the top one first.
  dereferencepoint(&stack[1]);
  dereferencepoint(&stack[0]);
}

// A uniform side without truths is refused before any element, so also
// before a job is posted: a long call leaves both arguments as they were
// on any number of workers.
TEST_F(StrongLogic, AUniformSideIsRefusedBeforeTheJob) {
  constexpr uint32_t N = 600;
  // One worker shows the order of the checks, and eight show that the refusal also comes before
  // the work is shared out; the same expectations serve for both.
  for (uint32_t workers : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    worker_threads threads;
    if (workers > 1) {
      // A smaller number of threads than asked for would weaken the test without a sign of it, so
      // it stops here.
      ASSERT_EQ(threads.start(workers), workers);
      // Brings the threshold well below the 600 elements, so that this length would be shared out
      // if the check did not come first.
      MIN_PARALLEL = 50;
    }
    std::vector<data> characters, mixed;
    // Integers and reals alternate, so the left side is mixed from its first two elements on and
    // is made of elements that the function would otherwise accept.
    for (uint32_t i = 0; i < N; ++i) {
      characters.push_back(rec::ascii('a'));
      mixed.push_back(i % 2 ? rec::real(0.5) : rec::integer(1));
    }
    pointer stack[3]{};
    stack[0] = value_of(mixed);
    stack[1] = value_of(characters);
    // Taken before the call and compared after it. In ARefusalLeavesBothArguments the flags of the
    // left vector do change, so unchanged flags show that no element was reached here.
    const uint32_t left_flags = stack[0].type_details, right_flags = stack[1].type_details;
    pointer *top = &stack[1];
    pointer pc = scalar_kit::instruction(STRONGNAND);
    int number = 0;
    testing::internal::CaptureStderr();
    recover([&] { strongnand(&top, &pc, nullptr, 0); }, &number);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(number, 162);
    ASSERT_EQ(top, &stack[1]);
    EXPECT_EQ(stack[0].type_details, left_flags);
    EXPECT_EQ(stack[1].type_details, right_flags);
    const auto *d = static_cast<const data *>(stack[0].data_pointer);
    // Compares with the records the vector was built from. ASSERT is used so that a vector
    // overwritten as a whole reports one element and not 600.
    for (uint32_t i = 0; i < N; ++i) ASSERT_EQ(text(d[i]), text(mixed[i])) << "element " << i;
    // Both are still owned by the test after the refusal and are released in every turn of the
    // loop.
    dereferencepoint(&stack[1]);
    dereferencepoint(&stack[0]);
    if (workers > 1) threads.stop();
  }
}

TEST_F(StrongLogic, EmptyArgumentsGiveEmptyResults) {
  // Characters are refused by these functions as soon as one is read, so an empty result without
  // an error shows that the other argument's elements were left alone.
  logic_kit::expect_empty_results(FUNCTIONS, rec::ascii('a'));
}

TEST_F(StrongLogic, NestedValuesRecurse) {
  using rec::complex;
  using rec::integer;
  using rec::nested;
  using rec::real;
  // The two values lie on either side of the bound: with 0.5 they give 0 and 0.25 under STRONGAND,
  // and 0.75 and 1 under STRONGOR.
  auto quarters = [] { return nested(value_of({real(0.25), real(0.75)})); };
  // Operations are counted through all levels. In the last row 0.5 with 0.75 counts 1, the deeper
  // pair against 0.5 counts 2, and 0.9 against the nested (1, 0) counts 2, which makes 5. The
  // digits 0.10000000000000009 are 1 minus the rounded 0.8999999999999999. In the row with
  // quaternions the integer and the real share one component each and the octonion four, hence 6;
  // the first two results are quaternions and the third an octonion.
  const std::vector<expected_call> cases = {
      {"a nested element against a real", SAND, {quarters()}, 1, {real(0.5)}, 0,
       {"(" + logical(0.0) + ", " + logical(0.25) + ")"}, 2, STRUCTURED},
      {"a nested element against a real", SOR, {real(0.5)}, 0, {quarters()}, 1,
       {"(" + logical(0.75) + ", " + logical(1.0) + ")"}, 2},
      {"nested and simple elements against 0", SNOR,
       {nested(value_of({integer(1), integer(0)})), integer(1)}, 1, {integer(0)}, 0,
       {"(" + boolean(0) + ", " + boolean(1) + ")", boolean(0)}, 0, STRUCTURED | HASINTEGER},
      {"mixed kinds against an integer", SNAND,
       {integer(1), real(0.5), complex(0.5, 1)}, 1, {integer(1)}, 0,
       {boolean(0), logical(0.5), logical(0.5, 0)}, 2,
       COMPLEXED | HASINTEGER | HASREAL | HASCOMPLEX},
      {"a mixed left, a plain right", SAND, {integer(1), real(0.5)}, 1,
       {integer(1), integer(1)}, 1, {boolean(1), logical(0.5)}, 1,
       COMPLEXED | HASINTEGER | HASREAL},
      {"a mixed left, a plain right", SOR, {integer(1), real(0.5)}, 1,
       {integer(1), integer(1)}, 1, {boolean(1), logical(1.0)}, 1},
      {"a mixed left, plain quaternions", SOR, {integer(1), real(0.5), rec::octonion({0.5})}, 1,
       {rec::quaternion(0.25, 1, 1, 1), rec::quaternion(0.25, 1, 1, 1),
        rec::quaternion(0.25, 1, 1, 1)},
       1, {logical(1, 0, 0, 0), logical(0.75, 0, 0, 0), logical_octonion({0.75, 1, 1, 1})}, 6,
       COMPLEXED | HASQUATERNION | HASOCTONION},
      {"nested on both sides, one deeper", SNAND,
       {nested(value_of({real(0.5), quarters()})), real(0.9)}, 1,
       {nested(value_of({real(0.75), real(0.5)})), nested(value_of({integer(1), integer(0)}))},
       1,
       {"(" + logical(0.75) + ", (" + logical(1.0) + ", " + logical(0.75) + "))",
        "(" + logical(0.10000000000000009) + ", " + logical(1.0) + ")"},
       5, STRUCTURED},
  };
  // Flags are given where the result's mixture matters: a nested result announces STRUCTURED, and
  // a simple one of several kinds announces COMPLEXED with those kinds.
  for (const expected_call &c : cases) check(c);
}

// One function is enough for the helper's call here; NAND_ is the one taken for the other family.
TEST_F(StrongLogic, NestingBeyondTheBoundIs994) { logic_kit::expect_nesting_bound(SOR); }

// A vector of n octonions whose blocks a second vector holds too, and
// one whose blocks it alone holds; written in place over the first,
// against a real scalar, serially and on 8 workers.
TEST_F(StrongLogic, SharedOctonionBlocksAreNeverWritten) {
  // Enough elements for eight workers to share, with blocks of both sorts alternating so that
  // neighbours in a slice need different treatment.
  constexpr uint32_t N = 400;
  for (uint32_t workers : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    worker_threads threads;
    if (workers > 1) {
      ASSERT_EQ(threads.start(workers), workers);
      // The threshold of 50 lies below the 400 elements, so the eight-worker turn is meant to go
      // through the job and not the serial path.
      MIN_PARALLEL = 50;
    }
    std::vector<data> records;
    for (uint32_t i = 0; i < N; ++i) records.push_back(rec::octonion({0.5, 0.25}));
    pointer stack[3]{};
    stack[0] = value_of(records);
    stack[1] = value_of({rec::real(0.75)}, 0);
    auto *d = static_cast<data *>(stack[0].data_pointer);
    // The old addresses are kept outside the vector, because half of its elements point to other
    // blocks after the call.
    std::vector<void *> blocks;
    for (uint32_t i = 0; i < N; ++i) {
      blocks.push_back(d[i].Subarray.pointer);
      // Even elements get a second holder and odd ones stay alone. The same test of i % 2 is used
      // again below and has to agree with this one.
      if (i % 2 == 0) take_block(d[i].Subarray.pointer);  // another holder
    }
    pointer *top = &stack[1];
    pointer pc = scalar_kit::instruction(STRONGAND);
    strongand(&top, &pc, nullptr, 0);
    ASSERT_EQ(top, &stack[0]);
    // The records themselves are reused; only the blocks they point to may be exchanged.
    ASSERT_EQ(stack[0].data_pointer, d);
    for (uint32_t i = 0; i < N; ++i) {
      SCOPED_TRACE("element " + std::to_string(i));
      // 0.5 + 0.75 - 1 is 0.25, and the second component is 0 because the scalar is a real. The
      // result is the same for both sorts of element, only the place where it is stored differs.
      ASSERT_EQ(text(d[i]), logical_octonion({0.25}));
      auto *old = static_cast<octonion *>(blocks[i]);
      if (i % 2 == 0) {
        EXPECT_NE(d[i].Subarray.pointer, old);
        // The other holder must still see 0.5 and 0.25, and the count of 1 shows that the element
        // gave up its share exactly once, also when several threads did so at the same time.
        EXPECT_EQ(old->real, 0.5);
        EXPECT_EQ(old->i, 0.25);
        EXPECT_EQ(block_count(old), 1);
        // Follows the checks because it releases the last hold, after which old may no longer be
        // read.
        drop_block(old);
      } else {
        // Only the addresses are compared; the block belongs to the result now and holds its
        // value.
        EXPECT_EQ(d[i].Subarray.pointer, old);
      }
    }
    dereferencepoint(&stack[0]);
    if (workers > 1) threads.stop();
  }
}

// The serial result, error and kinds on every worker count, in every
// layout, with refusals beyond the main thread's slice and on a uniform
// side.
TEST_F(StrongLogic, TheSameOnEveryWorkerCount) {
  // The length is shared by all the builders below, as two vectors must conform before their
  // elements are compared.
  constexpr uint32_t N = 600;
  // Place 6 is a -0 marked LOGICAL_, which STRONGOR keeps as -0 against another -0. The remaining
  // place is a nested pair, whose integer is the index and so differs between slices, or a real
  // marked BOOLEAN_, whose mark must not reach the result.
  auto mixture = [](uint32_t seed, bool nested) {
    return logic_kit::mixture(N, seed, 8, [nested](uint32_t i, double x, uint32_t place) {
      if (place == 6) return rec::real(-0.0, LOGICAL_);
      return nested ? rec::nested(value_of({rec::integer(i), rec::real(x)}))
                    : rec::real(x, BOOLEAN_);
    });
  };
  // The values run in steps of 0.125 from -0.2 to 1.05, so both ends need the clamp: 0 / 8 - 0.2
  // is below 0 and 10 / 8 - 0.2 above 1. Different seeds pair different steps.
  auto reals = [](uint32_t seed) {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i)
      v.push_back(rec::real(static_cast<double>((i * 5 + seed) % 11) / 8.0 - 0.2));
    return v;
  };
  // Gives 0, 1 and 2 in turn, one false and two true values. Seeds 0 and 1 shift the pattern, so
  // the pairs are 0 with 1, 1 with 2 and 2 with 0.
  auto integers = [](uint32_t seed) {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i) v.push_back(rec::integer((i + seed) % 3));
    return v;
  };
  // The stranger is a parameter, as one case places a character in the left vector and another a
  // UNI_CODE element in the right one.
  auto refused_late = [&](data stranger) { return logic_kit::late(mixture(2, false), stranger); };
  // A vector of one refused kind, for the two cases in which the uniform side is refused before
  // any element is computed.
  auto characters = [] {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i) v.push_back(rec::ascii('a'));
    return v;
  };
  // The list goes through the layouts: both sides mixed, a scalar on either side, one side mixed
  // with the other uniform on either side, and both uniform. The four refusals at the end come in
  // two sorts, two found by a worker in the middle of the job and two raised before it.
  const std::vector<logic_kit::arguments> cases = {
      {"mixed with mixed", [&] { return value_of(mixture(0, true)); },
       [&] { return value_of(mixture(3, true)); }},
      {"scalar with mixed", [&] { return value_of({rec::complex(0.5, 0.25)}, 0); },
       [&] { return value_of(mixture(1, true)); }},
      {"mixed with a nested scalar", [&] { return value_of(mixture(3, false)); },
       [&] { return value_of({rec::nested(value_of({rec::real(0.5), rec::integer(1)}))}, 0); }},
      {"mixed with reals", [&] { return value_of(mixture(5, true)); },
       [&] { return value_of(reals(1)); }},
      {"integers with mixed", [&] { return value_of(integers(2)); },
       [&] { return value_of(mixture(6, false)); }},
      {"reals with reals", [&] { return value_of(reals(0)); }, [&] { return value_of(reals(3)); }},
      {"integers with integers", [&] { return value_of(integers(0)); },
       [&] { return value_of(integers(1)); }},
      {"an octonion scalar with reals", [&] { return value_of({rec::octonion({0.5, 1})}, 0); },
       [&] { return value_of(reals(2)); }},
      {"a character beyond the first slice",
       [&] { return value_of(refused_late(rec::ascii('z'))); },
       [&] { return value_of({rec::real(0.5)}, 0); }},
      {"a UNI_CODE element beyond the first slice, both mixed",
       [&] { return value_of(mixture(4, true)); },
       [&] { return value_of(refused_late(rec::unicode(65))); }},
      {"uniform characters with mixed", [&] { return value_of(characters()); },
       [&] { return value_of(mixture(0, false)); }},
      {"mixed with uniform characters", [&] { return value_of(mixture(0, true)); },
       [&] { return value_of(characters()); }},
  };
  // The serial outcome serves as the reference for the refused cases too, so the error number has
  // to be the same whichever worker meets the stranger.
  logic_kit::expect_same_on_workers(FUNCTIONS, cases);
}

}  // namespace
