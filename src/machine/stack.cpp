// The stack instructions.
#include "machine/stack.h"

void install_stack_handlers(handler *) {}
