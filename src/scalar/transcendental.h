// What EXPONENTIAL, NATURALLOG and FACTORIAL share: a hypercomplex number
// taken into cartesian components, its result given back in polar form
// where the argument was polar.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/hypercomplex.h"
#include "foundation/values.h"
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

}  // namespace transcendental
