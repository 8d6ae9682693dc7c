// MULTIPLY: the product of two numbers of any kinds, left × right, element
// by element, and a character weighted by a boolean. Integer products are
// formed in double precision and stay integers while they fit; an exact
// zero times a real is +0 whatever the real; a polar complex factor keeps
// the product polar when it is the left one; quaternions and octonions
// multiply by their stored components.
#pragma once

#include <cstdint>

#include "foundation/hypercomplex.h"
#include "foundation/products.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"
#include "scalar/members/hypercomplex_pair.h"

namespace {

using dyadic::number_of;
using dyadic::pair_context;
using dyadic::PROPAGATED;
using dyadic::value;


using hypercomplex_pair::put_complex;

// x times the complex c, on either side: a polar factor scales its
// magnitude only.
uint64_t number_times_complex(double x, const complex &c, value &r) {
  double z[2];
  uint64_t f;
  if (c.subtype == POLAR_) {
    z[0] = x * c.number.real;
    z[1] = c.number.imaginary;
    f = 1;
  } else {
    z[0] = c.number.real * x;
    z[1] = c.number.imaginary * x;
    f = 2;
  }
  put_complex(r, z, c);
  return f;
}

// The left factor decides the form: the right one is brought into it.
uint64_t complex_times_complex(const complex &a, const complex &b, value &r) {
  uint64_t f = 0;
  complex_number y = b.number;
  double z[2];
  if (a.subtype == POLAR_) {
    if (b.subtype != POLAR_) f += polarcomplex(&y, &y);
    z[0] = a.number.real * y.real;
    z[1] = a.number.imaginary + y.imaginary;
    f += 2;
  } else {
    if (b.subtype == POLAR_) f += cartesiancomplex(&y, &y);
    f += products::complex_product(a.number.real, a.number.imaginary, y.real, y.imaginary, z);
  }
  put_complex(r, z, a);
  return f;
}

struct multiply_member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS | HASUNICODE;
  static constexpr bool ordered = true;
  static constexpr bool characters = true;

  // A character is weighted by an integer only.
  static constexpr bool accepts(uint32_t a, uint32_t b) {
    if (a == ASCII || b == ASCII) return (a == ASCII && b == INTEGER) || (a == INTEGER && b == ASCII);
    return true;
  }

  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    if constexpr (KA == ASCII || KB == ASCII) {
      const data &character = KA == ASCII ? a : b;
      const int64_t weight = (KA == ASCII ? b : a).Integer.number;
      if (weight != 0 && weight != 1) {
        r.error = errors::characters_times_non_boolean;
        return 0;
      }
      r.type = ASCII;
      r.integer = weight == 0 ? ' ' : character.Ascii.character;
      r.subtype = GENERIC_;
      r.subdetail = scalar::SLOT_HEADER;
      return 0;
    } else if constexpr (KA <= REAL && KB <= REAL) {
      // The scalar's detail in a scalar extension, else the left's.
      const data &source = ctx.scalar_ext && ctx.rightscalar ? b : a;
      r.subtype = NUMBER_;
      r.subdetail = source.Filler.subdetail & PROPAGATED;
      const double x = number_of<KA>(a), y = number_of<KB>(b);
      if constexpr (KA == INTEGER && KB == INTEGER) {
        const double p = x * y;
        if (p >= -TWO_63 && p < TWO_63) {
          r.type = INTEGER;
          r.integer = static_cast<int64_t>(p);
          return 0;
        }
        r.type = REAL;
        r.c[0] = p;
        return 1;
      } else {
        r.type = REAL;
        r.c[0] = x == 0 || y == 0 ? 0.0 : x * y;
        return 1;
      }
    } else if constexpr (KA == COMPLEX && KB == COMPLEX) {
      return complex_times_complex(a.Complex, b.Complex, r);
    } else if constexpr (KA == COMPLEX && KB <= REAL) {
      return number_times_complex(number_of<KB>(b), a.Complex, r);
    } else if constexpr (KA <= REAL && KB == COMPLEX) {
      return number_times_complex(number_of<KA>(a), b.Complex, r);
    } else {
      return hypercomplex_pair::pair<hypercomplex_pair::product, KA, KB>(a, b, r);
    }
  }
};

}  // namespace
