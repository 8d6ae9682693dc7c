// The stack instructions.
#pragma once

#include "machine/machine.h"

// Fills the handler table's entries of the stack instructions.
void install_stack_handlers(handler *table);
