// The factorial and binomial coefficient of real and complex numbers.
//
// The real factorial is a rational fit of Gamma on [1, 2] carried to its
// argument by the recurrence; the complex one a Stirling series after a
// shift away from the origin, with the reflection formula left of it. The
// order of every operation below is fixed: these are the values users have
// always seen, to the last bit.
//
// The recurrences step one unit at a time, so each loop also stops where
// its product has left the doubles; from there on the value is known.
#include "foundation/gamma.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "foundation/exception.h"
#include "foundation/hypercomplex.h"

thread_local int aplerr = 0;
thread_local uint64_t gamma_flops = 0;

namespace {

constexpr double twopi = 2 * PI;
constexpr double half_ln_twopi = 0.9189385332046728;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_ = std::numeric_limits<double>::quiet_NaN();

// The Stirling coefficients B(2k)/(2k(2k - 1)), k = 7 down to 1.
constexpr double coef[7] = {0.00641025641025641,    -0.0019175269175269176,
                            0.0008417508417508417,  -0.0005952380952380953,
                            0.0007936507936507937,  -0.002777777777777778,
                            0.08333333333333333};

// Gamma(1 + y) for 0 <= y <= 1, centred on Gamma(1.5).
double core(double y) {
  double t = y - 0.5;
  double P =
      t * (232.6453044878145 +
           t * (3132.869061049572 +
                t * (1089.094443338165 +
                     t * (-62.7275543027149 +
                          t * (5.2381653641874 + t * (11.2029121505218 - 0.7567002385928 * t))))));
  double Q =
      7194.088849193596 +
      t * (4597.142440656356 +
           t * (-1421.6453534644902 +
                t * (-629.3447351061687 +
                     t * (201.4965441739693 + t * (14.3853048828456 + t * (t - 10.3125739380508))))));
  return 0.886226925452758 + P / Q;
}

// n! without touching `aplerr`; *pole tells a negative integer.
double factorial(double n, bool *pole) {
  *pole = false;
  if (n == 0 || n == 1) return 1.0;
  if (n < 0) {
    // Every double from -2^52 down is an integer, and -infinity is taken as
    // one: the upward recurrence would end on 0 for all of them.
    if (n == std::floor(n)) {
      *pole = true;
      return -0.0;
    }
    double x = n, p = 1;
    do {
      x = x + 1;
      p = p * x;
      // Gamma(1 + x)/p is now a zero; its sign is that of the whole
      // product, which has floor(-n) negative factors.
      if (std::isinf(p)) return std::fmod(std::floor(-n), 2.0) == 0 ? 0.0 : -0.0;
    } while (x < 0);
    return core(x) / p;
  }
  if (n < 1) return core(n);
  if (n > 1) {
    double y = n - 1, f = n;
    while (y > 1) {
      f = f * y;
      y = y - 1;
      if (std::isinf(f)) return inf;  // every further factor is above 1
    }
    if (y == 1) return f;
    return f * core(y);
  }
  return n;  // NaN
}

// An integer, for the coefficient's cases: the infinities count, NaN not.
bool whole(double x) { return x == std::floor(x); }
bool odd(double x) { return std::fmod(x, 2.0) != 0; }

// hi + lo = x - y exactly (for finite x - y).
void two_diff(double x, double y, double *hi, double *lo) {
  double s = x - y;
  double yy = s - x;
  double xx = s - yy;
  *hi = s;
  *lo = (x - xx) + (-y - yy);
}

// ---- The coefficient beyond the doubles ----------------------------------
//
// Where the products or factorials of the plain forms leave the doubles
// although the coefficient does not, it is computed again in extended
// precision, as a mantissa and a separate binary exponent so that no
// intermediate factor can overflow.
static_assert(LDBL_MANT_DIG >= 64 && LDBL_MAX_EXP >= 16384,
              "the coefficient beyond the doubles needs the 80-bit long double");

constexpr long double piL = 3.141592653589793238462643383279502884L;
constexpr long double ln2_hi = 0.693147180369123816490173339844L;  // 32 bits
constexpr long double ln2_lo = 1.90821492927058781614426568076e-10L;
constexpr long double half_ln_twopiL = 0.918938533204672741780329736405617640L;

// m * 2^e with 1/2 <= |m| < 1.
struct scaled {
  long double m = 0.5L;
  long long e = 1;

  void normalise() {
    int x = 0;
    m = std::frexp(m, &x);
    e += x;
  }
  void times(long double v) {
    int x = 0;
    m *= std::frexp(v, &x);
    e += x;
    normalise();
  }
  void over(long double v) {
    int x = 0;
    m /= std::frexp(v, &x);
    e -= x;
    normalise();
  }
  // Times exp(L). Beyond a billion the value is lost whatever the rest is.
  void times_exp(long double L) {
    if (L > 1e9L) L = 1e9L;
    if (L < -1e9L) L = -1e9L;
    long double k = std::nearbyint(L / (ln2_hi + ln2_lo));
    m *= std::exp((L - k * ln2_hi) - k * ln2_lo);  // k * ln2_hi is exact
    e += static_cast<long long>(k);
    normalise();
  }
  double value() const {
    if (std::isnan(m) || m == 0) return static_cast<double>(m);
    if (e > 1100) return m < 0 ? -inf : inf;
    if (e < -1200) return m < 0 ? -0.0 : 0.0;
    long double v = std::ldexp(m, static_cast<int>(e));
    if (std::fabs(v) > DBL_MAX) return v < 0 ? -inf : inf;
    return static_cast<double>(v);
  }
};

// C(n, j) for whole 0 < j <= n/2: each partial product C(n - j + i, i) is
// a whole number and at least 2^i, so the loop leaves the doubles within
// about a thousand steps if it does not end before.
double whole_product(long double n, long double j) {
  long double r = 1;
  for (long double i = 1; i <= j; i = i + 1) {
    r = r * (n - j + i) / i;
    if (r > DBL_MAX) return inf;
  }
  return static_cast<double>(r);
}

// sin(pi v) and cos(pi v), reduced exactly first: v mod 2 and the folds
// into [0, 1/4] lose nothing, so integers and halves give exact zeros.
void sincospi(double v, long double *s, long double *c) {
  long double r = std::fmod(std::fabs(static_cast<long double>(v)), 2.0L);
  long double ss = v < 0 ? -1 : 1, cs = 1;
  if (r >= 1) r -= 1, ss = -ss, cs = -cs;
  if (r > 0.5L) r = 1 - r, cs = -cs;
  long double sv, cv;
  if (r > 0.25L) {
    sv = std::cos(piL * (0.5L - r));
    cv = std::sin(piL * (0.5L - r));
  } else {
    sv = std::sin(piL * r);
    cv = std::cos(piL * r);
  }
  *s = ss * sv;
  *c = cs * cv;
}

// 1/(12w) - 1/(360w^3) + ..., the Stirling tail of ln Gamma(w).
long double stirling_tail(long double w) {
  long double q = 1 / (w * w);
  long double c = 1.0L / 156;
  c = c * q - 691.0L / 360360;
  c = c * q + 1.0L / 1188;
  c = c * q - 1.0L / 1680;
  c = c * q + 1.0L / 1260;
  c = c * q - 1.0L / 360;
  c = c * q + 1.0L / 12;
  return c / w;
}

// ln Gamma(w) for a large w: only ever met where the coefficient is far
// beyond the doubles, so its rounding does not matter.
long double ln_gamma_large(long double w) {
  return (w - 0.5L) * std::log(w) - w + half_ln_twopiL + stirling_tail(w);
}

// ln(Gamma(u)/Gamma(t)) for t, u >= 30 and s = u - t, without forming
// either logarithm: their large terms cancel exactly on paper.
long double ln_gamma_ratio(long double t, long double s, long double u) {
  return (t - 0.5L) * std::log1p(s / t) + s * std::log(u) - s +
         (stirling_tail(u) - stirling_tail(t));
}

// Gamma(c0 + ca a + cb b) to the power `sign`.
struct term {
  int c0, ca, cb, sign;
  long double sine;  // sin(pi * argument)
  long double p;     // the argument
  bool done;
};

// Gamma(b + 1)/(Gamma(a + 1) Gamma(b - a + 1)) for finite a and b whose
// coefficient is no pole and not 0. Arguments below 1/2 are reflected,
// Gamma(p) = pi/(sin(pi p) Gamma(1 - p)), with the sines taken from a and b
// themselves; a large Gamma in the numerator and one in the denominator are
// taken as one ratio; the rest come from tgamma where it is in range.
double gamma_quotient(double a, double b) {
  const long double A = a, B = b;
  auto argument = [&](const term &g) { return (g.ca * A + g.cb * B) + g.c0; };
  long double sa, ca, sb, cb, sh, ch, sl, cl;
  sincospi(a, &sa, &ca);
  sincospi(b, &sb, &cb);
  double dh, dl;
  two_diff(b, a, &dh, &dl);
  sincospi(dh, &sh, &ch);
  sincospi(dl, &sl, &cl);
  term g[3] = {{1, 0, 1, 1, -sb, 0, false},
               {1, 1, 0, -1, -sa, 0, false},
               {1, -1, 1, -1, -(sh * cl + ch * sl), 0, false}};
  scaled K;
  for (term &x : g) {
    x.p = argument(x);
    if (x.p >= 0.5L) continue;
    if (x.sine == 0) return x.sign > 0 ? inf : 0.0;
    if (x.sign > 0) {
      K.times(piL);
      K.over(x.sine);
    } else {
      K.times(x.sine);
      K.over(piL);
    }
    x.c0 = 1 - x.c0, x.ca = -x.ca, x.cb = -x.cb, x.sign = -x.sign;
    x.p = argument(x);
  }
  int up = -1, down = -1;
  long double gap = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (g[i].sign < 0 || g[j].sign > 0) continue;
      if (std::fmin(g[i].p, g[j].p) < 30 || std::fmax(g[i].p, g[j].p) <= 1700) continue;
      long double s = ((g[i].ca - g[j].ca) * A + (g[i].cb - g[j].cb) * B) + (g[i].c0 - g[j].c0);
      if (up < 0 || std::fabs(s) < std::fabs(gap)) up = i, down = j, gap = s;
    }
  if (up >= 0) {
    K.times_exp(ln_gamma_ratio(g[down].p, gap, g[up].p));
    g[up].done = g[down].done = true;
  }
  for (const term &x : g) {
    if (x.done) continue;
    if (x.p <= 1700) {
      long double v = std::tgamma(x.p);
      if (x.sign > 0)
        K.times(v);
      else
        K.over(v);
    } else {
      long double L = ln_gamma_large(x.p);
      K.times_exp(x.sign > 0 ? L : -L);
    }
  }
  return K.value();
}

// ---- The coefficient's cases ----------------------------------------------

// Whole a and b with 0 < a < b, or b < 0 < a.
double product_form(double a, double b) {
  if (std::isinf(a)) return nan_;  // b < 0: the sign alternates without end
  if (std::fabs(b) < 0x1p52) {
    // Both products as they have always been multiplied out, while they
    // stay finite: every factor is at least 2 in magnitude, so each loop
    // leaves the doubles within about a thousand steps if it does not end.
    double num = b;
    for (double k = b - 1; k > b - a && std::isfinite(num); k = k - 1) num = num * k;
    double den = a;
    for (double k = a - 1; k > 1 && std::isfinite(den); k = k - 1) den = den * k;
    if (std::isfinite(num) && std::isfinite(den)) return num / den;
  }
  // Along the shorter side, with both sides taken from a and b themselves:
  // n - a rounds where n is huge.
  if (b >= 0) return whole_product(b, std::fmin(a, static_cast<long double>(b) - a));
  // C(b, a) = (-1)^a C(a - b - 1, a) = (-1)^a C(a - b - 1, -b - 1).
  const long double n = static_cast<long double>(a) - b - 1;
  double r = whole_product(n, std::fmin(static_cast<long double>(a), -1 - static_cast<long double>(b)));
  return odd(a) ? -r : r;
}

double whole_binom(double a, double b) {
  if (a == b || a == 0) return 1.0;
  if (b < 0 && a < b) {
    gamma_flops += 6;
    if (std::isinf(a)) return nan_;  // the sign alternates without end
    double r = whole_binom(-(b + 1), -(a + 1));
    return odd(a) == odd(b) ? r : -r;  // the parity of b - a, exactly
  }
  if ((b >= 0 && (a > b || a < 0)) || (b < 0 && a < 0 && a > b)) return 0.0;
  return product_form(a, b);
}

// a or b fractional, b no negative integer.
double gamma_binom(double a, double b) {
  // A pole of a! or of (b - a)! in the denominator: the coefficient is 0.
  if (whole(a) && a < 0) return 0.0;
  if (a == inf) return 0.0;
  double dh, dl;
  two_diff(b, a, &dh, &dl);
  if (!whole(a) && !whole(b) && dl == 0 && whole(dh) && dh < 0) return 0.0;
  if (b == inf) return a > 0 ? inf : 0.0;
  bool pole;
  double gb = factorial(b, &pole);
  double ga = factorial(a, &pole);
  double d = b - a;
  double gd = (d == 0 || d == 1) ? 1.0 : factorial(d, &pole);
  double den = ga * gd;
  if (std::isnormal(gb) && std::isnormal(ga) && std::isnormal(gd) && std::isnormal(den))
    return gb / den;
  return gamma_quotient(a, b);
}

// Complex arithmetic on (re, im) pairs, written out in the order the values
// have always been computed in.
void multiply(double *r, double *i, double br, double bi) {
  double nr = *r * br - *i * bi;
  double ni = *r * bi + *i * br;
  *r = nr, *i = ni;
}
void divide(double *r, double *i, double br, double bi) {
  double h = br * br + bi * bi;
  double nr = (*r * br + *i * bi) / h;
  double ni = (*i * br - *r * bi) / h;
  *r = nr, *i = ni;
}

}  // namespace

double factor(double n) {
  aplerr = 0;
  gamma_flops = 0;
  bool pole;
  double r = factorial(n, &pole);
  if (pole) aplerr = errors::invalid_factorial;
  return r;
}

double binom(double a, double b) {
  aplerr = 0;
  gamma_flops = 0;
  if (std::isnan(a) || std::isnan(b)) return nan_;
  if (whole(a) && whole(b)) return whole_binom(a, b);
  if (whole(b) && b < 0) {
    aplerr = errors::binomial_unsupported;
    return 0.0;
  }
  return gamma_binom(a, b);
}

void gammax(const double *carg, double *cans, int lf0, double QuadCT) {
  const double x = carg[0], y = carg[1];
  aplerr = 0;
  gamma_flops = 0;
  cans[0] = 0, cans[1] = 0;
  if (std::fabs(y) < QuadCT) {
    cans[0] = factor(x);
    return;
  }

  // Gamma(zeta) for zeta = u + it, the sign of y put back at the end.
  double u = x + 1, t = std::fabs(y);

  // Left of the imaginary axis: Gamma(zeta) Gamma(1 - zeta) = pi/sin(pi zeta),
  // with sin(pi zeta) carried as A and B over exp(pi t) scales.
  bool reflected = false;
  double A = 0, B = 0, al1 = 0, al2 = 0;
  if (u < 0) {
    double s = -twopi * t;
    double e, d;  // exp(s) and 1 - exp(s), without cancellation near 0
    if (s >= -0.1054) {
      double s2 = s * s;
      double N = -s * (20.0012308218942 * s2 + 840.0738529605262);
      double D = (s2 + 180.01477047052043) * s2 + 1680.1477059210524;
      d = 2 * N / (D + N);
      e = 1 - d;
    } else if (s > -39.15) {
      e = std::exp(s);
      d = 1 - e;
    } else {
      e = 0;
      d = 1;
    }
    double f = u - std::trunc(u - 0.5);
    A = e * std::sin(twopi * f);
    double sf = std::sin(PI * f);
    B = d + 2 * e * (sf * sf);
    if (std::fabs(A) + B - twopi * e * QuadCT <= 0) {
      aplerr = errors::gamma_pole;
      return;
    }
    al1 = 1.8378770664093456 - PI * t;
    al2 = PI * (0.5 - u);
    u = 1 - u;
    reflected = true;
  }

  // Shift to w = zeta + n, far enough out for the series:
  // Gamma(zeta) = Gamma(w)/(P w^n), P = zeta (zeta + 1) ... (zeta + n - 1)/w^n.
  // Here u >= 0 (or NaN), so n is at most 11 and k at most 6.
  double a0 = 14.142 - t;
  if (a0 > 10) a0 = 10;
  if (a0 < 0.1) a0 = 0.1;
  bool shifted = false;
  double wr, h, Pr = 1, Pi = 0, lPr = 0, lPi = 0;
  if (a0 - u > 0) {
    shifted = true;
    const int n = static_cast<int>(std::trunc(a0 - u)) + 1;
    wr = u + n;
    h = wr * wr + t * t;
    const double u1 = wr / h, u2 = -t / h;  // 1/w
    const double kd = std::trunc(6 - 0.6 * t - u);
    const int k = kd > 0 ? static_cast<int>(kd) : 0;
    Pr = 1 - u1, Pi = -u2;
    int last = n;
    if (k > 0) {
      // The factors near the origin as (zeta + j)/w.
      const double zr = (t * t + u * wr) / h, zi = n * t / h;
      for (int j = 0; j < k; ++j) multiply(&Pr, &Pi, zr + j * u1, zi + j * u2);
      last = n - k;
    }
    for (int j = 2; j <= last; ++j) multiply(&Pr, &Pi, 1 - j * u1, -j * u2);
    const double P2 = Pr * Pr + Pi * Pi;
    if (P2 == 0) {
      aplerr = errors::gamma_pole;
      return;
    }
    if (lf0 == 0) {
      lPr = 0.5 * std::log(P2);
      lPi = angle(Pi, Pr);
      if (lPi < 0) lPi += 2 * PI;
      gamma_flops += 2;
    }
    if (k > 0 && u + t - QuadCT <= 0) {
      aplerr = errors::gamma_pole;
      return;
    }
  } else {
    wr = u;
    h = u * u + t * t;
  }

  // Stirling: ln Gamma(zeta) = S - ln P - w + (zeta - 1/2) ln w.
  const double logw = 0.5 * std::log(h);
  const double theta = angle(t, wr);
  gamma_flops += 2;
  const double Tr = (u - 0.5) * logw - t * theta;
  const double Ti = (u - 0.5) * theta + t * logw;
  double Sr = half_ln_twopi, Si = 0;
  if (!(h > 1e18)) {
    const double vr = wr / h, vi = -t / h;  // 1/w
    const double qr = vr * vr - vi * vi, qi = 2 * vr * vi;
    double cr = coef[0] * qr + coef[1], ci = coef[0] * qi;
    for (int m = 2; m < 7; ++m) {
      multiply(&cr, &ci, qr, qi);
      cr += coef[m];
    }
    multiply(&cr, &ci, vr, vi);
    Sr = cr + half_ln_twopi;
    Si = ci;
  }
  const double Lr = ((Sr - lPr) - wr) + Tr;
  const double Li = ((Si - lPi) - t) + Ti;

  double rr, ri;
  if (!reflected) {
    if (lf0 == 0) {
      rr = Lr, ri = Li;
    } else {
      const double E = std::exp(Lr);
      rr = E * std::cos(Li), ri = E * std::sin(Li);
      if (shifted) divide(&rr, &ri, Pr, Pi);
    }
  } else {
    const double h3 = A * A + B * B;
    if (h3 == 0) {
      aplerr = errors::gamma_pole;
      return;
    }
    if (lf0 == 0) {
      const double phiB = angle(A, B);
      gamma_flops += 2;
      rr = al1 - 0.5 * std::log(h3) - Lr;
      ri = al2 - phiB - Li;
    } else {
      const double E = std::exp(al1 - Lr), phi = al2 - Li;
      const double c = std::cos(phi), s = std::sin(phi);
      rr = E * (B * c + A * s) / h3;
      ri = E * (B * s - A * c) / h3;
      if (shifted) multiply(&rr, &ri, Pr, Pi);
    }
  }
  if ((y < 0 && !reflected) || (y >= 0 && reflected)) ri = -ri;
  cans[0] = rr, cans[1] = ri;
}

void binomC(const complex_number *addp, const complex_number *addvp,
            complex_number *result, double QuadCT) {
  const double k[2] = {addp->real, addp->imaginary};
  const double n[2] = {addvp->real, addvp->imaginary};
  const double d[2] = {n[0] - k[0], n[1] - k[1]};
  double g1[2], g2[2], num[2];
  uint64_t flops = 0;
  gammax(d, g1, 1, QuadCT);
  flops += gamma_flops;
  gammax(k, g2, 1, QuadCT);
  flops += gamma_flops;
  double dr = g2[0], di = g2[1];
  multiply(&dr, &di, g1[0], g1[1]);
  gammax(n, num, 1, QuadCT);  // its `aplerr` is the one left
  gamma_flops = flops + gamma_flops;
  if (dr == 0 && di == 0) {
    result->real = 0, result->imaginary = 0;
    return;
  }
  divide(&num[0], &num[1], dr, di);
  result->real = num[0], result->imaginary = num[1];
}
