// Number, string, vector and shape literals, and the constant builders.
#pragma once

// Called by `fill` before every unit: no literal is open.
void reset_literal_state();
// Called when a unit ends inside a literal (the end of the input, an
// abandoned unit): releases what the open literals built, pops their
// levels and leaves `pc` at the cell of the enclosing array that the
// outermost literal was being built in, with that cell cleared.
void close_open_literals();
