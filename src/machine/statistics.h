// The counters of instructions and element operations, the per-instruction
// timing table, the time marks, and the reports made of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/tokens.h"
#include "machine/coprocessor.h"

// Report options: -t, -p, -pp (with MHz), -i and its variants.
extern uint8_t timing, performance, processor_performance, opstime, flops, terse_ops,
    just_summary;
extern uint64_t MHz;

extern uint64_t operators;  // cells run in this unit
extern double operations;  // element operations in this unit
extern double verbs;       // cells run since start
extern double flopos;      // floating-point operations of the current instruction

// Time marks in seconds.
extern double tval, prevtime, duration, starttime;

// The wall clock in seconds, with microseconds.
double clock_seconds();

// Writes the -t timing line to standard output: the time from `prevtime`
// to now (to `tval` while `performance` is set), then, unless `operator_` is
// -1, the kind of cell `rank` and, for an OPERATOR, its mnemonic. The time
// is marked again after it, so that writing the line is not counted.
void writetime(int rank, int operator_);

// Seconds spent, their squares, element operations and floating-point
// operations, per instruction code. Several workers add to `flopers` of
// one entry at once.
struct t_per_op {
  double sum_x = 0;
  double sum_xx = 0;
  double operations = 0;
  std::atomic<double> flopers{0};
};
// Every code is timed.
extern t_per_op InstructionTiming[CODES];

// The record the calling thread counts in: 0 on the main thread. The
// counters below are kept inline: every scalar call and every instruction
// changes them.
inline thread_local uint32_t own_record = 0;
inline void set_own_record(uint32_t this_processor) { own_record = this_processor; }
inline Communicator &own_counts() { return from_coprocessor[own_record]; }
// Adds n floating-point operations to the calling thread's record.
inline void add_flops(uint64_t n) { own_counts().floperats += static_cast<double>(n); }
// Adds n element operations: on a worker to its record, which the job's
// collection adds to `operations`.
inline void add_operations(double n) {
  if (own_record == 0) operations += n;
  else own_counts().operats += n;
}
// The calling thread's count of its current operation, and its reset.
inline uint64_t thread_flops() { return static_cast<uint64_t>(own_counts().floperats); }
inline void reset_thread_flops() { own_counts().floperats = 0; }
// The same on the main thread, the one that runs instructions.
inline void reset_main_flops() { from_coprocessor[0].floperats = 0; }
// Ends an operation on the calling thread: its count goes to the thread's
// total, and, on a worker, to `flopers` of `verb`. On the main thread the
// count becomes `flopos` of the running instruction.
inline void finish_flops(uint16_t verb) {
  Communicator &record = own_counts();
  record.sum_flop += record.floperats;
  if (own_record != 0) {
    if (verb < CODES) InstructionTiming[verb].flopers.fetch_add(record.floperats);
  } else {
    flopos = record.floperats;
  }
}

// count_top_call for a call the machine makes itself: on the main thread,
// never inside a slice (test builds make sure).
[[gnu::always_inline]] inline void count_machine_call(uint64_t flops) {
#ifdef TAMRIN_TEST_BUILD
  if (own_record != 0) __builtin_trap();
#endif
  Communicator &record = from_coprocessor[0];
  record.floperats = static_cast<double>(1 + flops);
  record.sum_flop += record.floperats;
  flopos = record.floperats;
  operations += 1.0;
}
// Counts one top-level scalar call whose pair took `flops` on the calling
// thread, as reset_thread_flops, add_flops(1 + flops), finish_flops(verb)
// and add_operations(1) would, at the cost of one look at the record.
[[gnu::always_inline]] inline void count_top_call(uint16_t verb, uint64_t flops) {
  if (own_record == 0) return count_machine_call(flops);
  Communicator &record = own_counts();
  record.floperats = static_cast<double>(1 + flops);
  record.sum_flop += record.floperats;
  if (verb < CODES) InstructionTiming[verb].flopers.fetch_add(record.floperats);
  record.operats += 1.0;
}

// The reports printed at the end of a top-level unit (-p, -pp, -t).
void unit_reports();
// The report printed at exit under -i and its variants.
void exit_report(FILE *out);

// The fields of the exit report. Each picks its unit by the size of its
// value; rates are per second, times in seconds, cycles in millions.
std::string rate_field(double ops_per_second);
std::string flop_rate_field(double flops_per_second);
std::string terse_flop_rate_field(double flops_per_second);
std::string summary_flop_rate_field(double flops_per_second);
std::string count_field(double ops);
std::string fp_count_field(double flops);
std::string summary_fp_count_field(double flops);
std::string verb_count_field(double verbs);
std::string verb_rate_field(double verbs_per_second);
std::string total_time_field(double seconds);
std::string average_field(double seconds);
std::string summary_average_field(double seconds);
std::string deviation_field(double seconds);
std::string op_cycle_field(double mega_cycles);
std::string fp_cycle_field(double mega_cycles);
std::string summary_cycle_field(double mega_cycles);
// Floating-point operations per element operation.
std::string ratio_field(double flopers, double ops);
// Element operations per floating-point operation of one processor.
std::string processor_ratio_field(double ops, double sum_flop);
