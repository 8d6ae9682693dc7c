// The instructions that bind, read and forget names.
#pragma once

#include "machine/machine.h"

// Fills the handler table's entries of the binding instructions.
void install_bindings_handlers(handler *table);
