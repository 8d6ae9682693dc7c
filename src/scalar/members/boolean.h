// BOOLEAN: crisp truth. Degrees are rounded to 0 or 1; exactly one half,
// and a NaN, are decided by a draw from the generator the call is given.
// Once a call has drawn, or when its argument came marked as depending on
// a draw, each element it then finishes is marked _PROBABLE_.
#pragma once

#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

struct boolean_member : truth::crisp_member {
  // `section` says whether the argument came marked; `mark` whether the
  // call has drawn.
  static void prelude(pointer *sp, pointer *, pointer *, monadic_state &s) {
    s.section = (sp->type_details & ISPROBABLE) ? 1 : 0;
  }
  static void nested_prelude(const pointer &argument, monadic_state &s) {
    s.section = (argument.type_details & ISPROBABLE) ? 1 : 0;
  }

  static double decided(double x, monadic_state &s) {
    uint32_t marks = 0;
    int64_t b = BOOL_R(x, s.ct, &marks, s.seed);
    if (marks != 0) {
      s.mark = 1;
      s.flags |= marks;
    }
    return static_cast<double>(b);
  }
  static uint16_t probable(uint16_t subdetail, const monadic_state &s) {
    uint16_t sd = propag(subdetail);
    return s.section != 0 || s.mark != 0 ? static_cast<uint16_t>(sd | PROBABLE_) : sd;
  }
  template <uint32_t K>
  static uint64_t kept(const data &a, value &r) {
    head(r, K, a.Filler.subtype, notnamed(a.Filler.subdetail));
    truth::map_parts<K>(a, r, [](double c) { return c; });
    return 0;
  }

  // A crisp real stays a real; any other becomes an integer.
  static uint64_t real(const data &a, value &r, monadic_state &s) {
    if (a.Real.subtype == BOOLEAN_) return kept<REAL>(a, r);
    r.integer = static_cast<int64_t>(decided(a.Real.number, s));
    head(r, INTEGER, BOOLEAN_, probable(a.Real.subdetail, s));
    return 0;
  }
  template <uint32_t K>
  static uint64_t rounded(const data &a, value &r, monadic_state &s) {
    truth::map_parts<K>(a, r, [&](double c) { return decided(c, s); });
    head(r, K, BOOLEAN_, probable(a.Filler.subdetail, s));
    return 0;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &s) {
    if (a.Complex.subtype == BOOLEAN_) return kept<COMPLEX>(a, r);
    return rounded<COMPLEX>(a, r, s);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &s) {
    if (a.Quaternion.subtype == BOOLEAN_) return kept<QUATERNION>(a, r);
    return rounded<QUATERNION>(a, r, s);
  }
  static uint64_t octonion_(const data &a, const octonion &, value &r, monadic_state &s) {
    if (a.Subarray.subtype == BOOLEAN_) {
      kept<OCTONION>(a, r);
      r.subdetail = propag(a.Subarray.subdetail);
      return 0;
    }
    return rounded<OCTONION>(a, r, s);
  }
};

}  // namespace
