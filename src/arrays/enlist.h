// ENLIST and MATCH: walks over nested values. ENLIST flattens a nested value
// into the vector of its simple elements, depth first; MATCH grades how
// alike two values are, or, with EXACT, whether they are the same.
#pragma once

#include <cstdint>

#include "foundation/values.h"
#include "machine/machine.h"

// The number of simple elements of `point`, starting from `sum` (the
// point's own element count): every nested element stands for the simple
// elements it holds at every level, an empty one for none. Each nested
// cell's flags are ORed into `newp`'s. Only reads; an interrupt may stop
// it, as it may stop every walk here.
uint64_t enlist1(pointer *newp, const pointer *point, uint64_t sum);

// Copies the simple elements of the `elems` records at `from` to `to`,
// depth first in storage order, and returns the slot after the last one
// written. The copies take no counts; a plain element taken from a scalar
// loses a counted name, which only the scalar held.
data *enlist2(data *to, const data *from, uint32_t elems);

// Points at stake and points earned: two per element position, one for the
// same kind and one for the same value.
struct matchstruct {
  uint64_t elements;
  uint64_t matching;
};
// The points of two values, compared element by element in storage order,
// nested elements recursively. Counts a floating-point operation per real
// comparison on the calling thread. Only reads.
matchstruct match(const pointer *left, const pointer *right);
// 1 when the two values hold the same elements, nested ones compared the
// same way, and reals identical (two NaNs counting as equal); else 0.
uint8_t exactmatch(const pointer *left, const pointer *right);

void install_enlist_handlers(handler *table);
