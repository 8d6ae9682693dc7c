// Graded truth, shared by the dyadic logic functions: the truth of an
// element or of one component, the pair operation that combines two
// elements component by component under a family's rule, the traits of
// the families that take characters, and those of the strong families,
// which take numbers only; and the rules of the families that are their
// rule alone.
//
// A truth is a double in [0, 1]. An INTEGER is true above 0, a character
// above the blank; a REAL and each hypercomplex component is clamped to
// [0, 1], with NaN and -0 passing through. A polar complex is taken as it
// is stored. Truths are computed for every pair and never stored.
//
// A family supplies its rule as a type with
//   boolean(f, s)   the two-valued result of two all-or-nothing truths
//   graded(f, s)    the result of two graded truths
// where f is the pair's first operand (the scalar in a scalar extension,
// whichever side it stands on; else the left element) and s the second.
// The order of the comparisons in `graded` decides ties, NaN and -0.
#pragma once

#include <cstdint>

#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/values.h"
#include "scalar/dyadic.h"

namespace logic {

using dyadic::layout;
using dyadic::value;

constexpr bool truth_of(int64_t integer) { return integer > 0; }

// The truths of the first N components of a number record of kind K.
template <uint32_t K, int N>
inline void truths(const data &d, double *t) {
  if constexpr (K == INTEGER) {
    t[0] = truth_of(d.Integer.number) ? 1.0 : 0.0;
  } else {
    double c[8];
    components_of<K>(d, c);
    for (int k = 0; k < N; ++k) t[k] = clamp_truth(c[k]);
  }
}

// Two elements of kinds KA and KB (in the operation's order) combined by
// Rule. Two integers, or two characters, give an INTEGER _BOOLEAN_ 0 or
// 1. Any other pair of numbers gives the higher kind, _LOGICAL_: each
// component both have combined, every further one 0, unread. Nothing of
// the operands' subtypes or subdetails is kept. Returns the number of
// components combined, 0 for the two-valued pairs.
template <class Rule, uint32_t KA, uint32_t KB>
inline int combine(const data &a, const data &b, value &r) {
  r.subdetail = MUTABLE;
  if constexpr (KA == ASCII && KB == ASCII) {
    r.type = INTEGER;
    r.subtype = BOOLEAN_;
    r.integer = Rule::boolean(scalar::above_blank(a.Ascii.character),
                               scalar::above_blank(b.Ascii.character)) ? 1 : 0;
    return 0;
  } else if constexpr (KA == INTEGER && KB == INTEGER) {
    r.type = INTEGER;
    r.subtype = BOOLEAN_;
    r.integer = Rule::boolean(truth_of(a.Integer.number), truth_of(b.Integer.number)) ? 1 : 0;
    return 0;
  } else {
    static_assert(numeric(KA) && numeric(KB), "characters pair only with characters");
    constexpr uint32_t high = KA > KB ? KA : KB;
    constexpr int shared = component_count(KA < KB ? KA : KB);
    double x[shared], y[shared];
    truths<KA, shared>(a, x);
    truths<KB, shared>(b, y);
    for (int k = 0; k < shared; ++k) r.c[k] = Rule::graded(x[k], y[k]);
    for (int k = shared; k < component_count(high); ++k) r.c[k] = 0.0;
    r.type = high;
    r.subtype = LOGICAL_;
    r.integer = 0;  // unread; the compiler cannot tell across the kinds it inlines
    return shared;
  }
}

// The traits of the families that take characters (AND, OR, NAND, NOR).
// Characters pair only with characters; UNI_CODE is never computed. The
// number a refused pair reports, and whether a pair with a nested element
// recurses, follow the operand whose kind the layout looks at first (the
// leading operand) and its partner: the array's kind in a scalar
// extension of one kind, the right argument's where the right is of one
// kind and the left is mixed or of one kind too, else the first operand.
struct with_characters : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS;
  static constexpr bool ordered = false;
  static constexpr bool characters = true;

  static constexpr bool accepts(uint32_t a, uint32_t b) { return (a == ASCII) == (b == ASCII); }

  static constexpr bool second_leads(layout l) {
    return l == layout::scalar_homogeneous || l == layout::same_homogeneous ||
           l == layout::left_mixed;
  }

  // b is 0 for a scalar refused by its own kind, before any element.
  static constexpr int32_t refusal(layout l, uint32_t a, uint32_t b) {
    const bool swap = second_leads(l);
    const uint32_t lead = swap ? b : a, partner = swap ? a : b;
    const bool one_kind_scalar = l == layout::scalar_homogeneous;
    if (lead == UNI_CODE) return errors::implementation_restriction;
    if (lead == ASCII)
      return partner == UNI_CODE && !one_kind_scalar ? errors::implementation_restriction
                                                     : errors::incompatible_types;
    if (numeric(lead))
      return partner == SUBARRAY && one_kind_scalar ? errors::impossible_case
                                                    : errors::incompatible_types;
    if (lead == SUBARRAY)
      return one_kind_scalar ? errors::impossible_case : errors::incompatible_types;
    return errors::incompatible_types;
  }

  // A nested leading operand recurses with any partner that has a value,
  // characters included, except where the left argument of one kind leads
  // a mixed right one; a simple leading operand recurses into a nested
  // partner when it has a truth.
  static constexpr bool nests_pair(layout l, uint32_t a, uint32_t b) {
    const bool swap = second_leads(l);
    const uint32_t lead = swap ? b : a, partner = swap ? a : b;
    if (lead == SUBARRAY) {
      if (partner == SUBARRAY || numeric(partner)) return true;
      return (partner == ASCII || partner == UNI_CODE) && l != layout::right_mixed;
    }
    return partner == SUBARRAY && (lead == ASCII || numeric(lead));
  }
};

// The traits and the pair operation of the families that take numbers
// only (STRONGAND, STRONGOR, STRONGNAND, STRONGNOR): characters have no
// truth there. A kind that a layout decides before its first element (a
// uniform side's, or a scalar's beside mixed elements) is refused then:
// 994 for a UNI_CODE scalar, 162 for the rest. Over a scalar of one kind
// the array's kind is looked at first: a nested one where one kind was
// announced is 991, any other kind without a truth 162, and only then the
// scalar's. Every pair refused at an element is 162. Each component
// combined counts one operation; two integers count none.
template <class Rule>
struct numbers_only : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS;
  static constexpr bool ordered = false;

  static constexpr int32_t decided_once(layout l, uint32_t k) {
    if (numeric(k) || k == SUBARRAY) return 0;
    return l == layout::scalar_mixed && k == UNI_CODE ? errors::implementation_restriction
                                                      : errors::incompatible_types;
  }

  // Over one kind, a is the scalar's kind and b the array's.
  static constexpr int32_t refusal(layout l, uint32_t a, uint32_t b) {
    if (l != layout::scalar_homogeneous) return errors::incompatible_types;
    if (b == SUBARRAY) return errors::impossible_case;
    if (!numeric(b)) return errors::incompatible_types;
    return a == SUBARRAY ? errors::impossible_case : errors::incompatible_types;
  }

  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const dyadic::pair_context &) {
    return static_cast<uint64_t>(combine<Rule, KA, KB>(a, b, r));
  }
};

// The member of the families that take characters whose rule is all
// they are (NAND, NOR): one operation per component combined.
template <class Rule>
struct per_component : with_characters {
  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const dyadic::pair_context &) {
    return static_cast<uint64_t>(combine<Rule, KA, KB>(a, b, r));
  }
};

// ---- The rules of the families that are their rule alone -------------

// NAND: one less the smaller of two truths. A NaN in the first operand
// gives NaN; one in the second alone is passed over.
struct nand_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f && s); }
  static constexpr double graded(double f, double s) { return 1.0 - (f > s ? s : f); }
};

// NOR: one less the larger of two truths. A NaN in the second operand
// gives NaN; one in the first alone is passed over.
struct nor_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f || s); }
  static constexpr double graded(double f, double s) { return 1.0 - (f > s ? f : s); }
};

// STRONGAND: the bounded conjunction, max(0, a + b - 1). A NaN truth gives
// NaN.
struct strongand_rule {
  static constexpr bool boolean(bool f, bool s) { return f && s; }
  // The sum is rounded before the 1 is taken off: 0.3 and 0.9 give
  // 0.19999999999999996.
  static constexpr double graded(double f, double s) {
    const double d = (f + s) - 1.0;
    return 0.0 > d ? 0.0 : d;
  }
};

// STRONGOR: the bounded disjunction, min(1, a + b). A NaN truth gives 1,
// since a NaN sum is not below 1.
struct strongor_rule {
  static constexpr bool boolean(bool f, bool s) { return f || s; }
  static constexpr double graded(double f, double s) {
    const double sum = f + s;
    return sum < 1.0 ? sum : 1.0;
  }
};

// STRONGNAND: one less the bounded conjunction, 1 - max(0, a + b - 1). A
// NaN truth gives NaN.
struct strongnand_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f && s); }
  // The sum is rounded first: 0.6 and 0.7 give 0.7000000000000002.
  static constexpr double graded(double f, double s) {
    const double d = (f + s) - 1.0;
    return d < 0.0 ? 1.0 : 1.0 - d;
  }
};

// STRONGNOR: one less the bounded disjunction, 1 - min(1, a + b). A NaN
// truth gives 0, since a NaN sum is not below 1.
struct strongnor_rule {
  static constexpr bool boolean(bool f, bool s) { return !(f || s); }
  static constexpr double graded(double f, double s) {
    const double sum = f + s;
    return sum < 1.0 ? 1.0 - sum : 0.0;
  }
};

}  // namespace logic
