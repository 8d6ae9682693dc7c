// The factorial and binomial coefficient of real and complex numbers.
//
// None of these raises an error: each clears the calling thread's `aplerr`
// on entry and leaves an error number there when it fails, for the caller
// to report. Each also leaves in `gamma_flops` the floating-point operations
// it counted, for the caller to add to its own thread's count. Both slots
// belong to the calling thread, so every thread may call these at once and
// reads only what its own calls left.
#pragma once

#include <cstdint>

#include "foundation/values.h"

// 0, or 36 (a factorial at a pole), 40 (a binomial coefficient with a
// fractional lower index over a negative integer) or 130 (a complex
// argument too close to a pole).
extern thread_local int aplerr;
extern thread_local uint64_t gamma_flops;

// n! = Gamma(n + 1). A negative integer (and -infinity) is a pole: -0.0 with
// `aplerr` 36. Above about 170.62 the value is +infinity; NaN stays NaN.
double factor(double n);

// The binomial coefficient of b over a, b!/(a!(b - a)!), for any reals: the
// coefficient wherever it is finite, 0 where it is 0, +-infinity where it
// is beyond the doubles. A fractional a over a negative integer b is 0 with
// `aplerr` 40. NaN gives NaN; an infinite argument whose coefficient has no
// limit (its sign alternates) gives NaN.
double binom(double a, double b);

// The factorial of the complex number carg[0] + i carg[1] into cans when
// lf0 is not 0, its natural logarithm when lf0 is 0. An imaginary part
// below QuadCT in magnitude makes the argument real: cans[0] = factor of
// the real part (with its `aplerr`), cans[1] = 0, in either mode. Within
// QuadCT of a pole the result is (0, 0) with `aplerr` 130. carg may be cans.
void gammax(const double *carg, double *cans, int lf0, double QuadCT);

// The binomial coefficient of *addvp over *addp, (b)!/((a)!(b - a)!), into
// *result, which may be either argument. A zero denominator (a pole of the
// factorial of a or of b - a) gives (0, 0) with no error; `aplerr` is what
// the factorial of *addvp left: 0, 36 or 130.
void binomC(const complex_number *addp, const complex_number *addvp,
            complex_number *result, double QuadCT);
