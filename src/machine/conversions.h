// Program text in values: ASSEMBLE turns text into functions, DISASSEMBLE a
// value into its text, and EDIT hands the top value to an external editor
// and takes back what the edited text computes (TEXTEDIT: the text itself).
#pragma once

#include "machine/machine.h"

// Fills the handler table's entries of ASSEMBLE, DISASSEMBLE and EDIT.
void install_conversions_handlers(handler *table);
