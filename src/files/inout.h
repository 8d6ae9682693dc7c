// Input, output and files: standard input and output, program text and
// display text in named files, file values made by OPEN, and the clock.
#pragma once

#include "machine/machine.h"

// The wait of SLEEP: `seconds` long, or until an interrupt, which it reports
// and unwinds with, one already pending included.
void pause_for(double seconds);

// Fills the handler table's entries of these instructions.
void install_inout_handlers(handler *table);
