// EXPONENTIAL: e to the power of any number. A quaternion or octonion
// without a vector part gives a real; polar values are computed in their
// cartesian form and given back in polar form.
#pragma once

#include <cmath>

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/monadic.h"
#include "scalar/transcendental.h"

namespace {

using scalar::value;
using scalar::snapped;

struct exponential_member : monadic_member {
  static constexpr int ahead = 32;

  static void real_into(value &r, double x, uint16_t subdetail) {
    head(r, REAL, NUMBER_, subdetail);
    r.c[0] = x;
  }

  // Components q[0 .. m-1] in cartesian form; 0 flops of its own.
  template <int M>
  static uint64_t whole(uint32_t kind, const data &a, double *q, value &r) {
    const double e = std::exp(q[0]);
    double vv = 0;
    for (int k = 1; k < M; ++k) vv = vv + q[k] * q[k];
    const double v = std::sqrt(vv);
    if (v == 0) {
      real_into(r, e, propag(a.Filler.subdetail));
      return 0;
    }
    const double factor = e * snapped(std::sin(v)) / v;
    r.c[0] = e * snapped(std::cos(v));
    for (int k = 1; k < M; ++k) r.c[k] = q[k] * factor;
    head(r, kind, form_kept(a.Filler.subtype), notnamed(a.Filler.subdetail));
    return 2 + transcendental::back_to_polar<M>(a, r);
  }

  static uint64_t integer(const data &a, value &r, monadic_state &) {
    real_into(r, std::exp(static_cast<double>(a.Integer.number)), notnamed(a.Integer.subdetail));
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    real_into(r, std::exp(a.Real.number), notnamed(a.Real.subdetail));
    return 0;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    double q[2];
    uint64_t f = transcendental::cartesian_components<2>(a, nullptr, q);
    const double e = std::exp(q[0]);
    r.c[0] = e * snapped(std::cos(q[1]));
    r.c[1] = e * snapped(std::sin(q[1]));
    head(r, COMPLEX, form_kept(a.Complex.subtype), notnamed(a.Complex.subdetail));
    return f + 2 + transcendental::back_to_polar<2>(a, r);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    double q[4];
    uint64_t f = transcendental::cartesian_components<4>(a, nullptr, q);
    return f + 5 + whole<4>(QUATERNION, a, q, r);
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    double q[8];
    uint64_t f = transcendental::cartesian_components<8>(a, &x, q);
    return f + 13 + whole<8>(OCTONION, a, q, r);
  }
};

}  // namespace
