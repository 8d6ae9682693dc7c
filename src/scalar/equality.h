// The members of the dyadic template that compare for equality: graded
// EQUIVALENT and NOTEQUIVALENT, exact IDENTICAL and NOTIDENTICAL. All four
// take the scalar as the first operand whichever side it stands on, and
// the left element otherwise; a character meets only a character; a
// nested element on either side recurses. NOTEQUIVALENT has no octonion
// arithmetic. The negated twin of each gives 1 minus its result, pair for
// pair, and refuses what it refuses, with the same number.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"
#include "scalar/identity.h"

namespace equality {

using dyadic::layout;
using dyadic::pair_context;
using dyadic::value;

// Which pairs of kinds each layout computes, recurses into or refuses, and
// with which number. UNI_CODE is never compared; nor, without OCTONIONS,
// is an octonion. Kinds are decided where the layout decides them: a
// uniform side's and a scalar's once, before any element (994 for an
// uncomputed kind, 162 for one that is no element kind at all), and the
// first kind dispatched answers for a pair that two rules would refuse.
template <bool OCTONIONS>
struct coverage : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS;
  static constexpr bool ordered = false;
  static constexpr bool characters = true;

  static constexpr bool lost(uint32_t k) { return !OCTONIONS && k == OCTONION; }
  static constexpr bool number(uint32_t k) { return numeric(k) && !lost(k); }
  static constexpr bool element_kind(uint32_t k) {
    return k == SUBARRAY || k == ASCII || k == UNI_CODE || numeric(k);
  }

  static constexpr bool accepts(uint32_t a, uint32_t b) {
    return (a == ASCII && b == ASCII) || (number(a) && number(b));
  }

  static constexpr int32_t decided_once(layout l, uint32_t k) {
    if (l != layout::scalar_mixed && l != layout::left_mixed && l != layout::right_mixed) return 0;
    if (k == UNI_CODE || lost(k)) return errors::implementation_restriction;
    return element_kind(k) ? 0 : errors::incompatible_types;
  }

  // a or b is nested. A nested uniform left side (one whose flags do not
  // say so) meets numbers only; characters and uncomputed kinds recurse
  // only where they stand beside a nested uniform right side.
  static constexpr bool nests_pair(layout l, uint32_t a, uint32_t b) {
    if (a == SUBARRAY && b == SUBARRAY) return true;
    if (a == SUBARRAY) return l == layout::right_mixed ? numeric(b) : element_kind(b);
    if (number(a) || a == ASCII) return true;
    return l == layout::left_mixed && element_kind(a);
  }

  // a is the first operand, b the second.
  static constexpr int32_t refusal(layout l, uint32_t a, uint32_t b) {
    const bool characters = (a == ASCII && b == UNI_CODE) || (a == UNI_CODE && b == ASCII);
    switch (l) {
      case layout::scalar_homogeneous:  // the array's kind b first
        if (b == UNI_CODE || lost(b)) return errors::implementation_restriction;
        if (b == SUBARRAY || (number(b) && a == SUBARRAY)) return errors::impossible_case;
        return number(b) && lost(a) ? errors::implementation_restriction
                                    : errors::incompatible_types;
      case layout::same_homogeneous:  // the right's kind b first
        if (b == UNI_CODE || (b == ASCII && a == UNI_CODE))
          return errors::implementation_restriction;
        return b == INTEGER && lost(a) ? errors::implementation_restriction
                                       : errors::incompatible_types;
      case layout::both_mixed:  // the left's kind a first
        if (a == UNI_CODE || lost(a) || characters) return errors::implementation_restriction;
        return number(a) && lost(b) ? errors::implementation_restriction
                                    : errors::incompatible_types;
      default:  // one kind decided before the loop, the other per element
        if (characters) return errors::implementation_restriction;
        return (number(a) && lost(b)) || (number(b) && lost(a)) ? errors::implementation_restriction
                                                                : errors::incompatible_types;
    }
  }
};

inline void boolean(value &r, bool truth) {
  r.type = INTEGER;
  r.subtype = BOOLEAN_;
  r.subdetail = 0;
  r.integer = truth ? 1 : 0;
}

// ---- The graded difference of two numbers ------------------------------

// Two NaNs, and two infinities of one sign, differ by nothing; infinities
// of opposite signs differ infinitely, in either order.
inline double real_difference(double a, double b) {
  if (a == b || (a != a && b != b)) return 0.0;
  return a - b;
}

inline bool zero_from(const double *c, int from, int to) {
  for (int k = from; k < to; ++k)
    if (c[k] != 0.0) return false;
  return true;
}

// The signed magnitude of a hypercomplex number: its norm, with the sign
// of its first component that is not 0 (a complex number's by the
// complex sign), counting its operations into f.
template <uint32_t K>
inline double signed_magnitude(const double *c, uint64_t &f) {
  if constexpr (K == COMPLEX) {
    double re = c[0], im = c[1];
    double sign = re == 0.0 && im == 0.0 ? 0.0 : re > 0.0 || (re == 0.0 && im > 0.0) ? 1.0 : -1.0;
    f += sign == 0.0 ? 6 : 7;
    return sign * std::sqrt(re * re + im * im);
  } else if constexpr (K == QUATERNION) {
    double sign = csgnquat(c[0], c[1], c[2], c[3], f);
    f += 8;
    return sign * std::sqrt(((c[0] * c[0] + c[1] * c[1]) + c[2] * c[2]) + c[3] * c[3]);
  } else {
    double sign = csgnocto(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], f);
    f += 16;
    double sum = 0.0;
    for (int k = 0; k < 8; ++k) sum += c[k] * c[k];
    return sign * std::sqrt(sum);
  }
}

// Two complex numbers, the NaN parts set aside first. REDUCED is the rule
// for a complex number beside a quaternion or octonion that stands for one.
template <bool REDUCED>
inline double complex_difference(const double *a, const double *b, uint64_t &f) {
  if (std::isnan(a[0]) && std::isnan(b[0])) {
    bool set_aside = REDUCED ? std::isnan(a[1]) && std::isnan(b[1]) : std::isnan(a[1]);
    return set_aside ? 0.0 : a[1] - b[1];
  }
  if (std::isnan(a[1]) && std::isnan(b[1])) return !REDUCED && std::isnan(a[0]) ? 0.0 : a[0] - b[0];
  return signed_magnitude<COMPLEX>(a, f) - signed_magnitude<COMPLEX>(b, f);
}

// The difference of x (first) and y (second), integers rounded to double.
// A hypercomplex number stands for its real part beside an integer or a
// real when its other parts are 0, and a quaternion or octonion for the
// complex number of its first two parts beside a complex number when the
// rest are 0; every other pair with a hypercomplex number compares signed
// magnitudes.
template <uint32_t KA, uint32_t KB>
inline double difference(const double *x, const double *y, uint64_t &f) {
  constexpr int na = component_count(KA), nb = component_count(KB);
  if constexpr (KA <= REAL && KB <= REAL) {
    return real_difference(x[0], y[0]);
  } else if constexpr (KA <= REAL) {
    if (zero_from(y, 1, nb)) return real_difference(x[0], y[0]);
    return x[0] - signed_magnitude<KB>(y, f);
  } else if constexpr (KB <= REAL) {
    if (zero_from(x, 1, na)) return real_difference(x[0], y[0]);
    return signed_magnitude<KA>(x, f) - y[0];
  } else if constexpr (KA == COMPLEX && KB == COMPLEX) {
    return complex_difference<false>(x, y, f);
  } else if constexpr (KA == COMPLEX) {
    if (zero_from(y, 2, nb)) return complex_difference<true>(x, y, f);
    return signed_magnitude<KA>(x, f) - signed_magnitude<KB>(y, f);
  } else if constexpr (KB == COMPLEX) {
    if (zero_from(x, 2, na)) return complex_difference<true>(x, y, f);
    return signed_magnitude<KA>(x, f) - signed_magnitude<KB>(y, f);
  } else {
    return signed_magnitude<KA>(x, f) - signed_magnitude<KB>(y, f);
  }
}

// ---- The members -------------------------------------------------------

// EQUIVALENT (NOT false): 1 - |d| while |d| is below #CT, else 0;
// NOTEQUIVALENT (NOT true): |d| while it is below #CT, else 1. Two
// integers or two characters compare exactly.
template <bool NOT>
struct graded : coverage<!NOT> {
  static constexpr bool tolerance = true;

  // Where a real less an integer of a mixed argument is taken from the
  // integer's exact value, rounded once at the end.
  static constexpr bool exact_integer(layout l) {
    if (NOT) return l == layout::both_mixed;
    return l == layout::scalar_mixed || l == layout::both_mixed || l == layout::right_mixed;
  }

  static void grade(value &r, double size, double ct) {
    r.type = REAL;
    r.subtype = LOGICAL_;
    r.subdetail = 0;
    if (NOT) r.c[0] = size < ct ? size : 1.0;
    else r.c[0] = size < ct ? 1.0 - size : 0.0;
  }

  template <layout L, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    if constexpr (KA == ASCII) {
      boolean(r, (a.Ascii.character == b.Ascii.character) != NOT);
      return 0;
    } else if constexpr (KA == INTEGER && KB == INTEGER) {
      boolean(r, (a.Integer.number == b.Integer.number) != NOT);
      return 0;
    } else if constexpr (KA == REAL && KB == INTEGER && exact_integer(L)) {
      long double size = std::fabs(static_cast<long double>(a.Real.number) -
                                   static_cast<long double>(b.Integer.number));
      grade(r, static_cast<double>(size), ctx.tolerance);
      if (!NOT && static_cast<double>(size) < ctx.tolerance)
        r.c[0] = static_cast<double>(1.0L - size);
      return 0;
    } else {
      double x[8], y[8];
      components_of<KA>(a, x);
      components_of<KB>(b, y);
      uint64_t f = 0;
      grade(r, std::fabs(difference<KA, KB>(x, y, f)), ctx.tolerance);
      return f;
    }
  }
};

// IDENTICAL (NOT false) and NOTIDENTICAL (NOT true): INTEGER booleans.
// Only IDENTICAL counts operations.
template <bool NOT>
struct exact : coverage<true> {
  static constexpr uint32_t result_kind = INTEGER;

  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &) {
    boolean(r, identity::identical<KA, KB>(a, b) != NOT);
    return NOT ? 0 : identity::cost(KA, KB);
  }
};

}  // namespace equality
