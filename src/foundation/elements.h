// What an element record is made of beside its value: the HAS flag of its
// kind, how many components it has and their values as doubles, and the
// two system variables every element loop may read, the comparison
// tolerance (#CT) and the index origin (#IO), read from their cells, and
// the integer a real stands for within the tolerance.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/values.h"

// The HAS flag of an element kind; STRUCTURED for a nested element, 0 for
// kinds no value announces.
constexpr uint32_t kind_flag(uint32_t type) {
  switch (type) {
    case ASCII: return HASASCII;
    case UNI_CODE: return HASUNICODE;
    case INTEGER: return HASINTEGER;
    case REAL: return HASREAL;
    case COMPLEX: return HASCOMPLEX;
    case QUATERNION: return HASQUATERNION;
    case OCTONION: return HASOCTONION;
    case SUBARRAY: return STRUCTURED;
    default: return 0;
  }
}

// The flag a record adds to the value that holds it: its kind's HAS flag,
// HASFILE for a file, STRUCTURED for a nested value or an embedded cell; 0
// for a record of no known kind. Inline: every scalar made of an element
// asks for it.
inline uint32_t record_flag(const data &d) {
  const int32_t t = record_type(&d);
  if (t == HANDLE) return HASFILE;
  if (t < 0) return STRUCTURED;
  return kind_flag(static_cast<uint32_t>(t));
}

// How many components an element of kind k has: 2, 4 and 8 for the
// hypercomplex kinds, 1 for every other.
constexpr int component_count(uint32_t k) {
  return k == COMPLEX ? 2 : k == QUATERNION ? 4 : k == OCTONION ? 8 : 1;
}

// Whether k is one of the number kinds, INTEGER .. OCTONION.
constexpr bool numeric(uint32_t k) { return k >= INTEGER && k <= OCTONION; }

// The components of a number record as doubles into c[0 ..]: a COMPLEX as
// stored, polar or not; an OCTONION from its block (zeros without one).
// Returns how many were written, 0 for a record that is no number.
int components(const data &d, double *c);

// The same for a record whose kind K is known, inline, for element loops.
template <uint32_t K>
inline void components_of(const data &d, double *c) {
  if constexpr (K == INTEGER) {
    c[0] = static_cast<double>(d.Integer.number);
  } else if constexpr (K == REAL) {
    c[0] = d.Real.number;
  } else if constexpr (K == COMPLEX) {
    c[0] = d.Complex.number.real;
    c[1] = d.Complex.number.imaginary;
  } else if constexpr (K == QUATERNION) {
    c[0] = d.Quaternion.number.real;
    c[1] = d.Quaternion.number.i;
    c[2] = d.Quaternion.number.j;
    c[3] = d.Quaternion.number.k;
  } else {
    static_assert(K == OCTONION);
    components(d, c);
  }
}

// The tolerance and the origin a system variable cell stands for. Both
// take the first element of a simple value that is not empty: the
// tolerance a REAL, or an INTEGER converted; the origin an INTEGER. Any
// other cell (unset, empty, without a block, nested, of another kind)
// reads as the value at start, 1e-15 and 1.
constexpr double DEFAULT_TOLERANCE = 1e-15;
constexpr int64_t DEFAULT_ORIGIN = 1;
double tolerance_of(const pointer &ct);
int64_t origin_of(const pointer &io);
// The same read from a context's system-variable cells; without them
// (no context to read), the values at start.
double tolerance_in(const pointer *quads);
int64_t origin_in(const pointer *quads);

// The integer a real stands for within the tolerance ct, if any. The range
// test comes first: converting a real beyond int64 is undefined.
inline bool near_integral(double x, double ct, int64_t *k) {
  if (!(std::fabs(x) < TWO_63)) return false;
  double down = std::floor(x), up = std::ceil(x);
  if (down == std::ceil(x - ct)) {
    *k = static_cast<int64_t>(down);
    return true;
  }
  if (up == std::floor(x + ct)) {
    *k = static_cast<int64_t>(up);
    return true;
  }
  return false;
}
