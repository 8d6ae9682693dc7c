// RESHAPE: a value given a new shape, its elements taken in storage order
// and cut off or repeated cyclically up to the product of the shape.
#pragma once

#include <cstdint>

#include "foundation/values.h"

// Reshapes the value in `left` (the data) by the elements of `right` (the
// shape, rank 0 or 1; integral reals and hypercomplex values with zero
// imaginary parts count as integers). `pc` is only shown with a message.
//
// 0: the result stands in `left`; `right`'s element block has become its
// shape block and `right` holds no block any more, so the caller pops it
// without releasing it. An empty shape leaves the value as it was (with a
// block of its own) and releases `right`'s blocks.
// 1: an error was reported; both cells are as they were and the caller still
// owns `right`. A failed allocation (27) unwinds instead, leaving both cells
// as they were too.
int32_t reshape(pointer *left, pointer *right, pointer *pc);
