// ADD: the sum of two numbers of any kinds, element by element. Integer
// sums are formed in double precision and stay integers while they fit;
// hypercomplex sums add the components both operands have and keep the
// rest of the higher kind's.
#pragma once

#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"

namespace {

using dyadic::pair_context;
using dyadic::value;
using dyadic::KEPT;
using dyadic::number_of;
using dyadic::cartesian;
using dyadic::parts;


void number_plus_complex(double x, const complex &c, value &r, uint64_t &f) {
  complex_number z;
  if (c.subtype == POLAR_) {
    z = cartesian(c, f);
    z.real = x + z.real;
    f += polarcomplex(&z, &z);
  } else {
    z = {x + c.number.real, c.number.imaginary};
  }
  r.type = COMPLEX;
  r.subtype = c.subtype;
  r.subdetail = c.subdetail & KEPT;
  r.c[0] = z.real;
  r.c[1] = z.imaginary;
}

// The deciding operand d gives the form and the subtype: the left
// argument's element in a scalar extension, the element whose block takes
// the result in the same-rank case (the first operand otherwise).
void complex_sum(const complex &a, const complex &b, bool rightscalar, value &r, uint64_t &f) {
  const complex &d = rightscalar ? b : a;
  const complex &o = rightscalar ? a : b;
  complex_number x = d.number, y = o.number;
  bool polar = false;
  if (d.subtype == o.subtype) {
    polar = d.subtype == POLAR_;
  } else if (d.subtype == POLAR_) {
    f += polarcomplex(&y, &y);
    polar = true;
  } else if (o.subtype == POLAR_) {
    f += cartesiancomplex(&y, &y);
  }
  if (polar) {
    f += cartesiancomplex(&x, &x);
    f += cartesiancomplex(&y, &y);
  }
  complex_number s{x.real + y.real, x.imaginary + y.imaginary};
  if (polar) f += polarcomplex(&s, &s);
  r.type = COMPLEX;
  r.subtype = d.subtype;
  r.subdetail = d.subdetail & KEPT;
  r.c[0] = s.real;
  r.c[1] = s.imaginary;
}

struct add_member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool ordered = false;

  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, value &r, const pair_context &ctx) {
    r.subtype = NUMBER_;
    r.subdetail = MUTABLE;
    uint64_t f = 0;
    if constexpr (KA == INTEGER && KB == INTEGER) {
      double s = static_cast<double>(a.Integer.number) + static_cast<double>(b.Integer.number);
      if (s >= -TWO_63 && s < TWO_63) {
        r.type = INTEGER;
        r.integer = static_cast<int64_t>(s);
        return 0;
      }
      r.type = REAL;
      r.c[0] = s;
      return 1;
    } else if constexpr (KA <= REAL && KB <= REAL) {
      r.type = REAL;
      r.c[0] = number_of<KA>(a) + number_of<KB>(b);
      return 1;
    } else if constexpr (KA == COMPLEX && KB == COMPLEX) {
      complex_sum(a.Complex, b.Complex, ctx.rightscalar, r, f);
      return 2 + f;
    } else if constexpr (KA <= REAL && KB == COMPLEX) {
      number_plus_complex(number_of<KA>(a), b.Complex, r, f);
      return 1 + f;
    } else if constexpr (KA == COMPLEX && KB <= REAL) {
      number_plus_complex(number_of<KB>(b), a.Complex, r, f);
      return 1 + f;
    } else {
      constexpr uint32_t high = KA > KB ? KA : KB;
      constexpr int shared = component_count(KA < KB ? KA : KB);
      double x[8] = {}, y[8] = {};
      parts(a, x, f);
      parts(b, y, f);
      const double *rest = KA > KB ? x : y;
      for (int k = 0; k < component_count(high); ++k) r.c[k] = k < shared ? x[k] + y[k] : rest[k];
      r.type = high;
      return shared + f;
    }
  }
};

}  // namespace
