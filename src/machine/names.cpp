// Name, address, label and local cells as the machine runs them.
#include "machine/names.h"

#include <cstdio>

bool run_name_cell(run &) {
  std::fputs(" Unusable symbol:", stderr);
  return false;
}
