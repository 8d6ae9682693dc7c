// RECIPROCAL: 1 / x. Integers give reals, divided in extended precision;
// zero gives the infinity of its sign. Hypercomplex values are their
// conjugate over the sum of their squares.
#include "foundation/hypercomplex.h"
#include "machine/tokens.h"
#include "scalar/monadic.h"

namespace {

// Each element function writes the header and number of its result and returns the HAS flag of the
// kind it wrote, which for a hypercomplex argument is the argument's own kind.
struct reciprocal_member : monadic_member {
  static constexpr uint16_t verb = RECIPROCAL;

  static uint32_t integer(const data &a, data &r, monadic_state &) {
    r.Real.type = REAL;
    r.Real.subtype = a.Integer.subtype;
    r.Real.subdetail = propag(a.Integer.subdetail);
    // The 64-bit significand of the long double holds every int64_t exactly, so an integer beyond
    // 2^53 is not rounded before the division, only in the cast back. As the division is floating,
    // 0 gives +infinity and does not trap.
    r.Real.number =
        static_cast<double>(1.0L / static_cast<long double>(a.Integer.number));
    return HASREAL;
  }
  static uint32_t real(const data &a, data &r, monadic_state &) {
    r.Real.type = REAL;
    r.Real.subtype = a.Real.subtype;
    r.Real.subdetail = propag(a.Real.subdetail);
    r.Real.number = 1.0 / a.Real.number;
    return HASREAL;
  }
  static uint32_t complex_(const data &a, data &r, monadic_state &s) {
    const complex_number &z = a.Complex.number;
    r.Complex.type = COMPLEX;
    r.Complex.subtype = a.Complex.subtype;
    r.Complex.subdetail = propag(a.Complex.subdetail);
    // In polar form the magnitude is inverted and the angle negated: magnitude 2 at angle 0.5
    // gives 0.5 at -0.5, with no trigonometry.
    if (a.Complex.subtype == POLAR_) {
      r.Complex.number = {1.0 / z.real, -z.imaginary};
      return HASCOMPLEX;
    }
    // For 3 + 4i, d is 25 and the result 0.12 - 0.16i.
    double d = z.real * z.real + z.imaginary * z.imaginary;
    r.Complex.number = {z.real / d, -z.imaginary / d};
    // The squares and additions that make d are counted, not the divisions: 2 + 1 here, 4 + 3 for
    // a quaternion, 8 + 7 for an octonion.
    s.flops += 3;
    return HASCOMPLEX;
  }
  static uint32_t quaternion_(const data &a, data &r, monadic_state &s) {
    quaternion_number q = a.Quaternion.number;
    bool polar = a.Quaternion.subtype == POLAR_;
    // The formula below needs cartesian components, so the local copy is converted and the
    // argument stays as it was.
    if (polar) cartesianquat(&q, &q);
    double d = q.real * q.real + q.i * q.i + q.j * q.j + q.k * q.k;
    q = {q.real / d, -q.i / d, -q.j / d, -q.k / d};
    if (polar) polarquat(&q, &q);
    r.Quaternion.type = QUATERNION;
    r.Quaternion.subtype = form_kept(a.Quaternion.subtype);
    r.Quaternion.subdetail = notnamed(a.Quaternion.subdetail);
    r.Quaternion.number = q;
    s.flops += 7;
    return HASQUATERNION;
  }
  static uint32_t octonion_(const data &a, const octonion &x, data &r, octonion &y,
                            monadic_state &s) {
    octonion o = x;
    bool polar = a.Subarray.subtype == POLAR_;
    if (polar) cartesianocto(&o, &o);
    double d = o.real * o.real + o.i * o.i + o.j * o.j + o.k * o.k + o.l * o.l + o.m * o.m +
               o.n * o.n + o.o * o.o;
    // The components go to y, apart from the record r, which gets only its header here.
    y = {o.real / d, -o.i / d, -o.j / d, -o.k / d, -o.l / d, -o.m / d, -o.n / d, -o.o / d};
    if (polar) polarocto(&y, &y);
    r.Subarray.type = OCTONION;
    r.Subarray.subtype = form_kept(a.Subarray.subtype);
    r.Subarray.subdetail = notnamed(a.Subarray.subdetail);
    s.flops += 15;
    return HASOCTONION;
  }
};

}  // namespace

void reciprocal(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<reciprocal_member>(sp, pc, quads, newalloc);
}

// Runs the same member as the serial entry, so both follow one set of element rules.
void vec_reciprocal(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<reciprocal_member>(sp, pc, quads, this_processor);
}
