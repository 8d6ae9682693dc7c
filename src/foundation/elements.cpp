// Components of number records and the readers of #CT and #IO.
#include "foundation/elements.h"

#include <cstring>

#include "foundation/symtab.h"

// Unless the caller knows the kind, c needs room for 8 doubles; a record that is no number returns
// 0 and leaves c untouched.
int components(const data &d, double *c) {
  switch (record_type(&d)) {
    // Integers beyond 2^53 in size may round: 2^53 + 1 becomes 2^53.
    case INTEGER: c[0] = static_cast<double>(d.Integer.number); return 1;
    case REAL: c[0] = d.Real.number; return 1;
    case COMPLEX:
      c[0] = d.Complex.number.real;
      c[1] = d.Complex.number.imaginary;
      return 2;
    case QUATERNION:
      c[0] = d.Quaternion.number.real;
      c[1] = d.Quaternion.number.i;
      c[2] = d.Quaternion.number.j;
      c[3] = d.Quaternion.number.k;
      return 4;
    case OCTONION:
      if (const auto *o = static_cast<const octonion *>(d.Subarray.pointer))
        std::memcpy(c, o, sizeof *o);
      else
        for (int k = 0; k < 8; ++k) c[k] = 0;
      return 8;
    default: return 0;
  }
}

namespace {

// The first element of a system variable that holds a simple value.
const data *first_element(const pointer &c) {
  // Flags, count and block are all tested before a record is handed out, so a caller has just its
  // kind left to check; null sends it to the default.
  if (c.rank < 0 || c.type_details == END || (c.type_details & (ISEMPTY | STRUCTURED)) ||
      c.elements == 0 || c.data_pointer == nullptr)
    return nullptr;
  return static_cast<const data *>(c.data_pointer);
}

}  // namespace

double tolerance_of(const pointer &ct) {
  const data *d = first_element(ct);
  if (d != nullptr && record_type(d) == REAL) return d->Real.number;
  // An INTEGER 0 counts as a setting: it gives 0.0, not the default.
  if (d != nullptr && record_type(d) == INTEGER) return static_cast<double>(d->Integer.number);
  return DEFAULT_TOLERANCE;
}

int64_t origin_of(const pointer &io) {
  const data *d = first_element(io);
  // Nothing is converted here, unlike the tolerance: a REAL 0.0 yields the default origin 1, not
  // 0.
  return d != nullptr && record_type(d) == INTEGER ? d->Integer.number : DEFAULT_ORIGIN;
}

double tolerance_in(const pointer *quads) {
  return quads != nullptr ? tolerance_of(quads[QUADCT]) : DEFAULT_TOLERANCE;
}

int64_t origin_in(const pointer *quads) {
  return quads != nullptr ? origin_of(quads[QUADIO]) : DEFAULT_ORIGIN;
}
