// PROBABLY: random crisp values. Each degree of truth becomes 1 with that
// degree as its probability, drawn from the generator the call is given;
// characters and integers are crisp already and draw nothing. Every
// number that might have been drawn is marked _PROBABLE_, and its value
// ISPROBABLE.
#pragma once

#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

struct probably_member : monadic_member {
  static uint64_t character(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, BOOLEAN_, 0);
    r.integer = scalar::above_blank(a.Ascii.character) ? 1 : 0;
    return 0;
  }
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, BOOLEAN_, 0);
    r.integer = a.Integer.number > 0 ? 1 : 0;
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &s) {
    uint64_t flops = 0;
    head(r, INTEGER, BOOLEAN_, PROBABLE_);
    r.integer = probable_r(a.Real.number, s.ct, &flops, s.seed);
    s.flags |= ISPROBABLE;
    return flops;
  }
  template <uint32_t K>
  static uint64_t drawn(const data &a, value &r, monadic_state &s) {
    uint64_t flops = 0;
    head(r, K, BOOLEAN_, PROBABLE_);
    truth::map_parts<K>(a, r, [&](double c) {
      return static_cast<double>(probable_r(c, s.ct, &flops, s.seed));
    });
    s.flags |= ISPROBABLE;
    return flops;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &s) {
    return drawn<COMPLEX>(a, r, s);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &s) {
    return drawn<QUATERNION>(a, r, s);
  }
  static uint64_t octonion_(const data &a, const octonion &, value &r, monadic_state &s) {
    return drawn<OCTONION>(a, r, s);
  }
};

}  // namespace
