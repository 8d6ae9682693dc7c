// What MULTIPLY and DIVIDE share: a complex result put in place, and the
// product or quotient of two numbers one of which is hypercomplex.
#pragma once

#include <cstdint>

#include "foundation/elements.h"
#include "foundation/products.h"
#include "foundation/tokens.h"
#include "scalar/dyadic.h"

namespace hypercomplex_pair {

// A complex result z, taking the form and subtype of the operand `from`.
inline void put_complex(dyadic::value &r, const double *z, const complex &from) {
  r.type = COMPLEX;
  r.subtype = from.subtype;
  r.subdetail = from.subdetail & dyadic::KEPT;
  r.c[0] = z[0];
  r.c[1] = z[1];
}

// The products and the quotients of the components, and their counts.
struct product {
  static uint64_t quaternions(const double *x, const double *y, double *z) {
    return products::quaternion_product(x, y, z);
  }
  template <int NA, int NB>
  static uint64_t general(const double *x, const double *y, double *z) {
    products::product<NA, NB>(x, y, z);
    return products::product_count(NA, NB);
  }
};
struct quotient {
  static uint64_t quaternions(const double *x, const double *y, double *z) {
    return products::quaternion_quotient(x, y, z);
  }
  template <int NA, int NB>
  static uint64_t general(const double *x, const double *y, double *z) {
    products::quotient<NA, NB>(x, y, z);
    return products::quotient_count(NA, NB);
  }
};

// a op b of kinds KA and KB, one of them a quaternion or an octonion: a
// number of the higher kind. Returns the operations counted.
template <class Op, uint32_t KA, uint32_t KB>
uint64_t pair(const data &a, const data &b, dyadic::value &r) {
  constexpr int na = component_count(KA), nb = component_count(KB);
  constexpr int n = na > nb ? na : nb;
  double x[8], y[8], z[8];
  components_of<KA>(a, x);
  components_of<KB>(b, y);
  uint64_t f;
  if constexpr (na == 4 && nb == 4) f = Op::quaternions(x, y, z);
  else f = Op::template general<na, nb>(x, y, z);
  r.type = KA > KB ? KA : KB;
  r.integer = 0;  // unread; set so that the compiler sees every field set
  r.subtype = NUMBER_;
  r.subdetail = MUTABLE;
  for (int k = 0; k < n; ++k) r.c[k] = z[k];
  return f;
}

}  // namespace hypercomplex_pair
