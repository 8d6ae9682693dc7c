// What FLOOR, CEILING and TRUNCATE share: the exact rounding of a real,
// the rule that turns a rounded real into an integer where it fits, and
// the rule that rounds a hypercomplex number as a whole. With FACTORIAL
// they also share the repair of #CT that runs before anything else.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/values.h"
#include "scalar/shared.h"

namespace rounding {

// From 2^52 on every double is a whole number; so is each infinity, and a
// NaN is taken as its own rounding. Below it the truncation through an
// integer is exact, and the sign of the argument is the sign of the
// result, so that -0.0 and -0.5 round to -0.0 where they reach zero.
constexpr double WHOLE = 4503599627370496.0;

inline double truncated(double x) {
  if (!(x < WHOLE && x > -WHOLE)) return x;
  return std::copysign(static_cast<double>(static_cast<int64_t>(x)), x);
}
inline double floored(double x) {
  double t = truncated(x);
  return t > x ? t - 1 : t;
}
inline double ceiled(double x) {
  double t = truncated(x);
  return t < x ? t + 1 : t;
}

// A rounded real r as the result element: an INTEGER where -2^63 <= r <
// 2^63, else (beyond, infinite or NaN) the REAL r.
inline void whole_into(scalar::value &v, double r, uint16_t subtype, uint16_t subdetail) {
  v.subtype = subtype;
  v.subdetail = subdetail;
  if (r >= -TWO_63 && r < TWO_63) {
    v.type = INTEGER;
    v.integer = static_cast<int64_t>(r);
  } else {
    v.type = REAL;
    v.c[0] = r;
  }
}

// Rounds m components q (read before out is written; out may be q) down,
// or up: each component alone, then, when the parts rounded away add up
// to `threshold` or more, the one with the largest part (the first of
// equal ones) goes one step the other way.
inline void floor_whole(const double *q, double *out, int m, double threshold) {
  double f[8], d[8];
  for (int k = 0; k < m; ++k) {
    f[k] = floored(q[k]);
    d[k] = q[k] - f[k];
  }
  double s = d[0];
  int j = 0;
  for (int k = 1; k < m; ++k) {
    s = s + d[k];
    if (d[k] > d[j]) j = k;
  }
  if (s >= threshold) f[j] = f[j] + 1;
  for (int k = 0; k < m; ++k) out[k] = f[k];
}
inline void ceil_whole(const double *q, double *out, int m, double threshold) {
  double c[8], g[8];
  for (int k = 0; k < m; ++k) {
    c[k] = ceiled(q[k]);
    g[k] = c[k] - q[k];
  }
  double s = g[0];
  int j = 0;
  for (int k = 1; k < m; ++k) {
    s = s + g[k];
    if (g[k] > g[j]) j = k;
  }
  if (s >= threshold) c[j] = c[j] - 1;
  for (int k = 0; k < m; ++k) out[k] = c[k];
}

}  // namespace rounding

// Makes #CT, the cell quads[QUADCT], a REAL in [0, 1] and returns it: a
// REAL is clamped (a NaN stays); an INTEGER becomes 1.0 when positive, else
// 0.0; a complex number, quaternion or octonion its real part, clamped.
// Those three, and every value of another kind (none at all, an empty or
// nested one, characters, a function), leave a REAL scalar of subtype
// _LOGICAL_ in the cell: the converted number, or the 1e-15 named "#CT"
// that start-up binds. A block held elsewhere too is copied before it is
// changed. No quads: the tolerance at start, nothing repaired. Main thread
// only; a failed allocation raises 27 with the cell as it was.
double settle_tolerance(pointer *quads);
