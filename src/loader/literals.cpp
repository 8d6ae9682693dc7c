#include "loader/literals.h"

void reset_literal_state() {}
void close_open_literals() {}
