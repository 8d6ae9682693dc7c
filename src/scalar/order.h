// The order comparisons, one member of the dyadic templates for all four:
// LESS and GREATER (strict), NOTGREATER and NOTLESS (their complements).
// Characters compare by their unsigned codes and two integers exactly; any
// other pair of numbers by the difference of their order keys (a
// hypercomplex number's key is its signed magnitude), against #CT as an
// absolute bound. A strict comparison gives 1 unless its difference says
// otherwise, so a NaN gives 1 there, and 0 in the complements. Every
// result is a boolean integer, whatever the kinds compared.
//
// The kinds a layout decides first give its errors; they are the same for
// the four functions and in the slices.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/values.h"
#include "scalar/dyadic.h"

namespace order {

using dyadic::layout;
using dyadic::pair_context;
using dyadic::value;

// A real minus an integer takes the integer exactly.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the difference of a real and an integer needs a 64-bit significand");

enum class direction : uint8_t { less, greater };

// The order key of a number of kind K, with its operations added to `f`:
// the number itself, or for a hypercomplex one its signed magnitude, the
// sign of its first component that is not 0 (a NaN one counts as negative
// in a complex, positive in the others) times the root of the sum of the
// squares in component order, unscaled. A polar complex is taken as its
// stored components.
template <uint32_t K>
inline double key(const data &d, uint64_t &f) {
  if constexpr (K == INTEGER) {
    return static_cast<double>(d.Integer.number);
  } else if constexpr (K == REAL) {
    return d.Real.number;
  } else if constexpr (K == COMPLEX) {
    const double re = d.Complex.number.real, im = d.Complex.number.imaginary;
    if (re == 0 && im == 0) {
      f += 6;
      return 0.0;
    }
    f += 7;
    const double deciding = re != 0 ? re : im;
    return (deciding > 0 ? 1.0 : -1.0) * std::sqrt(re * re + im * im);
  } else if constexpr (K == QUATERNION) {
    const quaternion_number &q = d.Quaternion.number;
    const double s = csgnquat(q.real, q.i, q.j, q.k, f);
    f += 8;
    return s * std::sqrt(((q.real * q.real + q.i * q.i) + q.j * q.j) + q.k * q.k);
  } else {
    double c[8];
    components(d, c);
    const double s = csgnocto(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], f);
    f += 16;
    double sum = c[0] * c[0];
    for (int k = 1; k < 8; ++k) sum += c[k] * c[k];
    return s * std::sqrt(sum);
  }
}

// Left minus right; a real less an integer is formed in extended precision
// and rounded once, every other pair in double, the left key first.
template <uint32_t KA, uint32_t KB>
inline double difference(const data &a, const data &b, uint64_t &f) {
  if constexpr (KA == REAL && KB == INTEGER) {
    return static_cast<double>(static_cast<long double>(a.Real.number) -
                               static_cast<long double>(b.Integer.number));
  } else {
    const double x = key<KA>(a, f);
    return x - key<KB>(b, f);
  }
}

// The strict decision: less unless diff >= 0 or -diff <= ct, greater
// unless diff <= 0 or diff <= ct. Written as negations, so that a NaN
// difference (or tolerance) satisfies neither test and gives 1.
template <direction D>
inline bool strictly(double diff, double ct) {
  if constexpr (D == direction::less) return !(diff >= 0 || -diff <= ct);
  else return !(diff <= 0 || diff <= ct);
}

template <direction D, class T>
inline bool strictly_exact(T a, T b) {
  if constexpr (D == direction::less) return a < b;
  else return a > b;
}

// What LESS counts beyond the keys: 3 for the tolerant test, 1 for each
// hypercomplex operand, 3 more for a complex left against an integer
// right; 1 less for each polar complex met with an integer, a real or a
// complex; and with the scalar on the right, a complex element counts 3
// less against an integer scalar, 1 less against a complex one.
template <uint32_t KA, uint32_t KB>
inline int64_t less_extra(const data &a, const data &b, const pair_context &ctx) {
  int64_t n = 3 + (KA >= COMPLEX) + (KB >= COMPLEX) + (KA == COMPLEX && KB == INTEGER ? 3 : 0);
  if constexpr (KA == COMPLEX && KB <= COMPLEX)
    if (a.Complex.subtype == POLAR_) --n;
  if constexpr (KB == COMPLEX && KA <= COMPLEX)
    if (b.Complex.subtype == POLAR_) --n;
  if constexpr (KA == COMPLEX && (KB == INTEGER || KB == COMPLEX))
    if (ctx.scalar_ext && ctx.rightscalar) n -= KB == INTEGER ? 3 : 1;
  return n;
}

constexpr bool simple(uint32_t k) { return k >= ASCII && k <= OCTONION; }

// D is the strict direction; NEGATE gives its complement.
template <direction D, bool NEGATE>
struct member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS;
  static constexpr bool ordered = true;
  static constexpr bool tolerance = true;
  static constexpr bool characters = true;
  static constexpr uint32_t result_kind = INTEGER;

  // LESS counts its tests and operands; the others only the keys.
  static constexpr bool counts_tests = D == direction::less && !NEGATE;

  // Characters meet characters only.
  static constexpr bool accepts(uint32_t a, uint32_t b) { return (a == ASCII) == (b == ASCII); }

  // A nested element meets any simple one, UNI_CODE included, through the
  // nested comparison, except where a layout has refused the simple kind
  // already: a UNI_CODE left element in the general loop, a UNI_CODE
  // side decided once, and characters against a nested left side that is
  // decided once.
  static constexpr bool nests_pair(layout l, uint32_t a, uint32_t b) {
    if (a == SUBARRAY && b == SUBARRAY) return l != layout::scalar_homogeneous &&
                                               l != layout::same_homogeneous;
    const bool left_nested = a == SUBARRAY;
    const uint32_t s = left_nested ? b : a;
    if (!simple(s)) return false;
    switch (l) {
      case layout::both_mixed: return left_nested || s != UNI_CODE;
      case layout::right_mixed: return left_nested ? numeric(s) : s != UNI_CODE;
      case layout::left_mixed: return !left_nested || s != UNI_CODE;
      case layout::scalar_mixed: return true;
      default: return false;
    }
  }

  // A pair without a case, a (left) and b (right): UNI_CODE where it is
  // decided first, or ASCII decided first against UNI_CODE, is 994; the
  // rest 162. The right kind is decided first in the same-rank layouts
  // where the right side is of one kind, the left one elsewhere; in a
  // scalar extension over mixed elements the scalar's UNI_CODE is refused
  // at once (b 0) and an element's is 994 only beside an ASCII scalar.
  static constexpr int32_t refusal(layout l, uint32_t a, uint32_t b) {
    if (l == layout::scalar_mixed) {
      if (b == 0)
        return a == UNI_CODE ? errors::implementation_restriction : errors::incompatible_types;
      return (a == UNI_CODE && b == ASCII) || (a == ASCII && b == UNI_CODE)
                 ? errors::implementation_restriction
                 : errors::incompatible_types;
    }
    if (l == layout::scalar_homogeneous && (a == SUBARRAY || b == SUBARRAY))
      return errors::impossible_case;
    const bool right_first = l == layout::same_homogeneous || l == layout::left_mixed;
    const uint32_t first = right_first ? b : a, second = right_first ? a : b;
    if (first == UNI_CODE || (first == ASCII && second == UNI_CODE))
      return errors::implementation_restriction;
    return errors::incompatible_types;
  }

  // A scalar over an array of one kind: the array's kind first (nested
  // 991, UNI_CODE 994, any other without a case 162), then the scalar's:
  // an ASCII array takes only an ASCII scalar (162), a number array refuses
  // a nested scalar with 991 and the rest with 162.
  static constexpr int32_t scalar_refusal(uint32_t array, uint32_t scalar) {
    if (array == SUBARRAY) return errors::impossible_case;
    if (array == UNI_CODE) return errors::implementation_restriction;
    if (array != ASCII && !numeric(array)) return errors::incompatible_types;
    if (array != ASCII && scalar == SUBARRAY) return errors::impossible_case;
    return errors::incompatible_types;
  }

  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    r.type = INTEGER;
    r.subtype = BOOLEAN_;
    r.subdetail = 0;
    bool strict;
    uint64_t f = 0;
    if constexpr (KA == ASCII || KB == ASCII) {
      strict = strictly_exact<D>(a.Ascii.character, b.Ascii.character);
    } else if constexpr (KA == INTEGER && KB == INTEGER) {
      strict = strictly_exact<D>(a.Integer.number, b.Integer.number);
    } else {
      strict = strictly<D>(difference<KA, KB>(a, b, f), ctx.tolerance);
      if constexpr (counts_tests) f += static_cast<uint64_t>(less_extra<KA, KB>(a, b, ctx));
    }
    r.integer = strict != NEGATE;
    return f;
  }
};

}  // namespace order
