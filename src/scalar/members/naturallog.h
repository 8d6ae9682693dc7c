// NATURALLOG: the natural logarithm of any number. Integers and reals give
// reals (NaN below zero); a quaternion or octonion without a vector part
// gives a real, or the complex (L, pi) when it is negative. Polar values
// are computed in their cartesian form and given back in polar form.
#pragma once

#include <cmath>
#include <limits>

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/transcendental.h"

namespace {

using scalar::complex_log;
using scalar::negligible;
using scalar::snapped;
using transcendental::outcome;

struct naturallog_rule {
  static constexpr uint64_t QUATERNION_FLOPS = 8 + 5;
  static constexpr uint64_t OCTONION_FLOPS = 16 + 13;

  // Below zero the logarithm of a real is the NaN that "nan" reads as,
  // not the one the processor makes.
  static double real(double x) {
    return x < 0 ? std::numeric_limits<double>::quiet_NaN() : std::log(x);
  }

  static uint64_t complex(const double *q, double *c) {
    complex_log(q[0], q[1], c[0], c[1]);
    return 6;
  }

  template <int M>
  static outcome whole(const double *q, double *c, uint64_t &f) {
    double mm = 0;
    for (int k = 0; k < M; ++k) mm = mm + q[k] * q[k];
    const double m = std::sqrt(mm);
    const double L = std::log(m);
    double vv = 0;
    for (int k = 1; k < M; ++k) vv = vv + q[k] * q[k];
    const double v = std::sqrt(vv);
    if (v == 0) {
      c[0] = L;
      if (!(q[0] < 0)) return outcome::real;
      c[1] = PI;
      return outcome::complex;
    }
    // A vector part that adding to 1.0 does not change has no angle of its
    // own: the sign of the real part decides between 0 and pi.
    const double theta = angle(v, q[0]);
    const double s = negligible(v) ? 0.0 : snapped(std::sin(theta));
    // Where the sine of the angle vanishes the vector part is still not 0:
    // its own angle over its length is the factor, finite for every v.
    const double factor = s != 0 ? theta / (m * s) : std::atan2(v, q[0]) / v;
    c[0] = L;
    for (int k = 1; k < M; ++k) c[k] = q[k] * factor;
    f = 3;
    return outcome::same;
  }
};

using naturallog_member = transcendental::member<naturallog_rule>;

}  // namespace
