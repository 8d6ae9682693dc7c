// The members POLAR, CARTESIAN, RAD and DEG are made of: a change of form
// (to_form), which converts a plain number once and only marks any other,
// and a change of angle unit (to_unit), which converts integers and reals
// and only marks the unit in which hypercomplex angles are shown.
#pragma once

#include <cstring>

#include "foundation/hypercomplex.h"
#include "scalar/monadic.h"

namespace forms {

using scalar::value;

// POLAR (TO_POLAR) and CARTESIAN: a COMPLEX, QUATERNION or OCTONION of
// subtype exactly _NUMBER_ is converted and marked MARK | _NUMBER_; of any
// other subtype it keeps its components and is marked MARK alone. Integers
// and reals stay as they are.
// Integers and reals as they stand, less their name: what a change of
// form and CONJUGATE make of them.
struct numbers_kept : monadic_member {
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    head(r, INTEGER, a.Integer.subtype, notnamed(a.Integer.subdetail));
    r.integer = a.Integer.number;
    return 0;
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    head(r, REAL, a.Real.subtype, notnamed(a.Real.subdetail));
    r.c[0] = a.Real.number;
    return 0;
  }
};

template <bool TO_POLAR>
struct to_form : numbers_kept {
  static constexpr uint16_t MARK = TO_POLAR ? POLAR_ : CARTESIAN_;

  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    complex_number z = a.Complex.number;
    uint64_t f = 0;
    bool plain = a.Complex.subtype == NUMBER_;
    if (plain) f = static_cast<uint64_t>(TO_POLAR ? polarcomplex(&z, &z) : cartesiancomplex(&z, &z));
    marked(r, COMPLEX, a, plain);
    r.c[0] = z.real;
    r.c[1] = z.imaginary;
    return f;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    quaternion_number q = a.Quaternion.number;
    uint64_t f = 0;
    bool plain = a.Quaternion.subtype == NUMBER_;
    if (plain) f = static_cast<uint64_t>(TO_POLAR ? polarquat(&q, &q) : cartesianquat(&q, &q));
    marked(r, QUATERNION, a, plain);
    r.c[0] = q.real;
    r.c[1] = q.i;
    r.c[2] = q.j;
    r.c[3] = q.k;
    return f;
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    octonion o = x;
    uint64_t f = 0;
    bool plain = a.Subarray.subtype == NUMBER_;
    if (plain) f = static_cast<uint64_t>(TO_POLAR ? polarocto(&o, &o) : cartesianocto(&o, &o));
    marked(r, OCTONION, a, plain);
    std::memcpy(r.c, &o, sizeof o);
    return f;
  }

 private:
  static void marked(value &r, uint32_t kind, const data &a, bool converted) {
    head(r, kind, converted ? uint16_t{MARK | NUMBER_} : MARK, notnamed(a.Filler.subdetail));
  }
};

// RAD (TO_DEG false) and DEG: an integer or a real x becomes the REAL
// x / 180 * pi, or x / pi * 180; a hypercomplex number keeps its components
// and has _DEG_ cleared, or set.
template <bool TO_DEG>
struct to_unit : monadic_member {
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    const double x = static_cast<double>(a.Integer.number);
    head(r, REAL, NUMBER_, notnamed(a.Integer.subdetail));
    r.c[0] = TO_DEG ? x / PI * 180 : x / 180 * PI;
    return 2;
  }
  // Carried in extended precision and rounded once.
  static uint64_t real(const data &a, value &r, monadic_state &) {
    const long double x = a.Real.number;
    head(r, REAL, NUMBER_, notnamed(a.Real.subdetail));
    r.c[0] = static_cast<double>(TO_DEG ? x / PI * 180 : x / 180 * PI);
    return 2;
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) {
    head(r, COMPLEX, a.Complex.subtype, unit(a.Complex.subdetail));
    r.c[0] = a.Complex.number.real;
    r.c[1] = a.Complex.number.imaginary;
    return 0;
  }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) {
    const quaternion_number &q = a.Quaternion.number;
    head(r, QUATERNION, a.Quaternion.subtype, unit(a.Quaternion.subdetail));
    r.c[0] = q.real;
    r.c[1] = q.i;
    r.c[2] = q.j;
    r.c[3] = q.k;
    return 0;
  }
  static uint64_t octonion_(const data &a, const octonion &x, value &r, monadic_state &) {
    head(r, OCTONION, a.Subarray.subtype, unit(a.Subarray.subdetail));
    std::memcpy(r.c, &x, sizeof x);
    return 0;
  }

 private:
  static uint16_t unit(uint16_t subdetail) {
    uint16_t sd = notnamed(subdetail);
    return TO_DEG ? static_cast<uint16_t>(sd | DEG_) : static_cast<uint16_t>(sd & ~DEG_);
  }
};

}  // namespace forms
