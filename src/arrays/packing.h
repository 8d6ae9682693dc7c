// Character codes and hypercomplex packing: ENASCII and DEASCII turn
// numbers into characters and back; ENCAPSULATE packs a numeric vector of 2
// to 8 elements into one complex, quaternion or octonion number, and
// DECAPSULATE unpacks such a number into the vector of its components.
// GROUP is not provided. Each converts the value on top of the stack
// (*spp; the stack pointer does not move), nested values recursively, and
// changes no block that anything else holds: a shared element block or
// holder of a nested value is replaced, never written.
#pragma once

#include "foundation/values.h"
#include "machine/machine.h"

// `quads` gives #CT, within which a real counts as a whole character code.
void enascii(pointer **spp, pointer *pc, pointer *quads);
void deascii(pointer **spp, pointer *pc, pointer *quads);
// A value that cannot be packed is reported with warning 1004 (a scalar or
// an array of rank 2 or more) or 1003 (nested values mixed with simple
// elements), with `pc`, and stays as it is; the run goes on.
void encapsulate(pointer **spp, pointer *pc, pointer *quads);
// A value nested 255 deep already is refused with 994, which unwinds.
void decapsulate(pointer **spp, pointer *pc, pointer *quads);
// Always reports 994 and unwinds; the operands stay.
[[noreturn]] void group(pointer **spp, pointer *pc, pointer *quads);

void install_packing_handlers(handler *table);
