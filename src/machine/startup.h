// Start-up, the command line, the read-assemble-execute loop and shutdown.
#pragma once

#include <cstdint>

#include "foundation/values.h"
#include "machine/statistics.h"

extern double physmem;

// The whole program: options, start-up, the loop, shutdown; the exit status.
int tamrin_main(int argc, char **argv);
