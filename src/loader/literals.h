// Number, string, vector and shape literals, and the constant builders.
//
// A literal at the top level is built in the cell at `pc` of the array being
// filled; a literal nested in a vector is built in a one-cell block of its
// own, with the enclosing cell saved in `returnstack`. The cell at `pc` is
// consistent at every step, so that an error or an abandoned unit can
// release it exactly.
#pragma once

#include <cstdint>

#include "foundation/values.h"

// Called by `fill` before every unit: no literal is open.
void reset_literal_state();
// Called when a unit ends inside a literal (the end of the input, an
// abandoned unit): releases what the open literals built, pops their
// levels and leaves `pc` at the cell of the enclosing array that the
// outermost literal was being built in, with that cell cleared.
void close_open_literals();
// Called when the text ends: the literal still open is reported by what
// was left open innermost (812 a vector, 813 a string, 814 a shape list)
// and dropped as close_open_literals drops it.
void drop_literal_left_open();

// The constant builders; the int results carry nothing. Each raises 27 on
// a failed allocation, leaving the cell consistent.
//
// Makes `pc` a scalar constant of one record of `type` (`_NUMBER_`, no
// name); the caller stores the value and sets `type_details`.
int constant(pointer *pc, uint32_t type);
// The same with `subtype`, `subdetail` and a counted copy of `yytext` as
// the record's name.
int named_constant(pointer *pc, uint32_t type, uint32_t subtype, uint32_t subdetail,
                   const char *yytext);
// Appends one record of `type` named `yytext` to the vector literal at `pc`,
// announcing kind `has`; the caller stores the value in the last record.
// The names of vector elements are permanent texts, one per spelling: the
// walkers release names only on scalars.
int named_vector_constant(pointer *pc, uint32_t has, uint32_t type, uint32_t subtype,
                          uint32_t subdetail, const char *yytext);

// The written forms of numbers.
enum class number_form {
  integer,           // through a double; REAL outside the signed 64-bit range
  real,
  cartesian,         // #? r? N, then parts i to o: complex up to i, quaternion
                     // up to k, else octonion
  polar,             // d? r? N, then parts p to v: likewise up to p, r, v
  binary,            // 0# digits
  binary_character,  // the same between back quotes
};

// The scanner's actions. `text` is the current word, which they may change
// (the high minus becomes '-'). With `element` the value is appended to the
// vector literal being built; otherwise it is a scalar at `pc`, after which
// the room check runs and `pc` advances.
void number_literal(char *text, number_form form, bool element);
// A named constant, circular selector, truth constant or #END.
void named_literal(const char *text, bool element);
// #NIL, the empty vector.
void nil_literal();
// A character element of a vector: 'x' or four quotes.
void vector_character(uint8_t c);

// Strings. open_string starts a string at the top level or nested in the
// vector being built; close_string finishes it, or gives it to the
// enclosing vector when it was nested.
void open_string();
void string_characters(const char *text, int length);
void string_binary(char *text);  // a back-quoted binary character
void close_string();

// Vectors: `(`, a back quote and `(` (a vector enclosed in a scalar), and
// `)`. close_vector finishes the literal when it closes the outermost
// vector (or the vector a back quote encloses), else gives the vector to
// the one around it.
void open_vector();
void open_enclosed_vector();
void close_vector();

// Shape lists, after the closing byte of a string or vector: open_shape
// takes the `[`, shape_entry each integer, close_shape the `]`, which
// reshapes the literal and closes it, as close_string or close_vector
// would. An entry that cannot be a length (1100), or an error that reshape
// reports, abandons the unit.
void open_shape(bool of_string);
void shape_entry(char *text);
void close_shape();

// The named constants, selectors and truth constants with their values, as
// named.def lists them (from which the scanner's rules are generated too),
// for the scanner's tests: the spelling, the record kind and subtype, and
// the value's bits (a double's for REAL, the integer for INTEGER).
struct named_spelling {
  const char *text;
  uint32_t type;
  uint16_t subtype;
  uint64_t bits;
  bool negatable;  // a leading '-' gives the negated value
  bool element;    // also an element of vector literals
};
extern const named_spelling named_spellings[];
extern const int named_spelling_count;
