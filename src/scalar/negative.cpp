// NEGATIVE: negation of every number kind, and of binary characters as
// 8-bit numbers. Polar values are negated through their cartesian form.
#include <bit>

#include "foundation/hypercomplex.h"
#include "machine/tokens.h"
#include "scalar/monadic.h"

namespace {

// Each kind has its own method, which writes the result's header and value and returns the HAS
// flag of the kind it made. Integers and characters add nothing to the flops; the others add one
// for each component negated, whether or not a polar conversion was needed.
struct negative_member : monadic_member {
  static constexpr uint16_t verb = NEGATIVE;

  static uint32_t character(const data &a, data &r, monadic_state &s) {
    // Refused before any field of the result is written.
    if (a.Ascii.subtype != BINARY_) return refuse(s, 164);
    r.Ascii = a.Ascii;
    r.Ascii.subdetail = notnamed(a.Ascii.subdetail);
    // Negation modulo 256: 1 becomes 255, while 0 and 128 stay themselves, the 256 for 0 being cut
    // to 0 by the cast.
    r.Ascii.character = static_cast<uint8_t>(256u - a.Ascii.character);
    return HASASCII;
  }
  static uint32_t integer(const data &a, data &r, monadic_state &) {
    r.Integer.type = INTEGER;
    r.Integer.subtype = binary_kept(a.Integer.subtype);
    r.Integer.subdetail = propag(a.Integer.subdetail);
    // Two's complement: the most negative integer stays itself.
    r.Integer.number = static_cast<int64_t>(0 - static_cast<uint64_t>(a.Integer.number));
    return HASINTEGER;
  }
  static uint32_t real(const data &a, data &r, monadic_state &s) {
    r.Real.type = REAL;
    r.Real.subtype = binary_kept(a.Real.subtype);
    r.Real.subdetail = propag(a.Real.subdetail);
    // Only the sign bit is flipped, so 0.0 becomes -0.0 and a NaN keeps its other bits.
    r.BinaryReal.number = a.BinaryReal.number ^ (uint64_t{1} << 63);
    s.flops += 1;
    return HASREAL;
  }
  static uint32_t complex_(const data &a, data &r, monadic_state &s) {
    complex_number z = a.Complex.number;
    bool polar = a.Complex.subtype == POLAR_;
    // Negating magnitude and angle separately would be wrong: 1 at a quarter turn is i, and -1 at
    // minus a quarter turn is i again. The conversion works on the local copy, leaving the operand
    // as it was.
    if (polar) cartesiancomplex(&z, &z);
    z.real = -z.real;
    z.imaginary = -z.imaginary;
    if (polar) polarcomplex(&z, &z);
    r.Complex.type = COMPLEX;
    r.Complex.subtype = form_kept(a.Complex.subtype);
    r.Complex.subdetail = notnamed(a.Complex.subdetail);
    r.Complex.number = z;
    s.flops += 2;
    return HASCOMPLEX;
  }
  static uint32_t quaternion_(const data &a, data &r, monadic_state &s) {
    quaternion_number q = a.Quaternion.number;
    bool polar = a.Quaternion.subtype == POLAR_;
    if (polar) cartesianquat(&q, &q);
    q = {-q.real, -q.i, -q.j, -q.k};
    if (polar) polarquat(&q, &q);
    r.Quaternion.type = QUATERNION;
    r.Quaternion.subtype = form_kept(a.Quaternion.subtype);
    r.Quaternion.subdetail = notnamed(a.Quaternion.subdetail);
    r.Quaternion.number = q;
    s.flops += 4;
    return HASQUATERNION;
  }
  // The components come in through x and go out through y; a and r serve only for the header here.
  static uint32_t octonion_(const data &a, const octonion &x, data &r, octonion &y,
                            monadic_state &s) {
    bool polar = a.Subarray.subtype == POLAR_;
    octonion o = x;
    if (polar) cartesianocto(&o, &o);
    // All eight components are read from the copy, so y may share storage with x.
    y = {-o.real, -o.i, -o.j, -o.k, -o.l, -o.m, -o.n, -o.o};
    if (polar) polarocto(&y, &y);
    r.Subarray.type = OCTONION;
    r.Subarray.subtype = form_kept(a.Subarray.subtype);
    r.Subarray.subdetail = notnamed(a.Subarray.subdetail);
    s.flops += 8;
    return HASOCTONION;
  }
};

}  // namespace

void negative(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<negative_member>(sp, pc, quads, newalloc);
}

void vec_negative(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<negative_member>(sp, pc, quads, this_processor);
}
