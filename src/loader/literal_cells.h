// What the number and the vector literals share: growing the cell of a
// vector literal by whole records. Internal to the literal files.
#pragma once

#include <cstdint>

#include "foundation/values.h"

// Makes `cell` a new vector literal: rank 1, one axis of length 0, depth 1,
// no elements. The cell is overwritten; allocation happens first, so a
// failure leaves it as it was.
void make_vector_cell(pointer *cell);

// Adding elements is done in two steps, so that a failed allocation never
// leaves a record that the cell does not count, nor a count without its
// record. reserve_records makes room for `n` records after the cell's
// elements and returns the first, cleared; the cell still counts only its
// old elements. commit_records then counts them and announces kind `has`
// (0 for nested members, which announce none), adding COMPLEXED when the
// cell already holds another kind.
data *reserve_records(pointer *cell, uint32_t n);
void commit_records(pointer *cell, uint32_t n, uint32_t has);
// Room is made by doubling; a closing literal gives back what it did not
// use, so that its block holds exactly its elements.
void fit_records(pointer *cell);

// From this many elements on, a literal's elements are built with
// interrupts seen (building_elements, loader/source.h): fewer are built
// before a key could be pressed.
constexpr uint64_t LONG_BUILDING = 4096;

// The correctly rounded double of a number text, in every locale; *end,
// when given, receives the first byte not read.
double to_double(const char *text, const char **end);
