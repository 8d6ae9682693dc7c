// The short path's storage decision in the full path's terms, for the
// cleanup after an error.
#include "scalar/one_element.h"

namespace dyadic {

plan one_element_plan(pointer *L, pointer *R, data *result, held_by where) {
  plan p;
  p.scalar_ext = true;
  p.rightscalar = true;
  p.n = 1;
  p.left_details = L->type_details;
  p.right_details = R->type_details;
  p.compatibility =
      L->type_details | R->type_details | (L->rank == R->rank ? SAMERANK : 0u);
  p.one = static_cast<data *>(R->data_pointer);
  p.array = static_cast<data *>(L->data_pointer);
  p.result = result;
  p.result_from = where == held_by::left ? 1 : where == held_by::right ? 2 : 0;
  p.fresh = where == held_by::fresh;
  p.newalloc = p.fresh ? scalar::FRESH : scalar::IN_PLACE;
  return p;
}

}  // namespace dyadic
