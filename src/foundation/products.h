// Products and quotients of numbers of every kind, for MULTIPLY, DIVIDE,
// RESIDUE and the reductions' own loops: one formula for each pair of
// kinds, each with the floating-point operations it is counted as.
//
// Numbers are given as their components, real part first: 1 for an
// integer or a real, 2 for a complex number, 4 for a quaternion, 8 for an
// octonion. A product multiplies only the components both factors have:
// a lower kind's missing components never meet an infinity or a NaN of
// the other factor. Each component is summed from left to right in the
// order of the left factor's components, every product rounded before it
// is added, so that a result has the same bits on every thread. A
// quotient is a right division, left × conj(right) ÷ |right|², each
// component of the numerator divided by the norm.
//
// The counts are fixed constants per pair of kinds (and per branch where
// a pair has branches), not tallies of the arithmetic done.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

namespace products {

// The unit of the product of basis units p and q (0 the real unit, 1 .. 7
// i, j, k, l, m, n, o): row the left factor, column the right, 1 + the
// index of the unit, negative for a negated one. Quaternions are the
// first four rows and columns.
constexpr int8_t UNITS[8][8] = {
    {1, 2, 3, 4, 5, 6, 7, 8},
    {2, -1, 4, -3, 6, -5, -8, 7},
    {3, -4, -1, 2, 7, 8, -5, -6},
    {4, 3, -2, -1, 8, -7, 6, -5},
    {5, -6, -7, -8, -1, 2, 3, 4},
    {6, 5, -8, 7, -2, -1, -4, 3},
    {7, 8, 5, -6, -3, 4, -1, -2},
    {8, -7, 6, 5, -4, -3, 2, -1},
};

namespace detail {

struct term {
  int8_t p, q;
  bool minus;
};

// The terms of each component of an NA-by-NB product, in the order of
// the left factor's components.
template <int NA, int NB>
struct terms_of {
  static constexpr int N = NA > NB ? NA : NB;
  term t[8][8]{};
  int8_t count[8]{};
  constexpr terms_of() {
    for (int p = 0; p < NA; ++p)
      for (int q = 0; q < NB; ++q) {
        int u = UNITS[p][q];
        int k = (u > 0 ? u : -u) - 1;
        t[k][count[k]++] = term{static_cast<int8_t>(p), static_cast<int8_t>(q), u < 0};
      }
  }
};

template <int NA, int NB, int K, std::size_t... T>
inline double component(const double *a, const double *b, std::index_sequence<T...>) {
  static constexpr terms_of<NA, NB> plan{};
  constexpr term first = plan.t[K][0];
  double s = first.minus ? -(a[first.p] * b[first.q]) : a[first.p] * b[first.q];
  ((s = plan.t[K][T + 1].minus ? s - a[plan.t[K][T + 1].p] * b[plan.t[K][T + 1].q]
                               : s + a[plan.t[K][T + 1].p] * b[plan.t[K][T + 1].q]),
   ...);
  return s;
}

template <int NA, int NB, std::size_t... K>
inline void components(const double *a, const double *b, double *r, std::index_sequence<K...>) {
  static constexpr terms_of<NA, NB> plan{};
  double c[sizeof...(K)] = {
      component<NA, NB, static_cast<int>(K)>(a, b, std::make_index_sequence<plan.count[K] - 1>{})...};
  for (std::size_t k = 0; k < sizeof...(K); ++k) r[k] = c[k];
}

}  // namespace detail

// r := a × b for a with NA and b with NB components (1, 2, 4 or 8; for a
// complex pair see complex_product, for two quaternions under MULTIPLY
// quaternion_product). r may be a or b.
template <int NA, int NB>
inline void product(const double *a, const double *b, double *r) {
  constexpr int N = NA > NB ? NA : NB;
  detail::components<NA, NB>(a, b, r, std::make_index_sequence<N>{});
}

// r := a ÷ b, the right division: each component of a over a real b;
// otherwise a × conj(b), over the sum of the squares of b's components.
template <int NA, int NB>
inline void quotient(const double *a, const double *b, double *r) {
  constexpr int N = NA > NB ? NA : NB;
  if constexpr (NB == 1) {
    const double x = b[0];
    for (int k = 0; k < NA; ++k) r[k] = a[k] / x;
  } else {
    double conj[NB];
    conj[0] = b[0];
    for (int k = 1; k < NB; ++k) conj[k] = -b[k];
    double norm = b[0] * b[0];
    for (int k = 1; k < NB; ++k) norm = norm + b[k] * b[k];
    double p[N];
    product<NA, NB>(a, conj, p);
    for (int k = 0; k < N; ++k) r[k] = p[k] / norm;
  }
}

// The counts of product and quotient, by the component counts of the left
// and the right operand; two quaternions count as the full product does.
constexpr uint64_t product_count(int na, int nb) {
  if (na == 8 || nb == 8) {
    if (na == 8 && nb == 8) return 120;
    int other = na == 8 ? nb : na;
    if (other == 1) return 8;
    if (other == 2) return na == 2 ? 24 : 26;
    return na == 4 ? 56 : 59;
  }
  if (na == 4 || nb == 4) {
    int other = na == 4 ? nb : na;
    return other == 1 ? 4 : other == 2 ? 12 : 28;
  }
  return 0;
}
constexpr uint64_t quotient_count(int na, int nb) {
  constexpr uint64_t OCTONION_OVER[] = {0, 8, 37, 0, 74, 0, 0, 0, 150};  // by the divisor
  constexpr uint64_t OVER_OCTONION[] = {0, 38, 54, 0, 86};                // by the dividend
  if (na == 8) return OCTONION_OVER[nb];
  if (nb == 8) return OVER_OCTONION[na];
  if (na == 4 && nb == 4) return 42;
  if (na == 4) return nb == 1 ? 4 : 20;
  if (nb == 4) return na == 1 ? 18 : 26;
  return 0;
}

// The product of two quaternions a and b (Hamilton's rule, a the left
// factor), leaving out every term of a k component that compares equal to
// zero (NaN does not). Returns its count: 28, 20 with one such k, 14 with
// two.
inline uint64_t quaternion_product(const double *a, const double *b, double *r) {
  const bool ka = a[3] != 0, kb = b[3] != 0;
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  double r0 = a0 * b0 - a1 * b1 - a2 * b2;
  double r1 = a0 * b1 + a1 * b0;
  double r2 = a0 * b2 + a2 * b0;
  double r3;
  if (ka && kb) {
    r0 = r0 - a3 * b3;
    r1 = r1 + a2 * b3 - a3 * b2;
    r2 = r2 + a3 * b1 - a1 * b3;
    r3 = a0 * b3 + a3 * b0 + a1 * b2 - a2 * b1;
  } else if (kb) {
    r1 = r1 + a2 * b3;
    r2 = r2 - a1 * b3;
    r3 = a0 * b3 + a1 * b2 - a2 * b1;
  } else if (ka) {
    r1 = r1 - a3 * b2;
    r2 = r2 + a3 * b1;
    r3 = a3 * b0 + a1 * b2 - a2 * b1;
  } else {
    r3 = a1 * b2 - a2 * b1;
  }
  r[0] = r0, r[1] = r1, r[2] = r2, r[3] = r3;
  return ka && kb ? 28 : ka || kb ? 20 : 14;
}

// a ÷ b for two quaternions, a × conj(b) ÷ |b|², with the same k tests:
// the terms of a zero k are left out of the numerators and of the norm.
// Returns 42, 34 when only a's k is zero, 31 when only b's, 26 for both.
inline uint64_t quaternion_quotient(const double *a, const double *b, double *r) {
  const bool ka = a[3] != 0, kb = b[3] != 0;
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  double norm = b0 * b0 + b1 * b1 + b2 * b2;
  if (kb) norm = norm + b3 * b3;
  double p0 = a0 * b0 + a1 * b1 + a2 * b2;
  double p1 = a1 * b0 - a0 * b1;
  double p2 = a2 * b0 - a0 * b2;
  double p3;
  if (ka && kb) {
    p0 = p0 + a3 * b3;
    p1 = p1 - a2 * b3 + a3 * b2;
    p2 = p2 - a3 * b1 + a1 * b3;
    p3 = a3 * b0 - a0 * b3 - a1 * b2 + a2 * b1;
  } else if (kb) {
    p1 = p1 - a2 * b3;
    p2 = p2 + a1 * b3;
    p3 = -(a0 * b3) - a1 * b2 + a2 * b1;
  } else if (ka) {
    p1 = p1 + a3 * b2;
    p2 = p2 - a3 * b1;
    p3 = a3 * b0 - a1 * b2 + a2 * b1;
  } else {
    p3 = a2 * b1 - a1 * b2;
  }
  r[0] = p0 / norm, r[1] = p1 / norm, r[2] = p2 / norm, r[3] = p3 / norm;
  return ka && kb ? 42 : kb ? 34 : ka ? 31 : 26;
}

// (a + bi)(c + di) in cartesian form, by which imaginary parts compare
// equal to zero (NaN does not). When both are not, a part that comes out
// NaN from operands none of which is NaN is the infinity they stand for.
// Returns 1, 2 or 6.
inline uint64_t complex_product(double a, double b, double c, double d, double *r) {
  const bool bz = b == 0, dz = d == 0;
  if (bz && dz) {
    r[0] = a * c, r[1] = 0.0;
    return 1;
  }
  if (bz) {
    r[0] = a * c, r[1] = a * d;
    return 2;
  }
  if (dz) {
    r[0] = a * c, r[1] = b * c;
    return 2;
  }
  double re = a * c - b * d, im = b * c + a * d;
  if (!std::isnan(a) && !std::isnan(b) && !std::isnan(c) && !std::isnan(d)) {
    if (std::isnan(re)) re = HUGE_VAL;
    if (std::isnan(im)) im = HUGE_VAL;
  }
  r[0] = re, r[1] = im;
  return 6;
}

// x ÷ (c + di) for a real x, with no shortcut for a zero d.
inline void real_over_complex(double x, double c, double d, double *r) {
  const double norm = c * c + d * d;
  const double re = (c * x) / norm, im = ((-x) * d) / norm;
  r[0] = re, r[1] = im;
}

// (a + bi) ÷ (c + di) in cartesian form, applied directly, without
// scaling, by which imaginary parts compare equal to zero. Returns 1, 7
// (only b zero), 5 (only d zero) or 11.
inline uint64_t complex_quotient(double a, double b, double c, double d, double *r) {
  const bool bz = b == 0, dz = d == 0;
  if (bz && dz) {
    r[0] = a / c, r[1] = 0.0;
    return 1;
  }
  if (bz) {
    real_over_complex(a, c, d, r);
    return 7;
  }
  if (dz) {
    const double norm = c * c;
    const double re = (a * c) / norm, im = (b * c) / norm;
    r[0] = re, r[1] = im;
    return 5;
  }
  const double norm = c * c + d * d;
  const double re = (b * d + a * c) / norm, im = (b * c - a * d) / norm;
  r[0] = re, r[1] = im;
  return 11;
}

}  // namespace products
