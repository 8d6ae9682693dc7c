// What MINIMUM and MAXIMUM share: one member over the direction of the
// choice. Of two operands one is taken whole, kind, value and header: a
// character by its code, two integers exactly, an integer and a real as
// reals, and a pair with a complex number or (for MINIMUM) a quaternion by
// the signed magnitudes of both, the sign of the first part that is not
// zero times the square root of the sum of the squares of the parts. No
// tolerance is applied. The scalar of a scalar extension is always the
// first operand, which keeps a tie between values of one kind and a NaN
// comparison; of two kinds tied by their magnitudes the second is taken.
#pragma once

#include <cstdint>

#include "foundation/exception.h"
#include "scalar/dyadic.h"
#include "scalar/order.h"

namespace extremes {

using dyadic::layout;
using dyadic::value;

// The element w of kind K into r whole, its header less NAMED and FIXED;
// as a REAL when `real` (which no boolean subtype describes).
template <uint32_t K>
inline void take(const data &w, value &r, bool real = false) {
  r.subtype = w.Filler.subtype;
  r.subdetail = w.Filler.subdetail & scalar::KEPT;
  if constexpr (K == ASCII) {
    r.type = ASCII;
    r.integer = w.Ascii.character;
  } else if constexpr (K == INTEGER) {
    if (real) {
      r.type = REAL;
      r.c[0] = static_cast<double>(w.Integer.number);
      if (r.subtype == BOOLEAN_) r.subtype = GENERIC_;
    } else {
      r.type = INTEGER;
      r.integer = w.Integer.number;
    }
  } else if constexpr (K == REAL) {
    r.type = REAL;
    r.c[0] = w.Real.number;
  } else {
    r.type = K;
    components_of<K>(w, r.c);
  }
}

// The member: `smaller` for MINIMUM, else MAXIMUM; TOP the highest kind
// it orders (QUATERNION or COMPLEX).
template <bool smaller, uint32_t TOP>
struct member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS;
  static constexpr bool ordered = false;
  static constexpr bool characters = true;

  static constexpr bool number(uint32_t k) { return k >= INTEGER && k <= TOP; }
  // UNI_CODE and the number kinds beyond TOP have no order here.
  static constexpr bool unordered(uint32_t k) {
    return k == UNI_CODE || (k > TOP && k <= OCTONION);
  }
  static constexpr bool accepts(uint32_t a, uint32_t b) {
    return (a == ASCII && b == ASCII) || (number(a) && number(b));
  }
  static constexpr bool nests(uint32_t k) { return k == ASCII || number(k); }

  // The number of a refused pair depends on the kind looked at first: the
  // scalar's beside mixed elements, the array's beside one kind, the left
  // element's when both sides are mixed, else the side of one kind. A kind
  // without order looked at first is 994; a character is 162 against
  // anything (994 against UNI_CODE beside mixed elements); a number is 994
  // against a kind without order; a nested element where one kind was
  // announced is 991 beside a scalar, 162 beside an array.
  static constexpr int32_t refusal(layout l, uint32_t a, uint32_t b) {
    const bool second_first =
        b != 0 && (l == layout::scalar_homogeneous || l == layout::same_homogeneous ||
                   l == layout::left_mixed);
    const uint32_t first = second_first ? b : a, other = second_first ? a : b;
    if (unordered(first)) return errors::implementation_restriction;
    if (first == ASCII)
      return other == UNI_CODE && l != layout::scalar_homogeneous
                 ? errors::implementation_restriction
                 : errors::incompatible_types;
    if (first == SUBARRAY) {
      if (l == layout::scalar_homogeneous) return errors::impossible_case;
      if (l == layout::same_homogeneous) return errors::incompatible_types;
      return unordered(other) ? errors::implementation_restriction : errors::incompatible_types;
    }
    if (number(first))
      return unordered(other) && other != UNI_CODE ? errors::implementation_restriction : 0;
    return errors::incompatible_types;
  }

  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const dyadic::pair_context &) {
    if constexpr (KA == ASCII) {
      const uint8_t x = a.Ascii.character, y = b.Ascii.character;
      if (smaller ? y < x : y > x) take<ASCII>(b, r);
      else take<ASCII>(a, r);
      return 0;
    } else if constexpr (KA == INTEGER && KB == INTEGER) {
      const int64_t x = a.Integer.number, y = b.Integer.number;
      if (smaller ? y < x : y > x) take<INTEGER>(b, r);
      else take<INTEGER>(a, r);
      return 0;
    } else if constexpr (KA <= REAL && KB <= REAL) {
      // A NaN on either side keeps the first.
      const double x = dyadic::number_of<KA>(a), y = dyadic::number_of<KB>(b);
      if (smaller ? y < x : y > x) take<KB>(b, r, true);
      else take<KA>(a, r, true);
      return 0;
    } else {
      // The signed magnitudes the order comparisons take, with their counts.
      uint64_t f = 0;
      const double diff = order::key<KA>(a, f) - order::key<KB>(b, f);
      // A NaN difference, the same infinity on both sides included, keeps
      // the first; a tie takes the second.
      if (smaller ? diff >= 0 : diff <= 0) take<KB>(b, r);
      else take<KA>(a, r);
      return f;
    }
  }
};

}  // namespace extremes
