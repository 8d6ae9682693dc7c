// Hypercomplex forms and signs: the scalar functions convert to cartesian
// form and back around every computation, so the conversions are pinned to
// the last bit, and so are the operation counts the statistics report.
#include "foundation/hypercomplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "machine/coprocessor.h"
#include "machine/statistics.h"

namespace {

// The trailing underscore keeps the name apart from the nan function of <cmath>.
const double nan_ = std::nan("");

// Copying the bytes tells apart values that == calls equal, such as 0.0 and -0.0, and memcpy does
// so without breaking the aliasing rules.
uint64_t bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Identical doubles: the sign of a zero counts, and a NaN equals a NaN.
testing::AssertionResult Same(double got, double want) {
  // NaNs match whatever their sign and payload, so a test that cares about those must look at the
  // bits itself.
  if (bits(got) == bits(want) || (std::isnan(got) && std::isnan(want)))
    return testing::AssertionSuccess();
  // The %a form is exact, so two values one bit apart never print alike. A double takes at most 24
  // characters this way, which leaves room to spare in the buffer.
  char text[96];
  std::snprintf(text, sizeof text, "%a is not %a", got, want);
  return testing::AssertionFailure() << text;
}

// Distance in units in the last place, for numbers of one sign.
uint64_t ulps(double a, double b) {
  // Doubles of one sign are ordered like their bit patterns, so neighbours differ by 1. Across
  // signs the distance is huge: 0.0 and -0.0 are 2^63 apart, and a flipped sign fails any small
  // bound.
  uint64_t x = bits(a), y = bits(b);
  return x > y ? x - y : y - x;
}

class Hypercomplex : public testing::Test {
 protected:
  void SetUp() override { reset_thread_flops(); }

  // The operations one call adds.
  template <class Call>
  uint64_t flops_of(Call call) {
    // Taking a difference makes the result independent of what the thread had counted before the
    // call.
    uint64_t before = thread_flops();
    call();
    return thread_flops() - before;
  }
};

TEST_F(Hypercomplex, PolarComplex) {
  struct row {
    double re, im, magnitude, angle;
  };
  // Half a step above 1.0 is 2^-53, about 1.11e-16, so adding 1.1e-16 gives 1.0 again and 1.2e-16
  // does not. Below 1.0 half a step is 2^-54, about 5.6e-17, so -5e-17 vanishes and -1e-16 counts.
  // A NaN real part goes into the magnitude, while the angle stays 0.
  const row rows[] = {
      {-1, 0, 1, PI},
      {-1, -0.0, 1, PI},  // a negative zero is no turn below the axis
      {0, 0, 0, 0},
      {2, -0.0, 2, 0},
      {3, 4, 5, std::atan2(4.0, 3.0)},
      {1, 1e-17, 1, 0},     // negligible next to 1.0
      {-2, -1e-17, 2, PI},  // negligible, on the negative side
      // Negligible is what vanishes when added to 1.0, which is finer below
      // 1.0 than above it.
      {1, 1.1e-16, 1, 0},
      {1, 1.2e-16, 1, std::atan2(1.2e-16, 1.0)},
      {-1, -5e-17, 1, PI},
      {1, -1e-16, 1, std::atan2(-1e-16, 1.0)},
      {0, -3, 3, -PI / 2},
      {nan_, 0, nan_, 0},
  };
  for (const row &r : rows) {
    complex_number c{r.re, r.im}, p;
    polarcomplex(&p, &c);
    EXPECT_TRUE(Same(p.real, r.magnitude)) << r.re << " " << r.im;
    EXPECT_TRUE(Same(p.imaginary, r.angle)) << r.re << " " << r.im;
  }
}

TEST_F(Hypercomplex, MagnitudeIsTheRootOfTheSumOfSquares) {
  // Chosen so that hypot would differ in the last bit.
  complex_number c{-0.60977692700805619, -1.857857346002644}, p;
  polarcomplex(&p, &c);
  // The expected value is written as an expression and compared to the bit, so it relies on both
  // sides rounding alike. A fused multiply-add on one side only could change the last bit.
  EXPECT_TRUE(Same(p.real, std::sqrt(c.real * c.real + c.imaginary * c.imaginary)));
  // This checks the sample, not the function: if hypot gave the same bits here, the line above
  // could no longer tell the two formulas apart. The other EXPECT_FALSE lines on Same serve the
  // same end.
  EXPECT_FALSE(Same(p.real, std::hypot(c.real, c.imaginary)));
}

TEST_F(Hypercomplex, CartesianComplexGivesExactZerosAtRightAngles) {
  struct row {
    double m, t, re, im;
  };
  // Plain library calls would miss these zeros: the cosine of the double nearest pi/2 is about
  // 6.1e-17 and the sine of the one nearest pi about 1.2e-16. The zeros must also be positive,
  // since Same compares signs. The PI / 3 row shows that other angles give the plain products.
  const row rows[] = {
      {1, PI / 2, 0, 1},
      {2, PI, -2, 0},
      {2, -PI / 2, 0, -2},
      {3, 0, 3, 0},
      {2, PI / 3, 2 * std::cos(PI / 3), 2 * std::sin(PI / 3)},
  };
  for (const row &r : rows) {
    complex_number p{r.m, r.t}, c;
    cartesiancomplex(&c, &p);
    EXPECT_TRUE(Same(c.real, r.re)) << r.m << " " << r.t;
    EXPECT_TRUE(Same(c.imaginary, r.im)) << r.m << " " << r.t;
  }
}

TEST_F(Hypercomplex, QuaternionForms) {
  quaternion_number q{0, 0, 2, 0}, p, back;
  polarquat(&p, &q);
  EXPECT_TRUE(Same(p.real, 2));
  EXPECT_TRUE(Same(p.i, 0));
  EXPECT_TRUE(Same(p.j, PI / 2));
  EXPECT_TRUE(Same(p.k, 0));
  cartesianquat(&back, &p);
  // Multiplying by the library's cosine of PI / 2 would leave about 1.2e-16 here, so the exact
  // zero at right angles is needed for quaternions too.
  EXPECT_TRUE(Same(back.real, 0));
  EXPECT_TRUE(Same(back.i, 0));
  EXPECT_TRUE(Same(back.j, 2));
  EXPECT_TRUE(Same(back.k, 0));

  // Each angle sets one component against the root of the squares before it: i against real gives
  // atan2(1, 1) = PI / 4, j stands against sqrt(1 + 1) and k against sqrt(1 + 1 + 1). The
  // magnitude is sqrt(4) = 2.
  quaternion_number ones{1, 1, 1, 1};
  polarquat(&p, &ones);
  EXPECT_TRUE(Same(p.real, 2));
  EXPECT_TRUE(Same(p.i, PI / 4));
  EXPECT_TRUE(Same(p.j, std::atan2(1.0, std::sqrt(2.0))));
  EXPECT_TRUE(Same(p.k, std::atan2(1.0, std::sqrt(3.0))));
}

TEST_F(Hypercomplex, QuaternionMagnitudeSumsUpwards) {
  // Chosen so that other orders of the sum change the last bit.
  const double r = -0.71613175823867437, i = -1.713255051899792, j = -2.8095915217039722,
               k = -2.5344138678387047;
  quaternion_number q{r, i, j, k}, p;
  polarquat(&p, &q);
  // Addition groups from the left, so this is ((r*r + i*i) + j*j) + k*k. Pairing the terms or
  // starting from k rounds differently, as the next two checks show.
  EXPECT_TRUE(Same(p.real, std::sqrt(r * r + i * i + j * j + k * k)));
  EXPECT_FALSE(Same(p.real, std::sqrt((r * r + i * i) + (j * j + k * k))));
  EXPECT_FALSE(Same(p.real, std::sqrt(k * k + j * j + i * i + r * r)));
}

TEST_F(Hypercomplex, QuaternionProductsRunLeftToRight) {
  // Chosen so that grouping the cosines first changes the last bit.
  const double m = 3, a = -0.1754872050586056, b = -2.5534497595729997,
               g = 0.41908289221257977;
  quaternion_number p{m, a, b, g}, c;
  cartesianquat(&c, &p);
  // Grouped from the left, the magnitude is multiplied in first and each cosine after it rounds
  // once more.
  EXPECT_TRUE(Same(c.real, m * std::cos(a) * std::cos(b) * std::cos(g)));
  EXPECT_FALSE(Same(c.real, m * (std::cos(a) * (std::cos(b) * std::cos(g)))));
  EXPECT_TRUE(Same(c.i, m * std::sin(a) * std::cos(b) * std::cos(g)));
  EXPECT_TRUE(Same(c.j, m * std::sin(b) * std::cos(g)));
  EXPECT_TRUE(Same(c.k, m * std::sin(g)));
}

TEST_F(Hypercomplex, QuaternionAnglesSurviveARoundTrip) {
  // The third row has j and k at 0, so their angles are 0 and must come back as positive zeros or
  // within four of the smallest steps above.
  const quaternion_number rows[] = {
      {1, 2, 3, 4}, {-1, 0.5, -2, 0.25}, {0.3, -0.7, 0, 0}, {-5, -5, 5, -5}};
  for (const quaternion_number &q : rows) {
    quaternion_number p, c, again;
    polarquat(&p, &q);
    cartesianquat(&c, &p);
    polarquat(&again, &c);
    EXPECT_LE(ulps(again.real, p.real), 4u) << q.real;
    EXPECT_LE(ulps(again.i, p.i), 4u) << q.real;
    EXPECT_LE(ulps(again.j, p.j), 4u) << q.real;
    EXPECT_LE(ulps(again.k, p.k), 4u) << q.real;
  }
}

// Index 0 is the real part or, in polar form, the magnitude; 1 to 7 are the other components or
// the angles. No range check is made, so t must stay within 0 to 7.
double component(const octonion &o, int t) {
  const double x[8] = {o.real, o.i, o.j, o.k, o.l, o.m, o.n, o.o};
  return x[t];
}

TEST_F(Hypercomplex, OctonionUnitHasNoAngles) {
  octonion one{1, 0, 0, 0, 0, 0, 0, 0}, p, back;
  polarocto(&p, &one);
  cartesianocto(&back, &p);
  for (int t = 0; t < 8; ++t) {
    EXPECT_TRUE(Same(component(p, t), t == 0 ? 1 : 0)) << t;
    EXPECT_TRUE(Same(component(back, t), t == 0 ? 1 : 0)) << t;
  }
}

TEST_F(Hypercomplex, OctonionAnglesUseOnlyTheComponentsInUse) {
  // Five components in use: the last angle is a full turn's, the ones
  // before it lie in [0, PI], and the angles after it are 0.
  octonion o{0.53231475699267872, 0.12498891289053438, -1.6174176682917689,
             1.7213443909978041, -0.69073359062909834, 0, 0, 0};
  octonion p;
  polarocto(&p, &o);
  const double x0 = o.real, x1 = o.i, x2 = o.j, x3 = o.k, x4 = o.l;
  // The values are chosen so that summing the squares downwards would
  // change the last bit of both.
  EXPECT_TRUE(Same(p.real, std::sqrt(x0 * x0 + x1 * x1 + x2 * x2 + x3 * x3 + x4 * x4)));
  EXPECT_FALSE(Same(p.real, std::sqrt(x4 * x4 + x3 * x3 + x2 * x2 + x1 * x1 + x0 * x0)));
  // Each angle but the last sets the root of all later squares against one component. A root is
  // never negative, so these angles lie in [0, PI] and lose the sign of what follows.
  EXPECT_TRUE(Same(p.i, std::atan2(std::sqrt(x1 * x1 + x2 * x2 + x3 * x3 + x4 * x4), x0)));
  EXPECT_FALSE(Same(p.i, std::atan2(std::sqrt(x4 * x4 + x3 * x3 + x2 * x2 + x1 * x1), x0)));
  EXPECT_TRUE(Same(p.j, std::atan2(std::sqrt(x2 * x2 + x3 * x3 + x4 * x4), x1)));
  EXPECT_TRUE(Same(p.k, std::atan2(std::sqrt(x3 * x3 + x4 * x4), x2)));
  // The last angle takes x4 itself rather than a root, so it alone carries the sign of x4, here
  // negative.
  EXPECT_TRUE(Same(p.l, std::atan2(x4, x3)));
  EXPECT_LT(p.l, 0);
  EXPECT_TRUE(Same(p.m, 0));
  EXPECT_TRUE(Same(p.n, 0));
  EXPECT_TRUE(Same(p.o, 0));
}

TEST_F(Hypercomplex, OctonionSinesMultiplyFromTheMagnitudeOn) {
  // Chosen so that multiplying the sines first changes the last bit.
  const double m = 2, p1 = 1.8863994606781596, p2 = -1.4694058285970439,
               p3 = -0.90819302701657989, p4 = -0.81453136016713579;
  octonion p{m, p1, p2, p3, p4, 0, 0, 0}, c;
  cartesianocto(&c, &p);
  // The running product grows by one sine per component, and k and l share it. Swapping the two
  // factors of one multiplication changes no bit, but regrouping three or more can.
  double p3_ = m * std::sin(p1) * std::sin(p2) * std::sin(p3);
  EXPECT_TRUE(Same(c.real, m * std::cos(p1)));
  EXPECT_TRUE(Same(c.i, std::cos(p2) * (m * std::sin(p1))));
  EXPECT_TRUE(Same(c.j, std::cos(p3) * (m * std::sin(p1) * std::sin(p2))));
  EXPECT_TRUE(Same(c.k, std::cos(p4) * p3_));
  EXPECT_FALSE(Same(c.k, std::cos(p4) * (m * (std::sin(p1) * (std::sin(p2) * std::sin(p3))))));
  EXPECT_TRUE(Same(c.l, p3_ * std::sin(p4)));
  EXPECT_TRUE(Same(c.m, 0) && Same(c.n, 0) && Same(c.o, 0));
}

TEST_F(Hypercomplex, OctonionRoundTrips) {
  const octonion rows[] = {
      {1, 2, 3, 4, 5, 0, 0, 0},     {1, 2, 3, 4, 5, 6, 0, 0},
      {1, 2, 3, 4, 5, 6, 7, 0},     {1, -2, 3, -4, 5, -6, 7, -8},
      {-1, 0.5, 0, 0, 0, 0, -3, 0}, {0, 0, 0, 0, 0, 0, 0, 2},
  };
  for (const octonion &o : rows) {
    octonion p, back;
    polarocto(&p, &o);
    cartesianocto(&back, &p);
    for (int t = 0; t < 8; ++t) {
      double want = component(o, t), got = component(back, t);
      // The bound is absolute, 1.6e-13, so that a component of 0 may come back as a tiny residue,
      // which no relative bound would accept.
      EXPECT_NEAR(got, want, 1e-14 * 16) << "component " << t << " of " << o.o;
    }
    // The angles before the last one in use lie in [0, PI].
    int n = o.o != 0 ? 8 : o.n != 0 ? 7 : o.m != 0 ? 6 : 5;
    // With n components in use the last angle is number n - 1, and it may be negative, so the loop
    // stops before it. The row with -3 has n = 7: angles 1 to 5 are checked, and the sixth,
    // atan2(-3, 0) = -PI / 2, is not.
    for (int t = 1; t <= n - 2; ++t) {
      EXPECT_GE(component(p, t), 0) << t;
      EXPECT_LE(component(p, t), PI) << t;
    }
  }
}

// Each conversion runs once into a separate object and once onto its own argument. Storing the
// magnitude before the angles have read the old real part would make the two differ.
TEST_F(Hypercomplex, ResultMayBeTheArgument) {
  complex_number c{3, -4}, c2 = c, cr;
  polarcomplex(&cr, &c);
  polarcomplex(&c2, &c2);
  EXPECT_TRUE(Same(c2.real, cr.real) && Same(c2.imaginary, cr.imaginary));
  // Both copies get a fresh polar value, because the conversion above has overwritten c2.
  c = c2 = {2, 1};
  cartesiancomplex(&cr, &c);
  cartesiancomplex(&c2, &c2);
  EXPECT_TRUE(Same(c2.real, cr.real) && Same(c2.imaginary, cr.imaginary));

  quaternion_number q{1, -2, 3, -4}, q2 = q, qr;
  polarquat(&qr, &q);
  polarquat(&q2, &q2);
  // memcmp compares the whole objects, so here even the sign of a zero must agree.
  EXPECT_EQ(std::memcmp(&q2, &qr, sizeof q), 0);
  q = q2 = {2, 0.5, -0.25, 1};
  cartesianquat(&qr, &q);
  cartesianquat(&q2, &q2);
  EXPECT_EQ(std::memcmp(&q2, &qr, sizeof q), 0);

  octonion o{1, -2, 3, -4, 5, -6, 7, -8}, o2 = o, orr;
  polarocto(&orr, &o);
  polarocto(&o2, &o2);
  EXPECT_EQ(std::memcmp(&o2, &orr, sizeof o), 0);
  o = o2 = {2, 0.5, 1, 1.5, 2, 2.5, 0.5, -1};
  cartesianocto(&orr, &o);
  cartesianocto(&o2, &o2);
  EXPECT_EQ(std::memcmp(&o2, &orr, sizeof o), 0);
}

TEST_F(Hypercomplex, SignsAndTheirCounts) {
  struct row {
    double x[8];
    bool octo;
    double sign;
    uint64_t flops;
  };
  // The first component that is not zero decides, and a NaN counts as positive. Each zero passed
  // costs 2 operations, a deciding negative 1 and a deciding positive or NaN 2. So {-0.0, -2, ...}
  // costs 2 + 1 = 3, and -2 in seventh place 6 * 2 + 1 = 13.
  const row rows[] = {
      {{0, -0.0, 3, -1}, false, 1, 6},
      {{0, 0, 0, 0}, false, 0, 8},
      {{-0.0, -0.0, -0.0, -0.0}, false, 0, 8},
      {{-0.0, -2, 5, 5}, false, -1, 3},
      {{nan_, -1, 0, 0}, false, 1, 2},
      {{-nan_, -1, 0, 0}, false, 1, 2},  // whatever the sign of the NaN
      {{0, nan_, -1, 0}, false, 1, 4},
      {{-7, 0, 0, 0}, false, -1, 1},
      {{0, 0, 0, 0, 0, 0, -2, 0}, true, -1, 13},
      {{0, 0, 0, 0, 0, 0, 0, 0}, true, 0, 16},
      {{0, 0, 0, 0, 0, 0, 0, 1e-300}, true, 1, 16},
  };
  for (const row &r : rows) {
    const double *x = r.x;
    double sign = 0;
    uint64_t flops = 0;
    sign = r.octo ? csgnocto(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], flops)
                  : csgnquat(x[0], x[1], x[2], x[3], flops);
    EXPECT_TRUE(Same(sign, r.sign)) << x[0] << " " << x[1] << " " << x[2];
    EXPECT_EQ(flops, r.flops) << x[0] << " " << x[1] << " " << x[2];
  }
}

TEST_F(Hypercomplex, ContradictionDegrees) {
  struct row {
    int kind;
    double x[8];
    double degree;
    uint64_t flops;
  };
  // The degrees that are numbers all fit |2 * mean - 1| over the clamped parts: {0.25, 0} has mean
  // 0.125 and gives 0.75, {1, 1, 1, 0} has mean 0.75 and gives 0.5. NaNs at the end shorten a
  // quaternion to three parts and an octonion to as few as five; a NaN among the parts that remain
  // makes the degree NaN.
  const row rows[] = {
      {COMPLEX, {0.5, 0.5}, 0, 5},
      {COMPLEX, {1, 1}, 1, 5},
      {COMPLEX, {2, -1}, 0, 5},  // clamped to 1 and 0
      {COMPLEX, {0, 0}, 1, 5},
      {COMPLEX, {0.25, 0}, 0.75, 5},
      {COMPLEX, {nan_, 0}, nan_, 5},
      {QUATERNION, {1, 1, 1, nan_}, 1, 8},  // three parts
      {QUATERNION, {1, 0, 1, 0}, 0, 11},
      {QUATERNION, {1, 1, 1, 0}, 0.5, 11},
      {QUATERNION, {nan_, 1, 1, 1}, nan_, 11},
      {OCTONION, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 18},
      {OCTONION, {1, 0, 1, 0, 1, 0, 1, 0}, 0, 18},
      {OCTONION, {1, 1, 1, 1, 1, 1, 1, nan_}, 1, 16},
      {OCTONION, {1, 0, 1, 0, 1, 0, nan_, nan_}, 0, 14},
      {OCTONION, {0, 0, 0, 0, 0, nan_, nan_, nan_}, 1, 12},
      {OCTONION, {0, 0, 0, 0, nan_, nan_, nan_, nan_}, nan_, 12},  // never fewer than five
      {OCTONION, {1, 1, 1, 1, 1, 1, nan_, 1}, nan_, 18},
  };
  for (const row &r : rows) {
    data d{};
    octonion o{r.x[0], r.x[1], r.x[2], r.x[3], r.x[4], r.x[5], r.x[6], r.x[7]};
    double degree = 0;
    uint64_t flops = 0;
    if (r.kind == COMPLEX) {
      d.Complex.type = COMPLEX;
      d.Complex.number = {r.x[0], r.x[1]};
      degree = contradict_c(&d, flops);
    } else if (r.kind == QUATERNION) {
      d.Quaternion.type = QUATERNION;
      d.Quaternion.number = {r.x[0], r.x[1], r.x[2], r.x[3]};
      degree = contradict_q(&d, flops);
    } else {
      // Unlike the other two kinds, an octonion is not held in the cell but reached through a
      // pointer, so o has to outlive the call.
      d.Subarray.type = OCTONION;
      d.Subarray.pointer = &o;
      degree = contradict_o(&d, flops);
    }
    EXPECT_TRUE(Same(degree, r.degree)) << r.kind << ": " << r.x[0] << " " << r.x[1];
    EXPECT_EQ(flops, r.flops) << r.kind << ": " << r.x[0] << " " << r.x[1];
  }
}

TEST_F(Hypercomplex, ConversionCounts) {
  complex_number c{1, 2};
  quaternion_number q{1, 2, 3, 4}, q0{1, 2, 3, 0};
  octonion o5{1, 2, 3, 4, 5, 0, 0, 0}, o8{1, 2, 3, 4, 5, 6, 7, 8}, out;
  complex_number cc;
  quaternion_number qq;
  EXPECT_EQ(polarcomplex(&cc, &c), 6);
  EXPECT_EQ(cartesiancomplex(&cc, &c), 4);
  // The counts depend on the values: a last component of 0 makes a quaternion cheaper, and an
  // octonion costs by the components in use. The same objects serve as polar input below, where
  // only their trailing zeros matter to the count.
  EXPECT_EQ(polarquat(&qq, &q0), 9);
  EXPECT_EQ(polarquat(&qq, &q), 22);
  EXPECT_EQ(cartesianquat(&qq, &q0), 10);
  EXPECT_EQ(cartesianquat(&qq, &q), 16);
  EXPECT_EQ(polarocto(&out, &o5), 36);
  EXPECT_EQ(polarocto(&out, &o8), 84);
  EXPECT_EQ(cartesianocto(&out, &o5), 16);
  EXPECT_EQ(cartesianocto(&out, &o8), 28);
}

// The helpers give their counts to the caller and leave the thread's own
// count to the functions that call them.
TEST_F(Hypercomplex, TheThreadsCountIsLeftAlone) {
  complex_number c{1, 2}, p;
  quaternion_number q{1, 2, 3, 4}, qq;
  octonion o{1, 2, 3, 4, 5, 6, 7, 8}, oo;
  data d{};
  d.Complex.type = COMPLEX;
  d.Complex.number = c;
  uint64_t flops = 0;
  // The counts the conversions return are dropped on purpose: only what reaches the thread's own
  // counter is measured here.
  EXPECT_EQ(flops_of([&] {
              polarcomplex(&p, &c);
              cartesianquat(&qq, &q);
              polarocto(&oo, &o);
              csgnquat(0, 0, -3, 1, flops);
              contradict_c(&d, flops);
              NaN();
            }),
            0u);
  // csgnquat passes two zeros and stops at -3, 2 + 2 + 1 = 5, and contradict_c adds 5 more. The
  // sum shows that both add to the caller's count and do not overwrite it.
  EXPECT_EQ(flops, 5u + 5u);
}

TEST_F(Hypercomplex, NaNIsQuietAndPositive) {
  double x = NaN();
  EXPECT_TRUE(std::isnan(x));
  // On x86 an invalid operation such as 0.0 / 0.0 at run time yields a NaN with its sign bit set,
  // which would fail here.
  EXPECT_FALSE(std::signbit(x));
  EXPECT_NE(bits(x) & (uint64_t{1} << 51), 0u);  // the quiet bit
}

}  // namespace
