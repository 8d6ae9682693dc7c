// LESS, GREATER, NOTGREATER and NOTLESS: the tolerant order of two
// elements with #CT of either kind, the complement rule between the two
// families, the operation counts of every pair and layout, the error each
// layout gives for a pair without a case, nested values, storage and the
// parallel runs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/builders.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "scalar_kit.h"

namespace {

namespace rec = element_record;
using scalar_kit::run_dyadic;
using scalar_kit::run_result;
using scalar_kit::value_of;
using make = std::function<data()>;

// Element makers: each call gives a record of its own (an octonion's
// block, a nested value's cell).
make I(int64_t n) { return [n] { return rec::integer(n); }; }
make R(double x) { return [x] { return rec::real(x); }; }
make C(double re, double im, uint16_t subtype = CARTESIAN_) {
  return [=] { return rec::complex(re, im, subtype); };
}
make Q(double r, double i, double j, double k) {
  return [=] { return rec::quaternion(r, i, j, k); };
}
make O(std::initializer_list<double> c) {
  std::vector<double> v(c);
  return [v] {
    data d = rec::octonion({});
    std::copy(v.begin(), v.end(), static_cast<double *>(d.Subarray.pointer));
    return d;
  };
}
make A(uint8_t c) { return [c] { return rec::ascii(c); }; }
make U(uint16_t c) { return [c] { return rec::unicode(c); }; }
make N(std::vector<make> members) {
  return [members] {
    std::vector<data> r;
    for (const make &m : members) r.push_back(m());
    return rec::nested(value_of(r));
  };
}

std::vector<data> records(const std::vector<make> &v) {
  std::vector<data> r;
  for (const make &m : v) r.push_back(m());
  return r;
}

struct function_of {
  const char *name;
  dyadic_function f;
  uint16_t verb;
};
// In the order the tables below give their results.
const function_of FUNCTIONS[] = {{"LESS", less, LESS},
                                 {"GREATER", greater, GREATER},
                                 {"NOTGREATER", notgreater, NOTGREATER},
                                 {"NOTLESS", notless, NOTLESS}};

class Order : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    install_scalar_handlers(handlers);
    set_tolerance(R(1e-15));
  }
  void TearDown() override {
    dereferencepoint(&quads_[QUADCT]);
    Counted::TearDown();
  }
  void set_tolerance(const make &ct) {
    dereferencepoint(&quads_[QUADCT]);
    quads_[QUADCT] = make_scalar(ct());
  }
  run_result run(const function_of &fn, const pointer &l, const pointer &r) {
    return run_dyadic(fn.f, fn.verb, l, r, quads_);
  }
  // The four functions on the same pair of scalars: their booleans in
  // turn, each checked to be a whole boolean record.
  std::string four(const make &l, const make &r) {
    std::string bits;
    for (const function_of &fn : FUNCTIONS) {
      run_result res = run(fn, value_of({l()}, 0), value_of({r()}, 0));
      EXPECT_EQ(res.error, 0) << fn.name;
      if (res.records.size() != 1) return "error";
      const std::string &t = res.records[0];
      EXPECT_EQ(t.substr(0, 6), "I/1/0:") << fn.name;
      EXPECT_EQ(res.flags & (KIND_FLAGS | COMPLEXED), uint32_t{HASINTEGER}) << fn.name;
      bits += t.substr(6);
    }
    return bits;
  }

  pointer quads_[8]{};
};

constexpr double TWO_53 = 9007199254740992.0;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Results as LESS, GREATER, NOTGREATER, NOTLESS.
TEST_F(Order, TolerantOrderOfTwoElements) {
  struct {
    const char *what;
    make ct, left, right;
    const char *expected;
  } cases[] = {
      {"within the tolerance", R(1e-15), R(1.0), R(1.0000000000000004), "0011"},
      {"no tolerance", R(0), R(1.0), R(1.0000000000000004), "1010"},
      {"a difference of #CT is no order", R(0.5), R(1.0), R(1.5), "0011"},
      {"of either sign", R(0.5), R(1.5), R(1.0), "0011"},
      {"beyond #CT", R(0.5), R(1.0), R(1.5000000001), "1010"},
      {"integers ignore #CT", I(5), I(1), I(3), "1010"},
      {"and the other way", R(5.0), I(3), I(2), "0101"},
      {"reals take an integer #CT", I(5), R(1.0), R(3.0), "0011"},
      {"a real #CT", R(5.0), R(1.0), R(3.0), "0011"},
      {"an integer against a real", I(5), I(1), R(3.0), "0011"},
      {"a real less an integer, exactly", R(0), R(TWO_53), I((int64_t{1} << 53) + 1), "1010"},
      {"an integer rounded first", R(0), I((int64_t{1} << 53) + 1), R(TWO_53), "0011"},
      {"the integer extremes", R(0), I(INT64_MIN), I(INT64_MAX), "1010"},
      {"NaN on the left", R(1e-15), R(NaN), I(1), "1100"},
      {"NaN on the right", R(1e-15), I(1), R(NaN), "1100"},
      {"equal infinities", R(1e-15), R(inf), R(inf), "1100"},
      {"opposite infinities", R(1e-15), R(inf), R(-inf), "0101"},
      {"signed zeros", R(0), R(-0.0), R(0.0), "0011"},
      {"a complex by its signed magnitude", R(1e-15), C(-3, 4), I(-4), "1010"},
      {"the sign from the imaginary part", R(1e-15), C(0, -2), I(-2), "0011"},
      {"a complex with a NaN part", R(1e-15), C(NaN, 0), I(0), "1100"},
      {"a polar complex as stored", R(0), C(2, 0.5, POLAR_), R(2.0), "0101"},
      {"a quaternion's first non-zero component", R(1e-15), Q(0, 0, -1, 0), I(-1), "0011"},
      {"a quaternion with a NaN component", R(1e-15), Q(NaN, 0, 0, 0), I(-5), "1100"},
      {"an octonion", R(1e-15), O({0, 0, 0, 0, 0, -3, 4}), R(-5), "0011"},
      {"magnitudes beyond the doubles", R(1e-15), Q(1e200, 0, 0, 0), Q(1e200, 0, 0, 0), "1100"},
      {"the tolerance never scales", R(1e-15), R(1e20), R(100000000000000016384.0), "1010"},
      {"quaternions of one magnitude", R(1e-15), Q(0, 3, 4, 0), R(5), "0011"},
      {"and another", R(1e-15), R(5), Q(5, 0, 0, 0), "0011"},
      {"a negative quaternion", R(0.5), R(0), Q(0, -3, 4, 0), "0101"},
      {"an infinite quaternion", R(1e-15), R(1e308), Q(inf, 0, 0, 0), "1010"},
      {"characters by unsigned codes", R(1e-15), A(233), A('z'), "0101"},
      {"equal characters", R(5), A('a'), A('a'), "0011"},
  };
  for (const auto &c : cases) {
    set_tolerance(c.ct);
    EXPECT_EQ(four(c.left, c.right), c.expected) << c.what;
  }
}

// NOTGREATER is not GREATER and NOTLESS not LESS for every pair, whatever
// #CT, NaN and negative ones included.
TEST_F(Order, TheNonStrictFunctionsAreTheComplements) {
  const std::vector<make> values = {I(-2), I(0), I(3), R(-2.0), R(1e-16), R(NaN), R(inf),
                                    R(-inf), C(0, 0), C(-1, 1), C(NaN, 1), Q(0, 3, 4, 0),
                                    O({0, 0, -1})};
  std::vector<make> left, right;
  for (const make &a : values)
    for (const make &b : values) {
      left.push_back(a);
      right.push_back(b);
    }
  for (const make &ct : {R(1e-15), R(0), R(0.5), R(-1), R(NaN), I(2)}) {
    set_tolerance(ct);
    std::vector<std::vector<std::string>> got;
    for (const function_of &fn : FUNCTIONS) {
      run_result r = run(fn, value_of(records(left)), value_of(records(right)));
      ASSERT_EQ(r.error, 0) << fn.name;
      got.push_back(r.records);
    }
    for (std::size_t k = 0; k < left.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_NE(got[1][k], got[2][k]);  // GREATER, NOTGREATER
      EXPECT_NE(got[0][k], got[3][k]);  // LESS, NOTLESS
    }
  }
}

// flopos after one call: 1, then each pair's count. LESS counts its tests
// and its hypercomplex operands as well; with the scalar on the right, a
// complex element against an integer or complex scalar counts less.
TEST_F(Order, CountsOfEachPairAndLayout) {
  enum shape { vectors, scalar_right, scalar_left };
  struct {
    make left, right;
    shape where;
    double less, others;  // per pair
  } cases[] = {
      {I(1), I(2), vectors, 0, 0},
      {A('a'), A('b'), vectors, 0, 0},
      {I(1), R(2), vectors, 3, 0},
      {R(1), I(2), vectors, 3, 0},
      {R(1), R(2), vectors, 3, 0},
      {I(1), C(1, 1), vectors, 11, 7},
      {R(1), C(1, 1), vectors, 11, 7},
      {C(1, 1), R(1), vectors, 11, 7},
      {C(1, 1), I(1), vectors, 14, 7},
      {C(1, 1), C(2, 2), vectors, 19, 14},
      {C(0, 0), I(1), vectors, 13, 6},
      {I(1), C(0, 0), vectors, 10, 6},
      {C(1, 1, POLAR_), I(1), vectors, 13, 7},
      {C(1, 1, POLAR_), C(1, 1, POLAR_), vectors, 17, 14},
      {C(1, 1, POLAR_), Q(1, 2, 3, 4), vectors, 20 + 2, 15 + 2},
      {R(1), Q(1, 2, 3, 4), vectors, 12 + 2, 8 + 2},
      {R(1), Q(-1, 2, 3, 4), vectors, 12 + 1, 8 + 1},
      {R(1), Q(0, 0, 3, 0), vectors, 12 + 6, 8 + 6},
      {R(1), Q(0, 0, 0, 0), vectors, 12 + 8, 8 + 8},
      {I(1), O({1}), vectors, 20 + 2, 16 + 2},
      {I(1), O({}), vectors, 20 + 16, 16 + 16},
      {C(1, 1), Q(1, 2, 3, 4), vectors, 20 + 2, 15 + 2},
      {Q(1, 2, 3, 4), Q(1, 2, 3, 4), vectors, 21 + 4, 16 + 4},
      {C(1, 1), O({1}), vectors, 28 + 2, 23 + 2},
      {Q(1, 2, 3, 4), O({0, -1}), vectors, 29 + 2 + 3, 24 + 2 + 3},
      {O({1}), O({1}), vectors, 37 + 4, 32 + 4},
      {C(1, 1), I(1), scalar_right, 11, 7},
      {C(1, 1), C(2, 2), scalar_right, 18, 14},
      {C(0, 0), I(1), scalar_right, 10, 6},
      {C(1, 1, POLAR_), C(2, 2), scalar_right, 17, 14},
      {C(1, 1), R(1), scalar_right, 11, 7},
      {I(1), C(1, 1), scalar_left, 11, 7},
      {C(1, 1), I(1), scalar_left, 14, 7},
      {C(1, 1), C(2, 2), scalar_left, 19, 14},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto &c = cases[k];
    for (const function_of &fn : FUNCTIONS) {
      SCOPED_TRACE(std::string(fn.name) + ", case " + std::to_string(k));
      pointer l = c.where == scalar_left ? value_of({c.left()}, 0)
                                         : value_of(records({c.left, c.left}));
      pointer r = c.where == scalar_right ? value_of({c.right()}, 0)
                                          : value_of(records({c.right, c.right}));
      ASSERT_EQ(run(fn, l, r).error, 0);
      EXPECT_EQ(flopos, 1 + 2 * (fn.verb == LESS ? c.less : c.others));
    }
  }
}

// Every layout looks at the kinds in its own order, and the first kind it
// decides names the error of a pair without a case; the four functions
// agree, and so do the slices (see the parallel test).
TEST_F(Order, EachLayoutRefusesWithItsOwnNumber) {
  struct {
    const char *what;
    std::vector<make> left, right;  // one record: a scalar
    int error;
  } cases[] = {
      // Both mixed: the left element's kind, then the right one's.
      {"characters against Unicode", {A('a'), I(1)}, {U(1), I(1)}, 994},
      {"Unicode on the left", {U(1), I(1)}, {N({I(1)}), I(1)}, 994},
      {"a number against Unicode", {I(1), A('a')}, {U(1), A('a')}, 162},
      {"a number against a character", {I(1), A('a')}, {A('a'), A('a')}, 162},
      {"a nested value meets Unicode in its own layout",
       {N({I(1), I(2)}), I(1)}, {U(1), I(1)}, 162},
      {"or Unicode alone", {N({U(1), U(2)}), I(1)}, {U(1), I(1)}, 994},
      {"a nested value meets characters", {N({A('x'), A('y')}), I(1)}, {A('a'), I(1)}, 0},
      // The left mixed: the right kind decided once.
      {"Unicode against numbers", {U(1), I(1)}, {I(1), I(2)}, 162},
      {"Unicode against characters", {U(1), I(1)}, {A('a'), A('b')}, 994},
      {"Unicode decided first", {I(1), A('a')}, {U(1), U(2)}, 994},
      {"a nested left against characters", {N({A('x')}), A('c')}, {A('a'), A('b')}, 0},
      // The right mixed: the left kind decided once.
      {"characters against Unicode there", {A('a'), A('b')}, {U(1), A('a')}, 994},
      {"numbers against Unicode there", {I(1), I(2)}, {U(1), I(1)}, 162},
      {"Unicode decided first there", {U(1), U(2)}, {I(1), A('a')}, 994},
      {"characters against nested characters", {A('a'), A('b')}, {N({A('x')}), A('a')}, 0},
      // Both of one kind: the right kind, then the left one.
      {"characters against Unicode vectors", {A('a'), A('b')}, {U(1), U(2)}, 994},
      {"Unicode against characters vectors", {U(1), U(2)}, {A('a'), A('b')}, 994},
      {"Unicode against numbers vectors", {U(1), U(2)}, {I(1), I(2)}, 162},
      {"numbers against Unicode vectors", {I(1), I(2)}, {U(1), U(2)}, 994},
      {"numbers against characters vectors", {I(1), I(2)}, {A('a'), A('b')}, 162},
      {"characters against numbers vectors", {A('a'), A('b')}, {I(1), I(2)}, 162},
      // A scalar over one kind: the array's kind, then the scalar's.
      {"characters against a Unicode scalar", {A('a'), A('b')}, {U(1)}, 162},
      {"a Unicode scalar against characters", {U(1)}, {A('a'), A('b')}, 162},
      {"Unicode against a character scalar", {U(1), U(2)}, {A('a')}, 994},
      {"a character scalar against Unicode", {A('a')}, {U(1), U(2)}, 994},
      {"numbers against a character scalar", {I(1), I(2)}, {A('a')}, 162},
      {"a number scalar against characters", {R(1)}, {A('a'), A('b')}, 162},
      {"numbers against a Unicode scalar", {Q(1, 0, 0, 0), Q(1, 0, 0, 0)}, {U(1)}, 162},
      {"Unicode against a number scalar", {U(1), U(2)}, {I(1)}, 994},
      // A scalar over mixed elements: the scalar's kind, then each element's.
      {"a Unicode scalar against nested values", {U(1)}, {N({I(1)}), N({I(2)})}, 994},
      {"a character scalar against Unicode", {A('a')}, {U(1), I(1)}, 994},
      {"and on the right", {U(1), I(1)}, {A('a')}, 994},
      {"a number scalar against Unicode", {I(1)}, {U(1), A('a')}, 162},
      {"and on the right", {U(1), A('a')}, {O({1})}, 162},
      {"a character scalar against a number", {A('a')}, {I(1), U(1)}, 162},
      {"a nested scalar against characters", {N({A('x'), A('y')})}, {A('a'), N({A('b')})}, 0},
      {"a nested scalar meets Unicode inside", {N({A('x'), A('y')})}, {U(1), A('b')}, 162},
  };
  for (const auto &c : cases) {
    for (const function_of &fn : FUNCTIONS) {
      SCOPED_TRACE(std::string(fn.name) + ": " + c.what);
      pointer l = value_of(records(c.left), c.left.size() == 1 ? 0 : 1);
      pointer r = value_of(records(c.right), c.right.size() == 1 ? 0 : 1);
      EXPECT_EQ(run(fn, l, r).error, c.error);
    }
  }
}

// A nested element in a value whose flags announce one kind has no case:
// 991 over a scalar's one kind.
TEST_F(Order, NestedElementsAnnouncedAsOneKindAre991) {
  // The release of a value whose flags hide its nested elements leaves
  // them: the test gives them up itself.
  std::vector<data> hidden;
  auto unannounced = [&](pointer v) {
    v.type_details &= ~uint32_t{STRUCTURED};
    const auto *d = static_cast<const data *>(v.data_pointer);
    hidden.insert(hidden.end(), d, d + v.elements);
    return v;
  };
  for (const function_of &fn : FUNCTIONS) {
    SCOPED_TRACE(fn.name);
    pointer array = unannounced(value_of(records({N({I(1)}), N({I(2)})})));
    EXPECT_EQ(run(fn, array, value_of({rec::integer(1)}, 0)).error, 991);
    pointer scalar = unannounced(value_of({N({I(1)})()}, 0));
    EXPECT_EQ(run(fn, scalar, value_of(records({I(1), I(2)}))).error, 991);
  }
  dereferencedataelems(hidden.data(), static_cast<uint32_t>(hidden.size()));
}

TEST_F(Order, NestedValuesGiveNestedResultsAndCountInside) {
  // (1, (2 3)) NOTGREATER (1.5, (2 2)) is (1, (1 0)), with a simple right
  // element against the nested left one as well.
  const std::vector<std::vector<make>> rights = {{R(1.5), N({I(2), I(2)})}, {R(1.5), I(2)}};
  for (const auto &right : rights) {
    run_result r = run(FUNCTIONS[2], value_of(records({I(1), N({I(2), I(3)})})),
                       value_of(records(right)));
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.records,
              (std::vector<std::string>{"I/1/0:1", "(I/1/0:1, I/1/0:0)"}));
    EXPECT_EQ(r.flags & (KIND_FLAGS | STRUCTURED | COMPLEXED),
              uint32_t{HASINTEGER | STRUCTURED});
  }
  // An empty nested value gives an empty one, reading no element.
  for (const function_of &fn : FUNCTIONS) {
    run_result r = run(fn, value_of(records({N({}), I(1)})), value_of({rec::integer(1)}, 0));
    ASSERT_EQ(r.error, 0) << fn.name;
    EXPECT_EQ(r.records[0], "()") << fn.name;
  }
  // A nested call adds to the count of the call that made it.
  for (const function_of &fn : FUNCTIONS) {
    SCOPED_TRACE(fn.name);
    ASSERT_EQ(run(fn, value_of(records({N({C(1, 1), C(2, 2)}), I(1)})),
                  value_of(records({N({C(3, 3), C(1, 0)}), I(2)})))
                  .error,
              0);
    EXPECT_EQ(flopos, 1 + 2 * (fn.verb == LESS ? 19 : 14));
  }
}

// Nesting beyond what values may hold is refused, and nothing is left.
TEST_F(Order, NestingBeyondTheBoundIs994) {
  for (const function_of &fn : FUNCTIONS) {
    pointer v = value_of({rec::integer(1)});
    for (int k = 0; k < 300; ++k) v = value_of({rec::nested(v)});
    EXPECT_EQ(run(fn, v, value_of({rec::integer(1)}, 0)).error, 994) << fn.name;
  }
}

TEST_F(Order, ProbableArgumentsGiveAProbableResult) {
  for (int side = 0; side < 2; ++side) {
    for (bool scalar : {false, true}) {
      pointer l = value_of(records({R(1), R(2)}));
      pointer r = scalar ? value_of({rec::real(1.5)}, 0) : value_of(records({R(2), R(1)}));
      (side == 0 ? l : r).type_details |= ISPROBABLE;
      run_result res = run(FUNCTIONS[0], l, r);
      ASSERT_EQ(res.error, 0);
      EXPECT_EQ(res.flags & (ISPROBABLE | KIND_FLAGS), uint32_t{ISPROBABLE | HASINTEGER})
          << side << scalar;
    }
  }
}

// The booleans overwrite an octonion vector that only the stack holds,
// and each octonion record gives up its hold on its block, which another
// value holding the same blocks keeps; a vector that a variable also holds
// is not written over at all.
TEST_F(Order, OctonionsWrittenOverGiveUpTheirBlocks) {
  for (const function_of &fn : FUNCTIONS) {
    SCOPED_TRACE(fn.name);
    const std::string three =
        "(O/16/0: 1 0 0 0 0 0 0 0, O/16/0: 2 0 0 0 0 0 0 0, O/16/0: 3 0 0 0 0 0 0 0)";
    pointer other = value_of(records({O({1}), O({2}), O({3})}));
    std::vector<data> shared(static_cast<const data *>(other.data_pointer),
                             static_cast<const data *>(other.data_pointer) + 3);
    for (data &d : shared) referencedataelems(&d, 1);
    run_result r = run(fn, value_of(shared), value_of({rec::real(2)}, 0));
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.records.size(), 3u);
    EXPECT_EQ(scalar_kit::flat(other), three);
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_EQ(block_count(static_cast<const data *>(other.data_pointer)[k].Subarray.pointer), 1);
    dereferencepoint(&other);

    pointer held = value_of(records({O({1}), O({2}), O({3})}));
    pointer copy = held;
    referencepoint(&copy);
    ASSERT_EQ(run(fn, value_of({rec::real(2)}, 0), copy).error, 0);
    EXPECT_EQ(scalar_kit::flat(held), three);
    dereferencepoint(&held);
  }
}

// Serially and on 1, 2, 4 and 8 workers: characters, NaNs beside integers,
// nested characters, and a character against a number far beyond the
// first slice, which is the same error everywhere.
TEST_F(Order, SlicesGiveTheSerialResultsAndErrors) {
  constexpr uint32_t N = 3000;
  auto characters = [](uint32_t seed) {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i)
      v.push_back(rec::ascii(static_cast<uint8_t>((i * 7 + seed) % 256)));
    return value_of(v);
  };
  // Every tenth element one nested value that all of them share, as
  // RESHAPE makes it: the slices read and give up the same holder at once.
  auto numbers = [](uint32_t seed, bool tail_character) {
    std::vector<data> v;
    data shared = rec::nested(value_of({rec::integer(2), rec::real(3.5)}));
    for (uint32_t i = 0; i < N; ++i) {
      if (i % 10 == 8) {
        v.push_back(shared);
        referencedataelems(&v.back(), 1);
        continue;
      }
      double x = static_cast<double>((i * 13 + seed) % 29) - 14;
      switch (i % 5) {
        case 0: v.push_back(rec::integer(static_cast<int64_t>(x))); break;
        case 1: v.push_back(rec::real(i % 15 == 1 ? NaN : x + 1e-16)); break;
        case 2: v.push_back(rec::complex(x, -x)); break;
        case 3: v.push_back(rec::nested(value_of({rec::integer(i % 3), rec::real(x)}))); break;
        default: v.push_back(rec::real(i % 10 == 4 ? inf : x));
      }
    }
    if (tail_character) v[N - 6] = rec::ascii('q');
    dereferencedataelems(&shared, 1);
    return value_of(v);
  };
  // Characters, some of them in nested vectors.
  auto texts = [](uint32_t seed) {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i) {
      auto c = static_cast<uint8_t>((i * 7 + seed) % 256);
      if (i % 9 == 4) v.push_back(rec::nested(value_of({rec::ascii(c), rec::ascii('m')})));
      else v.push_back(rec::ascii(c));
    }
    return value_of(v);
  };
  for (const function_of &fn : FUNCTIONS) {
    scalar_kit::expect_same_on_workers(std::string(fn.name) + " of characters", [&] {
      return run(fn, characters(1), characters(5));
    });
    scalar_kit::expect_same_on_workers(std::string(fn.name) + " of characters and one", [&] {
      return run(fn, value_of({rec::ascii('m')}, 0), characters(3));
    });
    scalar_kit::expect_same_on_workers(std::string(fn.name) + " of nested characters", [&] {
      return run(fn, texts(2), value_of({rec::ascii('m')}, 0));
    });
    scalar_kit::expect_same_on_workers(std::string(fn.name) + " of mixed numbers", [&] {
      return run(fn, numbers(0, false), numbers(11, false));
    });
    scalar_kit::expect_same_on_workers(std::string(fn.name) + " with a character late", [&] {
      run_result r = run(fn, numbers(0, true), value_of({rec::integer(2)}, 0));
      EXPECT_EQ(r.error, 162);
      return r;
    });
  }
}

// The sections no other parallel test reaches: a quaternion, octonion or
// nested scalar over mixed elements, and scalars over arrays of one
// hypercomplex kind, on either side.
TEST_F(Order, HypercomplexAndNestedScalarsGiveTheSerialResultsOnWorkers) {
  constexpr uint32_t COUNT = 3000;
  auto mixed = [](uint32_t seed) {
    std::vector<make> v;
    for (uint32_t i = 0; i < COUNT; ++i) {
      double x = static_cast<double>((i * 11 + seed) % 23) - 11;
      switch (i % 6) {
        case 0: v.push_back(I(static_cast<int64_t>(x))); break;
        case 1: v.push_back(R(x / 3)); break;
        case 2: v.push_back(C(x, 1 - x)); break;
        case 3: v.push_back(Q(x, 0.5, -x, 1)); break;
        case 4: v.push_back(O({x, 0, 1, 0, 0, -x})); break;
        default: v.push_back(N({I(i % 4), R(x)}));
      }
    }
    return value_of(records(v));
  };
  auto one_kind = [](const std::function<make(double)> &element) {
    std::vector<make> v;
    for (uint32_t i = 0; i < COUNT; ++i) v.push_back(element(static_cast<double>(i % 37) - 18));
    return value_of(records(v));
  };
  const std::pair<const char *, make> scalars[] = {
      {"a quaternion", Q(2, -1, 0.5, 3)},
      {"an octonion", O({-3, 1, 0, 2, 0, 0, 0, 1})},
      {"a nested value", N({I(1), R(-2.5), C(0, 3)})},
  };
  const std::pair<const char *, std::function<make(double)>> arrays[] = {
      {"complex numbers", [](double x) { return C(x, x / 2); }},
      {"quaternions", [](double x) { return Q(x, 1, 0, -x); }},
      {"octonions", [](double x) { return O({x, 0, 0, 0, 1, 0, 0, x}); }},
  };
  const std::pair<const char *, make> over_one_kind[] = {
      {"an integer", I(4)}, {"a complex number", C(-3, 2)}, {"a quaternion", Q(1, 1, 1, 1)},
      {"an octonion", O({5, 0, 0, 0, 0, 0, 0, -2})},
  };
  for (const function_of &fn : FUNCTIONS) {
    for (const auto &s : scalars) {
      const make &scalar = s.second;
      const std::string what = std::string(fn.name) + ": " + s.first + " over mixed elements";
      scalar_kit::expect_same_on_workers(what, [&] {
        return run(fn, value_of({scalar()}, 0), mixed(1));
      });
      scalar_kit::expect_same_on_workers(what + ", on the right", [&] {
        return run(fn, mixed(2), value_of({scalar()}, 0));
      });
    }
    for (const auto &a : arrays) {
      const std::function<make(double)> &element = a.second;
      for (const auto &s : over_one_kind) {
        const make &scalar = s.second;
        const std::string what = std::string(fn.name) + ": " + s.first + " over " + a.first;
        scalar_kit::expect_same_on_workers(what, [&] {
          run_result r = run(fn, value_of({scalar()}, 0), one_kind(element));
          EXPECT_EQ(r.error, 0) << what;
          return r;
        });
        scalar_kit::expect_same_on_workers(what + ", on the right", [&] {
          return run(fn, one_kind(element), value_of({scalar()}, 0));
        });
      }
    }
  }
}

// In a split job too, the booleans overwrite an octonion vector that only
// the stack holds, each record giving up its hold on its block; blocks
// that another value holds as well stay with it, unchanged.
TEST_F(Order, OctonionsWrittenOverInASplitJobGiveUpTheirBlocks) {
  constexpr uint32_t COUNT = 3000;
  worker_threads threads;
  ASSERT_EQ(threads.start(4), 4u);
  MIN_PARALLEL = 50;
  auto octonions = [] {
    std::vector<make> v;
    for (uint32_t i = 0; i < COUNT; ++i) v.push_back(O({static_cast<double>(i % 5), 0, 0, 0, 0, 0, 0, 1}));
    return value_of(records(v));
  };
  for (const function_of &fn : FUNCTIONS) {
    SCOPED_TRACE(fn.name);
    // Held by the stack alone: written over, every block given up (the
    // fixture counts them).
    run_result alone = run(fn, octonions(), value_of({rec::real(2)}, 0));
    ASSERT_EQ(alone.error, 0);
    ASSERT_EQ(alone.records.size(), COUNT);

    pointer other = octonions();
    const std::string before = scalar_kit::flat(other);
    const auto *held = static_cast<const data *>(other.data_pointer);
    std::vector<data> shared(held, held + COUNT);
    for (data &d : shared) referencedataelems(&d, 1);
    run_result r = run(fn, value_of(shared), value_of({rec::real(2)}, 0));
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.records, alone.records);
    EXPECT_EQ(scalar_kit::flat(other), before);
    for (uint32_t k = 0; k < COUNT; ++k) ASSERT_EQ(block_count(held[k].Subarray.pointer), 1) << k;
    dereferencepoint(&other);
  }
  threads.stop();
}

// A scalar over an array of one kind is refused before the job is posted,
// with the number the serial call gives: the array's kind first, then the
// scalar's. The arguments stay as a serial call leaves them.
TEST_F(Order, AScalarOverOneKindIsRefusedAsSeriallyWhenSplit) {
  constexpr uint32_t COUNT = 300;
  struct {
    const char *what;
    make scalar, element;
    bool scalar_left;
    int error;
  } cases[] = {
      {"an integer scalar against Unicode", I(1), U(1), true, 994},
      {"characters against a Unicode scalar", U(1), A('a'), false, 162},
      {"a Unicode scalar against characters", U(1), A('a'), true, 162},
      {"a Unicode scalar against numbers", U(1), R(2), true, 162},
      {"numbers against a Unicode scalar", U(1), Q(1, 0, 0, 0), false, 162},
      {"Unicode against a character scalar", A('a'), U(1), false, 994},
  };
  for (const auto &c : cases) {
    for (const function_of &fn : FUNCTIONS) {
      const std::string what = std::string(fn.name) + ": " + c.what;
      scalar_kit::expect_same_on_workers(what, [&] {
        pointer scalar = value_of({c.scalar()}, 0);
        pointer array = value_of(records(std::vector<make>(COUNT, c.element)));
        pointer stack[2] = {c.scalar_left ? scalar : array, c.scalar_left ? array : scalar};
        const std::string before = scalar_kit::flat(stack[0]) + scalar_kit::flat(stack[1]);
        pointer *top = &stack[1];
        pointer pc = scalar_kit::instruction(fn.verb);
        run_result r;
        testing::internal::CaptureStderr();
        recover([&] { fn.f(&top, &pc, quads_, 0); }, &r.error);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.error, c.error) << what;
        EXPECT_EQ(top, &stack[1]) << what;
        EXPECT_EQ(scalar_kit::flat(stack[0]) + scalar_kit::flat(stack[1]), before) << what;
        while (top >= &stack[0]) dereferencepoint(top--);
        return r;
      });
    }
  }
}

}  // namespace
