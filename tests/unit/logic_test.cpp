// The logic functions, the truth and kind tests, the random values and the
// binary and numeric views: each on every kind, the draws of the random
// ones and the generator each call and each slice draws from, and the
// state an error part way through leaves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/prngs.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "running_support.h"
#include "scalar/truth.h"
#include "scalar_kit.h"

namespace {

namespace rec = element_record;
using scalar_kit::flat;
using scalar_kit::text;
using scalar_kit::value_of;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double M = 2147483647.0;
constexpr uint16_t SD = DEG_ | _r_ | NAMED | FIXED;  // a subdetail to see go through
constexpr uint16_t KEPT = DEG_ | _r_;                // SD & NOTNAMED
constexpr uint16_t PROPAGATED = DEG_;                // SD & PROPAG

using namespace element_letters;

// The generator the tests hand the drawing functions.
int64_t state = 0;

using function = std::function<void(pointer *, pointer *, pointer *, unsigned char)>;
function plain(monadic_function f) { return f; }
function drawing(drawing_function f) {
  return [f](pointer *sp, pointer *pc, pointer *q, unsigned char n) { f(sp, pc, q, n, &state); };
}

using element_record::copy;
using element_record::release;

class Logic : public scalar_kit::OwnStack {
 protected:
  void SetUp() override {
    OwnStack::SetUp();
    state = 20240611;
  }

  // Runs f on `top` as the machine does; the error number, or 0.
  int call(const function &f, uint16_t verb, pointer &top) {
    stack_[0] = top;
    cell_ = scalar_kit::instruction(verb);
    int number = 0;
    CaptureStderr();
    int v = recover(
        [&] {
          f(&stack_[0], &cell_, nullptr, 0);
        },
        &number);
    errors_ = GetCapturedStderr();
    top = stack_[0];
    return v == 0 ? 0 : number;
  }

  // The records of a value as text.
  static std::vector<std::string> records(const pointer &p) {
    std::vector<std::string> r;
    const auto *d = static_cast<const data *>(p.data_pointer);
    for (uint32_t k = 0; k < p.elements; ++k) r.push_back(text(d[k]));
    return r;
  }

  pointer cell_{};
  std::string errors_;
};

struct element_case {
  function f;
  uint16_t verb;
  data in, out;
  uint64_t flops = 0;
};

// Each function on one element of each kind, as a scalar written in place
// and as the elements of a shared vector written fresh: the result record,
// the operations counted and the kind announced. No case draws.
TEST_F(Logic, EveryFunctionOnEveryKind) {
  auto bits = [](double x) { return std::bit_cast<double>(~std::bit_cast<uint64_t>(x)); };
  std::vector<element_case> cases = {
      // NOT: characters and integers crisp, degrees clamped, bits of binaries.
      {plain(not_), NOT, A(97), I(0, BOOLEAN_)},
      {plain(not_), NOT, A(32, GENERIC_, SD), I(1, BOOLEAN_)},
      {plain(not_), NOT, A(0x90), I(0, BOOLEAN_)},
      {plain(not_), NOT, A(65, BINARY_, SD), A(190, BINARY_, KEPT)},
      {plain(not_), NOT, A(0x0F, BINARY_), A(0xF0, BINARY_)},
      {plain(not_), NOT, I(-3, NUMBER_, SD), I(1, BOOLEAN_)},
      {plain(not_), NOT, I(0), I(1, BOOLEAN_)},
      {plain(not_), NOT, I(2), I(0, BOOLEAN_)},
      {plain(not_), NOT, I(5, BINARY_, SD), I(-6, BINARY_, KEPT)},
      {plain(not_), NOT, R(1.5), R(0, LOGICAL_)},
      {plain(not_), NOT, R(-2, NUMBER_, SD), R(1, LOGICAL_)},
      {plain(not_), NOT, R(0.25), R(0.75, LOGICAL_)},
      {plain(not_), NOT, R(NaN), R(NaN, LOGICAL_)},
      {plain(not_), NOT, R(1.0, BINARY_, SD), R(bits(1.0), BINARY_, PROPAGATED)},
      {plain(not_), NOT, C(1.5, 0.25, BOOLEAN_, SD), C(0, 0.75, LOGICAL_, KEPT)},
      {plain(not_), NOT, Q(2, 0, -1, 0.5, LOGICAL_), Q(-1, 1, 2, 0.5, LOGICAL_)},
      {plain(not_), NOT, Q(2, 0, -1, 0.5, NUMBER_), Q(0, 1, 1, 0.5, LOGICAL_)},
      {plain(not_), NOT, O({2, 0.25}, BOOLEAN_, SD), O({-1, 0.75, 1, 1, 1, 1, 1, 1}, BOOLEAN_, KEPT)},
      {plain(not_), NOT, O({2, -1}), O({0, 1, 1, 1, 1, 1, 1, 1}, LOGICAL_)},
      // BOOLEAN without a draw: crisp values pass, the rest are rounded.
      {drawing(boolean), BOOLEAN, R(0.49), I(0, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, R(0.51, NUMBER_, SD), I(1, BOOLEAN_, PROPAGATED)},
      {drawing(boolean), BOOLEAN, R(-3), I(0, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, R(7), I(1, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, R(1.0, BOOLEAN_, SD), R(1.0, BOOLEAN_, KEPT)},
      {drawing(boolean), BOOLEAN, I(5, BOOLEAN_, SD), I(5, BOOLEAN_, KEPT)},
      {drawing(boolean), BOOLEAN, I(-2, NUMBER_, SD), I(0, BOOLEAN_, PROPAGATED)},
      {drawing(boolean), BOOLEAN, I(3, LOGICAL_), I(1, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, A(0, BINARY_), I(0, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, A(7, BINARY_), I(1, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, A(32), I(0, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, A(0xE9), I(1, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, C(0.2, 0.7), C(0, 1, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, C(1.5, 2, BOOLEAN_), C(1.5, 2, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, Q(0.2, 0.7, 1.5, -1), Q(0, 1, 1, 0, BOOLEAN_)},
      {drawing(boolean), BOOLEAN, O({0.9}, BOOLEAN_, SD), O({0.9}, BOOLEAN_, PROPAGATED)},
      {drawing(boolean), BOOLEAN, O({0.9, 0.1, 4}), O({1, 0, 1}, BOOLEAN_)},
      // LOGICAL: degrees clamped; truth values pass, an octonion as _LOGICAL_.
      {plain(logical), LOGICAL, R(1.5), R(1, LOGICAL_)},
      {plain(logical), LOGICAL, R(-0.5, NUMBER_, SD), R(0, LOGICAL_, PROPAGATED)},
      {plain(logical), LOGICAL, R(0.3), R(0.3, LOGICAL_)},
      {plain(logical), LOGICAL, R(3, LOGICAL_, SD), R(3, LOGICAL_, KEPT)},
      {plain(logical), LOGICAL, I(-2), I(0, BOOLEAN_)},
      {plain(logical), LOGICAL, I(5, LOGICAL_), I(1, BOOLEAN_)},
      {plain(logical), LOGICAL, I(5, BOOLEAN_), I(5, BOOLEAN_)},
      {plain(logical), LOGICAL, A(0, BINARY_), I(0, BOOLEAN_)},
      {plain(logical), LOGICAL, A('a'), I(1, BOOLEAN_)},
      {plain(logical), LOGICAL, C(1.5, -1), C(1, 0, LOGICAL_)},
      {plain(logical), LOGICAL, C(1.5, -1, BOOLEAN_), C(1.5, -1, BOOLEAN_)},
      {plain(logical), LOGICAL, Q(1.5, -1, 0.5, 2, LOGICAL_), Q(1.5, -1, 0.5, 2, LOGICAL_)},
      {plain(logical), LOGICAL, O({1.5, -1}, BOOLEAN_, SD), O({1.5, -1}, LOGICAL_, PROPAGATED)},
      {plain(logical), LOGICAL, O({1.5, -1, 0.5}), O({1, 0, 0.5}, LOGICAL_)},
      // PROBABLY without a draw: certain degrees, characters and integers.
      {drawing(probably), PROBABLY, A('a', BINARY_), I(1, BOOLEAN_)},
      {drawing(probably), PROBABLY, A(' '), I(0, BOOLEAN_)},
      {drawing(probably), PROBABLY, I(3, BOOLEAN_, SD), I(1, BOOLEAN_)},
      {drawing(probably), PROBABLY, I(-1), I(0, BOOLEAN_)},
      {drawing(probably), PROBABLY, R(0, NUMBER_, SD), I(0, BOOLEAN_, PROBABLE_), 1},
      {drawing(probably), PROBABLY, R(1), I(1, BOOLEAN_, PROBABLE_), 1},
      {drawing(probably), PROBABLY, R(1.7, BOOLEAN_), I(1, BOOLEAN_, PROBABLE_), 1},
      {drawing(probably), PROBABLY, R(-2), I(0, BOOLEAN_, PROBABLE_), 1},
      {drawing(probably), PROBABLY, C(0, 1), C(0, 1, BOOLEAN_, PROBABLE_), 2},
      {drawing(probably), PROBABLY, O({1, 0, 2}), O({1, 0, 1}, BOOLEAN_, PROBABLE_), 8},
      // CONTRADICTION: |S - m/2| / (m/2) over the counted components.
      {plain(contradiction), CONTRADICTION, C(0.25, 0.75), R(0, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, C(1, 1, CARTESIAN_, SD), R(1, LOGICAL_, PROPAGATED)},
      {plain(contradiction), CONTRADICTION, C(1.5, 0.25, NUMBER_), R(0.25, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, C(1.5, 0.25, LOGICAL_), R(0.75, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, C(2, 0, BOOLEAN_), R(1, BOOLEAN_)},
      {plain(contradiction), CONTRADICTION, C(2, 0), R(0, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, Q(1, 1, 1, NaN), R(1, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, Q(1, 0, 1, 0), R(0, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, Q(1, 1, 0.5, 0), R(0.25, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, O({1, 0}), R(0.75, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, O({1, 1, 1, 1, 1, 0, 0, NaN}), R(1.5 / 3.5, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, O({1, 1, 1, 1, 1, NaN, NaN, NaN}), R(1, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, O({1, 1, 1, 1, NaN, NaN, NaN, NaN}), R(NaN, LOGICAL_)},
      {plain(contradiction), CONTRADICTION, I(7, NUMBER_, SD), I(0, BOOLEAN_, PROPAGATED)},
      {plain(contradiction), CONTRADICTION, R(0.5), I(0, BOOLEAN_)},
      {plain(contradiction), CONTRADICTION, A('x'), I(0, BOOLEAN_)},
      // ISBOOLEAN and ISLOGICAL.
      {plain(isboolean), ISBOOLEAN, I(0, NUMBER_, SD), I(1, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, I(2), I(0, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, I(-1), I(0, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, I(5, BOOLEAN_), I(1, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, R(1.0), I(1, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, R(0.999), I(0, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, R(NaN), I(0, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, C(1, 0), I(1, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, C(1, 0.5), I(0, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, O({1, 0, 1}), I(1, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, A(1, BINARY_), I(1, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, A(2, BINARY_), I(0, BOOLEAN_)},
      {plain(isboolean), ISBOOLEAN, A(1), I(0, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, R(0.5), I(1, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, R(1.0000001), I(0, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, R(-0.1), I(0, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, R(NaN), I(0, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, R(3, LOGICAL_), I(1, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, I(5, LOGICAL_), I(0, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, I(1), I(1, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, C(5, -5, LOGICAL_), I(1, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, Q(5, 0, 0, 0, POLAR_ | LOGICAL_), I(1, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, C(0.5, 1), I(1, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, O({0.5, 1.5}), I(0, BOOLEAN_)},
      {plain(islogical), ISLOGICAL, A(1, BINARY_), I(0, BOOLEAN_)},
      // The kind tests compare the whole subtype; an octonion's answer is _NUMBER_.
      {plain(isbinary), ISBINARY, I(5, BINARY_, SD), I(1, BOOLEAN_)},
      {plain(isbinary), ISBINARY, R(1, NUMBER_ | BINARY_), I(0, BOOLEAN_)},
      {plain(isbinary), ISBINARY, C(1, 1, BINARY_), I(0, BOOLEAN_)},
      {plain(isbinary), ISBINARY, O({1}, BINARY_), I(0, NUMBER_)},
      {plain(isnumber), ISNUMBER, I(1), I(1, BOOLEAN_)},
      {plain(isnumber), ISNUMBER, C(1, 1, POLAR_ | NUMBER_), I(0, BOOLEAN_)},
      {plain(isnumber), ISNUMBER, Q(1, 1, 0, 0, NUMBER_), I(1, BOOLEAN_)},
      {plain(isnumber), ISNUMBER, O({1}, NUMBER_), I(1, NUMBER_)},
      {plain(iscartesian), ISCARTESIAN, I(1, CARTESIAN_), I(0, BOOLEAN_)},
      {plain(iscartesian), ISCARTESIAN, C(1, 1), I(1, BOOLEAN_)},
      {plain(iscartesian), ISCARTESIAN, Q(1, 1, 0, 0, CARTESIAN_ | NUMBER_), I(0, BOOLEAN_)},
      {plain(ispolar), ISPOLAR, R(1, POLAR_), I(0, BOOLEAN_)},
      {plain(ispolar), ISPOLAR, C(1, 1, POLAR_), I(1, BOOLEAN_)},
      {plain(ispolar), ISPOLAR, C(1, 1, POLAR_ | NUMBER_), I(0, BOOLEAN_)},
      {plain(ispolar), ISPOLAR, O({1}, POLAR_), I(1, NUMBER_)},
      // BINARY and NUMBER change the reading, not the value.
      {plain(binary), BINARY, A('a', GENERIC_, SD), A('a', BINARY_, KEPT)},
      {plain(binary), BINARY, I(3, BOOLEAN_, SD), I(3, BINARY_, KEPT)},
      {plain(binary), BINARY, R(2.5, NUMBER_ | POLAR_), R(2.5, BINARY_)},
      {plain(number), NUMBER, A(0xE9, BINARY_, SD), I(233, NUMBER_)},
      {plain(number), NUMBER, A(255, BINARY_), I(255, NUMBER_)},
      {plain(number), NUMBER, I(3, BINARY_, SD), I(3, NUMBER_)},
      {plain(number), NUMBER, R(2.5, BINARY_, PROBABLE_ | DEG_), R(2.5, NUMBER_)},
      {plain(number), NUMBER, C(5, 0.9, POLAR_, SD), C(5, 0.9, NUMBER_)},
      {plain(number), NUMBER, Q(1, 2, 3, 4, BOOLEAN_), Q(1, 2, 3, 4, NUMBER_)},
      {plain(number), NUMBER, O({1, 2}, POLAR_, SD), O({1, 2}, NUMBER_)},
  };
  for (element_case &c : cases) {
    const std::string what = std::string(Instructions[c.verb]) + " of " + text(c.in);
    for (bool shared : {false, true}) {
      data in = copy(c.in);
      pointer top = shared ? value_of({in, in}) : value_of({in}, 0);
      if (shared) {
        // Each holder of the block holds each element's octonion once more.
        if (record_type(&in) == OCTONION)
          for (int k = 0; k < 3; ++k) take_block(in.Subarray.pointer);
        take_block(top.data_pointer);
      }
      void *block = top.data_pointer;
      const uint32_t flags = top.type_details;
      const int64_t before = state;
      reset_thread_flops();
      ASSERT_EQ(call(c.f, c.verb, top), 0) << what << errors_;
      EXPECT_EQ(state, before) << what << " drew";
      EXPECT_EQ(from_coprocessor[0].floperats, static_cast<double>(c.flops * (shared ? 2 : 1)))
          << what;
      EXPECT_EQ(top.data_pointer == block, !shared) << what;
      for (const std::string &r : records(top)) EXPECT_EQ(r, text(c.out)) << what;
      EXPECT_EQ(top.type_details & KIND_FLAGS, kind_flag(record_type(&c.out))) << what;
      EXPECT_FALSE(top.type_details & COMPLEXED) << what;
      if (shared) {
        // The other holder's value is unchanged.
        pointer other = top;
        other.shape_pointer = nullptr;
        other.data_pointer = block;
        other.type_details = flags;
        EXPECT_EQ(text(static_cast<data *>(block)[0]), text(c.in)) << what;
        dereferencepoint(&other);
      }
      dereferencepoint(&top);
    }
    release(c.in);
    release(c.out);
  }
}

TEST_F(Logic, ResultFlagsFollowTheKindsWritten) {
  // NOT of a nested value then a character: nested and integer.
  pointer top = value_of({N(value_of({R(0.25), I(3)})), A('x')});
  ASSERT_EQ(call(plain(not_), NOT, top), 0);
  EXPECT_EQ(flat(top), "((R/2/0: 0.75, I/1/0:0), I/1/0:0)");
  EXPECT_EQ(top.type_details & (STRUCTURED | KIND_FLAGS), STRUCTURED | HASINTEGER);
  dereferencepoint(&top);
  // BOOLEAN of a crisp real and a plain one: a real and an integer.
  top = value_of({R(1.0, BOOLEAN_), R(0.7)});
  ASSERT_EQ(call(drawing(boolean), BOOLEAN, top), 0);
  EXPECT_EQ(top.type_details & (COMPLEXED | KIND_FLAGS), COMPLEXED | HASREAL | HASINTEGER);
  dereferencepoint(&top);
  // CONTRADICTION of integers and complex numbers: integer zeros, degrees.
  top = value_of({I(4), C(1, 1), I(5)});
  ASSERT_EQ(call(plain(contradiction), CONTRADICTION, top), 0);
  EXPECT_EQ(records(top), (std::vector<std::string>{"I/1/0:0", "R/2/0: 1", "I/1/0:0"}));
  EXPECT_EQ(top.type_details & (COMPLEXED | KIND_FLAGS), COMPLEXED | HASREAL | HASINTEGER);
  dereferencepoint(&top);
  // A test of octonions held nowhere else frees their blocks (the count of
  // blocks is checked at the end); held elsewhere, they survive.
  top = value_of({O({1}, NUMBER_), O({2})});
  pointer other = top;
  referencepoint(&other);
  ASSERT_EQ(call(plain(isnumber), ISNUMBER, top), 0);
  EXPECT_EQ(records(top), (std::vector<std::string>{"I/8/0:1", "I/8/0:0"}));
  EXPECT_EQ(flat(other), "(O/8/0: 1 0 0 0 0 0 0 0, O/16/0: 2 0 0 0 0 0 0 0)");
  dereferencepoint(&other);
  ASSERT_EQ(call(plain(isnumber), ISNUMBER, top), 0);
  dereferencepoint(&top);
}

TEST_F(Logic, RefusedKindsAndTheStateLeft) {
  struct refusal {
    function f;
    uint16_t verb;
    std::vector<data> records;
    int number;
  };
  std::vector<refusal> cases = {
      {plain(number), NUMBER, {A('a'), A('b')}, 811},
      {plain(number), NUMBER, {A(1, BINARY_), A('b')}, 811},
      {plain(number), NUMBER, {A(1, BINARY_ | NUMBER_)}, 811},
      {plain(isbinary), ISBINARY, {A('a')}, 994},
      {plain(isnumber), ISNUMBER, {I(1), A('a')}, 994},
      {plain(iscartesian), ISCARTESIAN, {A('a'), A('b')}, 994},
      {plain(ispolar), ISPOLAR, {A(0, BINARY_)}, 994},
      {plain(binary), BINARY, {C(1, 1), C(2, 2)}, 991},
      {plain(binary), BINARY, {O({1}), O({2})}, 991},
      {plain(binary), BINARY, {I(1), C(1, 1)}, 994},
      {plain(not_), NOT, {rec::unicode(65)}, 994},
      {plain(logical), LOGICAL, {I(1), rec::unicode(65)}, 994},
      {drawing(boolean), BOOLEAN, {rec::unicode(65), rec::unicode(66)}, 994},
      {drawing(roll), ROLL, {R(1), N(value_of({rec::unicode(7)}))}, 994},
      {drawing(Random), RANDOM, {rec::unicode(65)}, 994},
      {plain(contradiction), CONTRADICTION, {rec::unicode(65)}, 994},
  };
  for (refusal &c : cases) {
    // Held twice, the argument stays as it was and nothing is left behind.
    pointer top = value_of(c.records);
    const std::string before = flat(top);
    pointer other = top;
    referencepoint(&other);
    EXPECT_EQ(call(c.f, c.verb, top), c.number) << Instructions[c.verb] << " of " << before;
    EXPECT_NE(errors_.find(errors(c.number)), std::string::npos) << errors_;
    EXPECT_EQ(flat(top), before);
    EXPECT_EQ(top.data_pointer, other.data_pointer);
    dereferencepoint(&other);
    dereferencepoint(&top);
  }

  // In place, a value NUMBER was rewriting when it met the plain character
  // is emptied, whatever it had turned into integers before; it held
  // characters, so it is the empty character vector.
  pointer top = value_of({A(1, BINARY_), A(2, BINARY_), A('c'), A(4, BINARY_)});
  EXPECT_EQ(call(plain(number), NUMBER, top), 811);
  EXPECT_EQ(flat(top), "()");
  EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY | HASASCII});
  dereferencepoint(&top);
  // So too when a test was turning octonions into integers: their blocks go.
  top = value_of({O({1}), O({0, 1}), rec::unicode(7), O({2})});
  EXPECT_EQ(call(plain(isboolean), ISBOOLEAN, top), 994);
  EXPECT_EQ(flat(top), "()");
  EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY});
  dereferencepoint(&top);
}

// The rules of one component.
TEST(Truth, BoolRAndProbableR) {
  int64_t s = 5, copy = 5;
  uint32_t marks = 0;
  for (double x : {1.5, -0.0, -2.0, 0.49, 0.51, 1.0, 0.0}) {
    EXPECT_EQ(BOOL_R(x, 0.25, &marks, &s), x > 0.5 ? 1 : 0) << x;
  }
  EXPECT_EQ(marks, 0u);
  EXPECT_EQ(s, copy);
  double u = truth::draw(&copy);
  EXPECT_EQ(BOOL_R(0.5, 0, &marks, &s), 0.5 > u ? 1 : 0);
  EXPECT_EQ(marks, uint32_t{ISPROBABLE});
  truth::draw(&copy);
  EXPECT_EQ(BOOL_R(NaN, 0, &marks, &s), 0);
  EXPECT_EQ(s, copy);

  // One operation for a certain degree; one per draw and one more else.
  struct certain {
    double x;
    int64_t b;
  };
  for (certain c : {certain{0, 0}, {1, 1}, {1.7, 1}, {-0.5, 0}, {-0.0, 0}}) {
    uint64_t flops = 0;
    EXPECT_EQ(probable_r(c.x, 0, &flops, &s), c.b) << c.x;
    EXPECT_EQ(flops, 1u) << c.x;
  }
  EXPECT_EQ(s, copy);
  for (double x : {0.3, NaN}) {
    uint64_t flops = 0;
    u = truth::draw(&copy);
    EXPECT_EQ(probable_r(x, 0, &flops, &s), x > u ? 1 : 0) << x;
    EXPECT_EQ(flops, 2u) << x;
    EXPECT_EQ(s, copy);
  }
}

// The draws of one serial call, reckoned from a copy of its generator:
// in element order, components real part first, nothing drawn where the
// rules say so.
TEST_F(Logic, DrawsComeInOrderFromTheGeneratorGiven) {
  int64_t g = state;
  auto u = [&] { return truth::draw(&g); };
  auto r = [&] { return static_cast<double>(PRNGS(&g)); };

  // BOOLEAN: only one half and NaN draw; _PROBABLE_ from the first draw on.
  pointer top = value_of({R(0.7), R(0.5), R(0.2), C(0.5, 0.5), R(NaN)});
  std::vector<std::string> expected = {"I/1/0:1"};
  expected.push_back(text(I(0.5 > u() ? 1 : 0, BOOLEAN_, PROBABLE_)));
  expected.push_back("I/1/1:0");
  double re = 0.5 > u() ? 1 : 0, im = 0.5 > u() ? 1 : 0;
  expected.push_back(text(C(re, im, BOOLEAN_, PROBABLE_)));
  u();
  expected.push_back("I/1/1:0");
  ASSERT_EQ(call(drawing(boolean), BOOLEAN, top), 0);
  EXPECT_EQ(records(top), expected);
  EXPECT_TRUE(top.type_details & ISPROBABLE);
  EXPECT_EQ(state, g);
  dereferencepoint(&top);
  // Marked before, every element is probable; with no draw, none is.
  top = value_of({R(0.7), R(0.2)});
  top.type_details |= ISPROBABLE;
  ASSERT_EQ(call(drawing(boolean), BOOLEAN, top), 0);
  EXPECT_EQ(records(top), (std::vector<std::string>{"I/1/1:1", "I/1/1:0"}));
  dereferencepoint(&top);
  top = value_of({R(0.7), R(0.2)});
  ASSERT_EQ(call(drawing(boolean), BOOLEAN, top), 0);
  EXPECT_EQ(records(top), (std::vector<std::string>{"I/1/0:1", "I/1/0:0"}));
  EXPECT_FALSE(top.type_details & ISPROBABLE);
  dereferencepoint(&top);

  // PROBABLY: a draw per uncertain component; every number probable.
  top = value_of({R(0.3), C(0.3, 1), I(2)});
  expected = {text(I(0.3 > u() ? 1 : 0, BOOLEAN_, PROBABLE_))};
  expected.push_back(text(C(0.3 > u() ? 1 : 0, 1, BOOLEAN_, PROBABLE_)));
  expected.push_back("I/1/0:1");
  reset_thread_flops();
  ASSERT_EQ(call(drawing(probably), PROBABLY, top), 0);
  EXPECT_EQ(records(top), expected);
  EXPECT_EQ(from_coprocessor[0].floperats, 2 + 2 + 1);
  EXPECT_TRUE(top.type_details & ISPROBABLE);
  EXPECT_EQ(state, g);
  dereferencepoint(&top);

  // ROLL: 1 .. n, -1 .. n, a real whole number, NaN for zeros, undrawn.
  top = value_of({I(6), I(0), I(-6), R(2.5), R(-0.0), C(2, 0), A('A'), A(' '), A(0)});
  auto whole = [](double q) { return static_cast<int64_t>(q); };
  expected = {text(I(whole(r() * 6 / M) + 1, NUMBER_, PROBABLE_)), text(R(NaN, NUMBER_, PROBABLE_))};
  expected.push_back(text(I(whole(r() * -6 / M) - 1, NUMBER_, PROBABLE_)));
  expected.push_back(text(R(std::trunc(r() * 2.5 / M) + 1, NUMBER_, PROBABLE_)));
  expected.push_back(text(R(NaN, NUMBER_, PROBABLE_)));
  expected.push_back(text(C(std::trunc(r() * 2 / M) + 1, NaN, NUMBER_, PROBABLE_)));
  auto character = [&](int c) {
    return text(A(static_cast<uint8_t>(32 + static_cast<int>(r() / 2147483679.0 * (c - 31))),
                  GENERIC_, PROBABLE_));
  };
  for (int c : {int{'A'}, int{' '}, 0}) expected.push_back(character(c));
  reset_thread_flops();
  ASSERT_EQ(call(drawing(roll), ROLL, top), 0);
  EXPECT_EQ(records(top), expected);
  EXPECT_EQ(from_coprocessor[0].floperats, 3 + 0 + 3 + 5 + 5 + 10 + 3 * 3);
  EXPECT_EQ(top.type_details & (ISPROBABLE | COMPLEXED | KIND_FLAGS),
            ISPROBABLE | COMPLEXED | HASINTEGER | HASREAL | HASCOMPLEX | HASASCII);
  EXPECT_EQ(state, g);
  dereferencepoint(&top);

  // RANDOM: every element draws, a zero too.
  top = value_of({I(10), I(0), R(2.5), Q(1, 0, -1, 2), A('A')});
  expected = {text(R(10 * (r() / M), NUMBER_, PROBABLE_))};
  r();
  expected.push_back(text(R(0.0, NUMBER_, PROBABLE_)));
  expected.push_back(text(R(2.5 * (r() / M), NUMBER_, PROBABLE_)));
  double q0 = 1 * (r() / M), q1 = 0 * (r() / M), q2 = -1 * (r() / M), q3 = 2 * (r() / M);
  data q = Q(q0, q1, q2, q3, NUMBER_);
  q.Quaternion.subdetail = PROBABLE_;
  expected.push_back(text(q));
  expected.push_back(character('A'));
  reset_thread_flops();
  ASSERT_EQ(call(drawing(Random), RANDOM, top), 0);
  EXPECT_EQ(records(top), expected);
  EXPECT_EQ(from_coprocessor[0].floperats, 3 + 3 + 3 + 12 + 3);
  EXPECT_EQ(state, g);
  dereferencepoint(&top);
}

TEST_F(Logic, DrawsStayInTheirRanges) {
  std::vector<data> v;
  for (int k = 0; k < 3000; ++k) {
    v.push_back(I(6));
    v.push_back(R(2.5));
    v.push_back(A('e'));
  }
  pointer top = value_of(v);
  ASSERT_EQ(call(drawing(roll), ROLL, top), 0);
  std::vector<int> seen(256, 0);
  const auto *d = static_cast<const data *>(top.data_pointer);
  for (int k = 0; k < 9000; k += 3) {
    ++seen[static_cast<std::size_t>(d[k].Integer.number)];
    ++seen[10 + static_cast<std::size_t>(d[k + 1].Real.number)];
    ++seen[d[k + 2].Ascii.character];
  }
  for (int n = 1; n <= 6; ++n) EXPECT_GT(seen[n], 0) << n;
  EXPECT_EQ(seen[1] + seen[2] + seen[3] + seen[4] + seen[5] + seen[6], 3000);
  EXPECT_EQ(seen[11] + seen[12] + seen[13], 3000);
  int characters = 0;
  for (int c = ' '; c <= 'e'; ++c) characters += seen[static_cast<std::size_t>(c)];
  EXPECT_EQ(characters, 3000);
  EXPECT_GT(seen['e'], 0);
  dereferencepoint(&top);

  // Negative reals alone in their value: -1 down to the bound, every one.
  top = value_of(std::vector<data>(3000, R(-5.0)));
  ASSERT_EQ(call(drawing(roll), ROLL, top), 0);
  std::vector<int> down(6, 0);
  const auto *drawn = static_cast<const data *>(top.data_pointer);
  for (uint32_t k = 0; k < top.elements; ++k) {
    const double x = drawn[k].Real.number;
    ASSERT_TRUE(x <= -1 && x >= -5 && x == std::trunc(x)) << x;
    ++down[static_cast<std::size_t>(-x)];
  }
  for (int n = 1; n <= 5; ++n) EXPECT_GT(down[static_cast<std::size_t>(n)], 0) << -n;
  dereferencepoint(&top);

  // RANDOM strictly inside (0, x); ROLL of a huge integer within it, and
  // of an infinity or a NaN a value without a conversion.
  top = value_of({R(1e-300), R(-7), I(INT64_MAX), I(INT64_MIN)});
  ASSERT_EQ(call(drawing(Random), RANDOM, top), 0);
  d = static_cast<const data *>(top.data_pointer);
  EXPECT_TRUE(d[0].Real.number > 0 && d[0].Real.number < 1e-300);
  EXPECT_TRUE(d[1].Real.number < 0 && d[1].Real.number > -7);
  EXPECT_TRUE(d[2].Real.number > 0);
  dereferencepoint(&top);
  const double inf = std::numeric_limits<double>::infinity();
  top = value_of({I(INT64_MAX), I(INT64_MIN), R(inf), R(-inf), R(NaN), R(1e300)});
  ASSERT_EQ(call(drawing(roll), ROLL, top), 0);
  d = static_cast<const data *>(top.data_pointer);
  EXPECT_GT(d[0].Integer.number, 0);
  EXPECT_LT(d[1].Integer.number, 0);
  EXPECT_EQ(d[2].Real.number, inf);
  EXPECT_EQ(d[3].Real.number, -inf);
  EXPECT_TRUE(std::isnan(d[4].Real.number));
  EXPECT_TRUE(d[5].Real.number >= 1 && d[5].Real.number <= 1e300);
  dereferencepoint(&top);
  // A generator stuck at its fixed point draws the modulus: the formula's
  // n + 1 where it fits, the bound where it would not.
  state = 0;
  top = value_of({I(6), I(INT64_MAX), I(INT64_MIN)});
  ASSERT_EQ(call(drawing(roll), ROLL, top), 0);
  EXPECT_EQ(records(top), (std::vector<std::string>{"I/8/1:7", "I/8/1:" + std::to_string(INT64_MAX),
                                                     "I/8/1:" + std::to_string(INT64_MIN)}));
  dereferencepoint(&top);
}

// Nested values draw from the same generator, at their place in element
// order; each nested call keeps its own draw mark.
TEST_F(Logic, NestedValuesDrawInTheirPlace) {
  const int64_t start = state;
  pointer top = value_of({I(6), N(value_of({I(6), N(value_of({I(6)}))})), I(6)});
  ASSERT_EQ(call(drawing(roll), ROLL, top), 0);
  state = start;
  pointer flat_value = value_of({I(6), I(6), I(6), I(6)});
  ASSERT_EQ(call(drawing(roll), ROLL, flat_value), 0);
  std::vector<std::string> f = records(flat_value);
  EXPECT_EQ(flat(top), "(" + f[0] + ", (" + f[1] + ", (" + f[2] + ")), " + f[3] + ")");
  dereferencepoint(&top);
  dereferencepoint(&flat_value);

  // The outer call drew before the nested value: the nested call has not.
  top = value_of({R(0.5), N(value_of({R(0.7), R(0.5), R(0.7)})), R(0.7)});
  ASSERT_EQ(call(drawing(boolean), BOOLEAN, top), 0);
  const auto *d = static_cast<const data *>(top.data_pointer);
  const auto *inner = static_cast<const pointer *>(d[1].Subarray.pointer);
  std::vector<std::string> in = records(*inner);
  EXPECT_EQ(in[0], "I/1/0:1");
  EXPECT_EQ(in[2], "I/1/1:1");
  EXPECT_TRUE(inner->type_details & ISPROBABLE);
  EXPECT_EQ(text(d[2]), "I/1/1:1");
  EXPECT_TRUE(top.type_details & ISPROBABLE);
  dereferencepoint(&top);
}

// PROBABLY, ROLL and RANDOM results depend on a draw whatever they drew;
// a BOOLEAN result only when it drew.
class LogicMachine : public Running {};

TEST_F(LogicMachine, TheInstructionsMarkWhatDependsOnADraw) {
  struct mark {
    const char *text;
    bool probable;
  };
  for (mark m : {mark{"(3 0) PROBABLY .", true}, {"0 RANDOM .", true}, {"1 ROLL .", true},
                 {"0.7 BOOLEAN .", false}, {"0.5 BOOLEAN .", true}, {"3 NOT .", false}}) {
    run_at(m.text, 1, -1);
    ASSERT_EQ(err, "") << m.text;
    EXPECT_EQ((top_->type_details & ISPROBABLE) != 0, m.probable) << m.text;
    clear_stack();
  }
}

// The threads of a parallel run, with a threshold low enough to split
// small values, and every generator seeded as SEED seeds them.
class LogicParallel : public Logic {
 protected:
  static constexpr uint32_t THREADS = 4;
  void SetUp() override {
    Logic::SetUp();
    ASSERT_EQ(threads_.start(THREADS), THREADS);
    MIN_PARALLEL = 50;
  }
  void TearDown() override {
    threads_.stop();
    Logic::TearDown();
  }
  // SEED as the machine runs it, on the integer x.
  void seed_everywhere(uint32_t x) {
    install_coprocessor_handlers(handlers);
    pointer cell = scalar_kit::instruction(SEED);
    pointer stack[2]{};
    stack[1] = integer_scalar(x);
    pointer *saved = live_top;
    live_top = &stack[1];
    run r{nullptr, nullptr, &stack[1], &stack[1], nullptr, 0, 0, &cell, -1, false, false, 0};
    EXPECT_EQ(handlers[SEED](r), outcome::timed);
    EXPECT_EQ(live_top, &stack[0]);
    live_top = saved;
  }
  // The generator of each slice, as SEED left it.
  static std::vector<int64_t> states(uint32_t x) {
    std::vector<int64_t> s(THREADS);
    for (uint32_t p = 0; p < THREADS; ++p) SEED_PRNGS(p, &s[p], x);
    return s;
  }
  static uint32_t slice_of(uint32_t n, uint32_t i) {
    uint32_t p = 0;
    while (UPPER(n, THREADS, p) < i) ++p;
    return p;
  }

  worker_threads threads_;
};

TEST_F(LogicParallel, EachSliceDrawsFromItsOwnGenerator) {
  constexpr uint32_t n = 1000;
  for (uint32_t x : {0u, 4242u}) {
    seed_everywhere(x);
    pointer top = value_of(std::vector<data>(n, I(1000000)));
    stack_[0] = top;
    cell_ = scalar_kit::instruction(ROLL);
    const uint64_t posted = jobs_posted();
    roll(&stack_[0], &cell_, nullptr, 0, &prngs_seed);
    ASSERT_EQ(jobs_posted(), posted + 1);
    top = stack_[0];
    std::vector<int64_t> s = states(x);
    const auto *d = static_cast<const data *>(top.data_pointer);
    for (uint32_t i = 0; i < n; ++i) {
      int64_t &g = s[slice_of(n, i)];
      int64_t expected = static_cast<int64_t>(static_cast<double>(PRNGS(&g)) * 1e6 / M) + 1;
      ASSERT_EQ(d[i].Integer.number, expected) << "element " << i << " seed " << x;
    }
    EXPECT_EQ(prngs_seed, s[0]);
    EXPECT_TRUE(top.type_details & ISPROBABLE);
    dereferencepoint(&top);
  }
}

TEST_F(LogicParallel, EachBooleanSliceKeepsItsOwnDrawMark) {
  constexpr uint32_t n = 1000;
  seed_everywhere(77);
  std::vector<data> v(n, R(0.7));
  for (uint32_t i = 130; i < n; i += 200) v[i] = R(0.5);
  pointer top = value_of(v);
  ASSERT_EQ(call(drawing(boolean), BOOLEAN, top), 0);
  std::vector<bool> drawn(THREADS, false);
  const auto *d = static_cast<const data *>(top.data_pointer);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t p = slice_of(n, i);
    if (i % 200 == 130) drawn[p] = true;
    ASSERT_EQ(d[i].Integer.subdetail, drawn[p] ? PROBABLE_ : 0) << i;
  }
  EXPECT_TRUE(top.type_details & ISPROBABLE);
  dereferencepoint(&top);
}

// An error part way through a split call written in place, in a worker's
// slice or the main thread's: the value is emptied, as one processor
// leaves it, a character vector still.
TEST_F(LogicParallel, AnErrorInASliceEmptiesTheValueWrittenInPlace) {
  for (uint32_t at : {900u, 20u}) {
    std::vector<data> v(1000, A('a', BINARY_));
    v[at] = A('b');
    pointer top = value_of(v);
    EXPECT_EQ(call(plain(number), NUMBER, top), 811) << at;
    EXPECT_NE(errors_.find(errors(811)), std::string::npos);
    EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY | HASASCII}) << at;
    EXPECT_EQ(top.data_pointer, nullptr) << at;
    dereferencepoint(&top);
  }
}

// With nothing to draw, or results no draw can change, the random
// functions give on every worker count what they give serially.
TEST_F(Logic, CertainDrawsAreTheSameOnEveryWorkerCount) {
  std::vector<data> certain;
  for (uint32_t i = 0; i < 1000; ++i) {
    switch (i % 6) {
      case 0: certain.push_back(I(i % 3 == 0 ? 0 : 1)); break;
      case 1: certain.push_back(R(-0.5)); break;
      case 2: certain.push_back(C(0, 1)); break;
      case 3: certain.push_back(A(i % 4 == 3 ? 31 : 32)); break;
      case 4: certain.push_back(O({1, 0, -1})); break;
      default: certain.push_back(N(value_of({R(1), I(-1)})));
    }
  }
  auto make = [&] {
    std::vector<data> v;
    for (const data &d : certain) v.push_back(record_type(&d) == SUBARRAY
                                                  ? N(value_of({R(1), I(-1)}))
                                                  : copy(d));
    return value_of(v);
  };
  struct member {
    const char *what;
    drawing_function f;
    uint16_t verb;
  };
  for (member m : {member{"BOOLEAN", boolean, BOOLEAN}, {"PROBABLY", probably, PROBABLY},
                   {"ROLL", roll, ROLL}}) {
    scalar_kit::expect_same_on_workers(
        m.what, [&] { return scalar_kit::run_drawing(m.f, m.verb, make(), &prngs_seed); });
  }
  for (data &d : certain) release(d);
}

}  // namespace
