// Instruction codes. Only the codes the runtime foundation needs so far.
#pragma once

#include <cstdint>

enum tokens : uint16_t {
  NIHIL = 0,
  FUNCTIONEND = 243,
  END_OF_TOKENS = 269,
};
