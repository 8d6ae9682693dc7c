// DEAL: k distinct random integers out of a range of n, counted from #IO,
// drawn from the main thread's generator. The range is the left operand,
// the count the right one; the result takes the range's cell.
#pragma once

#include "machine/machine.h"

void install_deal_handlers(handler *t);
