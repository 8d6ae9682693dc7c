// CONJUGATE: the hypercomplex conjugate; integers and reals are their own.
// A polar value's angles are negated as they stand.
#include "machine/tokens.h"
#include "scalar/monadic.h"

namespace {

// Negates every component but the first and hands the element functions to the monadic drivers,
// which cover a whole call or one processor's share. Each function fills in the result's header
// and returns the flag of the kind it wrote, which is the operand's kind. Integers and reals are
// copied whole, with only the subdetail passed through `notnamed`.
struct conjugate_member : monadic_member {
  static constexpr uint16_t verb = CONJUGATE;

  static uint32_t integer(const data &a, data &r, monadic_state &) {
    r.Integer = a.Integer;
    r.Integer.subdetail = notnamed(a.Integer.subdetail);
    return HASINTEGER;
  }
  static uint32_t real(const data &a, data &r, monadic_state &) {
    r.Real = a.Real;
    r.Real.subdetail = notnamed(a.Real.subdetail);
    return HASREAL;
  }
  static uint32_t complex_(const data &a, data &r, monadic_state &) {
    r.Complex.type = COMPLEX;
    r.Complex.subtype = form_bits_kept(a.Complex.subtype);
    r.Complex.subdetail = notnamed(a.Complex.subdetail);
    // No test of the form is needed: 3 + 4i gives 3 - 4i, and magnitude 5 at angle 0.9 gives 5 at
    // -0.9. A zero imaginary part becomes -0.0 and the kind stays complex.
    r.Complex.number = {a.Complex.number.real, -a.Complex.number.imaginary};
    return HASCOMPLEX;
  }
  static uint32_t quaternion_(const data &a, data &r, monadic_state &) {
    const quaternion_number &q = a.Quaternion.number;
    r.Quaternion.type = QUATERNION;
    r.Quaternion.subtype = form_bits_kept(a.Quaternion.subtype);
    r.Quaternion.subdetail = notnamed(a.Quaternion.subdetail);
    r.Quaternion.number = {q.real, -q.i, -q.j, -q.k};
    return HASQUATERNION;
  }
  // The eight components arrive in x and leave in y, apart from the records; r receives only its
  // type, form and subdetail here.
  static uint32_t octonion_(const data &a, const octonion &x, data &r, octonion &y,
                            monadic_state &) {
    y = {x.real, -x.i, -x.j, -x.k, -x.l, -x.m, -x.n, -x.o};
    r.Subarray.type = OCTONION;
    r.Subarray.subtype = form_bits_kept(a.Subarray.subtype);
    r.Subarray.subdetail = notnamed(a.Subarray.subdetail);
    return HASOCTONION;
  }
};

}  // namespace

void conjugate(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<conjugate_member>(sp, pc, quads, newalloc);
}

void vec_conjugate(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<conjugate_member>(sp, pc, quads, this_processor);
}
