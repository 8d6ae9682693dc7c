// NUMBER: values read as plain numbers again, marked _NUMBER_ with every
// detail flag cleared; their values and kinds do not change, but for a
// _BINARY_ character, which becomes the integer of its code. Any other
// character is refused (811): DEASCII converts those.
#pragma once

#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

struct number_member : monadic_member {
  static uint64_t character(const data &a, value &r, monadic_state &) {
    if (a.Ascii.subtype != BINARY_) return refuse(r, errors::number_not_binary);
    head(r, INTEGER, NUMBER_, 0);
    r.integer = a.Ascii.character;
    return 0;
  }
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, NUMBER_, 0);
    r.integer = a.Integer.number;
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    head(r, REAL, NUMBER_, 0);
    r.c[0] = a.Real.number;
    return 0;
  }
  template <uint32_t K>
  static uint64_t numbers(const data &a, value &r) {
    head(r, K, NUMBER_, 0);
    components_of<K>(a, r.c);
    return 0;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    return numbers<COMPLEX>(a, r);
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    return numbers<QUATERNION>(a, r);
  }
  static uint64_t octonion_(const data &a, const octonion &, value &r, monadic_state &) {
    return numbers<OCTONION>(a, r);
  }
};

}  // namespace
