// The instructions that bind, read and forget names.
#include "machine/bindings.h"

void install_bindings_handlers(handler *) {}
