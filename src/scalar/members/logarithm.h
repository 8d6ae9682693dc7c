// LOGARITHM: the logarithm of the left argument to the base given by the
// right, ln(left) / ln(right), element by element, in that order in every
// layout and on every thread. Reals give reals (a negative one NaN, with
// no error); a complex operand gives a complex result through the complex
// logarithm. No quotient is guarded: a base of 1 divides by 0.
#pragma once

#include <bit>
#include <cmath>

#include "foundation/tokens.h"
#include "scalar/dyadic.h"
#include "scalar/powers.h"

namespace {

using dyadic::layout;
using dyadic::number_of;
using dyadic::pair_context;
using dyadic::value;

// The logarithm of a real base. A scalar base meets every element of the
// other side, so its logarithm is kept from one element to the next (per
// thread, keyed by the base's bits): the same value, taken once.
inline double base_log(double x) {
  thread_local uint64_t last = std::bit_cast<uint64_t>(1.0);
  thread_local double its_log = 0.0;
  if (std::bit_cast<uint64_t>(x) != last) {
    last = std::bit_cast<uint64_t>(x);
    its_log = std::log(x);
  }
  return its_log;
}

struct logarithm_member : powers::traits {
  // a is the argument, b the base. Only the kind and the value are
  // written; the element keeps the header of the one it replaces.
  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    uint64_t f;
    if constexpr (KA <= REAL && KB <= REAL) {
      r.type = REAL;
      r.c[0] = std::log(number_of<KA>(a)) / base_log(number_of<KB>(b));
      f = 3;
    } else if constexpr (KA <= REAL) {
      double la = std::log(number_of<KA>(a)), c, d;
      scalar::complex_log(b.Complex.number.real, b.Complex.number.imaginary, c, d);
      double n = c * c + d * d;
      r.type = COMPLEX;
      r.c[0] = la * c / n;
      r.c[1] = -la * d / n;
      f = 13;
    } else if constexpr (KB <= REAL) {
      double p, q, lb = base_log(number_of<KB>(b));
      scalar::complex_log(a.Complex.number.real, a.Complex.number.imaginary, p, q);
      r.type = COMPLEX;
      r.c[0] = p / lb;
      r.c[1] = q / lb;
      f = 15;
    } else {
      double p, q, c, d;
      scalar::complex_log(a.Complex.number.real, a.Complex.number.imaginary, p, q);
      scalar::complex_log(b.Complex.number.real, b.Complex.number.imaginary, c, d);
      double n = c * c + d * d;
      r.type = COMPLEX;
      r.c[0] = (p * c + q * d) / n;
      r.c[1] = (q * c - p * d) / n;
      f = 25;
    }
    powers::keep_header(r.type, a, b, ctx, r);
    return f;
  }
};

}  // namespace
