// CIRCULAR: function number n (-7 .. 7) of every value, the values on the
// left and the function numbers on the right. Integers and reals go through
// the mathematics library; a complex number, a quaternion or an octonion is
// computed as the complex number of its first two components and keeps the
// rest of its components; nested values and nested function numbers go
// through the driver again, one level down.
//
// `circular` has the calling convention of the dyadic scalar functions
// (scalar/dyadic.h) and shares their checks, storage rule and result cell.
// It picks one of five kernels by the layout of the two arguments; the
// slice twin picks the same one for its share, so that a long call gives
// the same result on any number of processors.
#pragma once

#include <cstdint>

#include "foundation/values.h"

void circular(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc);
void vec_circular(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor);

// The kernels: `elems` results from `resultp` on, for the values at `addvp`
// and the function numbers at `addp` (one of each where the name has s),
// with newalloc 0 when the results overwrite an argument's own records (an
// element's old contents are then given up) and 1 for a fresh block.
// Each returns the kind flags of what it wrote (STRUCTURED for nested
// results) and reports 85, 994, 162 or 27 as the element it fails on
// calls for; the records before it stay written.
//   LvRs   values of one kind, one function number: the number is checked
//          (85), then the first value's kind (994)
//   LvRvs  values of one kind, a number each: the first number's kind
//          (85), the first value's kind (994), then each number (85)
//   LvcRs  mixed or nested values, one number: an INTEGER (85 out of range)
//          or a nested number (each value 162 unless a number or nested)
//   LsRvs  one value, a number each: the value's kind first (994)
//   LvcRvs mixed or nested values, a number each: per position the
//          number's kind and range (85), then the value's (994, or 162
//          beside a nested number)
unsigned circular_LvRs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                       data *addp, data *resultp, unsigned char newalloc);
unsigned circular_LvRvs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                        data *addp, data *resultp, unsigned char newalloc);
unsigned circular_LvcRs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                        data *addp, data *resultp, unsigned char newalloc);
unsigned circular_LsRvs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                        data *addp, data *resultp, unsigned char newalloc);
unsigned circular_LvcRvs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                         data *addp, data *resultp, unsigned char newalloc);
