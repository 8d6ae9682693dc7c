// BINARY: characters, integers and reals read as their bit patterns from
// now on, marked _BINARY_; their values do not change. A hypercomplex
// number has no such reading (994, and 991 where the flags say that every
// element is one).
#pragma once

#include "foundation/tokens.h"
#include "scalar/monadic.h"

namespace {

using scalar::value;

struct binary_member : monadic_member {
  static constexpr uint32_t homogeneous_impossible =
      (1u << COMPLEX) | (1u << QUATERNION) | (1u << OCTONION);

  static uint64_t character(const data &a, value &r, monadic_state &) {
    head(r, ASCII, BINARY_, notnamed(a.Ascii.subdetail));
    r.integer = a.Ascii.character;
    return 0;
  }
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, BINARY_, notnamed(a.Integer.subdetail));
    r.integer = a.Integer.number;
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    head(r, REAL, BINARY_, notnamed(a.Real.subdetail));
    r.c[0] = a.Real.number;
    return 0;
  }
};

}  // namespace
