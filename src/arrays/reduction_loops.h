// The reductions' own element loops: simple arguments of ADD, SUBTRACT,
// MULTIPLY and DIVIDE are folded here, element records read in place and
// the accumulator in locals, without boxing elements or calling the
// dyadic functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/values.h"

// The folds of one reduction: fold j holds the L elements j*L .. j*L + L - 1
// (adjacent: along the first axis) or j, j + N, .., j + (L - 1) * N (along
// the last axis); there are N of them.
struct folds {
  const data *elements;
  uint32_t L, N;
  bool adjacent;

  const data &at(uint32_t j, uint32_t k) const {
    return adjacent ? elements[static_cast<std::size_t>(j) * L + k]
                    : elements[j + static_cast<std::size_t>(k) * N];
  }
};

// Whether the loops take an argument of these flags for `verb`.
bool takes_own_loops(uint16_t verb, uint32_t details);

// Folds every fold with `verb` into result[0 .. N - 1] (zeroed records;
// each octonion result gets a block of its own) and returns the argument's
// flags after the fold: `details` with its kind flags brought in line with
// the results. The floating-point operations are added to the calling
// thread's count. An element the loops cannot fold is reported against pc
// and unwinds; the records written by then are the caller's to release.
uint32_t reduce_in_loops(uint16_t verb, uint32_t details, const folds &f, data *result,
                         pointer **spp, pointer *pc);
