// NATURALLOG: the natural logarithm of any number. Integers and reals give
// reals (NaN below zero); a quaternion or octonion without a vector part
// gives a real, or the complex (L, pi) when it is negative. Polar values
// are computed in their cartesian form and given back in polar form.
#pragma once

#include <cmath>
#include <limits>

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/monadic.h"
#include "scalar/transcendental.h"

namespace {

using scalar::value;
using scalar::complex_log;
using scalar::negligible;
using scalar::snapped;

struct naturallog_member : monadic_member {
  static constexpr int ahead = 32;

  static void real_into(value &r, double x, uint16_t subdetail) {
    head(r, REAL, NUMBER_, subdetail);
    r.c[0] = x;
  }

  template <int M>
  static uint64_t whole(uint32_t kind, const data &a, const double *q, value &r) {
    double mm = 0;
    for (int k = 0; k < M; ++k) mm = mm + q[k] * q[k];
    const double m = std::sqrt(mm);
    const double L = std::log(m);
    double vv = 0;
    for (int k = 1; k < M; ++k) vv = vv + q[k] * q[k];
    const double v = std::sqrt(vv);
    if (v == 0) {
      if (!(q[0] < 0)) {
        real_into(r, L, propag(a.Filler.subdetail));
        return 0;
      }
      r.c[0] = L;
      r.c[1] = PI;
      head(r, COMPLEX, form_kept(a.Filler.subtype), notnamed(a.Filler.subdetail));
      return transcendental::back_to_polar<2>(a, r);
    }
    // A vector part that adding to 1.0 does not change has no angle of its
    // own: the sign of the real part decides between 0 and pi.
    const double theta = angle(v, q[0]);
    const double s = negligible(v) ? 0.0 : snapped(std::sin(theta));
    // Where the sine of the angle vanishes the vector part is still not 0:
    // its own angle over its length is the factor, finite for every v.
    const double factor = s != 0 ? theta / (m * s) : std::atan2(v, q[0]) / v;
    r.c[0] = L;
    for (int k = 1; k < M; ++k) r.c[k] = q[k] * factor;
    head(r, kind, form_kept(a.Filler.subtype), notnamed(a.Filler.subdetail));
    return 3 + transcendental::back_to_polar<M>(a, r);
  }

  // Below zero the logarithm of a real is the NaN that "nan" reads as,
  // not the one the processor makes.
  static double ln(double x) { return x < 0 ? std::numeric_limits<double>::quiet_NaN() : std::log(x); }

  static uint64_t integer(const data &a, value &r, monadic_state &) {
    real_into(r, ln(static_cast<double>(a.Integer.number)), notnamed(a.Integer.subdetail));
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    real_into(r, ln(a.Real.number), notnamed(a.Real.subdetail));
    return 0;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    double q[2];
    uint64_t f = transcendental::cartesian_components<2>(a, nullptr, q);
    complex_log(q[0], q[1], r.c[0], r.c[1]);
    head(r, COMPLEX, form_kept(a.Complex.subtype), notnamed(a.Complex.subdetail));
    return f + 6 + transcendental::back_to_polar<2>(a, r);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    double q[4];
    uint64_t f = transcendental::cartesian_components<4>(a, nullptr, q);
    return f + 8 + 5 + whole<4>(QUATERNION, a, q, r);
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    double q[8];
    uint64_t f = transcendental::cartesian_components<8>(a, &x, q);
    return f + 16 + 13 + whole<8>(OCTONION, a, q, r);
  }
};

}  // namespace
