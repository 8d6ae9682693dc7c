// The counters and the per-instruction timing table.
#include "machine/statistics.h"

#include "machine/coprocessor.h"

uint8_t timing = 0, performance = 0, processor_performance = 0, opstime = 0, flops = 0,
        terse_ops = 0, just_summary = 0;
uint64_t MHz = 0;
double operators = 0;
double operations = 0;
double verbs = 0;
double flopos = 0;
double tval = 0, prevtime = 0, duration = 0, starttime = 0;
t_per_op InstructionTiming[TIMED_CODES];

namespace {

// The record of the calling thread: the main thread's until a worker
// names its own.
thread_local uint32_t own_record = 0;

Communicator &own() { return from_coprocessor[own_record]; }

}  // namespace

void set_own_record(uint32_t this_processor) { own_record = this_processor; }

void add_flops(uint64_t n) { own().floperats += static_cast<double>(n); }

void add_operations(double n) {
  if (own_record == 0) operations += n;
  else own().operats += n;
}

uint64_t thread_flops() { return static_cast<uint64_t>(own().floperats); }

void reset_thread_flops() { own().floperats = 0; }

void finish_flops(uint16_t verb) {
  Communicator &record = own();
  record.sum_flop += record.floperats;
  if (own_record != 0) {
    if (verb < TIMED_CODES) InstructionTiming[verb].flopers.fetch_add(record.floperats);
  } else {
    flopos = record.floperats;
  }
}
