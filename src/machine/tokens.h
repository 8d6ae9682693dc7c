// Instruction codes. Only the codes the runtime foundation needs so far.
#pragma once

#include <cstdint>

enum tokens : uint16_t {
  NIHIL = 0,
  CONTEXT = 216,
  FUNCTIONEND = 243,
  NOOP = 247,
  ENDPROCESS = 255,
  END_OF_TOKENS = 269,
};
