// EQUIVALENT, NOTEQUIVALENT, IDENTICAL and NOTIDENTICAL: the graded and the
// exact relation of two elements, the negated twins, opposite infinities,
// the precision of a real less an integer per layout, the kinds each
// layout refuses and with which number, nested values and what they hold,
// octonions overwritten in place, the counts, and serial against parallel.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "machine/contexts.h"
#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "scalar/identity.h"
#include "scalar_kit.h"
#include "threads_support.h"

namespace {

using scalar_kit::expect_same_on_workers;
using scalar_kit::flat;
using scalar_kit::run_dyadic;
using scalar_kit::run_result;
using scalar_kit::text;
using scalar_kit::value_of;
namespace rec = element_record;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t TWO_53 = int64_t{1} << 53, TWO_60 = int64_t{1} << 60, TWO_62 = int64_t{1} << 62;

// A number described, so that a case can make as many records of it as it
// needs (an octonion's block is its own each time).
struct num {
  uint32_t kind;
  std::array<double, 8> c{};
  int64_t integer = 0;
  uint16_t subtype = NUMBER_;
};
num I(int64_t n, uint16_t subtype = NUMBER_) { return {INTEGER, {}, n, subtype}; }
num R(double x) { return {REAL, {x}}; }
num C(double re, double im, uint16_t subtype = CARTESIAN_) { return {COMPLEX, {re, im}, 0, subtype}; }
num Q(double r, double i, double j, double k) { return {QUATERNION, {r, i, j, k}}; }
num O(std::array<double, 8> c) { return {OCTONION, c}; }
num A(char c) { return {ASCII, {}, c}; }
num U() { return {UNI_CODE}; }

data make(const num &n) {
  switch (n.kind) {
    case INTEGER: return rec::integer(n.integer, n.subtype);
    case REAL: return rec::real(n.c[0]);
    case COMPLEX: return rec::complex(n.c[0], n.c[1], n.subtype);
    case QUATERNION: return rec::quaternion(n.c[0], n.c[1], n.c[2], n.c[3]);
    case OCTONION: return rec::octonion({n.c[0], n.c[1], n.c[2], n.c[3], n.c[4], n.c[5], n.c[6], n.c[7]});
    case ASCII: return rec::ascii(static_cast<uint8_t>(n.integer));
    default: return rec::unicode(0x263a);
  }
}

pointer vector_of(const std::vector<num> &v) {
  std::vector<data> r;
  for (const num &n : v) r.push_back(make(n));
  return value_of(r);
}
pointer scalar_of(const num &n) { return value_of({make(n)}, 0); }

const data *records_of(const pointer &p) { return static_cast<const data *>(p.data_pointer); }

// Whether a cell's flags announce the kind of every record it holds.
bool announces(const pointer &p) {
  for (uint32_t k = 0; k < p.elements; ++k) {
    uint32_t flag = kind_flag(static_cast<uint32_t>(record_type(&records_of(p)[k])));
    if (flag != STRUCTURED && (p.type_details & flag) != flag) return false;
  }
  return true;
}

std::string B(int64_t v) { return text(rec::integer(v, BOOLEAN_)); }
std::string G(double x) { return text(rec::real(x, LOGICAL_)); }

struct member {
  dyadic_function f;
  uint16_t verb;
  const char *name;
};
const member EQ{equivalent, EQUIVALENT, "EQUIVALENT"};
const member NEQ{notequivalent, NOTEQUIVALENT, "NOTEQUIVALENT"};
const member ID{identical, IDENTICAL, "IDENTICAL"};
const member NID{notidentical, NOTIDENTICAL, "NOTIDENTICAL"};
const member ALL[] = {EQ, NEQ, ID, NID};

// The system variables with #CT holding `ct`.
class tolerance {
 public:
  explicit tolerance(const data &ct) { cells_[QUADCT] = value_of({ct}, 0); }
  ~tolerance() { dereferencepoint(&cells_[QUADCT]); }
  pointer *quads() { return cells_; }

 private:
  pointer cells_[8]{};
};

class Equality : public Counted {
 protected:
  void TearDown() override {
    while (top_ > &stack_[0]) dereferencepoint(top_--);
    Counted::TearDown();
  }

  // Pushes the two arguments and runs the member; the error number, or 0.
  int call(const member &m, pointer left, pointer right) {
    *++top_ = left;
    *++top_ = right;
    pc_ = scalar_kit::instruction(m.verb);
    int number = 0;
    testing::internal::CaptureStderr();
    recover([&] { m.f(&top_, &pc_, nullptr, 0); }, &number);
    err_ = testing::internal::GetCapturedStderr();
    return number;
  }
  int height() const { return static_cast<int>(top_ - &stack_[0]); }
  const data *records() const { return static_cast<const data *>(top_->data_pointer); }
  void pop() { dereferencepoint(top_--); }

  pointer stack_[8]{};
  pointer *top_ = &stack_[0];
  pointer pc_{};
  std::string err_;
};

// Two records x, x against y, y: the same-shape path, x the first operand.
// Returns the result record and, through `pair_flops`, what one pair
// counted.
std::string compare(const member &m, const num &x, const num &y, pointer *quads,
                    double *pair_flops = nullptr) {
  run_result r = run_dyadic(m.f, m.verb, vector_of({x, x}), vector_of({y, y}), quads);
  if (pair_flops != nullptr) *pair_flops = (flopos - 1) / 2;
  if (r.error != 0) return "error " + std::to_string(r.error);
  EXPECT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0], r.records[1]);
  return r.records[0];
}

// The graded relation of the worked examples: x first, y second; the value of
// EQUIVALENT and of NOTEQUIVALENT (which is 1 minus it, in double) and
// what a pair counts.
TEST_F(Equality, GradedEquivalenceOfTwoElements) {
  const double NEXT = std::nextafter(1.0, 2.0), EPS = NEXT - 1.0;
  struct graded_case {
    num x, y;
    double ct;
    std::string eq, neq;
    double flops;
  } cases[] = {
      {I(3), I(3), 1e-15, B(1), B(0), 0},
      {I(TWO_62), I(TWO_62 + 1), 1e-15, B(0), B(1), 0},
      {A('a'), A('a'), 1e-15, B(1), B(0), 0},
      {A('a'), A('b'), 1e-15, B(0), B(1), 0},
      {I(1), R(1.0), 1e-15, G(1), G(0), 0},
      {I(3), R(3.0), 1e-15, G(1), G(0), 0},
      {R(1.0), R(NEXT), 1e-15, G(1 - EPS), G(EPS), 0},
      {R(1.0), R(1.5), 1e-15, G(0), G(1), 0},
      {R(0.0), R(1e-15), 1e-15, G(0), G(1), 0},  // exactly #CT apart
      {R(2.0), R(2.0), 0.0, G(0), G(1), 0},
      {I(2), I(2), 0.0, B(1), B(0), 0},
      {R(1.0), R(1.25), 0.5, G(0.75), G(0.25), 0},
      {R(NaN), R(NaN), 1e-15, G(1), G(0), 0},
      {R(NaN), R(1.0), 1e-15, G(0), G(1), 0},
      {R(INF), R(INF), 1e-15, G(1), G(0), 0},
      {R(-INF), R(-INF), 1e-15, G(1), G(0), 0},
      {R(INF), R(1.0), 1e-15, G(0), G(1), 0},
      {I(5), R(INF), 1e-15, G(0), G(1), 0},
      {R(INF), R(-INF), 1e-15, G(0), G(1), 0},
      {R(-INF), R(INF), 1e-15, G(0), G(1), 0},
      {C(3, 0), I(3), 1e-15, G(1), G(0), 0},
      {C(2, 0), R(2.0), 1e-15, G(1), G(0), 0},
      {C(3, -4), I(5), 1e-15, G(1), G(0), 7},
      {C(-3, 4), I(5), 1e-15, G(0), G(1), 7},
      {C(0, 4), R(4.0), 1e-15, G(1), G(0), 7},
      {C(0, -4), R(4.0), 1e-15, G(0), G(1), 7},
      {C(0, 1), I(1), 1e-15, G(1), G(0), 7},
      {C(-2, 0), C(2, 0), 1e-15, G(0), G(1), 14},
      {C(3, 4), C(5, 0), 1e-15, G(1), G(0), 14},
      {C(0, 0), C(0, 0), 1e-15, G(1), G(0), 12},
      // csgnquat counts 2m + 2 for a positive component m, 2m + 1 for a
      // negative one.
      {Q(0, 0, 3, 4), R(5.0), 1e-15, G(1), G(0), 8 + 6},
      {Q(0, 1, 0, 0), Q(1, 0, 0, 0), 1e-15, G(1), G(0), 8 + 4 + 8 + 2},
      {Q(0, 1, 0, 0), Q(0, 0, 1, 0), 1e-15, G(1), G(0), 8 + 4 + 8 + 6},
      {Q(2, 0, 0, 0), Q(-2, 0, 0, 0), 1e-15, G(0), G(1), 8 + 2 + 8 + 1},
      {C(1, 0), Q(1, 0, 0, 0), 1e-15, G(1), G(0), 14},
      {C(1, 2), Q(1, 2, 0, 0), 1e-15, G(1), G(0), 14},
      {Q(1, 2, 0, 0), C(1, 2), 1e-15, G(1), G(0), 14},
      {C(1, 2), Q(1, 2, 1, 0), 1e-15, G(0), G(1), 7 + 8 + 2},
      {C(NaN, NaN), C(NaN, 5), 1e-15, G(1), G(0), 0},
      {C(1, NaN), C(1, NaN), 1e-15, G(1), G(0), 0},
      {C(1, 2), C(NaN, 2), 1e-15, G(0), G(1), 14},
      {C(INF, 0), C(INF, 0), 1e-15, G(0), G(1), 14},
      {C(NaN, 1), C(NaN, 2), 1e-15, G(0), G(1), 0},
      {C(NaN, 1), Q(NaN, 1, 0, 0), 1e-15, G(1), G(0), 0},
  };
  for (const graded_case &c : cases) {
    SCOPED_TRACE(G(c.ct) + " " + text(rec::real(c.x.c[0])) + " " + std::to_string(c.x.kind) + " vs " +
                 std::to_string(c.y.kind));
    tolerance ct(rec::real(c.ct));
    double flops = -1;
    EXPECT_EQ(compare(EQ, c.x, c.y, ct.quads(), &flops), c.eq);
    EXPECT_EQ(flops, c.flops);
    EXPECT_EQ(compare(NEQ, c.x, c.y, ct.quads(), &flops), c.neq);
    EXPECT_EQ(flops, c.flops);
  }
  // Octonions compare by signed magnitude in EQUIVALENT only.
  tolerance ct(rec::real(1e-15));
  double flops = 0;
  EXPECT_EQ(compare(EQ, O({0, 1}), R(1.0), ct.quads(), &flops), G(1));
  EXPECT_EQ(flops, 16 + 4);
  EXPECT_EQ(compare(EQ, O({1}), I(1), ct.quads(), &flops), G(1));
  EXPECT_EQ(flops, 0);
  EXPECT_EQ(compare(EQ, O({1, 2}), C(1, 2), ct.quads(), &flops), G(1));
  EXPECT_EQ(compare(NEQ, O({1, 2}), I(1), ct.quads()), "error 994");
  EXPECT_EQ(compare(NEQ, O({1, 2}), C(1, 2), ct.quads()), "error 162");
}

// Numbers of every kind near each other (NaNs, infinities and a nested
// value among them), for the twins to compare.
std::vector<data> near(uint32_t n, uint32_t seed, bool octonions) {
  std::vector<data> v;
  const double specials[] = {NaN, INF, -INF, 0.0, -0.0};
  for (uint32_t i = 0; i < n; ++i) {
    double x = static_cast<double>((i * 7 + seed) % 5) * 0.125;
    if ((i + seed) % 11 == 0) x = specials[(i / 11) % 5];
    switch ((i * 3 + seed) % 8) {
      case 0: v.push_back(rec::integer((i + seed) % 3)); break;
      case 1: v.push_back(rec::real(x)); break;
      case 2: v.push_back(rec::complex(x, (i % 2) * 0.25)); break;
      case 3: v.push_back(rec::quaternion(x, 0, (i % 3) * 0.125, 0)); break;
      case 4: v.push_back(octonions ? rec::octonion({x, 0, 0.125}) : rec::real(-x)); break;
      case 5: v.push_back(rec::nested(value_of({rec::integer(i % 2), rec::real(x)}))); break;
      default: v.push_back(rec::real(x + 0.0625)); break;
    }
  }
  return v;
}

// Record by record, at every depth: the negated twin's value is 1 minus
// the other's, in double.
void expect_one_minus(const pointer &plain, const pointer &negated) {
  ASSERT_EQ(plain.elements, negated.elements);
  for (uint32_t k = 0; k < plain.elements; ++k) {
    const data &p = records_of(plain)[k], &n = records_of(negated)[k];
    ASSERT_EQ(record_type(&p), record_type(&n)) << k;
    switch (record_type(&p)) {
      case SUBARRAY:
        expect_one_minus(*static_cast<const pointer *>(p.Subarray.pointer),
                         *static_cast<const pointer *>(n.Subarray.pointer));
        break;
      case INTEGER: EXPECT_EQ(p.Integer.number, 1 - n.Integer.number) << k; break;
      default: EXPECT_EQ(p.Real.number, 1.0 - n.Real.number) << k;
    }
  }
}

TEST_F(Equality, TheNegatedTwinsAreOneMinus) {
  tolerance ct(rec::real(0.5));
  for (const auto &[plain, negated] : {std::pair{EQ, NEQ}, std::pair{ID, NID}}) {
    bool octonions = plain.verb == IDENTICAL;
    for (uint32_t seed : {0u, 1u, 2u}) {
      pointer results[2];
      for (int k = 0; k < 2; ++k) {
        const member &m = k == 0 ? plain : negated;
        *++top_ = value_of(near(200, seed, octonions));
        *++top_ = value_of(near(200, seed + 1, octonions));
        pointer pc = scalar_kit::instruction(m.verb);
        m.f(&top_, &pc, ct.quads(), 0);
        results[k] = *top_--;
      }
      expect_one_minus(results[0], results[1]);
      for (pointer &r : results) dereferencepoint(&r);
    }
  }
}

TEST_F(Equality, TheToleranceIsReadAsANumber) {
  // An integer #CT is a tolerance of its own value; an empty one, the
  // value at start.
  tolerance integer(rec::integer(1));
  EXPECT_EQ(compare(EQ, R(1.0), R(1.5), integer.quads()), G(0.5));
  pointer quads[8]{};
  quads[QUADCT] = make_empty_vector();
  EXPECT_EQ(compare(EQ, R(1.0), R(std::nextafter(1.0, 2.0)), quads), G(1 - 0x1p-52));
  EXPECT_EQ(compare(EQ, R(0.0), R(1e-15), quads), G(0));
  dereferencepoint(&quads[QUADCT]);
}

// The identity relation of the worked examples, and NOTIDENTICAL as its
// negation, with the operations counted.
TEST_F(Equality, IdentityOfTwoElements) {
  struct identity_case {
    num x, y;
    int identical;
    double flops;
  } cases[] = {
      {R(0.0), R(-0.0), 1, 1},
      {C(0, 0), C(-0.0, -0.0), 1, 0},
      {I(0), R(-0.0), 1, 1},
      {R(NaN), R(NaN), 1, 1},
      {R(NaN), R(1.0), 0, 1},
      {R(INF), R(INF), 1, 1},
      {R(INF), R(1e308), 0, 1},
      {R(INF), R(-INF), 0, 1},
      {R(-INF), R(INF), 0, 1},
      {C(INF, 0), R(-INF), 0, 2},
      {R(-INF), C(INF, 0), 0, 2},
      {I(TWO_53 + 1), R(9007199254740992.0), 1, 1},
      {I(TWO_53 + 1), I(TWO_53), 0, 0},
      {I(3), C(3, -0.0), 1, 2},
      {I(3), C(3, NaN), 0, 2},
      {R(NaN), C(NaN, 0), 1, 2},
      {I(0), R(NaN), 0, 1},
      {Q(1, NaN, 0, 0), R(NaN), 0, 4},
      {C(1, 2), Q(1, 2, 0, 0), 1, 4},
      {C(1, 2), Q(1, 2, 0, -0.0), 1, 4},
      {C(1, 2), Q(1, 2, 0, 1e-300), 0, 4},
      {Q(1, 2, 3, 4), Q(1, 2, 3, 4), 1, 0},
      {Q(1, 2, 3, 4), O({1, 2, 3, 4}), 1, 8},
      {Q(1, 2, 3, 4), O({1, 2, 3, 4, 0, 0, 0, 1}), 0, 8},
      {O({1, 0, 0, 0, 0, 0, 0, 7}), I(1), 0, 8},
      {O({1, 2, 3, 4, 5, 6, 7, 8}), O({1, 2, 3, 4, 5, 6, 7, 8}), 1, 8},
      // Complex numbers as they are held, polar or not.
      {C(2, PI, POLAR_), C(-2, 0), 0, 0},
      {C(2, PI, POLAR_), I(2), 0, 2},
      {C(2, 0, POLAR_), I(2), 1, 2},
      {I(1, BOOLEAN_), I(1), 1, 0},
      {A('a'), A('a'), 1, 0},
      {A('a'), A('b'), 0, 0},
  };
  for (const identity_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x.kind) + " " + std::to_string(c.x.c[0]) + " vs " +
                 std::to_string(c.y.kind) + " " + std::to_string(c.y.c[0]));
    double flops = -1;
    EXPECT_EQ(compare(ID, c.x, c.y, nullptr, &flops), B(c.identical));
    EXPECT_EQ(flops, c.flops);
    EXPECT_EQ(compare(ID, c.y, c.x, nullptr), B(c.identical));
    EXPECT_EQ(compare(NID, c.x, c.y, nullptr, &flops), B(1 - c.identical));
    EXPECT_EQ(flops, 0);
    // MATCH's relation of two records of one kind is this one.
    if (c.x.kind == c.y.kind) {
      data a = make(c.x), b = make(c.y);
      EXPECT_EQ(identity::identical_elements(a, b), c.identical == 1);
      dereferencedataelems(&a, 1);
      dereferencedataelems(&b, 1);
    }
  }
}

// The six layouts of one kind of argument each: the scalar (or the left
// element) is the first operand wherever it stands.
enum class shape { scalar_uniform, scalar_mixed, uniform, left_mixed, right_mixed, both_mixed };
constexpr shape SHAPES[] = {shape::scalar_uniform, shape::scalar_mixed, shape::uniform,
                            shape::left_mixed,     shape::right_mixed,  shape::both_mixed};

// x against y in `where`, n positions, the pair at every even one; a
// number of another kind pads the odd positions of a side that is to be
// mixed. A scalar argument is x, on the side given.
struct arguments {
  pointer left, right;
};
arguments laid_out(shape where, const num &x, const num &y, uint32_t n, bool scalar_right = false) {
  auto side = [n](const num &v) { return vector_of(std::vector<num>(n, v)); };
  // A mixed side needs another kind beside v's.
  auto mixed_side = [n](const num &v) {
    std::vector<num> r;
    for (uint32_t k = 0; k < n; ++k) r.push_back(k % 2 == 0 ? v : v.kind == INTEGER ? R(0.5) : I(0));
    return vector_of(r);
  };
  switch (where) {
    case shape::scalar_uniform:
      return scalar_right ? arguments{side(y), scalar_of(x)} : arguments{scalar_of(x), side(y)};
    case shape::scalar_mixed: {
      std::vector<num> r;
      for (uint32_t k = 0; k < n; ++k) r.push_back(k % 2 == 0 ? y : y.kind == REAL ? C(0, 1) : R(0.5));
      return scalar_right ? arguments{vector_of(r), scalar_of(x)} : arguments{scalar_of(x), vector_of(r)};
    }
    case shape::uniform: return {side(x), side(y)};
    case shape::left_mixed: return {mixed_side(x), side(y)};
    case shape::right_mixed: return {side(x), mixed_side(y)};
    default: return {mixed_side(x), mixed_side(y)};
  }
}

// Serial and split runs agree, and opposite infinities: +inf and -inf are
// neither equivalent nor identical, in either order, in every layout,
// serially and in slices; the negated twins give 1.
TEST_F(Equality, OppositeInfinitiesDifferEverywhere) {
  for (shape where : SHAPES) {
    for (bool scalar_right : {false, true}) {
      for (double first : {INF, -INF}) {
        for (const member &m : ALL) {
          const std::string what = std::string(m.name) + " layout " +
                                   std::to_string(static_cast<int>(where)) +
                                   (scalar_right ? " scalar right " : " ") + std::to_string(first);
          auto run = [&] {
            arguments a = laid_out(where, R(first), R(-first), 600, scalar_right);
            return run_dyadic(m.f, m.verb, a.left, a.right);
          };
          run_result r = run();
          ASSERT_EQ(r.error, 0) << what;
          bool negated = m.verb == NOTEQUIVALENT || m.verb == NOTIDENTICAL;
          bool graded = m.verb == EQUIVALENT || m.verb == NOTEQUIVALENT;
          std::string want = graded ? G(negated ? 1 : 0) : B(negated ? 1 : 0);
          EXPECT_EQ(r.records[0], want) << what;
          EXPECT_EQ(r.records[598], want) << what;
          if (where == shape::both_mixed || where == shape::scalar_mixed)
            expect_same_on_workers(what, run);
        }
      }
    }
  }
}

// A real less an integer beyond 2^53: from the integer's exact value where
// the integer comes from a mixed argument (EQUIVALENT: a scalar against a
// mixed array, both mixed, right mixed; NOTEQUIVALENT: both mixed only),
// else rounded first. An integer less a real is always rounded first. The
// slices follow the serial rule.
TEST_F(Equality, ARealLessAnIntegerPerLayout) {
  struct precision_case {
    shape where;
    double eq, neq;
  } cases[] = {
      {shape::scalar_uniform, 1, 0}, {shape::scalar_mixed, 0, 0}, {shape::uniform, 1, 0},
      {shape::left_mixed, 1, 0},     {shape::right_mixed, 0, 0},  {shape::both_mixed, 0, 1},
  };
  for (const precision_case &c : cases) {
    const std::string what = "layout " + std::to_string(static_cast<int>(c.where));
    for (const member &m : {EQ, NEQ}) {
      auto real_first = [&] {
        arguments a = laid_out(c.where, R(static_cast<double>(TWO_60)), I(TWO_60 + 1), 600);
        return run_dyadic(m.f, m.verb, a.left, a.right);
      };
      run_result r = real_first();
      ASSERT_EQ(r.error, 0) << what;
      EXPECT_EQ(r.records[0], G(m.verb == EQUIVALENT ? c.eq : c.neq)) << what << " " << m.name;
      expect_same_on_workers(what + " " + m.name, real_first);
      auto integer_first = [&] {
        arguments a = laid_out(c.where, I(TWO_53 + 1), R(static_cast<double>(TWO_53)), 600);
        return run_dyadic(m.f, m.verb, a.left, a.right);
      };
      r = integer_first();
      EXPECT_EQ(r.records[0], G(m.verb == EQUIVALENT ? 1 : 0)) << what << " " << m.name;
      expect_same_on_workers(what + " integer first " + m.name, integer_first);
    }
  }
}

// The kinds each layout refuses, and the number, for all four members
// unless the case names one. After the error both arguments stay, and
// nothing is left behind.
TEST_F(Equality, RefusedKindsPerLayout) {
  using scalar_kit::file_scalar;
  auto hidden_nest = [](bool scalar) {
    std::vector<data> r{rec::nested(value_of({rec::integer(1), rec::integer(2)}))};
    if (!scalar) r.push_back(rec::nested(value_of({rec::integer(3)})));
    pointer p = value_of(r, scalar ? 0 : 1);
    p.type_details &= ~static_cast<uint32_t>(STRUCTURED | ISSTRUCTURE);
    return p;
  };
  auto nest = [] { return rec::nested(value_of({rec::integer(1), rec::integer(2)})); };
  struct refusal {
    const char *what;
    std::function<pointer()> left, right;
    int number;
    int only = -1;  // the verb, when the case is one member's
    // The argument emptied, 1 the left or 2 the right: the one being written
    // in place when a pair in the loops was refused. A refusal decided
    // before any element (0) leaves both as they were.
    int emptied = 0;
  } cases[] = {
      {"UNI_CODE scalar, uniform integers", [] { return scalar_of(U()); },
       [] { return vector_of({I(1), I(2)}); }, 162},
      {"UNI_CODE scalar, uniform characters", [] { return scalar_of(U()); },
       [] { return vector_of({A('a'), A('b')}); }, 162},
      {"UNI_CODE scalar, mixed", [] { return scalar_of(U()); },
       [] { return vector_of({I(1), R(2.5)}); }, 994},
      {"character scalar, uniform integers", [] { return scalar_of(A('a')); },
       [] { return vector_of({I(1), I(2)}); }, 162},
      {"character scalar, a character beside UNI_CODE", [] { return scalar_of(A('a')); },
       [] { return vector_of({A('a'), U()}); }, 994, -1, 2},
      {"integers, character scalar", [] { return vector_of({I(1), I(2)}); },
       [] { return scalar_of(A('a')); }, 162},
      {"'a' against 97", [] { return vector_of({A('a'), A('a')}); },
       [] { return vector_of({I(97), I(97)}); }, 162},
      {"file scalar, uniform", file_scalar, [] { return vector_of({I(1), I(2)}); }, 162},
      {"file scalar, mixed", file_scalar, [] { return vector_of({I(1), R(2.5)}); }, 162},
      {"uniform UNI_CODE left, characters", [] { return vector_of({U(), U()}); },
       [] { return vector_of({A('a'), A('b')}); }, 994},
      {"uniform UNI_CODE left, integers", [] { return vector_of({U(), U()}); },
       [] { return vector_of({I(1), I(2)}); }, 162},
      {"uniform integers, UNI_CODE right", [] { return vector_of({I(1), I(2)}); },
       [] { return vector_of({U(), U()}); }, 994},
      {"both mixed, UNI_CODE left against a nested element",
       [] { return vector_of({U(), I(1)}); },
       [nest] { return value_of({nest(), rec::real(1)}); }, 994, -1, 2},
      {"both mixed, a character against UNI_CODE", [] { return vector_of({A('a'), I(1)}); },
       [] { return vector_of({U(), R(1)}); }, 994, -1, 1},
      {"left mixed, UNI_CODE against uniform reals", [] { return vector_of({U(), I(1)}); },
       [] { return vector_of({R(1), R(2)}); }, 162, -1, 1},
      {"left mixed, uniform UNI_CODE right", [] { return vector_of({I(1), R(1)}); },
       [] { return vector_of({U(), U()}); }, 994},
      {"right mixed, uniform characters against UNI_CODE", [] { return vector_of({A('a'), A('b')}); },
       [] { return vector_of({A('a'), U()}); }, 994, -1, 1},
      {"right mixed, uniform integers against UNI_CODE", [] { return vector_of({I(1), I(2)}); },
       [] { return vector_of({I(1), U()}); }, 162, -1, 1},
      {"right mixed, an unflagged nested left against a character", [hidden_nest] { return hidden_nest(false); },
       [] { return vector_of({I(1), A('a')}); }, 162, -1, 1},
      {"nested scalar unflagged, uniform integers", [hidden_nest] { return hidden_nest(true); },
       [] { return vector_of({I(1), I(2)}); }, 991},
      {"unflagged nested array, integer scalar", [hidden_nest] { return hidden_nest(false); },
       [] { return scalar_of(I(1)); }, 991},
      {"unflagged nested array, character scalar", [] { return scalar_of(A('a')); },
       [hidden_nest] { return hidden_nest(false); }, 991},
      {"integers of different lengths", [] { return vector_of({I(1), I(2)}); },
       [] { return vector_of({I(1), I(2), I(3)}); }, 17},
      // NOTEQUIVALENT computes no octonion.
      {"octonion scalar, uniform integers", [] { return scalar_of(O({1})); },
       [] { return vector_of({I(1), I(2)}); }, 994, NOTEQUIVALENT},
      {"octonion scalar, uniform characters", [] { return scalar_of(O({1})); },
       [] { return vector_of({A('a'), A('b')}); }, 162, NOTEQUIVALENT},
      {"octonion scalar, mixed", [] { return scalar_of(O({1})); },
       [] { return vector_of({I(1), R(2)}); }, 994, NOTEQUIVALENT},
      {"integer scalar, an octonion third", [] { return scalar_of(I(1)); },
       [] { return vector_of({I(1), R(2), O({1})}); }, 994, NOTEQUIVALENT, 2},
      {"character scalar, a mixed array with an octonion", [] { return scalar_of(A('a')); },
       [] { return vector_of({O({1}), R(2)}); }, 162, NOTEQUIVALENT, 2},
      {"uniform octonions, integers", [] { return vector_of({O({1}), O({1})}); },
       [] { return vector_of({I(1), I(2)}); }, 994, NOTEQUIVALENT},
      {"uniform octonions, reals", [] { return vector_of({O({1}), O({1})}); },
       [] { return vector_of({R(1), R(2)}); }, 162, NOTEQUIVALENT},
      {"uniform integers, octonions", [] { return vector_of({I(1), I(2)}); },
       [] { return vector_of({O({1}), O({1})}); }, 162, NOTEQUIVALENT},
      {"left mixed octonion, uniform characters", [] { return vector_of({O({1}), I(1)}); },
       [] { return vector_of({A('a'), A('b')}); }, 162, NOTEQUIVALENT, 1},
      {"left mixed octonion, uniform integers", [] { return vector_of({O({1}), R(1)}); },
       [] { return vector_of({I(1), I(2)}); }, 994, NOTEQUIVALENT, 1},
      {"right mixed, uniform octonion left", [] { return vector_of({O({1}), O({1})}); },
       [] { return vector_of({I(1), R(1)}); }, 994, NOTEQUIVALENT},
  };
  for (const refusal &c : cases) {
    for (const member &m : ALL) {
      if (c.only >= 0 && c.only != m.verb) continue;
      SCOPED_TRACE(std::string(c.what) + " " + m.name);
      pointer left = c.left(), right = c.right();
      EXPECT_EQ(call(m, left, right), c.number) << err_;
      EXPECT_NE(err_.find(errors(c.number)), std::string::npos) << err_;
      ASSERT_EQ(height(), 2);
      for (int side : {1, 2}) {
        const pointer &cell = top_[side - 2];
        if (c.emptied == side) {
          EXPECT_EQ(cell.type_details & ~static_cast<uint32_t>(HASASCII),
                    uint32_t{ISVECTOR | ISEMPTY})
              << side;
          EXPECT_EQ(cell.data_pointer, nullptr) << side;
        } else {
          EXPECT_EQ(cell.data_pointer, (side == 1 ? left : right).data_pointer) << side;
        }
        EXPECT_TRUE(announces(cell)) << side;
      }
      // Unflagged nesting is announced again before it is released.
      for (pointer *cell : {top_ - 1, top_})
        for (uint32_t k = 0; k < cell->elements; ++k)
          if (record_type(&static_cast<const data *>(cell->data_pointer)[k]) == SUBARRAY)
            cell->type_details |= STRUCTURED;
      pop();
      pop();
    }
  }
  // The same pair refused in a worker's slice, or in a nested call there,
  // is the serial number.
  struct late {
    const char *what;
    num scalar, last;
  } lates[] = {{"integer scalar, a character last", I(1), A('x')},
               {"character scalar, UNI_CODE last", A('x'), U()},
               {"real scalar, UNI_CODE last", R(1), U()}};
  for (const late &c : lates) {
    for (const member &m : ALL) {
      auto run = [&] {
        std::vector<num> v;
        for (int k = 0; k < 599; ++k) v.push_back(k % 3 == 0 ? c.scalar : c.scalar.kind == ASCII ? A('y') : R(2));
        v.push_back(c.last);
        return run_dyadic(m.f, m.verb, scalar_of(c.scalar), vector_of(v));
      };
      EXPECT_NE(run().error, 0) << c.what;
      expect_same_on_workers(std::string(c.what) + " " + m.name, run);
    }
  }
}

// A kind decided once is refused before a job is posted: the arguments
// stay as a serial call leaves them, nothing written.
TEST_F(Equality, ARefusalDecidedOnceLeavesTheArgumentsWhenSplit) {
  worker_threads threads;
  ASSERT_EQ(threads.start(4), 4u);
  MIN_PARALLEL = 50;
  struct decided {
    std::function<pointer()> left, right;
    int number;
  } cases[] = {
      {[] { return scalar_of(U()); }, [] { return vector_of(std::vector<num>(300, R(1))); }, 162},
      {[] { return scalar_of(A('a')); }, [] { return vector_of(std::vector<num>(300, I(1))); }, 162},
      {[] {
         std::vector<num> v(300, I(1));
         v[7] = R(2);
         return vector_of(v);
       },
       [] { return scalar_of(U()); }, 994},
      {[] {
         std::vector<num> v(300, I(1));
         v[7] = R(2);
         return vector_of(v);
       },
       [] { return vector_of(std::vector<num>(300, U())); }, 994},
  };
  for (const decided &c : cases) {
    for (const member &m : ALL) {
      pointer left = c.left(), right = c.right();
      std::string before = flat(left) + flat(right);
      ASSERT_EQ(call(m, left, right), c.number) << m.name;
      ASSERT_EQ(height(), 2);
      EXPECT_EQ(flat(top_[-1]) + flat(top_[0]), before);
      pop();
      pop();
    }
  }
  threads.stop();
}

// Nested values recurse one level down, the scalar first; what the
// arguments held is given up once.
TEST_F(Equality, NestedValues) {
  auto ints = [](std::vector<int64_t> v) {
    std::vector<num> r;
    for (int64_t n : v) r.push_back(I(n));
    return vector_of(r);
  };
  // 1 against ((1 2), 1): a nested result and an integer one, announced
  // without COMPLEXED.
  for (const member &m : {EQ, ID}) {
    ASSERT_EQ(call(m, scalar_of(I(1)), value_of({rec::nested(ints({1, 2})), rec::integer(1)})), 0) << err_;
    EXPECT_EQ(flat(*top_), "((" + B(1) + ", " + B(0) + "), " + B(1) + ")");
    EXPECT_EQ(top_->type_details & (COMPLEXED | KIND_FLAGS | STRUCTURED), uint32_t{HASINTEGER | STRUCTURED});
    pop();
  }
  // A nested scalar against (1, 2.0): each element against the whole.
  ASSERT_EQ(call(ID, value_of({rec::nested(ints({1, 2}))}, 0), vector_of({I(1), R(2.0)})), 0);
  EXPECT_EQ(flat(*top_), "((" + B(1) + ", " + B(0) + "), (" + B(0) + ", " + B(1) + "))");
  EXPECT_EQ(top_->type_details & (KIND_FLAGS | STRUCTURED), uint32_t{STRUCTURED});
  pop();
  // The enclosed (1 2) against 1, either way round; held only by the stack,
  // the scalar's block takes the result.
  for (bool enclosed_left : {false, true}) {
    pointer enclosed = value_of({rec::nested(ints({1, 2}))}, 0);
    void *block = enclosed.data_pointer;
    ASSERT_EQ(enclosed_left ? call(EQ, enclosed, scalar_of(I(1))) : call(EQ, scalar_of(I(1)), enclosed), 0);
    EXPECT_EQ(top_->rank, SCALAR);
    EXPECT_EQ(flat(*top_), "((" + B(1) + ", " + B(0) + "))");
    if (!enclosed_left) {
      EXPECT_EQ(top_->data_pointer, block);
      EXPECT_EQ(block_count(records()[0].Subarray.pointer), 1);
    }
    pop();
  }
  // ((1 2) 3) against itself, and against ((1 2 3) 3): 17 from the nested
  // call, the arguments as they were.
  auto pair = [&](std::vector<int64_t> first) { return value_of({rec::nested(ints(first)), rec::integer(3)}); };
  ASSERT_EQ(call(NID, pair({1, 2}), pair({1, 2})), 0);
  EXPECT_EQ(flat(*top_), "((" + B(0) + ", " + B(0) + "), " + B(0) + ")");
  pop();
  pointer l = pair({1, 2}), r = pair({1, 2, 3});
  EXPECT_EQ(call(EQ, l, r), 17);
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(top_[-1].data_pointer, l.data_pointer);
  pop();
  pop();
  // A shared nested value keeps every count.
  pointer shared = pair({1, 2});
  pointer again = shared;
  referencepoint(&again);
  const pointer *member_cell = static_cast<const pointer *>(records_of(shared)[0].Subarray.pointer);
  ASSERT_EQ(block_count(member_cell->data_pointer), 2);
  ASSERT_EQ(call(NEQ, again, scalar_of(R(1.0))), 0);
  EXPECT_EQ(flat(*top_), "((" + G(0) + ", " + G(1) + "), " + G(1) + ")");
  pop();
  EXPECT_EQ(block_count(records_of(shared)[0].Subarray.pointer), 1);
  EXPECT_EQ(block_count(member_cell->data_pointer), 1);
  EXPECT_EQ(flat(shared), "((" + text(rec::integer(1)) + ", " + text(rec::integer(2)) + "), " +
                              text(rec::integer(3)) + ")");
  dereferencepoint(&shared);
  // Enclosed empty values against each other: a nested empty result.
  for (const member &m : ALL) {
    ASSERT_EQ(call(m, value_of({rec::nested(make_empty_vector())}, 0),
                   value_of({rec::nested(make_empty_vector())}, 0)), 0) << m.name;
    EXPECT_EQ(flat(*top_), "(())");
    pop();
  }
  // An octonion scalar against an enclosed number: the scalar's block keeps
  // its count, and the later positions still read it.
  pointer o = scalar_of(O({2}));
  void *octonion_block = records_of(o)[0].Subarray.pointer;
  pointer o_kept = o;
  referencepoint(&o_kept);
  ASSERT_EQ(call(EQ, o, value_of({rec::nested(value_of({rec::integer(2)}, 0)), rec::real(2), rec::integer(3)})), 0);
  EXPECT_EQ(flat(*top_), "((" + G(1) + "), " + G(1) + ", " + G(0) + ")");
  EXPECT_EQ(block_count(octonion_block), 1);
  pop();
  dereferencepoint(&o_kept);
  // A nested scalar against a long mixed vector, serial and split.
  for (const member &m : ALL) {
    expect_same_on_workers(std::string("nested scalar ") + m.name, [&] {
      std::vector<data> v;
      for (int k = 0; k < 600; ++k)
        v.push_back(k % 5 == 0 ? rec::nested(value_of({rec::integer(k), rec::real(1)})) : rec::real(k % 3));
      return run_dyadic(m.f, m.verb, value_of({rec::nested(value_of({rec::integer(0), rec::real(1)}))}, 0),
                        value_of(v));
    });
  }
}

// A result written over octonions gives up each one's block as it goes,
// the same block held twice included.
TEST_F(Equality, OctonionsOverwrittenInPlace) {
  for (const member &m : {EQ, ID, NID}) {
    pointer v = vector_of({O({1}), O({2}), O({3})});
    void *second = records_of(v)[1].Subarray.pointer;
    take_block(second);  // a holder of its own: it must lose just one
    ASSERT_EQ(call(m, v, scalar_of(O({2}))), 0) << m.name;
    EXPECT_EQ(top_->data_pointer, v.data_pointer);
    EXPECT_EQ(block_count(second), 1);
    EXPECT_EQ(top_->type_details & KIND_FLAGS, m.verb == EQUIVALENT ? uint32_t{HASREAL} : uint32_t{HASINTEGER});
    pop();
    drop_block(second);
    // The same block held twice, each position against itself.
    pointer w = vector_of({O({1, NaN}), O({2})}), w2 = w;
    referencepoint(&w2);
    ASSERT_EQ(call(m, w, w2), 0);
    EXPECT_EQ(top_->data_pointer, w.data_pointer);
    EXPECT_EQ(block_count(top_->data_pointer), 1);
    std::string same = m.verb == EQUIVALENT ? G(1) : B(m.verb == IDENTICAL);
    EXPECT_EQ(text(records()[1]), same);
    // A NaN part is identical to itself; its signed magnitude is no number.
    EXPECT_EQ(text(records()[0]), m.verb == EQUIVALENT ? G(0) : same);
    pop();
  }
}

TEST_F(Equality, CountsAndFlags) {
  std::vector<num> reals(1000, R(0.5));
  ASSERT_EQ(call(ID, vector_of(reals), vector_of(reals)), 0);
  EXPECT_EQ(flopos, 1001.0);
  pop();
  double before = operations;
  ASSERT_EQ(call(NID, vector_of(reals), vector_of(reals)), 0);
  EXPECT_EQ(flopos, 1.0);
  EXPECT_EQ(operations - before, 1000.0);
  pop();
  ASSERT_EQ(call(ID, vector_of({I(1), I(2), I(3)}), scalar_of(O({1}))), 0);
  EXPECT_EQ(flopos, 25.0);
  EXPECT_EQ(flat(*top_), "(" + B(1) + ", " + B(0) + ", " + B(0) + ")");
  pop();
  // Integers and reals side by side are announced as mixed; ISPROBABLE of
  // either argument reaches the result.
  pointer probable = scalar_of(I(1));
  probable.type_details |= ISPROBABLE;
  ASSERT_EQ(call(EQ, probable, vector_of({I(1), R(2.5)})), 0);
  EXPECT_EQ(flat(*top_), "(" + B(1) + ", " + G(0) + ")");
  EXPECT_EQ(top_->type_details & (COMPLEXED | KIND_FLAGS | ISPROBABLE),
            uint32_t{COMPLEXED | HASINTEGER | HASREAL | ISPROBABLE});
  pop();
  // A scalar against a one-element matrix takes the matrix's shape.
  pointer one = vector_of({R(2)});
  drop_block(one.shape_pointer);
  one.rank = 2;
  one.shape_pointer = shape_of({1, 1});
  one.type_details = (one.type_details & ~static_cast<uint32_t>(ISVECTOR)) | ISARRAY;
  ASSERT_EQ(call(NEQ, scalar_of(I(2)), one), 0);
  EXPECT_EQ(top_->rank, 2);
  EXPECT_EQ(flat(*top_), "(" + G(0) + ")");
}

}  // namespace
