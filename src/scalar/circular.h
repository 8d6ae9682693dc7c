// CIRCULAR: function number n (-7 .. 7) of every value, the values on the
// left and the function numbers on the right. Integers and reals go through
// the mathematics library; a complex number, a quaternion or an octonion is
// computed as the complex number of its first two components and keeps the
// rest of its components; nested values and nested function numbers go
// through the driver again, one level down.
//
// `circular` and its slice twin are the dyadic drivers (scalar/dyadic.h)
// over `circular_member`, whose element walk is its own: it picks one of
// five kernels by the layout of the two arguments, and every slice picks
// the same one for its share, so that a long call gives the same result on
// any number of processors.
#pragma once

#include <cstdint>

#include "foundation/values.h"
#include "scalar/dyadic.h"

void circular(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc);
void vec_circular(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor);

// Characters and addresses are refused before any element is looked at;
// the kernels are the walk; one-element operands take the full path; a
// walk that fails still counts what it computed.
struct circular_member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool short_path = false;
  static constexpr bool counts_failed = true;

  struct walk : dyadic::walk_setup {
    uint64_t Has = 0;
    uint64_t flops = 0;
    // What the kernels refuse before their first element, for the call as
    // a whole: a scalar function number or value, or the kind of the
    // first value where the values are of one kind.
    void check_first();
    // The kernel the layout calls for, over elements lo .. hi.
    void run(int64_t lo, int64_t hi);
  };
};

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
