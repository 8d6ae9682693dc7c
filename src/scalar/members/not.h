// NOT: logical negation. A degree of truth x becomes 1 - x once clamped
// into [0, 1]; characters and integers are crisp, and those marked
// _BINARY_ have their bits inverted instead.
#pragma once

#include <bit>

#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

// Gives the complement of a truth, by one of three rules that the kind and subtype of the operand
// select. Characters, integers and reals marked BINARY_ have their bits inverted; other characters
// and integers give a crisp 0 or 1; the rest become 1 - x. The function negation does that last
// step for one component, and truth::map_parts applies it across a hypercomplex value. No path
// counts an operation.
double negation(double x) { return 1.0 - clamp_truth(x); }

struct not_member : monadic_member {
  static uint64_t character(const data &a, value &r, monadic_state &) {
    if (a.Ascii.subtype == BINARY_) {
      head(r, ASCII, BINARY_, notnamed(a.Ascii.subdetail));
      // The complement is formed on a promoted int, so the cast keeps its low 8 bits: 15 gives
      // 240.
      r.integer = static_cast<uint8_t>(~a.Ascii.character);
    } else {
      head(r, INTEGER, BOOLEAN_, 0);
      r.integer = scalar::above_blank(a.Ascii.character) ? 0 : 1;
    }
    return 0;
  }
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    if (a.Integer.subtype == BINARY_) {
      head(r, INTEGER, BINARY_, notnamed(a.Integer.subdetail));
      // In two's complement this is -x - 1: 5 gives -6, and 0 gives -1.
      r.integer = static_cast<int64_t>(~static_cast<uint64_t>(a.Integer.number));
    } else {
      head(r, INTEGER, BOOLEAN_, 0);
      // Zero and negative integers count as false: -3 gives 1, 7 gives 0.
      r.integer = a.Integer.number <= 0 ? 1 : 0;
    }
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    if (a.Real.subtype == BINARY_) {
      head(r, REAL, BINARY_, propag(a.Real.subdetail));
      // Sign, exponent and fraction bits are all inverted, so this is no arithmetic negation: 0.0
      // becomes all ones, a NaN.
      r.c[0] = std::bit_cast<double>(~a.BinaryReal.number);
    } else {
      head(r, REAL, LOGICAL_, 0);
      r.c[0] = negation(a.Real.number);
    }
    return 0;
  }
  // A complex number is clamped whatever its subtype.
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    head(r, COMPLEX, LOGICAL_, notnamed(a.Complex.subdetail));
    truth::map_parts<COMPLEX>(a, r, negation);
    return 0;
  }
  // Truth values already are not clamped: 2 becomes -1.
  template <uint32_t K>
  static void hypercomplex(const data &a, value &r) {
    uint16_t st = a.Filler.subtype;
    // A subtype that passes this test is carried over to the result; otherwise the components are
    // clamped first, so that 2 gives 0, and the result is marked LOGICAL_.
    if (truth::crisp_or_graded(st)) {
      head(r, K, st, notnamed(a.Filler.subdetail));
      truth::map_parts<K>(a, r, [](double c) { return 1.0 - c; });
    } else {
      head(r, K, LOGICAL_, notnamed(a.Filler.subdetail));
      truth::map_parts<K>(a, r, negation);
    }
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    hypercomplex<QUATERNION>(a, r);
    return 0;
  }
  static uint64_t octonion_(const data &a, const octonion &, value &r, monadic_state &) {
    hypercomplex<OCTONION>(a, r);
    return 0;
  }
};

}  // namespace
