// Display of one cell as text, with a heading.
#pragma once

#include <cstdio>

#include "foundation/values.h"

void dump(FILE *stream, const char *what, pointer cell);
