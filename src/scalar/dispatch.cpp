// The handlers of the monadic scalar instructions: each calls its member
// on the top cell, which becomes the result, with newalloc 0.
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/tokens.h"
#include "scalar/monadic.h"

namespace {

template <void (*F)(pointer *, pointer *, pointer *, unsigned char)>
outcome monadic_call(run &r) {
  F(live_top, r.cell, r.quads, 0);
  return outcome::timed;
}

}  // namespace

void install_monadic_scalar_handlers(handler *t) {
  t[CONJUGATE] = monadic_call<conjugate>;
  t[NEGATIVE] = monadic_call<negative>;
  t[SIGNUM] = monadic_call<signum>;
  t[DIRECTION] = monadic_call<direction>;
  t[RECIPROCAL] = monadic_call<reciprocal>;
  t[MAGNITUDE] = monadic_call<magnitude>;
  install_slice(CONJUGATE, vec_conjugate);
  install_slice(NEGATIVE, vec_negative);
  install_slice(SIGNUM, vec_signum);
  install_slice(DIRECTION, vec_direction);
  install_slice(RECIPROCAL, vec_reciprocal);
  install_slice(MAGNITUDE, vec_magnitude);
}
