// CONTRADICTION: how far a tuple of degrees of truth contradicts itself,
// |S - m/2| / (m/2) for the sum S of its m counted components: 0 when they
// balance around one half, 1 when all are 0 or all are 1. Trailing NaN
// components of a quaternion (one) or an octonion (up to three) are not
// counted. A character, an integer or a real holds no contradiction.
#pragma once

#include <cmath>

#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

struct contradiction_member : monadic_member {
  static uint64_t none(uint16_t subdetail, value &r) {
    head(r, INTEGER, BOOLEAN_, propag(subdetail));
    r.integer = 0;
    return 0;
  }
  static uint64_t character(const data &a, value &r, monadic_state &) {
    return none(a.Ascii.subdetail, r);
  }
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    return none(a.Integer.subdetail, r);
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    return none(a.Real.subdetail, r);
  }

  // The sum of the first m components, clamped unless already truth values.
  template <uint32_t K>
  static double sum(const data &a, int m) {
    double c[8];
    components_of<K>(a, c);
    const bool as_they_are = truth::crisp_or_graded(a.Filler.subtype);
    double s = 0;
    for (int k = 0; k < m; ++k) s += as_they_are ? c[k] : clamp_truth(c[k]);
    return s;
  }
  static uint64_t degree(const data &a, double d, uint16_t subtype, value &r) {
    head(r, REAL, subtype, propag(a.Filler.subdetail));
    r.c[0] = d;
    return 0;
  }

  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    uint16_t st = a.Complex.subtype;
    return degree(a, std::fabs(sum<COMPLEX>(a, 2) - 1), truth::crisp_or_graded(st) ? st : uint16_t{LOGICAL_}, r);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    if (std::isnan(a.Quaternion.number.k))
      return degree(a, std::fabs(sum<QUATERNION>(a, 3) - 1.5) / 1.5, LOGICAL_, r);
    return degree(a, std::fabs(sum<QUATERNION>(a, 4) - 2) * 0.5, LOGICAL_, r);
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    if (!std::isnan(x.o)) return degree(a, std::fabs(sum<OCTONION>(a, 8) - 4) * 0.25, LOGICAL_, r);
    if (!std::isnan(x.n)) return degree(a, std::fabs(sum<OCTONION>(a, 7) - 3.5) / 3.5, LOGICAL_, r);
    if (!std::isnan(x.m)) return degree(a, std::fabs(sum<OCTONION>(a, 6) - 3) / 3, LOGICAL_, r);
    return degree(a, std::fabs(sum<OCTONION>(a, 5) - 2.5) / 2.5, LOGICAL_, r);
  }
};

}  // namespace
