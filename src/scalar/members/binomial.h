// BINOMIAL: the binomial coefficient of the right argument (n) over the
// left (k), element by element, generalised to any reals and complex
// numbers. Results are reals, or complex numbers where an operand is one,
// always with the number subtype; a coefficient whose function reports an
// error (40, 36, 130) ends the instruction, on any thread.
#pragma once

#include "foundation/gamma.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"
#include "scalar/powers.h"

namespace {

using dyadic::layout;
using dyadic::number_of;
using dyadic::pair_context;
using dyadic::value;

// A real element widened to the complex plane; a complex one as stored,
// whatever its subtype.
template <uint32_t K>
complex_number widened(const data &d) {
  if constexpr (K == COMPLEX) return d.Complex.number;
  else return {number_of<K>(d), 0.0};
}

struct binomial_member : powers::traits {
  static constexpr bool tolerance = true;

  // a is k, b is n. Both are read into locals before the result is
  // written, which may be over either.
  template <layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    r.subtype = NUMBER_;
    r.subdetail = 0;
    if constexpr (KA <= REAL && KB <= REAL) {
      r.type = REAL;
      r.c[0] = binom(number_of<KA>(a), number_of<KB>(b));
    } else {
      complex_number k = widened<KA>(a), n = widened<KB>(b), c;
      binomC(&k, &n, &c, ctx.tolerance);
      r.type = COMPLEX;
      r.c[0] = c.real;
      r.c[1] = c.imaginary;
    }
    r.error = aplerr;
    return gamma_flops;
  }
};

}  // namespace
