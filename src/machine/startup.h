// Start-up, the command line, the read-assemble-execute loop and shutdown.
#pragma once

#include <cstdint>

#include "foundation/values.h"

extern pointer *sp;  // context 0's top between units
extern uint8_t constraindirectories;
extern uint8_t timing, performance, processor_performance, opstime, flops, terse_ops,
    just_summary;
extern uint64_t MHz;
extern double physmem;
extern double starttime;
extern double tval;
extern double verbs;
extern double operators;
extern double operations;

// The whole program: options, start-up, the loop, shutdown; the exit status.
int tamrin_main(int argc, char **argv);
