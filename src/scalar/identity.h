// Exact identity of two simple elements, without a tolerance: the one
// relation of IDENTICAL, NOTIDENTICAL and MATCH. Two NaNs are identical,
// +0 and -0 are, infinities of opposite signs are not. Numbers of two
// kinds are identical when the components both have are, and every
// component only the larger kind has is 0 (a NaN there is not). A complex
// number is compared as stored, polar or not; subtypes never count.
#pragma once

#include <cstdint>

#include "foundation/elements.h"
#include "foundation/values.h"
#include "scalar/shared.h"

namespace identity {

constexpr bool isident(double l, double r) { return l == r || (l != l && r != r); }

// KA and KB are ASCII (both, then) or number kinds.
template <uint32_t KA, uint32_t KB>
inline bool identical(const data &a, const data &b) {
  if constexpr (KA == ASCII || KB == ASCII) {
    static_assert(KA == KB);
    return a.Ascii.character == b.Ascii.character;
  } else if constexpr (KA == INTEGER && KB == INTEGER) {
    return a.Integer.number == b.Integer.number;
  } else if constexpr (KB < KA) {
    return identical<KB, KA>(b, a);
  } else {
    double x[8], y[8];
    components_of<KA>(a, x);
    components_of<KB>(b, y);
    // An integer, rounded to the nearest double, is never a NaN.
    bool same = KA == INTEGER ? x[0] == y[0] : isident(x[0], y[0]);
    for (int k = 1; k < component_count(KA); ++k) same = same && isident(x[k], y[k]);
    for (int k = component_count(KA); k < component_count(KB); ++k) same = same && y[k] == 0.0;
    return same;
  }
}

// The floating-point operations IDENTICAL counts for a pair: none where
// both kinds are ASCII, INTEGER, COMPLEX or QUATERNION alike, else as many
// as the larger kind has components.
constexpr uint64_t cost(uint32_t a, uint32_t b) {
  if (a == b && a != REAL && a != OCTONION) return 0;
  return static_cast<uint64_t>(component_count(a > b ? a : b));
}

// The relation for kinds looked up: false for a record that is neither a
// character nor a number, and for a character beside a number.
inline bool identical_elements(const data &a, const data &b) {
  auto ka = static_cast<uint32_t>(record_type(&a)), kb = static_cast<uint32_t>(record_type(&b));
  if ((ka == ASCII) != (kb == ASCII)) return false;
  bool same = false;
  scalar::with_kind<true>(ka, [&](auto A) {
    scalar::with_kind<true>(kb, [&](auto B) {
      constexpr uint32_t KA = decltype(A)::value, KB = decltype(B)::value;
      if constexpr ((KA == ASCII) == (KB == ASCII)) same = identical<KA, KB>(a, b);
    });
  });
  return same;
}

}  // namespace identity
