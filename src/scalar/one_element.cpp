// The short path's result cell: what the full path's commit makes of a
// serial call over two one-element operands, whose right one is the scalar.
// The cells are read and written word by word: the right one was pushed a
// moment ago, and reading it back whole before its words have reached
// memory would stall.
#include "scalar/one_element.h"

namespace dyadic {

void commit_one(pointer *L, pointer *R, data *result, held_by where, uint32_t flags) {
  constexpr uint32_t CLEARED = COMPLEXED | KIND_FLAGS | HASFILE;
  const uint32_t ld = L->type_details, rd = R->type_details;
  // What the left cell gives up: its block unless the result is written
  // there, and its shape when it takes the right one's.
  pointer left{};
  left.rank = L->rank;
  left.type_details = ld;
  left.elements = L->elements;
  if (where != held_by::left) left.data_pointer = L->data_pointer;
  uint32_t details = ld;
  if ((rd & ISONEELEMENT) && (ld & ISSCALAR)) {
    // A scalar meeting a one-element array takes the array's shape whole.
    left.shape_pointer = L->shape_pointer;
    L->shape_pointer = R->shape_pointer;
    L->rank = R->rank;
    L->element.depth = R->element.depth;
    R->shape_pointer = nullptr;
    details = (ld & ~static_cast<uint32_t>(IS)) | (rd & IS);
  }
  // One element holds one kind: never COMPLEXED.
  L->type_details = (details & ~CLEARED) | flags;
  L->data_pointer = result;
  if (where == held_by::right) R->data_pointer = nullptr;
  // A value cell that holds no block has nothing to give up.
  if (left.data_pointer != nullptr || left.shape_pointer != nullptr) dereferencepoint(&left);
  if (R->data_pointer != nullptr || R->shape_pointer != nullptr) dereferencepoint(R);
  *R = pointer{};
}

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
  p.newalloc = p.fresh ? 1 : 0;
  return p;
}

}  // namespace dyadic
