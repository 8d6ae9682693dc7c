// Hypercomplex numbers: the polar and cartesian forms of complex numbers,
// quaternions and octonions, the signs that order quaternions and octonions,
// the contradiction degree of a hypercomplex truth value, and NaN.
//
// Angles are in radians. Each function adds a fixed number of floating-point
// operations to the calling thread's count and touches nothing else, so all
// of them may run on every thread at once.
#pragma once

#include "foundation/values.h"

// Conversions into `res`, which may be the argument itself: every component
// is read before any is written. The int result carries nothing.
int polarcomplex(complex_number *res, const complex_number *arg);
int cartesiancomplex(complex_number *res, const complex_number *arg);
int polarquat(quaternion_number *res, const quaternion_number *arg);
int cartesianquat(quaternion_number *res, const quaternion_number *arg);
int polarocto(octonion *res, const octonion *argp);
int cartesianocto(octonion *res, const octonion *arg);

// -1.0 or +1.0 by the first component that is not zero (NaN counts as
// positive), 0.0 when all are zero.
double csgnquat(double r, double i, double j, double k);
double csgnocto(double r, double i, double j, double k, double l, double m,
                double n, double o);

// The contradiction degree of a COMPLEX, QUATERNION or OCTONION element:
// 0 for a balanced truth value, 1 for one whose components all say the same.
double contradict_c(const data *addp);
double contradict_q(const data *addp);
double contradict_o(const data *addp);

// A quiet NaN, the one that reading the text "nan" gives.
double NaN();
