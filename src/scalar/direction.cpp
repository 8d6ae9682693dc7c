// DIRECTION: the unit direction x / |x|, the sign for integers and reals.
// A polar value keeps its angles and takes magnitude 1.
#include <cmath>

#include "machine/tokens.h"
#include "scalar/monadic.h"

namespace {

// Divides a hypercomplex value by its modulus and reduces integers and reals to -1, 0 or 1. The
// monadic drivers take these element functions for a whole call or for one processor's share; each
// writes one result, returns the flag of the kind written and adds its operations to the state's
// count. Polar values leave early, uncounted, because their magnitude is a component of its own.
struct direction_member : monadic_member {
  static constexpr uint16_t verb = DIRECTION;

  static uint32_t integer(const data &a, data &r, monadic_state &) {
    int64_t x = a.Integer.number;
    r.Integer.type = INTEGER;
    r.Integer.subtype = a.Integer.subtype;
    r.Integer.subdetail = notnamed(a.Integer.subdetail);
    // The difference of two comparisons: -7 gives 0 - 1 = -1, and 0 gives 0.
    r.Integer.number = (x > 0) - (x < 0);
    return HASINTEGER;
  }
  // The result is an INTEGER record, so the flag returned is HASINTEGER, not HASREAL. x is read
  // before r is written. A NaN fails both comparisons and gives 0.
  static uint32_t real(const data &a, data &r, monadic_state &s) {
    double x = a.Real.number;
    r.Integer.type = INTEGER;
    r.Integer.subtype = a.Real.subtype;
    r.Integer.subdetail = notnamed(a.Real.subdetail);
    r.Integer.number = (x > 0) - (x < 0);
    s.flops += 1;
    return HASINTEGER;
  }
  static uint32_t complex_(const data &a, data &r, monadic_state &s) {
    // The whole record is copied first, so the polar branch has only the magnitude to replace and
    // the angle carries over.
    r.Complex = a.Complex;
    r.Complex.subdetail = notnamed(a.Complex.subdetail);
    if (a.Complex.subtype == POLAR_) {
      r.Complex.number.real = 1.0;
      return HASCOMPLEX;
    }
    const complex_number &z = a.Complex.number;
    double m = std::sqrt(z.real * z.real + z.imaginary * z.imaginary);
    r.Complex.subtype = form_kept(a.Complex.subtype);
    // 3 + 4i has m = 5 and gives 0.6 + 0.8i. For 0 + 0i, m is 0 and both parts become NaN.
    r.Complex.number = {z.real / m, z.imaginary / m};
    s.flops += 4;
    return HASCOMPLEX;
  }
  static uint32_t quaternion_(const data &a, data &r, monadic_state &s) {
    r.Quaternion = a.Quaternion;
    r.Quaternion.subdetail = notnamed(a.Quaternion.subdetail);
    if (a.Quaternion.subtype == POLAR_) {
      r.Quaternion.number.real = 1.0;
      return HASQUATERNION;
    }
    const quaternion_number &q = a.Quaternion.number;
    double m = std::sqrt(q.real * q.real + q.i * q.i + q.j * q.j + q.k * q.k);
    r.Quaternion.subtype = form_kept(a.Quaternion.subtype);
    // One modulus serves all four components: 1, 1, 1, 1 has m = 2 and gives 0.5 in each.
    r.Quaternion.number = {q.real / m, q.i / m, q.j / m, q.k / m};
    s.flops += 8;
    return HASQUATERNION;
  }
  static uint32_t octonion_(const data &a, const octonion &x, data &r, octonion &y,
                            monadic_state &s) {
    r.Subarray.type = OCTONION;
    r.Subarray.subdetail = notnamed(a.Subarray.subdetail);
    if (a.Subarray.subtype == POLAR_) {
      // The components live outside the record, so the polar case copies them from x to y, angles
      // included, before setting the magnitude.
      y = x;
      y.real = 1.0;
      r.Subarray.subtype = a.Subarray.subtype;
      return HASOCTONION;
    }
    double m = std::sqrt(x.real * x.real + x.i * x.i + x.j * x.j + x.k * x.k + x.l * x.l +
                         x.m * x.m + x.n * x.n + x.o * x.o);
    y = {x.real / m, x.i / m, x.j / m, x.k / m, x.l / m, x.m / m, x.n / m, x.o / m};
    r.Subarray.subtype = form_kept(a.Subarray.subtype);
    s.flops += 16;
    return HASOCTONION;
  }
};

}  // namespace

void direction(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<direction_member>(sp, pc, quads, newalloc);
}

void vec_direction(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<direction_member>(sp, pc, quads, this_processor);
}
