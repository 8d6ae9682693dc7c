// MAGNITUDE: the absolute value of integers and reals, the modulus of
// hypercomplex values (a real). The most negative integer stays itself.
#include <cmath>

#include "machine/tokens.h"
#include "scalar/monadic.h"

namespace {

struct magnitude_member : monadic_member {
  static constexpr uint16_t verb = MAGNITUDE;

  // Shared ending of the three hypercomplex methods: whatever the operand's kind, the result is a
  // plain REAL, and of the operand only the subdetail is carried over, through notnamed.
  static void modulus_into(data &r, double m, uint16_t subdetail) {
    r.Real.type = REAL;
    r.Real.subtype = NUMBER_;
    r.Real.subdetail = notnamed(subdetail);
    r.Real.number = m;
  }

  static uint32_t integer(const data &a, data &r, monadic_state &) {
    // The negation is done unsigned, where it wraps instead of overflowing: -5 becomes 5, while
    // the most negative integer gives 2^63, which converts back to itself.
    auto x = static_cast<uint64_t>(a.Integer.number);
    r.Integer.type = INTEGER;
    r.Integer.subtype = NUMBER_;
    r.Integer.subdetail = propag(a.Integer.subdetail);
    r.Integer.number = static_cast<int64_t>(a.Integer.number < 0 ? 0 - x : x);
    return HASINTEGER;
  }
  static uint32_t real(const data &a, data &r, monadic_state &) {
    r.Real.type = REAL;
    r.Real.subtype = NUMBER_;
    r.Real.subdetail = propag(a.Real.subdetail);
    // Clearing the top bit drops the sign without arithmetic or a branch, so -0 becomes +0 and a
    // NaN stays a NaN.
    r.BinaryReal.number = a.BinaryReal.number & ~(uint64_t{1} << 63);
    return HASREAL;
  }
  static uint32_t complex_(const data &a, data &r, monadic_state &s) {
    const complex_number &z = a.Complex.number;
    // With the subtype exactly POLAR_, the first component is taken as the modulus, with no root
    // and no operations counted.
    if (a.Complex.subtype == POLAR_) {
      modulus_into(r, z.real, a.Complex.subdetail);
    } else {
      modulus_into(r, std::sqrt(z.real * z.real + z.imaginary * z.imaginary),
                   a.Complex.subdetail);
      // Two squares, one addition and the root; 3 and 4 give 5.
      s.flops += 4;
    }
    return HASREAL;
  }
  static uint32_t quaternion_(const data &a, data &r, monadic_state &s) {
    const quaternion_number &q = a.Quaternion.number;
    if (a.Quaternion.subtype == POLAR_) {
      modulus_into(r, q.real, a.Quaternion.subdetail);
    } else {
      modulus_into(r, std::sqrt(q.real * q.real + q.i * q.i + q.j * q.j + q.k * q.k),
                   a.Quaternion.subdetail);
      // Four squares, three additions and the root.
      s.flops += 8;
    }
    return HASREAL;
  }
  // The components come from x, while a supplies only the subtype and subdetail; the octonion
  // result slot stays unused because the answer is a real.
  static uint32_t octonion_(const data &a, const octonion &x, data &r, octonion &,
                            monadic_state &s) {
    if (a.Subarray.subtype == POLAR_) {
      modulus_into(r, x.real, a.Subarray.subdetail);
    } else {
      modulus_into(r,
                   std::sqrt(x.real * x.real + x.i * x.i + x.j * x.j + x.k * x.k + x.l * x.l +
                             x.m * x.m + x.n * x.n + x.o * x.o),
                   a.Subarray.subdetail);
      // Eight squares, seven additions and the root.
      s.flops += 16;
    }
    return HASREAL;
  }
};

}  // namespace

void magnitude(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<magnitude_member>(sp, pc, quads, newalloc);
}

void vec_magnitude(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<magnitude_member>(sp, pc, quads, this_processor);
}
