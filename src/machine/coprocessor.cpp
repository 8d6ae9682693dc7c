#include "machine/coprocessor.h"

uint32_t processors = 0;
uint32_t cpus = 0;
int32_t thrds = 1;
int64_t MIN_PARALLEL = 1001;

void wait_for_coprocessors() {}
void end_coprocessors(pointer *, pointer *) {}
