// The parts of the scalar templates that are no templates: the store of
// the loops that look kinds up, the octonion store, the holder of a nested
// result and the error raiser.
#include "scalar/shared.h"

#include <cstring>

namespace scalar {

void store_any(data *slot, const value &v, bool in_place) { store(slot, v, in_place); }

void store_octonion(data *slot, const value &v, bool in_place) {
  bool was_octonion = in_place && record_type(slot) == OCTONION;
  if (v.type == OCTONION) {
    octonion o;
    std::memcpy(&o, v.c, sizeof o);
    auto *held = was_octonion ? static_cast<octonion *>(slot->Subarray.pointer) : nullptr;
    if (held != nullptr && block_count(held) == 1) {
      *held = o;
    } else {
      auto *fresh = static_cast<octonion *>(allocate_block(sizeof(octonion)));
      *fresh = o;
      // Another holder's octonion is never written: it keeps its block and
      // its name, and this slot gives up its hold on both.
      if (was_octonion) dereferencedataelems(slot, 1);
      slot->Subarray.name_pointer = nullptr;
      slot->Subarray.pointer = fresh;
    }
    slot->Subarray.type = OCTONION;
    slot->Subarray.subtype = v.subtype;
    slot->Subarray.subdetail = v.subdetail;
    return;
  }
  // The slot no longer refers to its octonion, nor to the name it held.
  dereferencedataelems(slot, 1);
  slot->Subarray.name_pointer = nullptr;
  slot->Subarray.pointer = nullptr;
  value simple = v;
  store(slot, simple, false);
}

void nest(data *slot, pointer *result, bool in_place, nested_header header) {
  pointer *holder;
  try {
    holder = allocate_cells(1);
  } catch (...) {
    dereferencepoint(result);
    *result = pointer{};
    throw;
  }
  *holder = *result;
  *result = pointer{};
  if (in_place) dereferencedataelems(slot, 1);
  slot->Subarray = subarray{SUBARRAY, header.subtype, header.subdetail, nullptr, holder};
}

void raise(int32_t number, pointer *top, pointer *pc) {
  pointer *t = top;
  exception(number, t != nullptr ? &t : nullptr, pc);
  unwind_to_recovery(-1, number);
}

}  // namespace scalar
