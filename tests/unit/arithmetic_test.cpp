// The rounding, exponential, logarithm, pi-times and factorial functions,
// and the angle units and forms: each on every kind in place and fresh,
// the repair of #CT they read, the values an error leaves, the arguments
// they refuse, and the instructions that leave integers alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/gamma.h"
#include "foundation/hypercomplex.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "running_support.h"
#include "scalar/monadic.h"
#include "scalar/rounding.h"
#include "scalar_kit.h"

namespace {

namespace rec = element_record;
using scalar_kit::flat;
using scalar_kit::text;
using scalar_kit::value_of;

constexpr double INF = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so the tables below match it through its printed text, and
// the tolerance test asks std::isnan.
const double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double E = 2.718281828459045;

using namespace element_letters;
using element_record::copy;
using element_record::release;

// A scalar of the context's kind: #CT as start-up makes it, or any value.
pointer tolerance(double x) {
  // Rank 0 makes a scalar holding one real record. The record carries no name, unlike the default
  // that settle_tolerance builds.
  data d = R(x, LOGICAL_);
  return value_of({d}, 0);
}

// Gives each test its own stack and its own row of quads, with #CT the one cell set. Tests replace
// #CT by releasing the cell and then assigning a new value, so the cell holds exactly one
// reference at a time and TearDown can release whatever the test left there.
class Arithmetic : public scalar_kit::OwnStack {
 protected:
  void SetUp() override {
    OwnStack::SetUp();
    quads_[QUADCT] = tolerance(1e-15);
  }
  // The quads go first, while the stack and whatever else the base set up still exist. Cells no
  // test filled are zero from their initializer and pass through the same loop.
  void TearDown() override {
    for (pointer &q : quads_) dereferencepoint(&q);
    OwnStack::TearDown();
  }

  // f on `top` as the machine calls it; the error number, or 0. Its flops
  // in flops_, its messages in errors_.
  int call(monadic_function f, uint16_t verb, pointer &top) {
    // The operand is lent to the stack cell without a new reference: the function may rewrite its
    // block, replace it or empty it, so the caller must use only the cell handed back.
    stack_[0] = top;
    pc_ = scalar_kit::instruction(verb);
    int number = 0;
    // Reset directly before the call, so the count leaves out work done while the operand and the
    // expected values were built.
    reset_thread_flops();
    testing::internal::CaptureStderr();
    int v = recover([&] { f(&stack_[0], &pc_, quads_, 0); }, &number);
    errors_ = testing::internal::GetCapturedStderr();
    flops_ = thread_flops();
    // Copied back after a failure too. The tests look at what a failed function leaves in the
    // cell, and they must release that value and not the one they passed in.
    top = stack_[0];
    // The number counts only when recover reports an error, hence the test of v first.
    return v == 0 ? 0 : number;
  }

  pointer quads_[NUMOFQUADS]{};
  pointer pc_{};
  std::string errors_;
  uint64_t flops_ = 0;
};

// One row of the table: the function, the verb that goes into its instruction, the argument record
// and the exact record expected. The row owns both records, and the loop works on copies of the
// argument, so one row can serve two calls.
struct element_case {
  monadic_function f;
  uint16_t verb;
  data in, out;
  int64_t flops;  // -1: as the gamma functions count
};

// Results are compared as text, so value, kind, form and detail bits must all agree. Rows sit on
// both sides of the integer range: -2^63 fits in 64 bits and floors to an integer, while 2^63 does
// not and stays real. In the same way 20! is the last factorial kept as an integer, and 21! comes
// out real.
TEST_F(Arithmetic, EveryFunctionOnEveryKind) {
  // Arguments carry many detail bits at once, so a row shows which of them a function passes on to
  // its result.
  const uint16_t sd = DEG_ | 0x2000 | NAMED | FIXED | _r_;
  // P2 is what remains when the two highest bits are cleared, and P1 clears bit 0x0100 as well.
  // Which one applies depends on the kind as well as on the function: PITIMES expects P1 for an
  // integer but P2 for a complex number.
  const uint16_t P2 = 0x3FFF & sd, P1 = 0x3EFF & sd;
  // Polar results go through the conversions, computed here the same way.
  complex_number ez{2, 0.5};
  // The exponential of a polar number takes three steps: to cartesian, e^x (cos y, sin y), and
  // back to polar. Doing the same here yields the same rounding in the last digits, which the text
  // comparison needs. The flops in its row follow the steps: 4 + 2 + 6.
  cartesiancomplex(&ez, &ez);
  const double ee = std::exp(ez.real);
  ez = {ee * std::cos(ez.imaginary), ee * std::sin(ez.imaginary)};
  polarcomplex(&ez, &ez);
  complex_number pz{3, 4}, cz{2, PI / 2};
  polarcomplex(&pz, &pz);
  // Computed and not written as (0, 2), because the cosine of PI / 2 in doubles is a tiny number
  // and not exactly zero.
  cartesiancomplex(&cz, &cz);
  quaternion_number pq{1, 2, 3, 4};
  // The conversion returns its flop count, which becomes the expected count of the POLAR row for
  // this value. The octonion below works the same way.
  const int pq_flops = polarquat(&pq, &pq);
  octonion po{0, 0, 0, 0, 0, 0, 0, 2};
  const int po_flops = polarocto(&po, &po);
  // The FLOOR rows with several parts follow one rule: floor each part, add up the fractions, and
  // if the sum reaches 1 less the tolerance, raise the part with the largest fraction, the first
  // one on a tie. For (1.3, 2.8) the fractions 0.3 + 0.8 pass 1, giving (1, 3); for (1.2, 2.3)
  // they make 0.5, giving (1, 2). In (1.25, -0.25, 0.25) the floors are 1, -1, 0 and the fractions
  // 0.25, 0.75, 0.25, so the second part rises to 0.
  std::vector<element_case> cases = {
      {flooring, FLOOR, I(7, LOGICAL_, sd), I(7, LOGICAL_, P2), 0},
      {flooring, FLOOR, R(2.5, BINARY_, sd), I(2, BINARY_, P2), 0},
      {flooring, FLOOR, R(-2.5), I(-3), 0},
      {flooring, FLOOR, R(-0.5), I(-1), 0},
      {flooring, FLOOR, R(-0.0), I(0), 0},
      {flooring, FLOOR, R(2.9999999999999996), I(2), 0},
      {flooring, FLOOR, R(1e18), I(1000000000000000000), 0},
      {flooring, FLOOR, R(-9223372036854775808.0), I(INT64_MIN), 0},
      {flooring, FLOOR, R(9223372036854775808.0), R(9223372036854775808.0), 0},
      {flooring, FLOOR, R(1e300), R(1e300), 0},
      {flooring, FLOOR, R(-INF), R(-INF), 0},
      {flooring, FLOOR, R(NAN_), R(NAN_), 0},
      {flooring, FLOOR, C(1.2, 2.3), C(1, 2), 0},
      {flooring, FLOOR, C(1.5, 2.5, NUMBER_, sd), C(2, 2, NUMBER_, P2), 0},
      {flooring, FLOOR, C(1.3, 2.8), C(1, 3), 0},
      {flooring, FLOOR, C(0.6, 0.6), C(1, 0), 0},
      {flooring, FLOOR, C(NAN_, 0.5), C(NAN_, 0), 0},
      {flooring, FLOOR, C(2.25, 0.5, POLAR_), C(2, 0, POLAR_), 0},
      {flooring, FLOOR, Q(0.5, 0.25, 0.25, 0), Q(1, 0, 0, 0), 0},
      {flooring, FLOOR, Q(0.25, 0.5, 0.125, 0), Q(0, 0, 0, 0), 0},
      {flooring, FLOOR, Q(0.3, 0.3, 0.3, 0.2), Q(1, 0, 0, 0), 0},
      {flooring, FLOOR, Q(0.5, 0.4999999999999999, 0, 0), Q(1, 0, 0, 0), 0},
      {flooring, FLOOR, Q(-0.5, 3, 0, 0), Q(-1, 3, 0, 0), 0},
      {flooring, FLOOR, O({0.25, 0.25, 0.5}), O({0, 0, 1}), 0},
      {flooring, FLOOR, O({1.25, -0.25, 0.25}), O({1, 0, 0}), 0},
      {ceiling, CEILING, I(-4), I(-4), 0},
      {ceiling, CEILING, R(-2.5), I(-2), 0},
      {ceiling, CEILING, R(-0.5), I(0), 0},
      {ceiling, CEILING, R(2.5, GENERIC_, sd), I(3, GENERIC_, P2), 0},
      {ceiling, CEILING, C(1.5, 2.5), C(1, 3), 0},
      {ceiling, CEILING, C(0.5, 0.5), C(0, 1), 0},
      {ceiling, CEILING, Q(0.75, 0.75, 0.25, 0), Q(1, 1, 0, 0), 0},
      {ceiling, CEILING, Q(0.5, 0.25, 0.25, 0), Q(1, 0, 1, 0), 0},
      {ceiling, CEILING, Q(0.1, 0.2, 0.4, 0.5), Q(0, 1, 1, 1), 0},
      {ceiling, CEILING, O({0.25, 0.5}), O({0, 1}), 0},
      {ceiling, CEILING, O({0.75, 0.75}), O({1, 1}), 0},
      {Truncate, TRUNCATE, I(5, BINARY_, sd), I(5, BINARY_, P1), 0},
      {Truncate, TRUNCATE, R(-2.5), I(-2), 2},
      {Truncate, TRUNCATE, R(2.5, LOGICAL_, sd), I(2, LOGICAL_, P1), 2},
      {Truncate, TRUNCATE, R(-2.7), I(-2), 2},
      {Truncate, TRUNCATE, R(-1e300), R(-1e300), 2},
      {Truncate, TRUNCATE, C(-1.5, 2.5, CARTESIAN_, sd), C(-1, 2, CARTESIAN_, P1), 4},
      {Truncate, TRUNCATE, Q(-0.5, 1.5, -2.5, 3.5), Q(-0.0, 1, -2, 3), 8},
      {Truncate, TRUNCATE, O({-7.5, 0, 0, 0, 0, 0, 0, 8.9}), O({-7, 0, 0, 0, 0, 0, 0, 8}), 16},
      {exponential, EXPONENTIAL, I(0, BINARY_, sd), R(1, NUMBER_, P2), 0},
      {exponential, EXPONENTIAL, I(1000), R(INF), 0},
      {exponential, EXPONENTIAL, R(1), R(E), 0},
      {exponential, EXPONENTIAL, R(NAN_), R(NAN_), 0},
      {exponential, EXPONENTIAL, C(0, PI, GENERIC_, sd), C(-1, 0, NUMBER_, P2), 2},
      {exponential, EXPONENTIAL, C(0, PI), C(-1, 0), 2},
      {exponential, EXPONENTIAL, C(2, 0.5, POLAR_), C(ez.real, ez.imaginary, POLAR_), 4 + 2 + 6},
      {exponential, EXPONENTIAL, Q(1, 0, 0, 0, CARTESIAN_, sd), R(E, NUMBER_, P1), 5},
      {exponential, EXPONENTIAL, Q(0, PI, 0, 0), Q(-1, 0, 0, 0), 7},
      {exponential, EXPONENTIAL, O({2}), R(std::exp(2.0)), 13},
      {exponential, EXPONENTIAL, O({0, 0, 0, 0, 0, 0, 0, PI}, NUMBER_), O({-1}, NUMBER_), 15},
      {naturallog, NATURALLOG, I(1), R(0), 0},
      {naturallog, NATURALLOG, I(0, LOGICAL_, sd), R(-INF, NUMBER_, P2), 0},
      {naturallog, NATURALLOG, I(-1), R(NAN_), 0},
      {naturallog, NATURALLOG, R(-2.5), R(NAN_), 0},
      {naturallog, NATURALLOG, R(E), R(1), 0},
      {naturallog, NATURALLOG, C(-1, 0), C(0, PI), 6},
      {naturallog, NATURALLOG, C(-1, -0.0), C(0, PI), 6},
      {naturallog, NATURALLOG, C(1, 1e-17, GENERIC_), C(0, 0, NUMBER_), 6},
      {naturallog, NATURALLOG, Q(-1, 0, 0, 0), C(0, PI), 13},
      {naturallog, NATURALLOG, Q(2, 0, 0, 0, CARTESIAN_, sd), R(std::log(2.0), NUMBER_, P1), 13},
      {naturallog, NATURALLOG, Q(0, 1, 0, 0), Q(0, PI / 2, 0, 0), 16},
      // A vector part too small to give an angle still gives its share.
      {naturallog, NATURALLOG, Q(1, 1e-20, 0, 0), Q(0, 1e-20, 0, 0), 16},
      {naturallog, NATURALLOG, O({-1}), C(0, PI), 29},
      {naturallog, NATURALLOG, O({0, 0, 0, 0, 0, 0, 0, 1}), O({0, 0, 0, 0, 0, 0, 0, PI / 2}), 32},
      {pitimes, PITIMES, I(1, BINARY_, sd), R(PI, BINARY_, P1), 1},
      {pitimes, PITIMES, R(-2), R(-2 * PI), 1},
      {pitimes, PITIMES, C(1, 2, POLAR_, sd), C(PI, 2 * PI, POLAR_, P2), 2},
      {pitimes, PITIMES, Q(1, 0, -1, 0), Q(PI, 0, -PI, 0), 4},
      {pitimes, PITIMES, O({1, 0, 0, 0, 0, 0, 0, 2}), O({PI, 0, 0, 0, 0, 0, 0, 2 * PI}), 4},
      {factorial, FACTORIAL, I(0), I(1), 0},
      {factorial, FACTORIAL, I(1), I(1), 0},
      {factorial, FACTORIAL, I(5, BINARY_, sd), I(120, NUMBER_, P1), 0},
      {factorial, FACTORIAL, I(20), I(2432902008176640000), 0},
      {factorial, FACTORIAL, I(21), R(factor(21)), -1},
      {factorial, FACTORIAL, R(3, LOGICAL_), R(6), -1},
      {factorial, FACTORIAL, R(0.5), R(factor(0.5)), -1},
      {factorial, FACTORIAL, R(1e300), R(INF), -1},
      {factorial, FACTORIAL, C(3, 0), C(6, 0, NUMBER_), -1},
      {polar, POLAR, I(3, LOGICAL_, sd), I(3, LOGICAL_, P2), 0},
      {polar, POLAR, R(2.5, BINARY_), R(2.5, BINARY_), 0},
      {polar, POLAR, C(3, 4, NUMBER_, sd), C(pz.real, pz.imaginary, POLAR_ | NUMBER_, P2), 6},
      {polar, POLAR, C(-2, 0, NUMBER_), C(2, PI, POLAR_ | NUMBER_), 6},
      {polar, POLAR, C(3, 4), C(3, 4, POLAR_), 0},
      {polar, POLAR, C(5, 0.5, POLAR_ | NUMBER_), C(5, 0.5, POLAR_), 0},
      {polar, POLAR, Q(1, 2, 3, 4, NUMBER_), Q(pq.real, pq.i, pq.j, pq.k, POLAR_ | NUMBER_),
       pq_flops},
      {polar, POLAR, O({0, 0, 0, 0, 0, 0, 0, 2}, NUMBER_),
       O({po.real, po.i, po.j, po.k, po.l, po.m, po.n, po.o}, POLAR_ | NUMBER_), po_flops},
      {cartesian, CARTESIAN, C(2, PI / 2, NUMBER_), C(cz.real, cz.imaginary, CARTESIAN_ | NUMBER_),
       4},
      {cartesian, CARTESIAN, C(5, 0.5, POLAR_), C(5, 0.5, CARTESIAN_), 0},
      {cartesian, CARTESIAN, Q(1, 2, 3, 4, POLAR_ | NUMBER_), Q(1, 2, 3, 4, CARTESIAN_), 0},
      {rad, RAD, I(180), R(PI), 2},
      {rad, RAD, I(90, BINARY_, sd), R(PI / 2, NUMBER_, P2), 2},
      {rad, RAD, R(180, GENERIC_, DEG_), R(PI, NUMBER_, DEG_), 2},
      {rad, RAD, R(1), R(static_cast<double>(1.0L / 180 * static_cast<long double>(PI))), 2},
      {rad, RAD, C(1, 2, POLAR_, DEG_ | sd), C(1, 2, POLAR_, P2 & ~DEG_), 0},
      {rad, RAD, O({1, 2}, CARTESIAN_, DEG_), O({1, 2}, CARTESIAN_, 0), 0},
      {deg, DEG, R(PI), R(180), 2},
      {deg, DEG, I(1), R(1 / PI * 180), 2},
      {deg, DEG, C(1, 2, POLAR_), C(1, 2, POLAR_, DEG_), 0},
      {deg, DEG, Q(1, 2, 3, 4, NUMBER_, _r_), Q(1, 2, 3, 4, NUMBER_, DEG_ | _r_), 0},
      {deg, DEG, O({1, 2}), O({1, 2}, CARTESIAN_, DEG_), 0},
  };
  // Taken by reference and not const, because the records of the row are released at the end of
  // its turn.
  for (element_case &c : cases) {
    const std::string what = std::string(Instructions[c.verb]) + " of " + text(c.in);
    uint64_t gamma = 0;
    // Building the table already ran factor() for several rows, so the gamma function is run again
    // here to obtain the count for this row alone.
    if (c.flops < 0) {
      // What the gamma function counts for this argument.
      double z[2] = {0, 0}, w[2];
      // A real fills z[0] only, which is what factor() takes; a complex number fills both parts
      // for gammax().
      components(c.in, z);
      // The tolerance is the value SetUp puts in #CT, so the direct call works to the same
      // precision as the function under test.
      if (record_type(&c.in) == COMPLEX) gammax(z, w, 1, 1e-15);
      else factor(z[0]);
      gamma = gamma_flops;
    }
    const uint64_t flops = c.flops < 0 ? gamma : static_cast<uint64_t>(c.flops);
    // As a scalar held once (in place) and as a vector held twice (fresh).
    for (bool shared : {false, true}) {
      // The two passes differ in shape as well as in holders: a scalar of rank 0, then a vector of
      // one element.
      pointer top = value_of({copy(c.in)}, shared ? 1 : 0);
      pointer other = top;
      // A second reference forbids writing in the block, so the function has to build a new one.
      if (shared) referencepoint(&other);
      ASSERT_EQ(call(c.f, c.verb, top), 0) << what << errors_;
      // In place the block must be the same one, and with two holders it must be another. Either
      // mistake fails here even when the value is right.
      EXPECT_EQ(top.data_pointer == other.data_pointer, !shared) << what;
      EXPECT_EQ(text(*static_cast<data *>(top.data_pointer)), text(c.out)) << what;
      // One element means one kind flag. A flag left over from the argument's kind, or COMPLEXED
      // without a mix of kinds, fails this comparison.
      EXPECT_EQ(top.type_details & (KIND_FLAGS | COMPLEXED), kind_flag(record_type(&c.out)))
          << what;
      EXPECT_EQ(flops_, flops) << what;
      if (shared) {
        // The other holder must still see the argument untouched.
        EXPECT_EQ(text(*static_cast<data *>(other.data_pointer)), text(c.in)) << what;
        dereferencepoint(&other);
      }
      dereferencepoint(&top);
    }
    release(c.in);
    release(c.out);
  }
}

TEST_F(Arithmetic, KindsChangeElementByElement) {
  // A vector of reals floors to integers and reals alike.
  pointer top = value_of({R(1.5), R(1e300)});
  // 1.5 becomes the integer 1, but 1e300 is beyond 64 bits and stays real. One call thus leaves
  // two kinds, and COMPLEXED has to be set along with both flags.
  ASSERT_EQ(call(flooring, FLOOR, top), 0);
  EXPECT_EQ(flat(top), "(I/8/0:1, R/8/0: 1.0000000000000001e+300)");
  EXPECT_EQ(top.type_details & (KIND_FLAGS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  dereferencepoint(&top);

  // Quaternions without a vector part give reals: the flags follow.
  top = value_of({Q(1, 0, 0, 0), Q(0, 0, 0, 0)});
  // e^1 and e^0 have no vector part, so both quaternions become reals. With a single kind left,
  // neither the quaternion flag nor COMPLEXED may remain.
  ASSERT_EQ(call(exponential, EXPONENTIAL, top), 0);
  EXPECT_EQ(flat(top), "(R/8/0: 2.7182818284590451, R/8/0: 1)");
  EXPECT_EQ(top.type_details & (KIND_FLAGS | COMPLEXED), uint32_t{HASREAL});
  dereferencepoint(&top);

  // Octonions in place give up their blocks when they become reals.
  top = value_of({O({-1}), O({2, 1})});
  // Counted after the value is built, so the difference shows only what the logarithm frees. The
  // logarithm of -1 is (0, PI), a complex number, and gives up one block; that of (2, 1) stays an
  // octonion and keeps its own.
  int64_t live = live_blocks();
  ASSERT_EQ(call(naturallog, NATURALLOG, top), 0);
  EXPECT_EQ(live_blocks(), live - 1);
  EXPECT_EQ(top.type_details & (KIND_FLAGS | COMPLEXED), HASCOMPLEX | HASOCTONION | COMPLEXED);
  dereferencepoint(&top);

  // POLAR twice: the second only marks the value polar.
  top = value_of({C(3, 4, NUMBER_)}, 0);
  // The NUMBER_ form is what asks for a conversion. The first call turns (3, 4) into length 5 and
  // angle 0.927 and the next finds a value already polar, so converting again would spoil the
  // numbers.
  ASSERT_EQ(call(polar, POLAR, top), 0);
  ASSERT_EQ(call(polar, POLAR, top), 0);
  EXPECT_EQ(flat(top), "(C/64/0: 5 0.92729521800161219)");
  // CARTESIAN after POLAR only marks it too.
  ASSERT_EQ(call(cartesian, CARTESIAN, top), 0);
  // Only the form changes from 64 to 16. The parts stay 5 and 0.927 and do not go back to 3 and 4.
  EXPECT_EQ(flat(top), "(C/16/0: 5 0.92729521800161219)");
  dereferencepoint(&top);

  // Nested values of several depths, in place and fresh.
  for (bool shared : {false, true}) {
    // Three levels, with a number to round at each one, so a function that stops at the first or
    // second level is found out.
    top = value_of({rec::nested(value_of({R(-0.5), rec::nested(value_of({C(1.5, 2.5)}))})),
                    R(2.5)});
    pointer other = top;
    if (shared) referencepoint(&other);
    ASSERT_EQ(call(ceiling, CEILING, top), 0);
    EXPECT_EQ(flat(top), "((I/8/0:0, (C/16/0: 1 3)), I/8/0:3)");
    EXPECT_TRUE(top.type_details & STRUCTURED);
    if (shared) {
      // The fresh result must copy the inner values too. Sharing an inner block and rounding in it
      // would change this holder's numbers while its outer block looked untouched.
      EXPECT_EQ(flat(other), "((R/8/0: -0.5, (C/16/0: 1.5 2.5)), R/8/0: 2.5)");
      dereferencepoint(&other);
    }
    dereferencepoint(&top);
  }
}

// #CT as each kind of value leaves it, read by FLOOR's tolerance.
struct tolerance_case {
  std::string what;
  // A function and not a value, so each cell is built when its turn comes and its single reference
  // passes to the quads.
  std::function<pointer()> make;
  double ct;
  std::string after;  // the cell's records
  uint32_t flags;     // the cell's flags after
  int32_t rank;
};

// The cases follow one rule on the first element. A real is clamped to 0..1 where it stands, and
// elements after it are kept. Another number is replaced by a scalar real made from its real part:
// the integer 5 gives 1, (0.5, 3) gives 0.5, and the octonion (-2, 1) gives 0. Characters, nested,
// empty and unset values give the default 1e-15. NaN and -0 pass through unchanged.
TEST_F(Arithmetic, TheToleranceIsRepairedBeforeItIsRead) {
  const uint32_t SCALAR_REAL = ISSCALAR | HASREAL;
  auto named = [](data d, const char *name) {
    // The flag and the pointer are set together, and the name is a copy of its own because the
    // cell is released later like any other value.
    d.Filler.subdetail |= NAMED;
    d.Filler.name_pointer = stringdup(name);
    return value_of({d}, 0);
  };
  const std::string start = "(R/2/16384: 1.0000000000000001e-15)";
  std::vector<tolerance_case> cases = {
      {"a real above 1", [] { return value_of({R(2.5)}, 0); }, 1, "(R/8/0: 1)", SCALAR_REAL, 0},
      {"a real below 0", [] { return value_of({R(-0.5)}, 0); }, 0, "(R/8/0: 0)", SCALAR_REAL, 0},
      {"NaN", [] { return value_of({R(NAN_)}, 0); }, NAN_, "(R/8/0: nan)", SCALAR_REAL, 0},
      {"-0", [] { return value_of({R(-0.0)}, 0); }, -0.0, "(R/8/0: -0)", SCALAR_REAL, 0},
      {"reals", [] { return value_of({R(2.5), I(7)}); }, 1, "(R/8/0: 1, I/8/0:7)",
       ISVECTOR | HASREAL | HASINTEGER | COMPLEXED, 1},
      {"a real of 1", [] { return value_of({R(1.0)}, 0); }, 1, "(R/8/0: 1)", SCALAR_REAL, 0},
      {"a real of 0", [] { return value_of({R(0.0)}, 0); }, 0, "(R/8/0: 0)", SCALAR_REAL, 0},
      {"an integer", [] { return value_of({I(5)}, 0); }, 1, "(R/2/0: 1)", SCALAR_REAL, 0},
      {"the integer 1", [] { return value_of({I(1)}, 0); }, 1, "(R/2/0: 1)", SCALAR_REAL, 0},
      {"the integer 0", [] { return value_of({I(0)}, 0); }, 0, "(R/2/0: 0)", SCALAR_REAL, 0},
      {"a complex 1", [] { return value_of({C(1, 0)}, 0); }, 1, "(R/2/0: 1)", SCALAR_REAL, 0},
      {"a named integer", [&] { return named(I(-3), "three"); }, 0, "(R/2/16384: 0)",
       SCALAR_REAL, 0},
      {"integers", [] { return value_of({I(5), I(6), I(7)}); }, 1, "(R/2/0: 1)", SCALAR_REAL, 0},
      {"a complex number", [] { return value_of({C(0.5, 3)}, 0); }, 0.5, "(R/2/0: 0.5)",
       SCALAR_REAL, 0},
      {"a quaternion", [] { return value_of({Q(1.5, 1, 1, 1, CARTESIAN_, NAMED)}, 0); }, 1,
       "(R/2/0: 1)", SCALAR_REAL, 0},
      {"an octonion", [] { return value_of({O({-2, 1})}); }, 0, "(R/2/0: 0)", SCALAR_REAL, 0},
      {"characters", [] { return value_of({rec::ascii('a'), rec::ascii('b')}); }, 1e-15, start,
       SCALAR_REAL, 0},
      {"a nested value", [] { return value_of({rec::nested(value_of({R(0.5)})), I(1)}); }, 1e-15,
       start, SCALAR_REAL, 0},
      {"an empty vector", [] { return value_of({}); }, 1e-15, start, SCALAR_REAL, 0},
      {"an unset cell", [] { return pointer{}; }, 1e-15, start, SCALAR_REAL, 0},
  };
  for (const tolerance_case &c : cases) {
    dereferencepoint(&quads_[QUADCT]);
    quads_[QUADCT] = c.make();
    const double ct = settle_tolerance(quads_);
    // Comparing bytes tells -0 from 0, which == would not. NaN may come with different bits, so it
    // is accepted by its class.
    EXPECT_EQ(std::memcmp(&ct, &c.ct, sizeof ct) == 0 || (std::isnan(ct) && std::isnan(c.ct)),
              true)
        << c.what << ": " << ct;
    const pointer &cell = quads_[QUADCT];
    EXPECT_EQ(flat(cell), c.after) << c.what;
    EXPECT_EQ(cell.type_details, c.flags) << c.what;
    EXPECT_EQ(cell.rank, c.rank) << c.what;
    // A replaced value must be a true scalar: one element and no shape block left behind from the
    // vector it replaced.
    if (c.rank == 0) {
      EXPECT_EQ(cell.elements, 1u) << c.what;
      EXPECT_EQ(cell.shape_pointer, nullptr) << c.what;
    }
    // Repaired once, read as it is from then on.
    void *block = cell.data_pointer;
    settle_tolerance(quads_);
    EXPECT_EQ(quads_[QUADCT].data_pointer, block) << c.what;
  }
  // The cell now holds what the last case, the unset cell, became. The default record carries the
  // name #CT.
  const data &first = *static_cast<const data *>(quads_[QUADCT].data_pointer);
  EXPECT_STREQ(first.Real.name_pointer, "#CT");

  // A value held elsewhere too is copied before it is clamped.
  for (bool scalar : {true, false}) {
    dereferencepoint(&quads_[QUADCT]);
    quads_[QUADCT] = scalar ? value_of({R(2.5)}, 0) : value_of({R(2.5), R(0.5)});
    pointer other = quads_[QUADCT];
    // This second reference stands for a variable that shares its value with #CT. Clamping in the
    // shared block would change that variable from 2.5 to 1.
    referencepoint(&other);
    EXPECT_EQ(settle_tolerance(quads_), 1.0);
    EXPECT_EQ(flat(quads_[QUADCT]), scalar ? "(R/8/0: 1)" : "(R/8/0: 1, R/8/0: 0.5)");
    EXPECT_EQ(flat(other), scalar ? "(R/8/0: 2.5)" : "(R/8/0: 2.5, R/8/0: 0.5)");
    dereferencepoint(&other);
  }
  // Without quads to read there is no cell to repair, and the default is returned.
  EXPECT_EQ(settle_tolerance(nullptr), DEFAULT_TOLERANCE);
}

TEST_F(Arithmetic, FloorCeilingAndFactorialRepairTheTolerance) {
  // (0.25, 0.25, 0, 0) rounds up within a tolerance of 0.5, not within 1e-15.
  struct use {
    monadic_function f;
    uint16_t verb;
    // True when the function reads #CT, and so turns an unsuitable value into a real.
    bool repairs;
  };
  for (const use &u : {use{flooring, FLOOR, true}, use{ceiling, CEILING, true},
                       use{factorial, FACTORIAL, true}, use{Truncate, TRUNCATE, false},
                       use{exponential, EXPONENTIAL, false}}) {
    dereferencepoint(&quads_[QUADCT]);
    // An integer is never a settled tolerance, so the kind of this cell after the call tells
    // whether the function read it.
    quads_[QUADCT] = value_of({I(5)}, 0);
    pointer top = value_of({R(0.5)}, 0);
    ASSERT_EQ(call(u.f, u.verb, top), 0) << Instructions[u.verb];
    EXPECT_EQ(record_type(static_cast<data *>(quads_[QUADCT].data_pointer)),
              u.repairs ? REAL : INTEGER)
        << Instructions[u.verb];
    dereferencepoint(&top);
  }
  dereferencepoint(&quads_[QUADCT]);
  quads_[QUADCT] = tolerance(0.5);
  // With a tolerance of 0.5 the fractions have to reach 0.5. Here 0.25 + 0.25 does, and the tie
  // goes to the real part; 0.125 + 0.25 = 0.375 does not.
  pointer top = value_of({Q(0.25, 0.25, 0, 0), Q(0.125, 0.25, 0, 0)});
  ASSERT_EQ(call(flooring, FLOOR, top), 0);
  EXPECT_EQ(flat(top), "(Q/16/0: 1 0 0 0, Q/16/0: 0 0 0 0)");
  dereferencepoint(&top);
  // CEILING mirrors FLOOR: it floors the negated value and negates the result. (-0.75, -0.75) has
  // floors -1, -1 and fractions 0.25, 0.25, which reach 0.5 and raise the real part to 0, giving
  // (0, 1). For (0.875, 0.75) they make 0.375, so both parts go up to 1.
  top = value_of({Q(0.75, 0.75, 0, 0), Q(0.875, 0.75, 0, 0)});
  ASSERT_EQ(call(ceiling, CEILING, top), 0);
  EXPECT_EQ(flat(top), "(Q/16/0: 0 1 0 0, Q/16/0: 1 1 0 0)");
  dereferencepoint(&top);
  // With #CT 1, a whole quaternion floors to one more in its real part.
  dereferencepoint(&quads_[QUADCT]);
  quads_[QUADCT] = tolerance(1);
  top = value_of({Q(2, 3, 0, 0)}, 0);
  // The bound is now 1 - 1 = 0, which a fraction sum of 0 already reaches.
  ASSERT_EQ(call(flooring, FLOOR, top), 0);
  EXPECT_EQ(flat(top), "(Q/16/0: 3 3 0 0)");
  dereferencepoint(&top);
}

TEST_F(Arithmetic, FactorialErrorsLeaveAValueItsFlagsDescribe) {
  // The records, the error number they raise, and the text of the argument afterwards when the
  // call had its only reference. The records belong to the table and are released after both
  // passes.
  struct failing {
    std::vector<data> records;
    int number;
    std::string left;  // in place
  };
  // In place, an argument whose elements were being rewritten is emptied,
  // and one refused for its kind before any element stays as it was.
  std::vector<failing> cases = {
      {{I(5), I(21), I(-1), I(3)}, 36, "()"},
      {{R(3), R(-1)}, 36, "()"},
      {{C(3, 0), C(-1, 0)}, 36, "()"},
      {{C(2, 0), C(-1, 1e-15)}, 130, "()"},
      {{I(2), Q(1, 0, 0, 0)}, 994, "()"},
      {{Q(1, 0, 0, 0), Q(2, 0, 0, 0)}, 991, "(Q/16/0: 1 0 0 0, Q/16/0: 2 0 0 0)"},
      {{O({1}), O({2})}, 991, "(O/16/0: 1 0 0 0 0 0 0 0, O/16/0: 2 0 0 0 0 0 0 0)"},
  };
  for (failing &c : cases) {
    for (bool shared : {false, true}) {
      std::vector<data> records;
      // Copied deeply, since a case is used twice and octonion records have blocks of their own
      // that the value releases.
      for (const data &d : c.records) records.push_back(copy(d));
      pointer top = value_of(records);
      const std::string before = flat(top);
      pointer other = top;
      if (shared) referencepoint(&other);
      // The first case fails at its third element, when 5 has already become 120 and 21 a real. In
      // place such a half-written vector can be neither argument nor result, hence the empty
      // vector.
      EXPECT_EQ(call(factorial, FACTORIAL, top), c.number) << before;
      EXPECT_NE(errors_.find(errors(c.number)), std::string::npos) << errors_;
      // Fresh, the argument is as it was; either way the cell announces
      // every kind it holds.
      EXPECT_EQ(flat(top), shared ? before : c.left) << before;
      uint32_t kinds = 0;
      // An emptied value has no elements, so kinds stays 0 and the checks below hold for it at
      // once.
      for (uint32_t k = 0; k < top.elements; ++k)
        kinds |= kind_flag(record_type(&static_cast<data *>(top.data_pointer)[k]));
      EXPECT_EQ(top.type_details & kinds, kinds) << before;
      // The expression is nonzero exactly when at least two bits are set, that is, when the value
      // mixes kinds.
      if ((kinds & (kinds - 1)) != 0) {
        EXPECT_TRUE(top.type_details & COMPLEXED) << before;
      }
      if (shared) dereferencepoint(&other);
      dereferencepoint(&top);
    }
    for (data &d : c.records) release(d);
  }
}

TEST_F(Arithmetic, ArgumentsWithoutOperationsAreRefused) {
  const std::vector<std::pair<monadic_function, uint16_t>> all = {
      {flooring, FLOOR},       {ceiling, CEILING}, {Truncate, TRUNCATE},   {exponential, EXPONENTIAL},
      {naturallog, NATURALLOG}, {pitimes, PITIMES}, {factorial, FACTORIAL}, {polar, POLAR},
      {cartesian, CARTESIAN},  {rad, RAD},         {deg, DEG}};
  // Each refusal is built anew for every function, with the error number that all of them must
  // raise. A second reference is held during the call, so the argument must come back unchanged.
  struct refusal {
    std::string what;
    std::function<pointer()> make;
    int number;
    uint32_t hidden = 0;  // flags the value lacks and its release needs
  };
  const std::vector<refusal> refusals = {
      {"characters", [] { return value_of({rec::ascii('a', BINARY_), rec::ascii('b')}); }, 994},
      {"a mixed value with a character", [] { return value_of({R(1.5), rec::ascii('b')}); }, 994},
      {"16-bit characters", [] { return value_of({rec::unicode(65)}); }, 994},
      {"a nested character",
       [] { return value_of({R(0.5), rec::nested(value_of({rec::nested(value_of({rec::unicode(9)}))}))}); },
       994},
      {"a nested value flagged as none",
       [] {
         pointer p = value_of({rec::nested(value_of({R(1)})), rec::nested(value_of({R(2)}))});
         // With the flag gone, the cell no longer announces the nested records it holds. It gets
         // the flag back before its last release, which relies on it to reach the inner values.
         p.type_details &= ~uint32_t{STRUCTURED};
         return p;
       },
       991, STRUCTURED},
  };
  for (const auto &[f, verb] : all) {
    for (const refusal &r : refusals) {
      pointer top = r.make();
      const std::string before = flat(top);
      pointer other = top;
      referencepoint(&other);
      EXPECT_EQ(call(f, verb, top), r.number) << Instructions[verb] << " of " << r.what;
      EXPECT_EQ(flat(top), before) << Instructions[verb] << " of " << r.what;
      // The first release leaves one reference, so the block is not yet freed and the missing flag
      // does no harm. It has to be back before the release that follows.
      dereferencepoint(&other);
      top.type_details |= r.hidden;
      dereferencepoint(&top);
    }
    // In place, an argument whose elements were being rewritten when the
    // refused one came is emptied, whatever the kinds written before it:
    // no part of it passes for the argument or for a result.
    pointer top = value_of({I(2), R(1.5), Q(1, 0, 0, 0), rec::unicode(65), I(3)});
    EXPECT_EQ(call(f, verb, top), 994) << Instructions[verb];
    EXPECT_EQ(flat(top), "()") << Instructions[verb];
    // Compared whole, so no kind flag of the elements written earlier may survive in the emptied
    // cell.
    EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY}) << Instructions[verb];
    dereferencepoint(&top);
    // A cell that is no value: an address has no elements to compute.
    pointer address{};
    address.rank = ADDRESS;
    address.type_details = ISADDRESS;
    // The cell claims four elements but its data pointer is null, so the refusal must come before
    // an element is read. It holds no block and needs no release.
    address.elements = 4;
    EXPECT_EQ(call(f, verb, address), 994) << Instructions[verb];
    pointer unset{};
    // An unset cell has its own error number, apart from the one for an argument of an unsuitable
    // kind.
    EXPECT_EQ(call(f, verb, unset), 23) << Instructions[verb];
  }
}

TEST_F(Arithmetic, EverySliceRoundsWithTheRepairedTolerance) {
  // The tolerance the serial call settled reaches the workers' slices.
  auto quaternions = [] {
    std::vector<data> v;
    for (int i = 0; i < 3000; ++i) {
      // The fractions sum to f + 0.375, with f from 0 to 0.5. A tolerance of 1 raises every
      // quaternion, and 0.25 those with f of 0.4 or more, since they must reach 0.75. The default
      // would raise none, as the largest sum is 0.875, so a slice that used it would show.
      double f = (i % 11) / 20.0;
      v.push_back(i % 7 == 0 ? R(f - 3) : Q(f, 0.25, 0.125, 0, CARTESIAN_));
    }
    return value_of(v);
  };
  pointer *q = quads_;
  for (int ct : {0, 1}) {
    scalar_kit::expect_same_on_workers("FLOOR of quaternions", [&] {
      // Set inside the function that is run, so each run starts with an unrepaired cell and does
      // not profit from an earlier repair.
      dereferencepoint(&q[QUADCT]);
      q[QUADCT] = ct == 0 ? value_of({I(3)}, 0) : tolerance(0.25);
      return scalar_kit::run_monadic(flooring, FLOOR, quaternions(), q);
    });
    // The integer 3 is clamped to 1, while 0.25 is already in range and stays.
    EXPECT_EQ(tolerance_of(q[QUADCT]), ct == 0 ? 1.0 : 0.25);
  }
}

TEST_F(Arithmetic, AnErrorInASplitCallInPlaceEmptiesTheArgument) {
  worker_threads threads;
  ASSERT_EQ(threads.start(4), 4u);
  // Lowered so that 3000 elements are enough for the work to be split among the threads.
  MIN_PARALLEL = 50;
  // One bad element near the end and one near the start, so the failure falls in different parts
  // of the split work.
  for (uint32_t at : {2900u, 10u}) {
    std::vector<data> v;
    // The values run from 0 to 29. Those above 20 give real factorials, so the argument already
    // mixes kinds when the error comes.
    for (int64_t i = 0; i < 3000; ++i) v.push_back(I(i % 30));
    v[at] = I(-1);
    pointer top = value_of(v);
    stack_[0] = top;
    pc_ = scalar_kit::instruction(FACTORIAL);
    int number = 0;
    testing::internal::CaptureStderr();
    recover(
        [&] {
          factorial(&stack_[0], &pc_, quads_, 0);
        },
        &number);
    errors_ = testing::internal::GetCapturedStderr();
    EXPECT_EQ(number, 36) << at;
    EXPECT_NE(errors_.find(errors(36)), std::string::npos) << at;
    // The argument was being written in place, on every slice: it is
    // emptied, as a serial call leaves it.
    top = stack_[0];
    // Flags, count and data pointer are checked separately, because a cell that kept any of them
    // would still describe elements that are gone.
    EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY}) << at;
    EXPECT_EQ(top.elements, 0u) << at;
    EXPECT_EQ(top.data_pointer, nullptr) << at;
    dereferencepoint(&top);
  }
  threads.stop();
}

// The instructions as the machine runs them: integers alone are left as
// they are, and the value block is the very same.
class ArithmeticRunning : public Running {
 protected:
  void TearDown() override {
    // The stack is emptied while the machine still stands, before the base takes it down.
    clear_stack();
    // A binding of #CT made by AT names the fixed symbol for good.
    char *&name = fixedsyms[QUADCT].name;
    // empty_name marks a symbol without a name of its own and is no block to drop. Putting it back
    // after the drop keeps the symbol from pointing to freed memory.
    if (name != empty_name) drop_block(name);
    name = empty_name;
    Running::TearDown();
  }
};

TEST_F(ArithmeticRunning, RoundingLeavesIntegersAloneButNotNestedOnes) {
  install_scalar_handlers(handlers);
  run_at("(1 2 3) .", 1, -1);
  // The three words run one after another on this same value, each on what the word before it
  // left, so the block must survive all of them.
  void *block = top_->data_pointer;
  for (const char *word : {"FLOOR", "CEILING", "TRUNCATE"}) {
    run_at(std::string(word) + " .", 1, -1);
    EXPECT_EQ(err, "") << word;
    EXPECT_EQ(top_->data_pointer, block) << word;
  }
  clear_stack();
  // The value of #CT is not repaired when nothing is rounded.
  run_at("7 '#CT' AT SET (4 5) FLOOR .", 1, -1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(record_type(static_cast<data *>(quads[0][QUADCT].data_pointer)), INTEGER);
  // The real operand needs rounding, so this time the tolerance is read and the 7 is replaced by a
  // real.
  run_at("2.5 FLOOR .", 1, -1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(record_type(static_cast<data *>(quads[0][QUADCT].data_pointer)), REAL);
  clear_stack();
  // A nested value flagged HASINTEGER alone still holds reals.
  run_at("(1 (2.5 -3.5)) FLOOR (1 (2.5 -3.5)) CEILING (1 (2.5 -3.5)) TRUNCATE .", 1, -1);
  EXPECT_EQ(err, "");
  // Values start at stack_[1], so a distance of 3 means that each of the three results is there.
  ASSERT_EQ(top_ - &stack_[0], 3);
  // -3.5 tells the three apart from rounding by one shared rule: FLOOR goes down to -4, CEILING up
  // to -3, and TRUNCATE toward zero to -3, while 2.5 gives 2, 3 and 2.
  EXPECT_EQ(flat(stack_[1]), "(I/8/0:1, (I/8/0:2, I/8/0:-4))");
  EXPECT_EQ(flat(stack_[2]), "(I/8/0:1, (I/8/0:3, I/8/0:-3))");
  EXPECT_EQ(flat(stack_[3]), "(I/8/0:1, (I/8/0:2, I/8/0:-3))");
}

}  // namespace
