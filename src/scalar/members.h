// The scalar functions built, as members.def lists them: their
// declarations, a look-up by instruction code, and the installation of
// their handlers and slices. Their definitions are made from the same
// lines (scalar/entries.h).
//
// A monadic function f(sp, pc, quads, newalloc) replaces the top cell *sp
// by its result; a drawing one takes the generator state as a fifth
// argument. A dyadic function f(spp, pc, quads, newalloc) takes the cells
// (*spp)[-1] and **spp and leaves its result in the lower, *spp one less.
// monadic.h and dyadic.h say the rest of each convention. Each slice twin
// vec_f computes the posted job's elements LOWER .. UPPER for one
// processor.
#pragma once

#include <cstdint>

#include "foundation/values.h"
#include "machine/machine.h"

using monadic_function = void (*)(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc);
using drawing_function = void (*)(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc,
                                  int64_t *seed);
using dyadic_function = void (*)(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc);

#define SCALAR_MONADIC(code, f, twin)                                      \
  void f(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc); \
  void twin(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor);
#define SCALAR_DRAWING(code, f, twin)                                                     \
  void f(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc, int64_t *seed); \
  void twin(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor, int64_t *seed);
#define SCALAR_DYADIC(code, f, twin)                                         \
  void f(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc);      \
  void twin(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor); \
  outcome f##_handler(run &r);
// A fixed-base line names a dyadic function declared by its own line.
#define SCALAR_BASE_BELOW(code, f, twin)
#define SCALAR_BASE_ABOVE(code, f, twin)
#define SCALAR(code, f, twin, valence, ...) SCALAR_##valence(code, f, twin)
#include "scalar/members.def"
#undef SCALAR
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
#undef SCALAR_BASE_BELOW
#undef SCALAR_BASE_ABOVE

// A dyadic function's handler, f_handler, makes its class's checks itself:
// two scalars take their own path after a look at the stack, and anything
// else goes through this, the class prelude and then the function.
outcome dyadic_checked(run &r, uint16_t code, dyadic_function f);

// The function of an instruction code, or none when it is not built (or
// is of another valence).
monadic_function monadic_of(uint16_t code);
drawing_function drawing_of(uint16_t code);
dyadic_function dyadic_of(uint16_t code);
// The function of an instruction that runs a dyadic one on its operand
// and a constant base, or none.
dyadic_function fixed_base_of(uint16_t code);
// Whether a scalar function is built for the code.
bool scalar_built(uint16_t code);

// The handler and the slice of every scalar function built.
void install_scalar_handlers(handler *t);
