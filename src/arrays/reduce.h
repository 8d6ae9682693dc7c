// REDUCE and REDUCELASTAXIS: a dyadic scalar function placed between the
// elements along the first or the last axis of an array. The function is
// the instruction cell's adverb; simple sums, differences, products and
// quotients are folded by the reductions' own loops, everything else
// through the serial dyadic function itself.
#pragma once

#include "foundation/values.h"
#include "machine/machine.h"

// Replace the value on top of the stack (*spp; the stack pointer does not
// move) by its reduction along the first axis (reduce) or the last
// (reducelastaxis). `pc` is the instruction cell, its adverb the function;
// `quads` the running context's system variables, passed on to the
// function.
//
// A scalar and an empty value stay as they are. An error is reported
// against pc and unwinds, leaving the value as it was: 145 for an address,
// 79 for a verb that is no dyadic scalar function or is NAND or NOR, 75 for
// characters given to a function that refuses them, 993 for a function not
// built yet, 806 when the stack has no room for a fold's two cells, 991 and
// 994 for elements the loops cannot fold, and the function's own errors.
void reduce(pointer **spp, pointer *pc, pointer *quads);
void reducelastaxis(pointer **spp, pointer *pc, pointer *quads);

// REDUCE and REDUCELASTAXIS.
void install_reduce_handlers(handler *t);
