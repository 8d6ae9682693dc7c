// Numbered messages, the reports of errors and signals, and the recovery
// point to which an error unwinds.
#pragma once

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include "foundation/values.h"

// The fixed text of message n; every number without a text of its own gives
// the closing line.
const char *errors(int32_t n);

// The message numbers by name, as the message table gives them, so that a
// call says which message it reports: errors::not_conformable is 17. The
// function above keeps the name for calls; a name before :: is looked up
// among types alone, so both are found.
struct errors {
#define MESSAGE(number, name, text) static constexpr int32_t name = number;
#include "foundation/messages.def"
#undef MESSAGE
  // The closing line has no entry of its own; reporting it ends the
  // program.
  static constexpr int32_t good_bye = 999;
};

extern int32_t A_Problem;   // the top of the stack may be damaged
extern uint8_t PrintOut;    // a printer is writing output
extern uint8_t stepping;    // set by every reported message
extern uint8_t endprocess;  // the program is to end
extern int16_t violations;  // segmentation and bus faults so far

// What an unwind carries to the recovery point: -1 after an error or at the
// end of the program, -1000 - s for signal s; and the message number.
struct Unwind {
  int value;
  int number;
};

// How a report shows a cell (the instruction, the top of the stack): the
// printers' display, which start-up installs. Without it a report shows
// its message alone.
extern void (*show_cell)(std::FILE *stream, const char *what, pointer point);

// Reports message `number` (see the message table for the forms) and
// returns, except for 999 and signal reports, which unwind. `stack` is the
// address of the caller's top-of-stack variable, or none.
void exception(int32_t number, pointer **stack, pointer *instruction);
// Reports `number` with neither stack nor instruction and unwinds.
[[noreturn]] void exceptionjump(int32_t number);
// Reports signal s and unwinds.
[[noreturn]] void signalexception(int s);
void ignoresignal(int s);

// Unwinds to the innermost recovery point without a report.
[[noreturn]] void unwind_to_recovery(int value, int number);

// Coprocessor threads neither report nor unwind into the main thread: an
// error there is thrown to the slice boundary with its number alone.
void mark_coprocessor_thread();
bool on_coprocessor_thread();
// While the main thread computes a slice of a job, it is a coprocessor as
// well: an error is thrown to the slice with its number, an interrupt stops
// the slice, and a fault ends the program.
struct slice_mode {
  slice_mode();
  ~slice_mode();
  slice_mode(const slice_mode &) = delete;
  slice_mode &operator=(const slice_mode &) = delete;
  bool was;
};

// A recovery point. An unwind is a C++ exception caught where the point is
// armed; a segmentation, bus or floating-point fault, which cannot throw
// from its handler, jumps to the same point with siglongjmp. Each point
// restores the one armed before it when its run ends, either way.
struct recovery_point {
  sigjmp_buf jump;
  recovery_point *previous;
  volatile int value;
  // The writes under way and the streams being read when it was armed: a
  // fault undoes the writes begun since and closes the streams opened
  // since, whose writers and readers it skips.
  std::size_t writes;
  std::size_t reads;
};
// Each thread unwinds to its own points.
extern thread_local recovery_point *error_jump;

// Used by recover(); not for direct use.
void arm_recovery_point(recovery_point *point);
void disarm_recovery_point(recovery_point *point);
int recovered_from_fault(recovery_point *point);
// Storage a standard container could not get, met at a recovery point:
// reports 27 (on the main thread only) and returns the unwind value, -1.
int storage_ran_out();

// Runs body under a fresh recovery point. Returns 0 when body ran to its
// end, else the (negative) unwind value; `number` receives the message
// number of the unwind when given. A std::bad_alloc that reaches the point
// is error 27, so that no container growing inside an instruction can end
// the program.
template <class Body>
int recover(Body &&body, int *number = nullptr) {
  recovery_point point;
  arm_recovery_point(&point);
  if (sigsetjmp(point.jump, 1) != 0) {
    if (number) *number = 0;
    return recovered_from_fault(&point);
  }
  try {
    body();
  } catch (const Unwind &u) {
    disarm_recovery_point(&point);
    if (number) *number = u.number;
    return u.value;
  } catch (const std::bad_alloc &) {
    disarm_recovery_point(&point);
    if (number) *number = errors::out_of_storage;
    return storage_ran_out();
  } catch (...) {
    disarm_recovery_point(&point);
    throw;
  }
  disarm_recovery_point(&point);
  return 0;
}

// Signals. The asynchronous ones (interrupt, quit and the unexpected rest)
// only set a flag, which the machine, long element loops and the printers
// poll; faults report and jump at once.
extern volatile sig_atomic_t pending_signal;
[[noreturn]] void take_pending_signal();
inline void poll_signals() {
  if (pending_signal) take_pending_signal();
}
// Long element loops look for a pending signal once every this many
// elements, a few microseconds' work. A power of two, so that a loop
// tests the low bits of its count.
constexpr int64_t POLL_BLOCK = 4096;
// Whether a loop that has done `done` elements is due to look.
constexpr bool poll_due(uint64_t done) { return (done & (POLL_BLOCK - 1)) == 0; }
// What the handler of SIGINT and SIGQUIT does: the signal becomes pending,
// and the slices of the job under way are told to stop.
void note_interrupt(int s);

// The workers' interrupt: they poll this flag, never the main thread's
// `pending_signal`, as often as the serial loops poll, and a slice that sees
// it unwinds to its boundary with SLICE_STOPPED. It stays raised until the
// next job is posted, so that a job under way stops however late the main
// thread notices.
extern std::atomic<bool> slices_interrupted;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
constexpr int SLICE_STOPPED = -2;
inline bool slice_interrupted() { return slices_interrupted.load(std::memory_order_relaxed); }
[[noreturn]] void stop_slice();
// For a job about to be posted: the flag says whether an interrupt is
// pending now. One taken before belonged to the work it stopped.
void arm_slice_interrupt();

// While the loader reads standard input: SIGINT and SIGQUIT ignored, SIGBUS
// default.
void signals_for_loading();
// While it reads the text a running program asked for (EXECUTE, ASSEMBLE,
// READ, LOAD, EDIT): SIGINT and SIGQUIT only leave their flag, at which the
// loader stops reading, so that an interrupt stops a long reading too;
// SIGBUS default.
void signals_for_reading();
// While instructions run: SIGINT and SIGQUIT interrupt, SIGBUS and SIGFPE
// are faults. SIGSEGV is a fault in all three.
void signals_for_running();
