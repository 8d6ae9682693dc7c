// RANDOM: a real drawn between 0 and each number, each component of a
// hypercomplex number on its own; a character as ROLL draws it. Every
// element draws, a zero too. Every result is marked _PROBABLE_ and its
// value ISPROBABLE.
#pragma once

#include "foundation/tokens.h"
#include "scalar/draws.h"

namespace {

using scalar::value;

struct random_member : draws::components<random_member, 3> {
  static double component(double x, int64_t *seed) {
    return x * (static_cast<double>(PRNGS(seed)) / draws::MODULUS);
  }
  static uint64_t character(const data &a, value &r, monadic_state &s) {
    s.flags |= ISPROBABLE;
    return draws::character(a.Ascii.character, r, s.seed);
  }
  static uint64_t integer(const data &a, value &r, monadic_state &s) {
    s.flags |= ISPROBABLE;
    head(r, REAL, NUMBER_, PROBABLE_);
    r.c[0] = component(static_cast<double>(a.Integer.number), s.seed);
    return 3;
  }
};

}  // namespace
