// LOGICAL: degrees of truth. Numbers are clamped into [0, 1] and marked
// _LOGICAL_; characters and integers become crisp; truth values stay as
// they are, but for an octonion, which is always marked _LOGICAL_.
#pragma once

#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

struct logical_member : truth::crisp_member {
  template <uint32_t K>
  static uint64_t graded(const data &a, value &r) {
    uint16_t st = a.Filler.subtype;
    if (truth::crisp_or_graded(st) && K != OCTONION) {
      head(r, K, st, notnamed(a.Filler.subdetail));
      truth::map_parts<K>(a, r, [](double c) { return c; });
    } else if (truth::crisp_or_graded(st)) {
      head(r, K, LOGICAL_, propag(a.Filler.subdetail));
      truth::map_parts<K>(a, r, [](double c) { return c; });
    } else {
      head(r, K, LOGICAL_, propag(a.Filler.subdetail));
      truth::map_parts<K>(a, r, clamp_truth);
    }
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) { return graded<REAL>(a, r); }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    return graded<COMPLEX>(a, r);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    return graded<QUATERNION>(a, r);
  }
  static uint64_t octonion_(const data &a, const octonion &, value &r, monadic_state &) {
    return graded<OCTONION>(a, r);
  }
};

}  // namespace
