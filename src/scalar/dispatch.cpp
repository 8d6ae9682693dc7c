// The handlers of the scalar functions, made from members.def: each calls
// its function on the top cell or cells with newalloc 0.
#include "foundation/prngs.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "foundation/tokens.h"
#include "scalar/members.h"

namespace {

template <monadic_function F>
outcome monadic_call(run &r) {
  F(live_top, r.cell, r.quads, 0);
  return outcome::timed;
}

template <drawing_function F>
outcome drawing_call(run &r) {
  F(live_top, r.cell, r.quads, 0, &prngs_seed);
  return outcome::timed;
}

// The class prelude has checked the two operands; the function reports its
// own errors and unwinds.
template <dyadic_function F>
outcome dyadic_call(run &r) {
  F(&live_top, r.cell, r.quads, 0);
  return outcome::timed;
}

}  // namespace

monadic_function monadic_of(uint16_t code) {
  switch (code) {
#define SCALAR_MONADIC(c, f, twin) case c: return f;
#define SCALAR_DRAWING(c, f, twin)
#define SCALAR_DYADIC(c, f, twin)
#define SCALAR(c, f, twin, valence) SCALAR_##valence(c, f, twin)
#include "scalar/members.def"
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
    default: return nullptr;
  }
}

drawing_function drawing_of(uint16_t code) {
  switch (code) {
#define SCALAR_MONADIC(c, f, twin)
#define SCALAR_DRAWING(c, f, twin) case c: return f;
#define SCALAR_DYADIC(c, f, twin)
#include "scalar/members.def"
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
    default: return nullptr;
  }
}

dyadic_function dyadic_of(uint16_t code) {
  switch (code) {
#define SCALAR_MONADIC(c, f, twin)
#define SCALAR_DRAWING(c, f, twin)
#define SCALAR_DYADIC(c, f, twin) case c: return f;
#include "scalar/members.def"
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
    default: return nullptr;
  }
}

bool scalar_built(uint16_t code) {
  return monadic_of(code) != nullptr || drawing_of(code) != nullptr || dyadic_of(code) != nullptr;
}

void install_scalar_handlers(handler *t) {
#define SCALAR_MONADIC(c, f, twin) t[c] = monadic_call<f>; install_slice(c, twin);
#define SCALAR_DRAWING(c, f, twin) t[c] = drawing_call<f>; install_slice(c, twin);
#define SCALAR_DYADIC(c, f, twin) t[c] = dyadic_call<f>; install_slice(c, twin);
#include "scalar/members.def"
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
#undef SCALAR
}
