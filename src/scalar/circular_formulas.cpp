// The circular formulas of hypercomplex values, built from five complex
// steps.
#include "scalar/circular_formulas.h"

#include <limits>

namespace circular_formulas {

namespace {

using scalar::negligible;
using scalar::snapped;

// Evaluates fifteen functions of a complex number by chaining small steps. `hyper_circular` picks
// the formula by n and feeds each step's result into the next: the inverse functions end in a
// logarithm, mostly of a root, while the sines, cosines and tangents come straight from library
// calls on the two parts. The steps add their operations to a counter passed by reference, and the
// formula adds its closing count to that same counter. Nothing outlives a call except the result
// and the count.
constexpr double INF = std::numeric_limits<double>::infinity();

// Two overflowing terms can cancel into NaN: for a = b = 1e200, a * a - b * b is inf - inf, which
// becomes +infinity here. A NaN operand ends up as infinity too.
inline double finite_or_inf(double x) { return std::isnan(x) ? INF : x; }

// The closing counts of each formula, which octonions leave out.
struct counter {
  // A reference, so closing counts land in the same total the steps are adding to.
  uint64_t &flops;
  family f;
  void closing(uint64_t n) const {
    if (f != family::octonion) flops += n;
  }
};

}  // namespace

complex_number log_step(double ur, double ui, uint64_t &flops) {
  complex_number l;
  scalar::complex_log(ur, ui, l.real, l.imaginary);
  flops += 7;
  return l;
}

complex_number square_step(double a, double b, uint64_t &flops) {
  // The short way returns a * a untouched, so a NaN operand stays NaN here, unlike in the general
  // square below.
  if (b == 0) {
    flops += 1;
    return {a * a, 0.0};
  }
  flops += 6;
  return {finite_or_inf(a * a - b * b), finite_or_inf((a * b) + (a * b))};
}

complex_number root_step(double wr, double wi, uint64_t &flops) {
  // With wi dropped, the root lies on an axis: 4 gives 2 and -4 gives 2i. The sign of a negligible
  // wi is lost, so a negative wr takes the positive imaginary root.
  if (negligible(wi)) {
    if (wr > 0) {
      flops += 3;
      return {std::sqrt(wr), 0.0};
    }
    flops += 4;
    return {0.0, std::sqrt(-wr)};
  }
  // The root of a purely imaginary number has parts of equal size: 8i gives t = 2 and 2 + 2i, -8i
  // gives 2 - 2i.
  if (negligible(wr)) {
    flops += 5;
    if (wi > 0) {
      double t = std::sqrt(wi * 0.5);
      return {t, t};
    }
    double t = std::sqrt(wi * (-0.5));
    return {t, -t};
  }
  // Polar form: the square root of the modulus, at half the angle. The half angle stays within a
  // quarter turn of zero, so the real part is not negative; 3 + 4i gives 2 + i.
  flops += 14;
  double mag = std::sqrt(std::sqrt(wr * wr + wi * wi));
  double theta = std::atan2(wi, wr) * 0.5;
  double rr = snapped(std::cos(theta)) * mag;
  double ri = mag * snapped(std::sin(theta));
  return {rr, ri};
}

complex_number product_step(double fr, double fi, double gr, double gi, uint64_t &flops) {
  if (fi == 0) {
    if (gi == 0) {
      flops += 1;
      return {fr * gr, 0.0};
    }
    flops += 2;
    return {fr * gr, fr * gi};
  }
  if (gi == 0) {
    flops += 2;
    return {fr * gr, fi * gr};
  }
  flops += 6;
  return {finite_or_inf(fr * gr - fi * gi), finite_or_inf(fr * gi + fi * gr)};
}

// General case: multiply by the divisor's conjugate and divide by its squared modulus. (1 + 2i) /
// (3 + 4i) has norm 25 and gives 0.44 + 0.08i. The shorter branches drop the terms that a zero
// part makes vanish.
complex_number quotient_step(double ar, double ai, double br, double bi, uint64_t &flops) {
  if (ai == 0) {
    if (bi == 0) {
      flops += 1;
      return {ar / br, 0.0};
    }
    flops += 7;
    double norm = br * br + bi * bi;
    return {(ar * br) / norm, -(ar * bi) / norm};
  }
  if (bi == 0) {
    flops += 5;
    return {(ar * br) / (br * br), (ai * br) / (br * br)};
  }
  flops += 11;
  double norm = br * br + bi * bi;
  return {(ar * br + ai * bi) / norm, (ai * br - ar * bi) / norm};
}

uint64_t hyper_circular(int n, double a, double b, family f, complex_number &result) {
  uint64_t flops = 0;
  counter c{flops, f};
  complex_number z{};
  switch (n) {
    // Half of ln(1 + z) - ln(1 - z).
    case ATANH_: {
      complex_number l1 = log_step(1.0 + a, b, flops);
      complex_number l2 = log_step(1.0 - a, -b, flops);
      z = {(l1.real - l2.real) * 0.5, (l1.imaginary - l2.imaginary) * 0.5};
      c.closing(7);
      break;
    }
    // ln(z + sqrt(z * z + 1)).
    case ASINH_: {
      complex_number x = square_step(a, b, flops);
      complex_number r = root_step(x.real + 1.0, x.imaginary, flops);
      z = log_step(a + r.real, b + r.imaginary, flops);
      c.closing(3);
      break;
    }
    // ln(z + sqrt(z * z - 1)), then a choice of sign. Since cosh(-w) = cosh(w), a logarithm with
    // negative real part is negated: z = -2 gives -1.317 + pi i, returned as 1.317 - pi i.
    case ACOSH: {
      complex_number x = square_step(a, b, flops);
      complex_number r = root_step(x.real - 1.0, x.imaginary, flops);
      complex_number l = log_step(a + r.real, b + r.imaginary, flops);
      if (l.real < 0) {
        z = {-l.real, -l.imaginary};
        c.closing(6);
      } else if (negligible(l.real)) {
        z = {0.0, std::fabs(l.imaginary)};
        c.closing(6);
      } else {
        z = l;
      }
      c.closing(5);
      break;
    }
    // Computed as (z + 1) * sqrt((z - 1) / (z + 1)), which lets the sign follow z: -2 gives
    // sqrt(3) * -1 = -1.732. At z = -1 the quotient would divide by zero, so a negligible norm
    // returns 0 first.
    case SQRTX2m1: {
      double norm = (a + 1.0) * (a + 1.0) + b * b;
      flops += 3;
      if (negligible(norm)) {
        z = {0.0, 0.0};
        c.closing(2);
        break;
      }
      complex_number q = quotient_step(a - 1.0, b, a + 1.0, b, flops);
      complex_number r = root_step(q.real, q.imaginary, flops);
      z = product_step(r.real, r.imaginary, a + 1.0, b, flops);
      c.closing(3);
      break;
    }
    // -i * ln(sqrt((1 + iz) / (1 - iz))), the root supplying the factor one half. For z = 1 the
    // quotient is i, the logarithm pi/4 i and the result pi/4.
    case ATAN_: {
      complex_number q = quotient_step(1.0 - b, a, 1.0 + b, -a, flops);
      complex_number r = root_step(q.real, q.imaginary, flops);
      complex_number l = log_step(r.real, r.imaginary, flops);
      z = {l.imaginary, -l.real};
      c.closing(4);
      break;
    }
    case ACOS: {
      complex_number x = square_step(a, b, flops);
      complex_number r = root_step(x.real - 1.0, x.imaginary, flops);
      complex_number l = log_step(r.real + a, r.imaginary + b, flops);
      z = {l.imaginary, -l.real};
      // The cosine is even, so the result may be negated to keep its real part from being
      // negative. When that part is negligible, the imaginary one is made positive: 2 gives
      // 1.317i.
      if (l.imaginary < 0) {
        z = {-l.imaginary, l.real};
        c.closing(7);
      } else if (negligible(l.imaginary)) {
        z = {0.0, std::fabs(l.real)};
        c.closing(7);
      }
      c.closing(f == family::quaternion ? 7 : 6);
      break;
    }
    // -i * ln(iz + sqrt(1 - z * z)); iz is -b + ai, hence the crossed parts in the logarithm's
    // operands.
    case ASIN_: {
      complex_number x = square_step(a, b, flops);
      complex_number r = root_step(1.0 - x.real, -x.imaginary, flops);
      complex_number l = log_step(r.real - b, r.imaginary + a, flops);
      z = {l.imaginary, -l.real};
      c.closing(5);
      break;
    }
    case SQRT1mX2: {
      complex_number x = square_step(a, b, flops);
      z = root_step(1.0 - x.real, -x.imaginary, flops);
      c.closing(2);
      break;
    }
    case SQRTX2p1: {
      complex_number x = square_step(a, b, flops);
      z = root_step(x.real + 1.0, x.imaginary, flops);
      c.closing(1);
      break;
    }
    case SIN_:
    case COS:
    case TAN_: {
      double sa = std::sin(a), ca = std::cos(a), shb = std::sinh(b), chb = std::cosh(b);
      complex_number s{sa * chb, ca * shb};
      complex_number k{ca * chb, (-sa) * shb};
      if (n == SIN_) {
        z = s;
        c.closing(6);
      } else if (n == COS) {
        z = k;
        c.closing(7);
      } else {
        z = quotient_step(s.real, s.imaginary, k.real, k.imaginary, flops);
        c.closing(9);
      }
      break;
    }
    // An n outside the enumeration would also land here and be computed as TANH_, so callers must
    // check the range first.
    default: {  // SINH_, COSH, TANH_
      double sha = std::sinh(a), cha = std::cosh(a), sb = std::sin(b), cb = std::cos(b);
      complex_number s{sha * cb, cha * sb};
      complex_number k{cha * cb, sha * sb};
      if (n == SINH_) {
        z = s;
        c.closing(6);
      } else if (n == COSH) {
        z = k;
        c.closing(6);
      } else {
        z = quotient_step(s.real, s.imaginary, k.real, k.imaginary, flops);
        c.closing(8);
      }
    }
  }
  result = z;
  return flops;
}

}  // namespace circular_formulas
