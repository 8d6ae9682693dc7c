// What EXPONENTIAL, NATURALLOG and FACTORIAL share: a hypercomplex number
// taken into cartesian components, its result given back in polar form
// where the argument was polar; and the one member EXPONENTIAL and
// NATURALLOG both are, over their rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/hypercomplex.h"
#include "foundation/values.h"
#include "scalar/monadic.h"
#include "scalar/shared.h"

namespace transcendental {

// Whether a record holds its number as magnitude and angles.
inline bool polar(const data &a) { return a.Filler.subtype == POLAR_; }

// The M components of a COMPLEX (M 2), QUATERNION (4) or OCTONION (8,
// from `o`) record into q, in cartesian form; the conversion's flops.
template <int M>
inline uint64_t cartesian_components(const data &a, const octonion *o, double *q) {
  if constexpr (M == 2) {
    complex_number z = a.Complex.number;
    uint64_t f = polar(a) ? static_cast<uint64_t>(cartesiancomplex(&z, &z)) : 0;
    q[0] = z.real;
    q[1] = z.imaginary;
    return f;
  } else if constexpr (M == 4) {
    quaternion_number n = a.Quaternion.number;
    uint64_t f = polar(a) ? static_cast<uint64_t>(cartesianquat(&n, &n)) : 0;
    q[0] = n.real;
    q[1] = n.i;
    q[2] = n.j;
    q[3] = n.k;
    return f;
  } else {
    octonion n = *o;
    uint64_t f = polar(a) ? static_cast<uint64_t>(cartesianocto(&n, &n)) : 0;
    std::memcpy(q, &n, sizeof n);
    return f;
  }
}

// The result's first M components back in polar form when the argument
// `a` was polar; the conversion's flops.
template <int M>
inline uint64_t back_to_polar(const data &a, scalar::value &r) {
  if (!polar(a)) return 0;
  if constexpr (M == 2) {
    complex_number z{r.c[0], r.c[1]};
    uint64_t f = static_cast<uint64_t>(polarcomplex(&z, &z));
    r.c[0] = z.real;
    r.c[1] = z.imaginary;
    return f;
  } else if constexpr (M == 4) {
    quaternion_number n{r.c[0], r.c[1], r.c[2], r.c[3]};
    uint64_t f = static_cast<uint64_t>(polarquat(&n, &n));
    r.c[0] = n.real;
    r.c[1] = n.i;
    r.c[2] = n.j;
    r.c[3] = n.k;
    return f;
  } else {
    octonion n;
    std::memcpy(&n, r.c, sizeof n);
    uint64_t f = static_cast<uint64_t>(polarocto(&n, &n));
    std::memcpy(r.c, &n, sizeof n);
    return f;
  }
}

// What a rule makes of a quaternion or an octonion: a number of its kind,
// or, where its vector part is 0, a real or a complex number.
enum class outcome : uint8_t { same, real, complex };

// The member of EXPONENTIAL and NATURALLOG: an integer or a real gives the
// REAL of the rule's function; a hypercomplex number is computed in its
// cartesian form and given back polar where it was polar, keeping its form
// and subdetail less the name (a real result keeps the propagated
// subdetail only). A rule supplies
//   real(x)           the function of a real
//   complex(q, c)     of a complex number's parts q into c; its operations
//   whole<M>(q, c, f) of M components q as a whole into c, with what it
//                     makes of them and its own operations in f
//   QUATERNION_FLOPS, OCTONION_FLOPS  what a quaternion's or an octonion's
//                     whole counts besides
template <class Rule>
struct member : monadic_member {
  static constexpr int ahead = 32;

  static uint64_t integer(const data &a, scalar::value &r, monadic_state &) {
    real_into(r, Rule::real(static_cast<double>(a.Integer.number)), notnamed(a.Integer.subdetail));
    return 0;
  }
  static uint64_t real(const data &a, scalar::value &r, monadic_state &) {
    real_into(r, Rule::real(a.Real.number), notnamed(a.Real.subdetail));
    return 0;
  }
  static uint64_t complex_(const data &a, scalar::value &r, monadic_state &) {
    double q[2];
    uint64_t f = cartesian_components<2>(a, nullptr, q);
    f += Rule::complex(q, r.c);
    head(r, COMPLEX, form_kept(a.Complex.subtype), notnamed(a.Complex.subdetail));
    return f + back_to_polar<2>(a, r);
  }
  static uint64_t quaternion_(const data &a, scalar::value &r, monadic_state &) {
    double q[4];
    uint64_t f = cartesian_components<4>(a, nullptr, q);
    return f + Rule::QUATERNION_FLOPS + whole<4>(QUATERNION, a, q, r);
  }
  static uint64_t octonion_(const data &a, const octonion &x, scalar::value &r, monadic_state &) {
    double q[8];
    uint64_t f = cartesian_components<8>(a, &x, q);
    return f + Rule::OCTONION_FLOPS + whole<8>(OCTONION, a, q, r);
  }

 private:
  static void real_into(scalar::value &r, double x, uint16_t subdetail) {
    head(r, REAL, NUMBER_, subdetail);
    r.c[0] = x;
  }

  template <int M>
  static uint64_t whole(uint32_t kind, const data &a, const double *q, scalar::value &r) {
    uint64_t f = 0;
    switch (Rule::template whole<M>(q, r.c, f)) {
      case outcome::real:
        head(r, REAL, NUMBER_, propag(a.Filler.subdetail));
        return f;
      case outcome::complex:
        head(r, COMPLEX, form_kept(a.Filler.subtype), notnamed(a.Filler.subdetail));
        return f + back_to_polar<2>(a, r);
      case outcome::same:
        break;
    }
    head(r, kind, form_kept(a.Filler.subtype), notnamed(a.Filler.subdetail));
    return f + back_to_polar<M>(a, r);
  }
};

}  // namespace transcendental
