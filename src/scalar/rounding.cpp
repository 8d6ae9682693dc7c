// The repair of #CT that FLOOR, CEILING and FACTORIAL make first.
#include "scalar/rounding.h"

#include <bit>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/elements.h"
#include "foundation/hypercomplex.h"
#include "foundation/records.h"
#include "machine/contexts.h"

namespace {

// The first record of a cell that holds a value with elements, or none.
data *first_record(const pointer &c) {
  if (c.rank < 0 || c.type_details == END || c.elements == 0) return nullptr;
  return static_cast<data *>(c.data_pointer);
}

// The cell becomes the REAL scalar x of subtype _LOGICAL_ with the
// subdetail and name given (the name counted already, or none).
void make_tolerance(pointer &ct, double x, uint16_t subdetail, char *name) {
  data e{};
  e.Real = real{REAL, LOGICAL_, subdetail, name, x};
  pointer fresh{};
  try {
    fresh = make_scalar(e);
  } catch (...) {
    if (name != nullptr) drop_block(name);
    throw;
  }
  dereferencepoint(&ct);
  ct = fresh;
}

// A number converted keeps the name it was given, when it has one.
void convert(pointer &ct, const data &e, double x) {
  uint16_t subdetail = e.Filler.subdetail;
  char *name = nullptr;
  if (record_type(&e) != QUATERNION && (subdetail & NAMED) && e.Filler.name_pointer != nullptr) {
    name = e.Filler.name_pointer;
    take_block(name);
  } else {
    subdetail = static_cast<uint16_t>(subdetail & ~(NAMED | FIXED));
  }
  make_tolerance(ct, x, subdetail, name);
}

}  // namespace

double settle_tolerance(pointer *quads) {
  if (quads == nullptr) return DEFAULT_TOLERANCE;
  pointer &ct = quads[QUADCT];
  data *e = first_record(ct);
  switch (e != nullptr ? record_type(e) : 0) {
    case REAL: {
      // Only the number changes; the value keeps its shape and kinds.
      const double x = clamp_truth(e->Real.number);
      if (std::bit_cast<uint64_t>(x) != std::bit_cast<uint64_t>(e->Real.number)) {
        if (block_count(e) != 1) {
          ct.data_pointer = keep_records(ct, 0, ct.elements, octonions::fresh);
          enter_scalar(ct);
        }
        static_cast<data *>(ct.data_pointer)->Real.number = x;
      }
      return x;
    }
    case INTEGER: {
      const double x = e->Integer.number > 0 ? 1.0 : 0.0;
      convert(ct, *e, x);
      return x;
    }
    case COMPLEX: {
      const double x = clamp_truth(e->Complex.number.real);
      convert(ct, *e, x);
      return x;
    }
    case QUATERNION: {
      const double x = clamp_truth(e->Quaternion.number.real);
      convert(ct, *e, x);
      return x;
    }
    case OCTONION:
      if (const auto *o = static_cast<const octonion *>(e->Subarray.pointer)) {
        const double x = clamp_truth(o->real);
        convert(ct, *e, x);
        return x;
      }
      [[fallthrough]];
    default:
      // Nothing that reads as a number: the value at start.
      make_tolerance(ct, DEFAULT_TOLERANCE, NAMED, stringdup("#CT"));
      return DEFAULT_TOLERANCE;
  }
}
