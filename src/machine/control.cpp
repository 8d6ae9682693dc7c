// The control-flow instructions.
#include "machine/control.h"

void install_control_handlers(handler *) {}
