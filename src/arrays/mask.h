// MASK: a neighbourhood operation. For every position of a data array D a
// window the shape of a mask array M is cut out of D around it, weighted
// element by element by M, and handed to a monadic user function, whose
// result is that position's element of the result.
#pragma once

#include <cstdint>

#include "foundation/symtab.h"
#include "foundation/values.h"
#include "machine/machine.h"

// With D below M, M at `sp` and the function already taken off the stack:
// leaves D as it was and puts in M's place the array of the function's
// results, of D's shape, and returns that top. M is consumed. The edge rule
// is `pc`'s modifier: none (zeros outside D), WRAP (the opposite side) or
// REFLECT (any other: D mirrored, its edge not repeated). The runs are set
// up as EACH's (see monadiceach), in the function's own scope entered over
// `variables`, at `level` + 1; `frame` and `subframe` are not used.
//
// Window elements of nested operands, and some hypercomplex pairs, are
// weighted by MULTIPLY through its handler; a pair the weighting refuses is
// 994. Errors that unwind (994, 806, MULTIPLY's own, an interrupt) release
// what was built and leave D and M on the stack as they were.
pointer *mask(const pointer *function, symtabs *variables, pointer *frame, pointer *subframe,
              pointer *sp, pointer *pc, pointer *quads, uint32_t level, uint32_t this_processor);

namespace masking {

enum class weighed { done, through_multiply, refused };

// Weighs data element d by mask element m (the product takes d as its left
// operand) into `out`, which is written from nothing: every field the
// weighting does not set is zero. An octonion result gets a block of its
// own. `through_multiply` and `refused` leave `out` unwritten.
weighed weigh(const data &m, const data &d, data &out);

}  // namespace masking

// Fills the handler table's entry of MASK: its checks, then mask.
void install_mask_handlers(handler *table);
