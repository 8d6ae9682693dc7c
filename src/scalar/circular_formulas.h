// The element formulas of CIRCULAR: the fifteen functions of a real, and of
// a hypercomplex value taken as the complex number of its first two
// components, each with the floating-point operations it counts.
//
// Every formula reads its operands before it gives anything back, keeps its
// intermediates to itself and touches no state: the serial kernels and the
// slices call these same functions, so that a value gives the same bits on
// any thread. No formula fails: outside a function's domain the result is
// what IEEE arithmetic and the mathematics library give.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/values.h"
#include "scalar/shared.h"

namespace circular_formulas {

// The function numbers. Names that a token already takes keep a trailing
// underscore.
enum circulars : int {
  ATANH_ = -7,
  ACOSH = -6,
  ASINH_ = -5,
  SQRTX2m1 = -4,
  ATAN_ = -3,
  ACOS = -2,
  ASIN_ = -1,
  SQRT1mX2 = 0,
  SIN_ = 1,
  COS = 2,
  TAN_ = 3,
  SQRTX2p1 = 4,
  SINH_ = 5,
  COSH = 6,
  TANH_ = 7,
};

constexpr bool in_range(int64_t n) { return n >= ATANH_ && n <= TANH_; }

// Function N of a real x; sine and cosine count one operation, the rest
// none.
template <int N>
inline double real_formula(double x, uint64_t &flops) {
  if constexpr (N == ATANH_) return std::atanh(x);
  else if constexpr (N == ACOSH) return std::acosh(x);
  else if constexpr (N == ASINH_) return std::asinh(x);
  else if constexpr (N == SQRTX2m1) return std::sqrt(x * x - 1.0);
  else if constexpr (N == ATAN_) return std::atan(x);
  else if constexpr (N == ACOS) return std::acos(x);
  else if constexpr (N == ASIN_) return std::asin(x);
  else if constexpr (N == SQRT1mX2) return std::sqrt(1.0 - x * x);
  else if constexpr (N == SIN_ || N == COS) {
    ++flops;
    return scalar::snapped(N == SIN_ ? std::sin(x) : std::cos(x));
  } else if constexpr (N == TAN_) return std::tan(x);
  else if constexpr (N == SQRTX2p1) return std::sqrt(x * x + 1.0);
  else if constexpr (N == SINH_) return std::sinh(x);
  else if constexpr (N == COSH) return std::cosh(x);
  else return std::tanh(x);
}

// Whose counts a hypercomplex formula keeps: complex numbers and
// quaternions count the closing operations of each formula (quaternions
// one more for the arc cosine), octonions only those of the steps.
enum class family : uint8_t { complex, quaternion, octonion };

// Function n (in range) of a + bi, the real and first imaginary component
// of a hypercomplex value. Returns the operations counted.
uint64_t hyper_circular(int n, double a, double b, family f, complex_number &result);

// The complex steps the formulas are made of, each adding its own count.
// The logarithm: ln of the modulus and an angle, pi or 0 when the
// imaginary part cannot change 1.
complex_number log_step(double ur, double ui, uint64_t &flops);
// The square, with a NaN part of a general square taken as +infinity.
complex_number square_step(double a, double b, uint64_t &flops);
// A square root: real, imaginary or polar by which part is negligible.
complex_number root_step(double wr, double wi, uint64_t &flops);
// The product, with the zero tests on fi, then gi.
complex_number product_step(double fr, double fi, double gr, double gi, uint64_t &flops);
// The quotient, with the zero tests on ai, then bi; the divisor is never
// tested.
complex_number quotient_step(double ar, double ai, double br, double bi, uint64_t &flops);

}  // namespace circular_formulas
