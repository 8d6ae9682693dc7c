// The instruction classes: how many arguments an instruction needs and
// when the coprocessors are collected before it runs.
#pragma once

#include <cstdint>

#include "machine/machine.h"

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

constexpr int CODES = 270;
// The class of each instruction code.
extern const uint16_t Types[CODES];

// Runs the class prelude of the running instruction cell: collection,
// argument count (800), the scalar checks (200) and the empty-argument rule
// of the dyadic scalars. Returns true when the instruction's handler is to
// run; otherwise `result` tells how the instruction ended.
bool prelude(run &r, outcome &result);
