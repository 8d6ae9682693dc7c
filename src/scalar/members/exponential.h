// EXPONENTIAL: e to the power of any number. A quaternion or octonion
// without a vector part gives a real; polar values are computed in their
// cartesian form and given back in polar form.
#pragma once

#include <cmath>

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/transcendental.h"

namespace {

using scalar::snapped;
using transcendental::outcome;

struct exponential_rule {
  static constexpr uint64_t QUATERNION_FLOPS = 5;
  static constexpr uint64_t OCTONION_FLOPS = 13;

  static double real(double x) { return std::exp(x); }

  static uint64_t complex(const double *q, double *c) {
    const double e = std::exp(q[0]);
    c[0] = e * snapped(std::cos(q[1]));
    c[1] = e * snapped(std::sin(q[1]));
    return 2;
  }

  template <int M>
  static outcome whole(const double *q, double *c, uint64_t &f) {
    const double e = std::exp(q[0]);
    double vv = 0;
    for (int k = 1; k < M; ++k) vv = vv + q[k] * q[k];
    const double v = std::sqrt(vv);
    if (v == 0) {
      c[0] = e;
      return outcome::real;
    }
    const double factor = e * snapped(std::sin(v)) / v;
    c[0] = e * snapped(std::cos(v));
    for (int k = 1; k < M; ++k) c[k] = q[k] * factor;
    f = 2;
    return outcome::same;
  }
};

using exponential_member = transcendental::member<exponential_rule>;

}  // namespace
