// Hypercomplex forms and signs. The scalar functions convert a polar value
// to cartesian form, compute, and convert back, so each polar conversion is
// the exact inverse of its cartesian twin; that is why the negligibility
// rules and the order of every sum and product below are fixed.
#include "foundation/hypercomplex.h"

#include <cmath>
#include <cstdlib>

namespace {

// Cosines and sines below 1e-15 are taken as 0, so that right angles give
// exact zeros.
double C(double t) {
  double c = std::cos(t);
  return std::fabs(c) < 1e-15 ? 0.0 : c;
}
double S(double t) {
  double s = std::sin(t);
  return std::fabs(s) < 1e-15 ? 0.0 : s;
}

// The octonion forms drop trailing components (or angles) that are zero,
// down to five.
int used_components(const double *x) {
  if (x[7] != 0) return 8;
  if (x[6] != 0) return 7;
  if (x[5] != 0) return 6;
  return 5;
}

// x[from]^2 + ... + x[n-1]^2, summed upwards.
double squares(const double *x, int from, int n) {
  double s = x[from] * x[from];
  for (int t = from + 1; t < n; ++t) s += x[t] * x[t];
  return s;
}

void load(double *x, const octonion *o) {
  x[0] = o->real, x[1] = o->i, x[2] = o->j, x[3] = o->k;
  x[4] = o->l, x[5] = o->m, x[6] = o->n, x[7] = o->o;
}
void store(octonion *o, const double *x) {
  o->real = x[0], o->i = x[1], o->j = x[2], o->k = x[3];
  o->l = x[4], o->m = x[5], o->n = x[6], o->o = x[7];
}

// Each test of a component against zero and of its sign counts one.
double signum(const double *x, int n, uint64_t &flops) {
  for (int t = 0; t < n; ++t) {
    if (x[t] != 0) {
      if (x[t] < 0) {
        flops += static_cast<uint64_t>(2 * t + 1);
        return -1.0;
      }
      flops += static_cast<uint64_t>(2 * t + 2);
      return 1.0;
    }
  }
  flops += static_cast<uint64_t>(2 * n);
  return 0.0;
}

// |clamp_truth(x0) + ... + clamp_truth(x[n-1]) - n/2| / (n/2).
double degree(const double *x, int n) {
  double sum = clamp_truth(x[0]);
  for (int t = 1; t < n; ++t) sum += clamp_truth(x[t]);
  double half = n / 2.0;
  return std::fabs(sum - half) / half;
}

}  // namespace

int polarcomplex(complex_number *res, const complex_number *arg) {
  double re = arg->real, im = arg->imaginary;
  res->real = std::sqrt(re * re + im * im);
  res->imaginary = angle(im, re);
  return 6;
}

int cartesiancomplex(complex_number *res, const complex_number *arg) {
  double m = arg->real, t = arg->imaginary;
  res->real = m * C(t);
  res->imaginary = m * S(t);
  return 4;
}

int polarquat(quaternion_number *res, const quaternion_number *arg) {
  double r = arg->real, i = arg->i, j = arg->j, k = arg->k;
  double ri = r * r + i * i;
  double rij = ri + j * j;
  if (k == 0) {
    res->real = std::sqrt(rij);
    res->i = angle(i, r);
    res->j = angle(j, std::sqrt(ri));
    res->k = 0.0;
    return 9;
  }
  res->real = std::sqrt(rij + k * k);
  res->i = angle(i, r);
  res->j = angle(j, std::sqrt(ri));
  res->k = angle(k, std::sqrt(rij));
  return 22;
}

int cartesianquat(quaternion_number *res, const quaternion_number *arg) {
  double m = arg->real, a = arg->i, b = arg->j, g = arg->k;
  if (g == 0) {
    res->real = m * C(a) * C(b);
    res->i = m * S(a) * C(b);
    res->j = m * S(b);
    res->k = 0.0;
    return 10;
  }
  res->real = m * C(a) * C(b) * C(g);
  res->i = m * S(a) * C(b) * C(g);
  res->j = m * S(b) * C(g);
  res->k = m * S(g);
  return 16;
}

// Hyperspherical coordinates over the first n components. Counted like
// polarcomplex, every product, sum, root, negligibility test and arc
// tangent one: n^2 + 3n - 4 in all.
int polarocto(octonion *res, const octonion *argp) {
  double x[8], y[8] = {};
  load(x, argp);
  int n = used_components(x);
  y[0] = std::sqrt(squares(x, 0, n));
  for (int t = 1; t <= n - 2; ++t) y[t] = angle(std::sqrt(squares(x, t, n)), x[t - 1]);
  y[n - 1] = angle(x[n - 1], x[n - 2]);
  store(res, y);
  return n * n + 3 * n - 4;
}

// Counted like cartesiancomplex, every cosine, sine and product one:
// 4n - 4 in all.
int cartesianocto(octonion *res, const octonion *arg) {
  double phi[8], x[8] = {};
  load(phi, arg);
  int n = used_components(phi);
  double m = phi[0];
  x[0] = m * C(phi[1]);
  double p = m;
  for (int t = 1; t <= n - 2; ++t) {
    p = p * S(phi[t]);
    x[t] = C(phi[t + 1]) * p;
  }
  x[n - 1] = p * S(phi[n - 1]);
  store(res, x);
  return 4 * n - 4;
}

double csgnquat(double r, double i, double j, double k, uint64_t &flops) {
  const double x[4] = {r, i, j, k};
  return signum(x, 4, flops);
}

double csgnocto(double r, double i, double j, double k, double l, double m, double n,
                double o, uint64_t &flops) {
  const double x[8] = {r, i, j, k, l, m, n, o};
  return signum(x, 8, flops);
}

double contradict_c(const data *addp, uint64_t &flops) {
  const complex_number &c = addp->Complex.number;
  const double x[2] = {c.real, c.imaginary};
  flops += 5;
  return degree(x, 2);
}

// A NaN in the last component leaves it out: a truth value of fewer parts.
double contradict_q(const data *addp, uint64_t &flops) {
  const quaternion_number &q = addp->Quaternion.number;
  const double x[4] = {q.real, q.i, q.j, q.k};
  int n = std::isnan(x[3]) ? 3 : 4;
  flops += n == 4 ? 11 : 8;
  return degree(x, n);
}

double contradict_o(const data *addp, uint64_t &flops) {
  const octonion *o = static_cast<const octonion *>(addp->Subarray.pointer);
  if (o == nullptr) return NaN();
  double x[8];
  load(x, o);
  int n = 8;
  while (n > 5 && std::isnan(x[n - 1])) --n;
  flops += static_cast<uint64_t>(2 * n + 2);
  return degree(x, n);
}

double NaN() { return std::strtod("nan", nullptr); }
