// Hypercomplex numbers: the polar and cartesian forms of complex numbers,
// quaternions and octonions, the signs that order quaternions and octonions,
// the contradiction degree of a hypercomplex truth value, and NaN.
//
// Angles are in radians. Each function gives its floating-point operations
// to its caller (the conversions return them, the others add them to
// `flops`) and touches nothing else, so all of them may run on every thread
// at once.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/values.h"

// Conversions into `res`, which may be the argument itself: every component
// is read before any is written. Each returns its operation count.
int polarcomplex(complex_number *res, const complex_number *arg);
int cartesiancomplex(complex_number *res, const complex_number *arg);
int polarquat(quaternion_number *res, const quaternion_number *arg);
int cartesianquat(quaternion_number *res, const quaternion_number *arg);
int polarocto(octonion *res, const octonion *argp);
int cartesianocto(octonion *res, const octonion *arg);

// -1.0 or +1.0 by the first component that is not zero (NaN counts as
// positive), 0.0 when all are zero.
double csgnquat(double r, double i, double j, double k, uint64_t &flops);
double csgnocto(double r, double i, double j, double k, double l, double m, double n,
                double o, uint64_t &flops);

// The contradiction degree of a COMPLEX, QUATERNION or OCTONION element:
// 0 for a balanced truth value, 1 for one whose components all say the same.
double contradict_c(const data *addp, uint64_t &flops);
double contradict_q(const data *addp, uint64_t &flops);
double contradict_o(const data *addp, uint64_t &flops);

// The angle of the point (x, y) from atan2. A y that vanishes next to 1.0
// makes it exact, 0 or pi whatever the sign of its zero, so that real
// values keep their plain angles.
inline double angle(double y, double x) {
  if (y + 1.0 == 1.0) return x < 0 ? PI : 0.0;
  return std::atan2(y, x);
}

// A number as a degree of truth: 1 above 1, 0 below 0, else itself (a NaN
// and -0 stay as they are).
constexpr double clamp_truth(double x) { return x > 1 ? 1.0 : x < 0 ? 0.0 : x; }

// A quiet NaN, the one that reading the text "nan" gives.
double NaN();
