// The control-flow instructions.
#pragma once

#include "machine/machine.h"

// Fills the handler table's entries of the control-flow instructions.
void install_control_handlers(handler *table);
