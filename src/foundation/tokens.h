// The instruction set: one numbering of codes, and what belongs to each
// code: its mnemonic, its class, its key text, whether a job of it is ever
// posted to the workers, and whether it is built, does nothing or is
// reserved, all in the one table of foundation/codes.def. An instruction
// cell carries its code in `verb` and a modifier code in `adverb`.
#pragma once

#include <cstddef>
#include <cstdint>

// The instruction classes: how many arguments the class prelude
// (machine/classes) checks for, and the checks of the scalar classes. A
// `_sync` class acts as the class without it: no job is pending when a
// prelude runs, since every poster collects its own before it returns.
// Both keep their numbers, which are the instruction set's.
enum adics : uint16_t {
  Neadic_control = 0,
  Neadic_control_sync = 1,
  Neadic_special = 2,
  Neadic_special_sync = 3,
  Niladic = 4,
  Niladic_sync = 5,
  Niladic_control = 6,
  Niladic_control_sync = 7,
  Niladic_special = 8,
  Niladic_special_sync = 9,
  Monadic_scalar = 10,
  Monadic_scalar_sync = 11,
  Monadic_non_scalar = 12,
  Monadic_non_scalar_sync = 13,
  Monadic_control = 14,
  Monadic_control_sync = 15,
  Monadic_special = 16,
  Monadic_special_sync = 17,
  Dyadic_scalar = 18,
  Dyadic_scalar_sync = 19,
  Dyadic_non_scalar = 20,
  Dyadic_non_scalar_sync = 21,
  Dyadic_control = 22,
  Dyadic_control_sync = 23,
  Dyadic_special = 24,
  Dyadic_special_sync = 25,
  Triadic_scalar = 26,
  Triadic_scalar_sync = 27,
  Triadic_non_scalar = 28,
  Triadic_non_scalar_sync = 29,
  Triadic_control = 30,
  Triadic_control_sync = 31,
  Triadic_special = 32,
  Triadic_special_sync = 33,
  Tetradic_control = 34,
  Tetradic_control_sync = 35,
  Modifier = 36,
};

// The codes by name, in the order of foundation/codes.def, whose names the
// build writes to code_names.def.
enum tokens : uint16_t {
#define CODE_NAME(name) name,
#include "foundation/code_names.def"
#undef CODE_NAME

  // The first code of each group. Names only: the class of an instruction
  // always comes from `Types`.
  NILADIC = INPUT,
  MONADIC_SCALAR = POSITION,
  MONADIC_NON_SCALAR = OUTPUT,
  DYADIC_SCALAR = ADD,
  DYADIC_NON_SCALAR = WRITE,
  TRIADIC_NON_SCALAR = INTRODUCE,
  TRIADIC_CONTROL = MASK,
  DYADIC_CONTROL = EACH,
  MONADIC_CONTROL = GOTO,
  NILADIC_CONTROL = RETURN,
  MODIFIER = WRAP,
};

// The number of codes, END_OF_TOKENS included, as an index bound and as a
// count of table rows.
constexpr std::size_t TOKEN_CODES = END_OF_TOKENS + 1;
constexpr int CODES = static_cast<int>(TOKEN_CODES);

// The mnemonic of each code, in a field of 32 characters.
extern const char Instructions[TOKEN_CODES][32];

// The class of each code.
extern const uint16_t Types[CODES];

// The two key characters of every code, indexed by the code itself (code
// 122, ADD, has " -"). Each word's two bytes in memory order are the
// characters in reading order.
extern const uint16_t Addressnames[TOKEN_CODES];

// Whether a worker given this code has nothing to do: no poster ever posts
// it. Any other code that reaches a worker without a slice is a fault (993).
// Codes past the table are not among them.
extern const bool Never_posted[TOKEN_CODES];
inline bool never_posted(uint16_t code) { return code < TOKEN_CODES && Never_posted[code]; }

// What running a code does: the status column. Codes past the table are
// reserved.
enum class code_status : uint8_t { built, noop, reserved };
extern const code_status Code_status[TOKEN_CODES];
inline code_status status_of(uint16_t code) {
  return code < TOKEN_CODES ? Code_status[code] : code_status::reserved;
}
