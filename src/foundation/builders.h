// Builders of the values that instructions and tests make from nothing:
// a scalar, a vector of one kind, a shape block, the empty vector and a
// character vector. Each returns what it made with count 1, owned by the
// caller; a failed allocation raises 27 and leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "foundation/values.h"

// A shape block of `rank` INTEGER records holding the axis lengths (one
// record for rank 0), each marked `subtype`: the literals and INTERVAL mark
// their lengths NUMBER_, the other instructions leave them GENERIC_ (see
// vector_shape). The caller owns the block (it usually hands it to a cell).
data *make_shape(const int64_t *lengths, uint32_t rank, uint16_t subtype = NUMBER_);
data *make_shape(std::initializer_list<int64_t> lengths);
// The shape block of one axis of length n that the instructions build,
// GENERIC_; the caller owns it.
data *vector_shape(int64_t n);
// A shape block of the first `rank` axes of the shape block `axes`, or of
// `rank` axes of length 0 without one, GENERIC_; the caller owns it.
data *copy_shape(const data *axes, uint32_t rank);

// A scalar cell holding a copy of `element`, flagged with its kind. The
// cell takes over what the record owns (an octonion's block, a nested
// element's holder, a name): the caller gives up its hold on those.
pointer make_scalar(const data &element);

// A vector of n records of kind `type`, zeroed but for their kind, flagged
// with that kind (ISONEELEMENT for one). No records make the empty vector,
// which announces characters only. The caller owns the cell's blocks and
// fills the records.
pointer make_vector(uint32_t type, uint32_t n);

// The empty vector: rank 1, depth 1, one axis of length 0, no data block.
pointer make_empty_vector();

// Releases what a damaged value holds and makes its cell the empty vector
// (a character vector stays one). Its shape is a permanent one made at
// start-up, so that this allocates nothing and never fails: the recoveries
// call it, after memory has run out too.
void make_empty_vector(pointer *cell);

// A value whose elements a failed or stopped call left part rewritten in
// place, each record either the argument's own or a result: the cell
// announces the kinds `written` (the HAS flags and STRUCTURED the loops and
// slices reported) beside its own, so that the walkers release every block
// it holds. Its records are not looked at: the cost is the same whether
// the call failed at the first element or at the last.
void announce_records(pointer *cell, uint64_t written);

// A value that a failed call left part rewritten in place, which no run
// can give back whole: what it holds goes, and it becomes the empty vector,
// a character one when the argument's flags `details` said characters.
// `written` as for announce_records.
void discard_damaged(pointer *cell, uint32_t details, uint64_t written);

// A character vector of the n bytes at `text` (the empty vector for none).
pointer make_character_vector(const char *text, std::size_t n);
