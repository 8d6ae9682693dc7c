// OR: the larger of two truths, element by element and component by
// component; two all-or-nothing operands give a two-valued result. A tie
// or a NaN gives the second operand's truth.
//
// Marks steer three pairs. Two characters or two integers that share the
// _BOOLEAN_ or _BINARY_ mark are or-ed bit by bit and keep their kind,
// with the marks they share as the result's subtype. An integer first
// operand beside a _LOGICAL_ real takes the larger of the two values as
// they stand, no truths; beside a real that shares its _BOOLEAN_ mark, it
// gives 1 when either is not zero.
#pragma once

#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct or_rule {
  static constexpr bool boolean(bool f, bool s) { return f || s; }
  static constexpr double graded(double f, double s) { return f > s ? f : s; }
};

constexpr uint16_t BITWISE = BOOLEAN_ | BINARY_;

struct or_member : logic::with_characters {
  // One operation per component combined, and for the larger of an
  // integer and a _LOGICAL_ real; none for the bitwise and two-valued forms.
  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, dyadic::value &r,
                       const dyadic::pair_context &) {
    const uint16_t selector = a.Filler.subtype & b.Filler.subtype;
    if constexpr (KA == ASCII && KB == ASCII) {
      if (selector & BITWISE) {
        r.type = ASCII;
        r.subtype = selector;
        r.subdetail = MUTABLE;
        r.integer = a.Ascii.character | b.Ascii.character;
        return 0;
      }
    } else if constexpr (KA == INTEGER && KB == INTEGER) {
      if (selector & BITWISE) {
        r.type = INTEGER;
        r.subtype = selector;
        r.subdetail = MUTABLE;
        r.integer = a.Integer.number | b.Integer.number;
        return 0;
      }
    } else if constexpr (KA == INTEGER && KB == REAL) {
      if (b.Real.subtype & LOGICAL_) {
        const double x = static_cast<double>(a.Integer.number), y = b.Real.number;
        r.type = REAL;
        r.subtype = LOGICAL_;
        r.subdetail = MUTABLE;
        r.c[0] = x > y ? x : y;
        return 1;
      }
      if (selector & BOOLEAN_) {
        r.type = INTEGER;
        r.subtype = BOOLEAN_;
        r.subdetail = MUTABLE;
        r.integer = a.Integer.number != 0 || b.Real.number != 0.0 ? 1 : 0;  // NaN is not 0
        return 0;
      }
    }
    return static_cast<uint64_t>(logic::combine<or_rule, KA, KB>(a, b, r));
  }
};

}  // namespace
