// CIRCULAR: the complex steps, the fifteen functions on every kind with
// their operation counts, the kernel each layout takes and the order of its
// checks, nested values and function numbers, the storage rule, and long
// calls split across the workers against the same calls made serially.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "scalar/circular.h"
#include "scalar/circular_formulas.h"
#include "scalar/dyadic.h"
#include "support.h"
#include "threads_support.h"

namespace {

using element_record::ascii;
using element_record::complex;
using element_record::integer;
using element_record::kind_flag;
using element_record::nested;
using element_record::octonion;
using element_record::quaternion;
using element_record::real;
using element_record::unicode;
namespace cf = circular_formulas;

constexpr double INF = std::numeric_limits<double>::infinity();
const double NAN_ = std::nan("");

// A value of the given records: a scalar for rank 0, else a vector; its
// flags announce the kinds it holds, as the loader's do.
pointer value_of(std::vector<data> records, int rank = 1) {
  pointer p{};
  p.rank = rank;
  p.elements = static_cast<uint32_t>(records.size());
  uint32_t kinds = 0;
  for (const data &d : records) kinds |= kind_flag(d);
  p.type_details = result_flags(kinds, p.elements);
  if (rank == 0) {
    p.type_details |= ISSCALAR;
  } else {
    p.type_details |= ISVECTOR | (records.size() == 1 ? uint32_t{ISONEELEMENT} : 0u) |
                      (records.empty() ? uint32_t{ISEMPTY} : 0u);
    p.shape_pointer = shape_of({static_cast<int64_t>(records.size())});
    p.element.depth = 1;
  }
  data *d = allocate_records(records.empty() ? 1 : records.size());
  for (std::size_t i = 0; i < records.size(); ++i) d[i] = records[i];
  p.data_pointer = d;
  return p;
}

pointer scalar(data d) { return value_of({d}, 0); }

data *records_of(const pointer &p) { return static_cast<data *>(p.data_pointer); }

// The components of a record, padded with zeros.
std::vector<double> parts(const data &d) {
  double c[8] = {};
  components(d, c);
  return {c, c + 8};
}

// Equal, or both NaN, with the sign of a zero.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

bool near(double got, double want, double tolerance) {
  if (tolerance == 0 || std::isnan(want) || std::isinf(want)) return same(got, want);
  return std::fabs(got - want) <= tolerance;
}

class Circular : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    pc_ = pointer{};
    pc_.rank = OPERATOR;
    pc_.element.operator_.verb = CIRCULAR;
  }
  void TearDown() override {
    while (top_ > &stack_[0]) dereferencepoint(top_--);
    Counted::TearDown();
  }

  // Pushes the values and the function numbers and runs CIRCULAR; returns
  // the error number (0 for none), the stack left as the call leaves it.
  int call(pointer values, pointer numbers) {
    push(values);
    push(numbers);
    int number = 0;
    testing::internal::CaptureStderr();
    recover([&] { circular(&top_, &pc_, nullptr, 0); }, &number);
    err_ = testing::internal::GetCapturedStderr();
    return number;
  }
  void push(pointer v) { *++top_ = v; }
  int height() const { return static_cast<int>(top_ - &stack_[0]); }
  const data &result(uint32_t i = 0) const { return records_of(*top_)[i]; }
  // The operations the last call counted besides its own one.
  double counted() const { return flopos - 1; }
  void pop() { dereferencepoint(top_--); }

  pointer stack_[16]{};
  pointer *top_ = &stack_[0];
  pointer pc_{};
  std::string err_;
};

// ---- The complex steps ------------------------------------------------

TEST(CircularSteps, CasesAndCounts) {
  struct step_case {
    const char *name;
    complex_number (*run)(const double *, uint64_t &);
    double in[4];
    complex_number want;
    uint64_t count;
  };
  auto log = [](const double *x, uint64_t &f) { return cf::log_step(x[0], x[1], f); };
  auto square = [](const double *x, uint64_t &f) { return cf::square_step(x[0], x[1], f); };
  auto root = [](const double *x, uint64_t &f) { return cf::root_step(x[0], x[1], f); };
  auto product = [](const double *x, uint64_t &f) {
    return cf::product_step(x[0], x[1], x[2], x[3], f);
  };
  auto quotient = [](const double *x, uint64_t &f) {
    return cf::quotient_step(x[0], x[1], x[2], x[3], f);
  };
  const step_case cases[] = {
      {"log -1", log, {-1, 0}, {0.0, PI}, 7},
      {"log -1-0i", log, {-1, -0.0}, {0.0, PI}, 7},
      {"log 0", log, {0, 0}, {-INF, 0.0}, 7},
      {"log i", log, {0, 1}, {0.0, PI / 2}, 7},
      {"square 2", square, {2, 0}, {4.0, 0.0}, 1},
      {"square NaN", square, {NAN_, 0}, {NAN_, 0.0}, 1},
      {"square 1e200+1e200i", square, {1e200, 1e200}, {INF, INF}, 6},
      {"square 1+2i", square, {1, 2}, {-3.0, 4.0}, 6},
      {"root 4", root, {4, 0}, {2.0, 0.0}, 3},
      {"root -4", root, {-4, 0}, {0.0, 2.0}, 4},
      {"root 2i", root, {0, 2}, {1.0, 1.0}, 5},
      {"root -2i", root, {0, -2}, {1.0, -1.0}, 5},
      {"root 1e-20+4i", root, {1e-20, 4}, {std::sqrt(2.0), std::sqrt(2.0)}, 5},
      {"root 3+4i", root, {3, 4}, {2.0, 1.0}, 14},
      {"product 2 3", product, {2, 0, 3, 0}, {6.0, 0.0}, 1},
      {"product 2 3i", product, {2, 0, 0, 3}, {0.0, 6.0}, 2},
      {"product 2i 3", product, {0, 2, 3, 0}, {0.0, 6.0}, 2},
      {"product 1+i 1-i", product, {1, 1, 1, -1}, {2.0, 0.0}, 6},
      {"product inf", product, {INF, 1, 0, 1}, {INF, INF}, 6},
      {"quotient 1/2", quotient, {1, 0, 2, 0}, {0.5, 0.0}, 1},
      {"quotient 2i/2", quotient, {0, 2, 2, 0}, {0.0, 1.0}, 5},
      {"quotient 2/i", quotient, {2, 0, 0, 1}, {0.0, -2.0}, 7},
      {"quotient i/i", quotient, {0, 1, 0, 1}, {1.0, 0.0}, 11},
      {"quotient 1/0", quotient, {1, 0, 0, 0}, {INF, 0.0}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t flops = 0;
    complex_number z = c.run(c.in, flops);
    EXPECT_TRUE(near(z.real, c.want.real, 4e-16)) << z.real;
    EXPECT_TRUE(near(z.imaginary, c.want.imaginary, 4e-16)) << z.imaginary;
    EXPECT_EQ(flops, c.count);
  }
}

// ---- Integers and reals -----------------------------------------------

// Each number is its library function, sine and cosine snapped below 1e-15
// and counting one operation each; an integer value is taken as a double;
// the result is always REAL with the value's subtype.
TEST_F(Circular, IntegersAndReals) {
  using F = double (*)(double);
  const F library[15] = {
      [](double x) { return std::atanh(x); },  [](double x) { return std::acosh(x); },
      [](double x) { return std::asinh(x); },  [](double x) { return std::sqrt(x * x - 1.0); },
      [](double x) { return std::atan(x); },   [](double x) { return std::acos(x); },
      [](double x) { return std::asin(x); },   [](double x) { return std::sqrt(1.0 - x * x); },
      [](double x) { return std::sin(x); },    [](double x) { return std::cos(x); },
      [](double x) { return std::tan(x); },    [](double x) { return std::sqrt(x * x + 1.0); },
      [](double x) { return std::sinh(x); },   [](double x) { return std::cosh(x); },
      [](double x) { return std::tanh(x); }};
  const double xs[] = {0, 0.5, -0.75, 2, 3, PI, 1e-20, -3.5, NAN_, INF};
  for (int n = -7; n <= 7; ++n) {
    for (double x : xs) {
      for (bool integer_value : {false, true}) {
        if (integer_value && (x != std::trunc(x) || std::isinf(x))) continue;
        SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(x) + (integer_value ? " int" : ""));
        data v = integer_value ? integer(static_cast<int64_t>(x), BOOLEAN_, DEG_ | NAMED)
                               : real(x, POLAR_, DEG_ | NAMED);
        ASSERT_EQ(call(value_of({v}), scalar(integer(n))), 0) << err_;
        double want = library[n + 7](x);
        if ((n == 1 || n == 2) && std::fabs(want) < 1e-15) want = 0.0;
        ASSERT_EQ(record_type(&result()), REAL);
        EXPECT_TRUE(same(result().Real.number, want)) << result().Real.number;
        EXPECT_EQ(result().Real.subtype, integer_value ? BOOLEAN_ : POLAR_);
        EXPECT_EQ(result().Real.subdetail, DEG_);
        EXPECT_EQ(top_->type_details & (KIND_FLAGS | COMPLEXED), uint32_t{HASREAL});
        EXPECT_EQ(counted(), (n == 1 || n == 2) ? 1.0 : 0.0);
        pop();
      }
    }
  }
  // The worked values: snapped sines and cosines, an unsnapped tangent.
  struct {
    int n;
    double x, want;
  } worked[] = {{1, PI, 0.0}, {2, PI / 2, 0.0}, {3, PI, std::tan(PI)}, {0, 1, 0.0},
                {0, 0.5, std::sqrt(0.75)}, {-4, 0, NAN_}, {4, 0, 1.0}, {-7, 1, INF}};
  for (const auto &w : worked) {
    ASSERT_EQ(call(scalar(real(w.x)), scalar(integer(w.n))), 0);
    EXPECT_TRUE(same(result().Real.number, w.want)) << w.n << " " << result().Real.number;
    pop();
  }
  EXPECT_NE(std::tan(PI), 0.0);
}

// ---- Complex numbers, quaternions, octonions ----------------------------

struct hyper_case {
  int n;
  double a, b;
  double re, im;
  double tolerance;  // 0: exact, zeros with their signs
  double complex_count, quaternion_count, octonion_count;
};

// The worked values: each is computed as a complex number, as the first two
// components of a quaternion and of an octonion, which keep their others;
// the counts differ by kind.
const hyper_case hyper_cases[] = {
    {1, PI, 0, 1.2246467991473532e-16, -0.0, 0, 6, 6, 0},
    {2, 0, 0, 1.0, -0.0, 0, 7, 7, 0},
    {6, 0, 0, 1.0, 0.0, 0, 6, 6, 0},
    {7, 0, 0, 0.0, 0.0, 0, 9, 9, 1},
    {1, 1, 1, 1.298458, 0.634964, 1e-6, 6, 6, 0},
    {2, 1, 1, 0.833730, -0.988898, 1e-6, 7, 7, 0},
    {5, 1, 1, 0.634964, 1.298458, 1e-6, 6, 6, 0},
    {6, 1, 1, 0.833730, 0.988898, 1e-6, 6, 6, 0},
    {6, 0, 1, 0.5403023058681398, 0.0, 0, 6, 6, 0},
    {3, 1.5, 0, 14.10141994717172, 0.0, 0, 10, 10, 1},
    {3, 0.3, 0.4, 0.2610736818416631, 0.4106334708425563, 0, 20, 20, 11},
    {3, PI / 2, 1e-310, 1.633123935319537e+16, 2.667093788113563e-278, 0, 16, 16, 7},
    {3, 0, 1, 0.0, 0.761594, 1e-6, 14, 14, 5},
    {3, 0, 400, 0.0, NAN_, 0, 14, 14, 5},
    {7, 1, 1, 1.083923, 0.271753, 1e-6, 19, 19, 11},
    {7, 0, 1, 0.0, 1.557408, 1e-6, 13, 13, 5},
    {4, 1e-17, 0.5, 0.8660254037844386, 0.0, 0, 10, 10, 9},
    {4, 0, INF, INF, INF, 0, 21, 21, 20},
    {4, 0, 1, 0.0, -0.0, 0, 11, 11, 10},
    {4, 3, 0, 3.162278, 0.0, 1e-6, 5, 5, 4},
    {4, 1, 1, 1.272020, 0.786151, 1e-6, 21, 21, 20},
    {4, NAN_, 0, 0.0, NAN_, 0, 6, 6, 5},
    {0, 2, 0, 0.0, 1.7320508075688772, 0, 7, 7, 5},
    {0, 0.5, 0, 0.866025, 0.0, 1e-6, 6, 6, 4},
    {0, 1, 1, 1.272020, -0.786151, 1e-6, 22, 22, 20},
    {0, 1, 1e-9, 3.162278e-5, -3.162278e-5, 1e-11, 13, 13, 11},
    {0, 1000, 1e-13, 0.0, -999.9995, 1e-4, 22, 22, 20},
    {0, 0, NAN_, INF, -INF, 0, 22, 22, 20},
    {0, NAN_, 0, 0.0, NAN_, 0, 7, 7, 5},
    {-1, 2, 0, PI / 2, -1.316958, 1e-6, 17, 17, 12},
    {-1, 1, 1, 0.666239, 1.061275, 1e-6, 32, 32, 27},
    {-2, 1.5, 0, 0.0, 0.9624236501192069, 0, 24, 25, 11},
    {-2, 0, 0, PI / 2, -0.0, 0, 18, 19, 12},
    {-2, -1, 0, PI, -0.0, 0, 18, 19, 12},
    {-2, -2, 0, PI, 1.316958, 1e-6, 17, 18, 11},
    {-2, 1, 1, 0.904557, -1.061275, 1e-6, 33, 34, 27},
    {-2, 2, -1.5, 0.6830311806109914, 1.6004100552346137, 0, 40, 41, 27},
    {-3, 0, 1, 0.0, INF, 0, 16, 16, 12},
    {-3, 0, -1, 0.0, -INF, 0, 15, 15, 11},
    {-3, 0, 0.5, 0.0, 0.549306, 1e-6, 15, 15, 11},
    {-3, 1, 0, PI / 4, -0.0, 1e-15, 27, 27, 23},
    {-3, 1, 1, 1.017222, 0.402359, 1e-6, 36, 36, 32},
    {-3, NAN_, 0, NAN_, NAN_, 0, 36, 36, 32},
    {-4, -1, 0, 0.0, 0.0, 0, 5, 5, 3},
    {-4, -1, 1e-9, 0.0, 0.0, 0, 5, 5, 3},
    {-4, 0, 0, 0.0, 1.0, 0, 13, 13, 10},
    {-4, -2, 0, -1.732051, 0.0, 1e-6, 11, 11, 8},
    {-4, 1, 0, 0.0, 0.0, 0, 12, 12, 9},
    {-4, 0, 1, 0.0, 1.414214, 1e-6, 28, 28, 25},
    {-4, -1.7, 0.2, -1.3822110849947975, 0.24598268939601206, 0, 37, 37, 34},
    {-5, 0, 0, 0.0, 0.0, 0, 14, 14, 11},
    {-5, 0, 1, 0.0, PI / 2, 1e-15, 20, 20, 17},
    {-5, 1, 1, 1.061275, 0.666239, 1e-6, 30, 30, 27},
    {-6, 0, 0, 0.0, PI / 2, 0, 23, 23, 12},
    {-6, 1.5, 0, 0.9624236501192069, 0.0, 0, 16, 16, 11},
    {-6, -0.5, 0, 1.1102230246251565e-16, -2.0943951023931957, 0, 23, 23, 12},
    {-6, -2, 0, 1.316958, -PI, 1e-6, 22, 22, 11},
    {-6, INF, 1, INF, PI / 4, 0, 32, 32, 27},
    {-6, 1e200, 1e200, INF, PI / 4, 1e-15, 32, 32, 27},
    {-7, 1.5, 0, 0.8047189562170503, -1.5707963267948966, 0, 21, 21, 14},
    {-7, 1, 0, INF, 0.0, 0, 21, 21, 14},
    {-7, -1, 0, -INF, 0.0, 0, 21, 21, 14},
    {-7, 0, 1e-17, 0.0, 0.0, 0, 21, 21, 14},
    {-7, 1, 1, 0.402359, 1.017222, 1e-6, 21, 21, 14},
};

data hyper_value(uint32_t kind, double a, double b) {
  switch (kind) {
    case COMPLEX: return complex(a, b, POLAR_, DEG_ | NAMED);
    case QUATERNION: {
      data d = quaternion(a, b, 5, 7, POLAR_);
      d.Quaternion.subdetail = DEG_;
      return d;
    }
    default: {
      data d = octonion({a, b, 3, 4, 5, 6, 7, 8}, POLAR_);
      d.Subarray.subdetail = DEG_;
      return d;
    }
  }
}

TEST_F(Circular, HypercomplexValues) {
  for (const hyper_case &c : hyper_cases) {
    for (uint32_t kind : {COMPLEX, QUATERNION, OCTONION}) {
      SCOPED_TRACE(std::to_string(c.n) + " of " + std::to_string(c.a) + " " +
                   std::to_string(c.b) + " kind " + std::to_string(kind));
      ASSERT_EQ(call(scalar(hyper_value(kind, c.a, c.b)), scalar(integer(c.n))), 0) << err_;
      const data &r = result();
      ASSERT_EQ(static_cast<uint32_t>(record_type(&r)), kind);
      // Polar values are taken as they are stored, and stay polar.
      EXPECT_EQ(r.Filler.subtype, POLAR_);
      EXPECT_EQ(r.Filler.subdetail, DEG_);
      std::vector<double> got = parts(r);
      EXPECT_TRUE(near(got[0], c.re, c.tolerance)) << got[0];
      EXPECT_TRUE(near(got[1], c.im, c.tolerance)) << got[1];
      if (kind == QUATERNION) {
        EXPECT_EQ(got[2], 5);
        EXPECT_EQ(got[3], 7);
      }
      if (kind == OCTONION) {
        for (int k = 2; k < 8; ++k) EXPECT_EQ(got[k], k + 1);
      }
      double want = kind == COMPLEX      ? c.complex_count
                    : kind == QUATERNION ? c.quaternion_count
                                         : c.octonion_count;
      EXPECT_EQ(counted(), want);
      EXPECT_EQ(top_->type_details & (KIND_FLAGS | COMPLEXED), ::kind_flag(kind));
      pop();
    }
  }
}

// The five kernels apply one element operation: the same value under the
// same number gives the same bits and counts whichever kernel runs it.
TEST_F(Circular, EveryKernelGivesTheSameBits) {
  std::vector<data> values;
  for (const hyper_case &c : hyper_cases) values.push_back(hyper_value(COMPLEX, c.a, c.b));
  std::vector<data> numbers;
  for (const hyper_case &c : hyper_cases) numbers.push_back(integer(c.n));
  auto bits = [](const data &d) {
    std::vector<double> p = parts(d);
    return std::vector<uint64_t>{std::bit_cast<uint64_t>(p[0]), std::bit_cast<uint64_t>(p[1])};
  };
  // Element by element, through the kernel for one value and one number.
  std::vector<std::vector<uint64_t>> one;
  double flops_one = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(call(scalar(values[i]), scalar(numbers[i])), 0);
    one.push_back(bits(result()));
    flops_one += counted();
    pop();
  }
  // Same shape, homogeneous and mixed (a real makes them mixed).
  for (bool mixed : {false, true}) {
    std::vector<data> v = values, n = numbers;
    if (mixed) {
      v.push_back(real(0.5));
      n.push_back(integer(1));
    }
    ASSERT_EQ(call(value_of(v), value_of(n)), 0) << err_;
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(bits(result(i)), one[i]) << i;
    EXPECT_EQ(counted(), flops_one + (mixed ? 1 : 0));
    pop();
  }
  // One number beside many values; one value beside many numbers.
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(call(value_of({values[i], values[i], real(2)}), scalar(numbers[i])), 0);
    EXPECT_EQ(bits(result(0)), one[i]);
    EXPECT_EQ(bits(result(1)), one[i]);
    pop();
    ASSERT_EQ(call(scalar(values[i]), value_of({numbers[i], numbers[i]})), 0);
    EXPECT_EQ(bits(result(1)), one[i]);
    pop();
  }
  for (data &d : values) dereferencedataelems(&d, 1);
}

// ---- Layouts, shapes and the result cell -------------------------------

TEST_F(Circular, ScalarExtensionAndShapes) {
  // A scalar number with a one-element vector of values keeps the vector.
  ASSERT_EQ(call(value_of({real(0.5)}), scalar(integer(1))), 0);
  EXPECT_EQ(top_->rank, 1);
  EXPECT_TRUE(top_->type_details & ISONEELEMENT);
  pop();
  // A scalar value with a one-element vector of numbers takes its shape.
  ASSERT_EQ(call(scalar(real(0.5)), value_of({integer(1)})), 0);
  EXPECT_EQ(top_->rank, 1);
  EXPECT_EQ(top_->elements, 1u);
  EXPECT_TRUE(top_->type_details & ISONEELEMENT);
  EXPECT_FALSE(top_->type_details & ISSCALAR);
  pop();
  // One value and a vector of numbers: the numbers' shape.
  ASSERT_EQ(call(scalar(integer(1)), value_of({integer(0), integer(-7), integer(2)})), 0);
  EXPECT_EQ(top_->elements, 3u);
  EXPECT_TRUE(same(result(0).Real.number, 0.0));
  EXPECT_TRUE(same(result(1).Real.number, INF));
  EXPECT_EQ(result(2).Real.number, std::cos(1.0));
  EXPECT_EQ(top_->type_details & KIND_FLAGS, uint32_t{HASREAL});
  pop();
  // Five values and a 1 x 1 matrix of one number: five results.
  pointer m = value_of({integer(2)});
  drop_block(m.shape_pointer);
  m.rank = 2;
  m.shape_pointer = shape_of({1, 1});
  m.type_details = (m.type_details & ~static_cast<uint32_t>(ISVECTOR)) | ISARRAY;
  ASSERT_EQ(call(value_of({real(0), real(1), real(2), real(3), real(4)}), m), 0);
  EXPECT_EQ(top_->rank, 1);
  EXPECT_EQ(top_->elements, 5u);
  EXPECT_EQ(result(4).Real.number, std::cos(4.0));
  pop();
  // A probable number makes the result probable.
  pointer p = scalar(integer(1));
  p.type_details |= ISPROBABLE;
  ASSERT_EQ(call(value_of({real(1), complex(1, 1)}), p), 0);
  EXPECT_TRUE(top_->type_details & ISPROBABLE);
  EXPECT_EQ(top_->type_details & (KIND_FLAGS | COMPLEXED),
            uint32_t{HASREAL | HASCOMPLEX | COMPLEXED});
  pop();
  // Empty values give an empty result, whatever the number.
  ASSERT_EQ(call(value_of({}), scalar(integer(9))), 0) << err_;
  EXPECT_EQ(top_->elements, 0u);
  pop();
  ASSERT_EQ(call(scalar(real(1)), value_of({})), 0) << err_;
  EXPECT_EQ(top_->elements, 0u);
  pop();
}

// A value's own name and the loader's mark of a hidden operand never reach
// the result: a selector's constant used as a value gives a visible result.
TEST_F(Circular, ResultsCarryNoNameNorMark) {
  data one = integer(1, OPERATION_, FIXED);
  ASSERT_EQ(call(scalar(one), scalar(integer(2))), 0);
  EXPECT_EQ(result().Real.subdetail, 0);
  EXPECT_EQ(result().Real.subtype, OPERATION_);
  pop();
}

// The checks in the order each kernel makes them.
TEST_F(Circular, RefusedArgumentsReportAndLeaveTheStack) {
  pointer cell{};
  cell.rank = FUNCTION;
  cell.type_details = ISFUNCTION;
  using element_record::file;
  struct refusal {
    const char *what;
    pointer values, numbers;
    int error;
  };
  std::vector<refusal> cases = {
      {"number 8", scalar(real(0.5)), scalar(integer(8)), 85},
      {"number -8", value_of({real(0.5), real(1)}), scalar(integer(-8)), 85},
      {"real number 2.0", scalar(real(0.5)), scalar(real(2.0)), 85},
      {"real number 0.0 among numbers", value_of({real(0.5), real(0.5)}),
       value_of({integer(1), real(0.0)}), 85},
      {"real number beside mixed values", value_of({real(0.5), complex(1, 1)}),
       scalar(real(1.0)), 85},
      {"characters on the left", value_of({ascii('a')}), scalar(integer(1)), 17},
      {"characters on the right", scalar(real(1)), value_of({ascii('a')}), 17},
      {"unicode", value_of({unicode(0x41)}), scalar(integer(1)), 17},
      {"shapes that differ", value_of({real(1), real(2)}),
       value_of({integer(1), integer(2), integer(3)}), 17},
      {"a function", value_of({real(1), real(2)}), cell, 17},
      {"a file value", scalar(file()), scalar(integer(1)), 994},
      // Two faults at once: the function number comes first with one
      // number, the value with one value.
      {"a file value and number 9", value_of({file(), file()}), scalar(integer(9)), 85},
      {"one file value and numbers 1 9", scalar(file()), value_of({integer(1), integer(9)}), 994},
      {"mixed: number 9 before a file", value_of({real(1), file(), complex(0, 1)}),
       value_of({integer(1), integer(9), integer(1)}), 85},
      {"mixed: a real number before a file", value_of({real(1), file(), complex(0, 1)}),
       value_of({integer(1), real(1), integer(1)}), 85},
      {"mixed: a file beside numbers", value_of({real(1), file(), complex(0, 1)}),
       value_of({integer(1), integer(1), integer(1)}), 994},
      {"mixed: a file beside a number", value_of({real(1), file(), complex(0, 1)}),
       scalar(integer(1)), 994},
      {"a file beside a nested number", value_of({real(1), file(), complex(0, 1)}),
       scalar(nested(value_of({integer(1), integer(2)}))), 162},
      {"a file beside a nested number of its own", value_of({real(1), file(), complex(0, 1)}),
       value_of({integer(1), nested(value_of({integer(1)})), integer(1)}), 162},
      {"a nested number beside values of one kind", value_of({real(1), real(2)}),
       value_of({integer(1), nested(value_of({integer(1)}))}), 85},
  };
  for (refusal &c : cases) {
    SCOPED_TRACE(c.what);
    // The value vectors that hold files announce them.
    for (pointer *p : {&c.values, &c.numbers})
      for (uint32_t i = 0; p->rank >= 0 && i < p->elements; ++i)
        if (record_type(&records_of(*p)[i]) == HANDLE) p->type_details |= HASFILE;
    ASSERT_EQ(call(c.values, c.numbers), c.error) << err_;
    EXPECT_NE(err_.find(errors(c.error)), std::string::npos) << err_;
    EXPECT_NE(err_.find("CIRCULAR"), std::string::npos) << err_;
    ASSERT_EQ(height(), 2);
    pop();
    pop();
  }
}

// An error part way leaves the results before it written, announced by the
// cell that holds them.
// An error part way empties the argument that was being written in place,
// whatever was written before the error; the other one stays as it was.
// A fresh result leaves both arguments as they were.
TEST_F(Circular, AnErrorPartWayEmptiesTheArgumentWrittenInPlace) {
  ASSERT_EQ(call(value_of({real(0.5), real(0.5), real(0.5)}),
                 value_of({integer(1), integer(2), integer(9)})),
            85);
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(top_[-1].type_details, uint32_t{ISVECTOR | ISEMPTY});
  EXPECT_EQ(top_[-1].data_pointer, nullptr);
  EXPECT_EQ(records_of(top_[0])[2].Integer.number, 9);
  pop();
  pop();
  pointer values = value_of({real(0.5), real(0.5), real(0.5)}), held = values;
  referencepoint(&held);
  ASSERT_EQ(call(values, value_of({integer(1), integer(2), integer(9)})), 85);
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(top_[-1].data_pointer, held.data_pointer);
  EXPECT_EQ(records_of(top_[-1])[0].Real.number, 0.5);
  EXPECT_EQ(records_of(top_[-1])[1].Real.number, 0.5);
  pop();
  pop();
  dereferencepoint(&held);
  // So it is when an element of a kind the cell does not count (a file)
  // stops a run of one kind; the file value goes with the argument.
  pointer with_file = value_of({integer(1), integer(2), element_record::file()});
  with_file.type_details |= HASFILE;
  ASSERT_EQ(call(with_file, scalar(integer(1))), 994);
  EXPECT_EQ(top_[-1].type_details, uint32_t{ISVECTOR | ISEMPTY});
}

// ---- Nested values and nested function numbers --------------------------

TEST_F(Circular, NestedValuesAndNumbers) {
  // A nested element of three reals under 1: three sines, in a holder of
  // its own; the element keeps its value's subtype, never a name.
  pointer three = value_of({real(0.1), real(0.2), real(0.3)});
  data inner = nested(three);
  inner.Subarray.subtype = POLAR_;
  inner.Subarray.subdetail = NAMED | DEG_;
  pointer v = value_of({real(1), inner});
  v.type_details |= STRUCTURED;
  ASSERT_EQ(call(v, scalar(integer(1))), 0) << err_;
  ASSERT_EQ(height(), 1);
  ASSERT_EQ(record_type(&result(1)), SUBARRAY);
  EXPECT_EQ(result(1).Subarray.subtype, POLAR_);
  EXPECT_EQ(result(1).Subarray.subdetail, DEG_);
  const pointer &got = *static_cast<const pointer *>(result(1).Subarray.pointer);
  EXPECT_EQ(block_count(result(1).Subarray.pointer), 1);
  ASSERT_EQ(got.elements, 3u);
  EXPECT_EQ(records_of(got)[2].Real.number, std::sin(0.3));
  EXPECT_EQ(top_->type_details & (STRUCTURED | HASREAL), uint32_t{STRUCTURED | HASREAL});
  pop();
  // So it does in a fresh result, when the value is held elsewhere too.
  data held_inner = nested(value_of({real(0.1), real(0.2)}));
  held_inner.Subarray.subtype = POLAR_;
  held_inner.Subarray.subdetail = NAMED | DEG_;
  pointer kept = value_of({real(1), held_inner});
  kept.type_details |= STRUCTURED;
  pointer held = kept;
  referencepoint(&held);
  ASSERT_EQ(call(held, scalar(integer(1))), 0) << err_;
  ASSERT_NE(top_->data_pointer, kept.data_pointer);
  EXPECT_EQ(result(1).Subarray.subtype, POLAR_);
  EXPECT_EQ(result(1).Subarray.subdetail, DEG_);
  EXPECT_EQ(records_of(kept)[1].Subarray.subdetail, NAMED | DEG_);
  pop();
  dereferencepoint(&kept);
  // Two levels down, each with its own number.
  pointer deep = nested_vector({nested_vector({value_of({real(0.5), real(1.5)})}),
                                value_of({real(2)})});
  ASSERT_EQ(call(deep, value_of({integer(2), integer(1)})), 0) << err_;
  const pointer &level1 = *static_cast<const pointer *>(result(0).Subarray.pointer);
  const pointer &level2 =
      *static_cast<const pointer *>(records_of(level1)[0].Subarray.pointer);
  EXPECT_EQ(records_of(level2)[1].Real.number, std::cos(1.5));
  const pointer &second = *static_cast<const pointer *>(result(1).Subarray.pointer);
  EXPECT_EQ(records_of(second)[0].Real.number, std::sin(2.0));
  pop();
  // A nested number beside a simple value: the numbers' shape, one result
  // each, and nothing but STRUCTURED announced by the kernel.
  ASSERT_EQ(call(value_of({real(0.5), complex(0, 1)}),
                 scalar(nested(value_of({integer(1), integer(2), integer(3)})))),
            0)
      << err_;
  const pointer &first = *static_cast<const pointer *>(result(0).Subarray.pointer);
  ASSERT_EQ(first.elements, 3u);
  EXPECT_EQ(records_of(first)[2].Real.number, std::tan(0.5));
  EXPECT_EQ(top_->type_details & (STRUCTURED | KIND_FLAGS), uint32_t{STRUCTURED});
  pop();
  // One value beside numbers one of which is nested.
  pointer numbers = value_of({integer(1), nested(value_of({integer(2), integer(3)}))});
  numbers.type_details |= STRUCTURED;
  ASSERT_EQ(call(scalar(real(0.5)), numbers), 0) << err_;
  EXPECT_EQ(result(0).Real.number, std::sin(0.5));
  const pointer &pair = *static_cast<const pointer *>(result(1).Subarray.pointer);
  EXPECT_EQ(records_of(pair)[1].Real.number, std::tan(0.5));
  pop();
  // Nested value beside numbers 1 9: 85 from the nested call.
  ASSERT_EQ(call(scalar(nested(value_of({real(1), real(2)}))),
                 value_of({integer(1), integer(9)})),
            85);
  pop();
  pop();
  // A nested value and a nested number that do not conform; characters in
  // a nested value.
  pointer a = value_of({real(1), nested(value_of({real(1), real(2)}))});
  a.type_details |= STRUCTURED;
  pointer b = value_of({integer(1), nested(value_of({integer(1), integer(2), integer(3)}))});
  b.type_details |= STRUCTURED;
  ASSERT_EQ(call(a, b), 17);
  pop();
  pop();
  pointer c = value_of({real(1), nested(value_of({ascii('x')}))});
  c.type_details |= STRUCTURED;
  ASSERT_EQ(call(c, scalar(integer(1))), 17);
  pop();
  pop();
}

TEST_F(Circular, NestingBeyondTheBoundIs994) {
  pointer v = scalar(real(1));
  for (int k = 0; k < 300; ++k) v = nested_vector({v});
  ASSERT_EQ(call(v, scalar(integer(1))), 994) << err_;
  ASSERT_EQ(height(), 2);
}

// ---- The storage rule ---------------------------------------------------

TEST_F(Circular, StorageRule) {
  // Values held elsewhere get a fresh result; the holder's are unchanged.
  pointer kept = value_of({real(0.5), real(1)});
  pointer v = kept;
  referencepoint(&v);
  ASSERT_EQ(call(v, scalar(integer(1))), 0);
  EXPECT_NE(top_->data_pointer, kept.data_pointer);
  EXPECT_EQ(records_of(kept)[0].Real.number, 0.5);
  EXPECT_EQ(block_count(kept.data_pointer), 1);
  pop();
  dereferencepoint(&kept);
  // Values held once are written in place.
  pointer once = value_of({real(0.5), real(1)});
  void *block = once.data_pointer;
  ASSERT_EQ(call(once, scalar(integer(1))), 0);
  EXPECT_EQ(top_->data_pointer, block);
  pop();
  // One block held exactly twice, as both arguments: in place, held once.
  pointer self = value_of({integer(1), integer(2), integer(3)});
  pointer twice = self;
  referencepoint(&twice);
  ASSERT_EQ(call(self, twice), 0);
  EXPECT_EQ(top_->data_pointer, self.data_pointer);
  EXPECT_EQ(block_count(top_->data_pointer), 1);
  EXPECT_EQ(result(0).Real.number, std::sin(1.0));
  EXPECT_EQ(result(1).Real.number, std::cos(2.0));
  EXPECT_EQ(result(2).Real.number, std::tan(3.0));
  pop();
  // One value over numbers held once: the numbers' block takes the result.
  pointer numbers = value_of({integer(1), integer(2)});
  block = numbers.data_pointer;
  ASSERT_EQ(call(scalar(complex(1, 1)), numbers), 0);
  EXPECT_EQ(top_->data_pointer, block);
  EXPECT_EQ(record_type(&result(1)), COMPLEX);
  pop();
}

// An octonion result always has a block of its own: written in place, the
// old block is given up, and one that another value shares is never
// written.
TEST_F(Circular, OctonionResultsInNewBlocks) {
  pointer v = value_of({octonion({0.5, 1, 2}), octonion({1.5, 0, 3})});
  // Another vector shares the first element's octonion block.
  data shared = records_of(v)[0];
  referencedataelems(&shared, 1);
  pointer other = value_of({shared});
  void *old = shared.Subarray.pointer;
  ASSERT_EQ(call(v, scalar(integer(1))), 0);
  EXPECT_EQ(top_->data_pointer, v.data_pointer);  // in place
  EXPECT_NE(result(0).Subarray.pointer, old);
  EXPECT_EQ(result(0).Subarray.name_pointer, nullptr);
  EXPECT_EQ(block_count(result(0).Subarray.pointer), 1);
  EXPECT_EQ(block_count(old), 1);
  EXPECT_EQ(parts(records_of(other)[0])[0], 0.5);
  EXPECT_EQ(parts(result(0))[2], 2);
  pop();
  dereferencepoint(&other);
  // One octonion over a vector of numbers: a new block for each result,
  // none taken for a number's record.
  ASSERT_EQ(call(scalar(octonion({0.5})), value_of({integer(1), integer(2)})), 0);
  EXPECT_NE(result(0).Subarray.pointer, result(1).Subarray.pointer);
  EXPECT_EQ(parts(result(1))[0], std::cos(0.5) * std::cosh(0.0));
  pop();
}

// A nested value written in place gives up the element it replaces; a
// variable holding that element keeps it.
TEST_F(Circular, NestedInPlaceKeepsOtherHolders) {
  pointer inner = value_of({real(0.5), real(1.5)});
  pointer held = inner;
  referencepoint(&held);
  pointer v = nested_vector({inner, value_of({real(2)})});
  ASSERT_EQ(call(v, scalar(integer(1))), 0) << err_;
  EXPECT_EQ(top_->data_pointer, v.data_pointer);
  EXPECT_EQ(records_of(held)[0].Real.number, 0.5);
  EXPECT_EQ(block_count(held.data_pointer), 1);
  const pointer &got = *static_cast<const pointer *>(result(0).Subarray.pointer);
  EXPECT_EQ(records_of(got)[0].Real.number, std::sin(0.5));
  pop();
  dereferencepoint(&held);
}

// Memory running out at any allocation of a call with octonion and nested
// results: 27, and whatever is left on the stack holds everything it
// points to and nothing else.
TEST_F(Circular, FailedAllocationsLeaveNothingBehind) {
  for (bool shared : {false, true}) {
    for (int64_t k = 0;; ++k) {
      SCOPED_TRACE(std::to_string(k) + (shared ? " fresh" : " in place"));
      pointer v = value_of({octonion({0.5, 1}), nested(value_of({real(1), octonion({2})})),
                            complex(1, 1)});
      v.type_details |= STRUCTURED;
      // Held elsewhere, the values get a fresh result and keep their own.
      pointer kept{};
      if (shared) {
        kept = v;
        referencepoint(&kept);
      }
      push(v);
      push(value_of({integer(1), integer(-2), integer(3)}));
      int e = 0;
      fail_allocation_after(k);
      testing::internal::CaptureStderr();
      recover([&] { circular(&top_, &pc_, nullptr, 0); }, &e);
      testing::internal::GetCapturedStderr();
      fail_allocation_after(-1);
      A_Problem = 0;
      while (height() > 0) pop();
      if (shared) {
        EXPECT_EQ(parts(records_of(kept)[0])[0], 0.5);
        dereferencepoint(&kept);
      }
      if (e == 0) break;
      EXPECT_EQ(e, 27);
    }
  }
}

TEST_F(Circular, CountsOperations) {
  double before = operations;
  ASSERT_EQ(call(value_of({real(1), real(2), complex(1, 1)}), scalar(integer(2))), 0);
  EXPECT_EQ(operations - before, 3.0);
  EXPECT_EQ(flopos, 1 + 1 + 1 + 7);
  pop();
  // A nested call adds its elements and operations to the caller's.
  before = operations;
  pointer v = value_of({real(1), nested(value_of({real(1), real(2)}))});
  v.type_details |= STRUCTURED;
  ASSERT_EQ(call(v, scalar(integer(1))), 0);
  EXPECT_EQ(operations - before, 4.0);
  EXPECT_EQ(flopos, 1 + 1 + 2);
  pop();
}

// ---- Across the workers --------------------------------------------------

class CircularParallel : public Circular {
 protected:
  void SetUp() override {
    Circular::SetUp();
    ASSERT_EQ(threads_.start(4), 4u);
    install_slice(CIRCULAR, vec_circular);
  }
  void TearDown() override {
    threads_.stop();
    Circular::TearDown();
  }
  // Every processor's count of the last call.
  double all_flops() const {
    double sum = 0;
    for (uint32_t p = 0; p < processors; ++p) sum += from_coprocessor[p].floperats;
    return sum;
  }
  worker_threads threads_;
};

// Long calls of every layout, split and not: the same bits, kinds, flags and
// counts. Complex values run every number through every step.
TEST_F(CircularParallel, SameAsSerial) {
  constexpr int64_t N = 9000;
  auto values = [](bool mixed) {
    std::vector<data> r;
    for (int64_t k = 0; k < N; ++k) {
      double a = 0.001 * static_cast<double>(k % 3001) - 1.5, b = 0.37 - 0.0003 * static_cast<double>(k % 2503);
      if (!mixed) r.push_back(complex(a, k % 7 == 0 ? 0.0 : b));
      else if (k % 997 == 5) r.push_back(octonion({a, b, 1, 2}));
      else if (k % 1500 == 10) r.push_back(nested(value_of({real(a), complex(a, b)})));
      else if (k % 3 == 0) r.push_back(quaternion(a, b, 3, 4));
      else if (k % 3 == 1) r.push_back(integer(k % 5));
      else r.push_back(complex(a, b));
    }
    pointer v = value_of(r);
    if (mixed) v.type_details |= STRUCTURED;
    return v;
  };
  auto numbers = [] {
    std::vector<data> r;
    for (int64_t k = 0; k < N; ++k) r.push_back(integer(k % 15 - 7));
    return value_of(r);
  };
  auto run_all = [&](int64_t min_parallel) {
    MIN_PARALLEL = min_parallel;
    std::vector<std::vector<uint64_t>> out;
    std::vector<uint32_t> flags;
    for (int layout = 0; layout < 6; ++layout) {
      int e = 0;
      const uint64_t posted = jobs_posted();
      if (layout == 0) e = call(values(false), numbers());                  // LvRvs
      if (layout == 1) e = call(values(true), numbers());                   // LvcRvs
      if (layout == 2) e = call(values(false), scalar(integer(-6)));        // LvRs
      if (layout == 3) e = call(values(true), scalar(integer(3)));          // LvcRs
      if (layout == 4) e = call(scalar(complex(0.3, -0.4)), numbers());     // LsRvs
      if (layout == 5) {
        // A nested number beside every value.
        std::vector<data> r;
        for (int64_t k = 0; k < N; ++k) r.push_back(real(0.001 * static_cast<double>(k)));
        e = call(value_of(r), scalar(nested(value_of({integer(1), integer(-2)}))));
      }
      EXPECT_EQ(e, 0) << err_;
      EXPECT_EQ(jobs_posted() - posted, min_parallel < N ? 1u : 0u) << layout;
      flags.push_back(top_->type_details);
      std::vector<uint64_t> counts{std::bit_cast<uint64_t>(all_flops())};
      out.push_back(counts);
      for (uint32_t i = 0; i < top_->elements; ++i) {
        const data &d = result(i);
        std::vector<uint64_t> p{static_cast<uint64_t>(record_type(&d))};
        auto add = [&](const data &x) {
          for (double c : parts(x)) p.push_back(std::bit_cast<uint64_t>(c));
        };
        if (record_type(&d) == SUBARRAY) {
          const pointer &inner = *static_cast<const pointer *>(d.Subarray.pointer);
          for (uint32_t j = 0; j < inner.elements; ++j) add(records_of(inner)[j]);
        } else {
          add(d);
        }
        out.push_back(p);
      }
      pop();
    }
    return std::make_pair(out, flags);
  };
  auto serial = run_all(1000000);
  auto parallel = run_all(100);
  EXPECT_EQ(serial.second, parallel.second);
  ASSERT_EQ(serial.first.size(), parallel.first.size());
  EXPECT_TRUE(serial.first == parallel.first);
}

// A number out of range in any share is reported by the call itself, once
// every worker is done. The arguments are then left as one processor
// leaves them: the values written in place emptied, the values of a fresh
// result as they were, the numbers as they were; nothing is left behind.
TEST_F(CircularParallel, ErrorsInSlices) {
  MIN_PARALLEL = 100;
  // Which arguments something else holds too: none (the result goes over
  // the values), the values (over the numbers), both (a fresh block).
  enum { none, values_held, both_held };
  for (std::size_t at : {std::size_t{8500}, std::size_t{5}}) {
    for (int held : {none, values_held, both_held}) {
      SCOPED_TRACE(testing::Message() << at << " " << held);
      std::vector<data> v, n;
      for (std::size_t k = 0; k < 9000; ++k) {
        v.push_back(k % 2 ? real(0.5) : octonion({0.5}));
        n.push_back(integer(k == at ? 9 : 1));
      }
      pointer values = value_of(v), numbers = value_of(n), other[2] = {values, numbers};
      if (held != none) referencepoint(&other[0]);
      if (held == both_held) referencepoint(&other[1]);
      EXPECT_EQ(call(values, numbers), 85);
      EXPECT_NE(err_.find("85 - "), std::string::npos);
      EXPECT_FALSE(job_under_way);
      ASSERT_EQ(height(), 2);
      const bool values_whole = held != none, numbers_whole = held != values_held;
      if (values_whole) {
        EXPECT_EQ(top_[-1].data_pointer, values.data_pointer);
        for (std::size_t k = 0; k < 9000; ++k)
          ASSERT_EQ(record_type(&records_of(top_[-1])[k]), k % 2 ? REAL : OCTONION) << k;
      } else {
        EXPECT_EQ(top_[-1].type_details, uint32_t{ISVECTOR | ISEMPTY});
        EXPECT_EQ(top_[-1].data_pointer, nullptr);
      }
      if (numbers_whole) {
        EXPECT_EQ(top_[0].data_pointer, numbers.data_pointer);
        EXPECT_EQ(records_of(top_[0])[at].Integer.number, 9);
        EXPECT_EQ(records_of(top_[0])[at ^ 1].Integer.number, 1);
      } else {
        EXPECT_EQ(top_[0].type_details, uint32_t{ISVECTOR | ISEMPTY});
      }
      pop();
      pop();
      if (held != none) dereferencepoint(&other[0]);
      if (held == both_held) dereferencepoint(&other[1]);
    }
  }
}

// The workers stop at an interrupt; the call then empties the result.
TEST_F(CircularParallel, AnInterruptStopsTheWorkers) {
  MIN_PARALLEL = 1000;
  std::vector<data> r;
  for (int64_t k = 0; k < 30000; ++k) r.push_back(real(0.001 * static_cast<double>(k)));
  note_interrupt(SIGINT);
  testing::internal::CaptureStdout();
  EXPECT_EQ(call(value_of(r), scalar(integer(1))), -1000 - SIGINT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n** User interrupt. **\n");
  EXPECT_EQ(A_Problem, 1);
  A_Problem = 0;
  ASSERT_EQ(height(), 1);
  EXPECT_EQ(top_->elements, 0u);
  EXPECT_EQ(top_->data_pointer, nullptr);
}

}  // namespace
