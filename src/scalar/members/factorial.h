// FACTORIAL: n! of integers (exact from the table up to 20!, a real
// beyond), of reals and of complex numbers, through the gamma function. A
// pole (a negative integer) is error 36, a complex argument too close to
// one 130. #CT, repaired first, decides when a complex number is real.
#pragma once

#include "foundation/gamma.h"
#include "foundation/tokens.h"
#include "scalar/monadic.h"
#include "scalar/rounding.h"
#include "scalar/transcendental.h"

namespace {

using scalar::value;

// n! for n = 0 .. 20: 20! is the last that a signed 64-bit integer holds.
constexpr int64_t factorials[21] = {
    1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800, 479001600, 6227020800,
    87178291200, 1307674368000, 20922789888000, 355687428096000, 6402373705728000,
    121645100408832000, 2432902008176640000};

struct factorial_member : monadic_member {
  static constexpr uint32_t homogeneous_impossible = (1u << QUATERNION) | (1u << OCTONION);

  static void prelude(pointer *, pointer *, pointer *quads, monadic_state &s) {
    s.ct = settle_tolerance(quads);
  }

  // The real factorial's value, or its error for the template to raise.
  static uint64_t of_real(double x, value &r, uint16_t subdetail) {
    head(r, REAL, NUMBER_, propag(subdetail));
    r.c[0] = factor(x);
    if (aplerr != 0) return refuse(r, aplerr);
    return gamma_flops;
  }

  static uint64_t integer(const data &a, value &r, monadic_state &) {
    const int64_t n = a.Integer.number;
    if (n >= 0 && n <= 20) {
      head(r, INTEGER, NUMBER_, propag(a.Integer.subdetail));
      r.integer = factorials[n];
      return 0;
    }
    return of_real(static_cast<double>(n), r, a.Integer.subdetail);
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    return of_real(a.Real.number, r, a.Real.subdetail);
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &s) {
    double q[2];
    uint64_t f = transcendental::cartesian_components<2>(a, nullptr, q);
    head(r, COMPLEX, NUMBER_, propag(a.Complex.subdetail));
    gammax(q, r.c, 1, s.ct);
    if (aplerr != 0) return refuse(r, aplerr);
    return f + gamma_flops;
  }
};

}  // namespace
