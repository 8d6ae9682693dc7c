// The counters and the per-instruction timing table.
#include "machine/statistics.h"

#include <sys/time.h>

#include "machine/coprocessor.h"

uint8_t timing = 0, performance = 0, processor_performance = 0, opstime = 0, flops = 0,
        terse_ops = 0, just_summary = 0;
// Stays 0 until -pp supplies a number, which must be at least 1.
uint64_t MHz = 0;
uint64_t operators = 0;
double operations = 0;
double verbs = 0;
double flopos = 0;
double tval = 0, prevtime = 0, duration = 0, starttime = 0;
t_per_op InstructionTiming[CODES];

double clock_seconds() {
  timeval now;
  gettimeofday(&now, nullptr);
  // Both parts join in one double: 5 s and 250000 us give 5.25.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}
