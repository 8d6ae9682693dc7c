// The entry points of one line of members.def: the serial function f and
// its slice twin, the member's templates instantiated for the line's code.
// The build writes one unit per line with a member (see CMakeLists.txt):
// the member's header, this one, and SCALAR_ENTRIES on the line's columns,
// so that the templates of each function compile apart.
//
// A member supplies its element operations and traits; the code it times
// and posts its jobs under (`verb`) and, for a dyadic one, the serial
// function its nested elements recurse into (`serial`) come from the line.
#pragma once

#include <cstdint>

#include "scalar/dyadic.h"
#include "scalar/members.h"
#include "scalar/monadic.h"

namespace scalar {

template <uint16_t Code, class Member>
struct monadic_entry : Member {
  static constexpr uint16_t verb = Code;
};

template <uint16_t Code, dyadic_function Serial, class Member>
struct dyadic_entry : Member {
  static constexpr uint16_t verb = Code;
  static constexpr dyadic_function serial = Serial;
};

// The handler of a dyadic line: two scalars, the two values there, take
// their own path; anything else passes the class prelude first.
template <class M>
::outcome handle(run &r) {
  if constexpr (M::short_path)
    if (live_top > r.subframe && dyadic::two_scalars<M, true>(&live_top, r.quads))
      return ::outcome::timed;
  return dyadic_checked(r, M::verb, M::serial);
}

}  // namespace scalar

#define SCALAR_ENTRIES_MONADIC(code, f, twin, ...)                                      \
  void f(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {            \
    MONADICS<scalar::monadic_entry<code, __VA_ARGS__>>(sp, pc, quads, newalloc);        \
  }                                                                                     \
  void twin(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {        \
    VEC_MONADICS<scalar::monadic_entry<code, __VA_ARGS__>>(sp, pc, quads, this_processor); \
  }
#define SCALAR_ENTRIES_DRAWING(code, f, twin, ...)                                          \
  void f(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc, int64_t *seed) { \
    MONADICS<scalar::monadic_entry<code, __VA_ARGS__>>(sp, pc, quads, newalloc, seed);      \
  }                                                                                         \
  void twin(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor,              \
            int64_t *seed) {                                                                \
    VEC_MONADICS<scalar::monadic_entry<code, __VA_ARGS__>>(sp, pc, quads, this_processor,   \
                                                            seed);                          \
  }
#define SCALAR_ENTRIES_DYADIC(code, f, twin, ...)                                         \
  void f(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {                  \
    dyadic::DYADICS<scalar::dyadic_entry<code, f, __VA_ARGS__>>(spp, pc, quads, newalloc); \
  }                                                                                       \
  ::outcome f##_handler(run &r) {                                                         \
    return scalar::handle<scalar::dyadic_entry<code, f, __VA_ARGS__>>(r);                 \
  }                                                                                       \
  void twin(pointer **spp, pointer *pc, pointer *quads, uint32_t this_processor) {        \
    dyadic::VEC_DYADICS<scalar::dyadic_entry<code, f, __VA_ARGS__>>(spp, pc, quads,       \
                                                                     this_processor);     \
  }
#define SCALAR_ENTRIES(code, f, twin, valence, ...) \
  SCALAR_ENTRIES_##valence(code, f, twin, __VA_ARGS__)
