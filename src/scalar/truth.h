// Graded truth, as the logic functions and the truth tests read it: a
// character is true above the blank, an integer above 0, a real is a
// degree of truth in [0, 1], and a hypercomplex number a tuple of degrees.
// Here the rules they share: the crisp value of a degree (BOOL_R), a
// Bernoulli draw (probable_r), the one member behind the four tests of a
// subtype, and the one behind the tests of a truth value.
#pragma once

#include <cstdint>

#include "foundation/hypercomplex.h"
#include "foundation/prngs.h"
#include "scalar/monadic.h"

namespace truth {

// A draw divided by this lies strictly between 0 and 1 (1 only from a
// generator stuck at its fixed point).
constexpr double MODULUS = 2147483647.0;

inline double draw(int64_t *state) { return static_cast<double>(PRNGS(state)) / MODULUS; }

// Whether the subtype marks a value that is already a truth value.
inline bool crisp_or_graded(uint16_t st) { return st == BOOLEAN_ || st == LOGICAL_; }

// Writes f of each component of a number of kind K into the result, in
// order; the number of components.
template <uint32_t K, class F>
inline int map_parts(const data &a, scalar::value &r, F &&f) {
  double c[8];
  components_of<K>(a, c);
  constexpr int m = component_count(K);
  for (int k = 0; k < m; ++k) r.c[k] = f(c[k]);
  return m;
}

// The elements that BOOLEAN and LOGICAL both make crisp: a character is
// true above the blank (a _BINARY_ one when it is not 0), an integer above
// 0, and one marked _BOOLEAN_ stays as it is.
struct crisp_member : monadic_member {
  static uint64_t character(const data &a, scalar::value &r, monadic_state &) {
    head(r, INTEGER, BOOLEAN_, 0);
    uint8_t c = a.Ascii.character;
    r.integer = (a.Ascii.subtype == BINARY_ ? c != 0 : scalar::above_blank(c)) ? 1 : 0;
    return 0;
  }
  static uint64_t integer(const data &a, scalar::value &r, monadic_state &) {
    if (a.Integer.subtype == BOOLEAN_) {
      head(r, INTEGER, BOOLEAN_, notnamed(a.Integer.subdetail));
      r.integer = a.Integer.number;
    } else {
      head(r, INTEGER, BOOLEAN_, propag(a.Integer.subdetail));
      r.integer = a.Integer.number > 0 ? 1 : 0;
    }
    return 0;
  }
};

}  // namespace truth

// The crisp value of one degree: 1 above one half, 0 below. Exactly one
// half, or a NaN, is decided by a draw (drawn again should it equal the
// degree, which no draw can), and the draw marks `marks` ISPROBABLE. The
// tolerance is not used.
inline int64_t BOOL_R(double arg, double QuadCT, uint32_t *marks, int64_t *prngs_seed) {
  (void)QuadCT;
  if (arg > 1) return 1;
  if (arg < 0) return 0;
  if (arg < 0.5) return 0;
  if (arg > 0.5) return 1;
  double u;
  do {
    u = truth::draw(prngs_seed);
  } while (u == arg);
  *marks |= ISPROBABLE;
  return arg > u ? 1 : 0;
}

// 1 with the probability `arg`, by a draw unless the degree is certain:
// one operation counted for a certain degree, else one per draw and one
// more. A NaN draws once and gives 0. The tolerance is not used.
inline int64_t probable_r(double arg, double QuadCT, uint64_t *flopers, int64_t *prngs_seed) {
  (void)QuadCT;
  ++*flopers;
  if (arg > 1) return 1;
  if (arg < 0 || arg == 0) return 0;
  if (arg == 1) return 1;
  double u = truth::draw(prngs_seed);
  while (u == arg) {
    ++*flopers;
    u = truth::draw(prngs_seed);
  }
  ++*flopers;
  return arg > u ? 1 : 0;
}

// A test of the subtype: 1 when an element's subtype is exactly TESTED,
// asked of integers and reals when NUMBERS, of the hypercomplex kinds when
// HYPER (else their answer is 0). Characters have no answer (994). The
// answer is a _BOOLEAN_ integer, but _NUMBER_ for an octonion.
template <uint16_t TESTED, bool NUMBERS, bool HYPER>
struct subtype_test : monadic_member {
  static constexpr uint32_t result_kind = INTEGER;

  static uint64_t answer(scalar::value &r, bool yes, uint16_t subtype = BOOLEAN_) {
    head(r, INTEGER, subtype, 0);
    r.integer = yes ? 1 : 0;
    return 0;
  }
  static uint64_t integer(const data &a, scalar::value &r, monadic_state &) {
    return answer(r, NUMBERS && a.Integer.subtype == TESTED);
  }
  static uint64_t real(const data &a, scalar::value &r, monadic_state &) {
    return answer(r, NUMBERS && a.Real.subtype == TESTED);
  }
  static uint64_t complex_(const data &a, scalar::value &r, monadic_state &) {
    return answer(r, HYPER && a.Complex.subtype == TESTED);
  }
  static uint64_t quaternion_(const data &a, scalar::value &r, monadic_state &) {
    return answer(r, HYPER && a.Quaternion.subtype == TESTED);
  }
  static uint64_t octonion_(const data &a, const octonion &, scalar::value &r, monadic_state &) {
    return answer(r, HYPER && a.Subarray.subtype == TESTED, NUMBER_);
  }
};

namespace truth {

// The member that ISBOOLEAN and ISLOGICAL both are, over the test of a
// truth value: 1 for an element whose subtype Test takes as marking one,
// or whose every component Test holds for; an integer is asked whether it
// is crisp, a negative one compared unsigned. Test supplies
// `marked(subtype)`, `holds(component)` and `character(record)`.
template <class Test>
struct truth_test : monadic_member {
  static constexpr uint32_t result_kind = INTEGER;

  static uint64_t answer(scalar::value &r, bool yes) {
    head(r, INTEGER, BOOLEAN_, 0);
    r.integer = yes ? 1 : 0;
    return 0;
  }
  static uint64_t character(const data &a, scalar::value &r, monadic_state &) {
    return answer(r, Test::character(a));
  }
  static uint64_t integer(const data &a, scalar::value &r, monadic_state &) {
    return answer(r, a.Integer.subtype == BOOLEAN_ ||
                         static_cast<uint64_t>(a.Integer.number) <= 1);
  }
  static uint64_t real(const data &a, scalar::value &r, monadic_state &) {
    return answer(r, Test::marked(a.Real.subtype) || Test::holds(a.Real.number));
  }
  template <uint32_t K>
  static uint64_t numbers(const data &a, scalar::value &r) {
    if (Test::marked(a.Filler.subtype)) return answer(r, true);
    double c[8];
    components_of<K>(a, c);
    constexpr int m = component_count(K);
    bool all = true;
    for (int k = 0; k < m; ++k) all = all && Test::holds(c[k]);
    return answer(r, all);
  }
  static uint64_t complex_(const data &a, scalar::value &r, monadic_state &) {
    return numbers<COMPLEX>(a, r);
  }
  static uint64_t quaternion_(const data &a, scalar::value &r, monadic_state &) {
    return numbers<QUATERNION>(a, r);
  }
  static uint64_t octonion_(const data &a, const octonion &, scalar::value &r, monadic_state &) {
    return numbers<OCTONION>(a, r);
  }
};

// ISBOOLEAN: crisp truth, marked _BOOLEAN_ or every component exactly 0
// or 1; a character only when it is a _BINARY_ 0 or 1.
struct crisp_test {
  static bool marked(uint16_t st) { return st == BOOLEAN_; }
  static bool holds(double x) { return x == 0.0 || x == 1.0; }
  static bool character(const data &a) {
    return a.Ascii.subtype == BINARY_ && a.Ascii.character <= 1;
  }
};

// ISLOGICAL: a degree of truth, marked _BOOLEAN_ or _LOGICAL_ (either bit
// will do) or every component in [0, 1]; a character never is one.
struct degree_test {
  static bool marked(uint16_t st) { return (st & (BOOLEAN_ | LOGICAL_)) != 0; }
  static bool holds(double x) { return x >= 0 && x <= 1; }
  static bool character(const data &) { return false; }
};

}  // namespace truth
