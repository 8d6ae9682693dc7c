// Messages, reports and recovery.
#include "foundation/exception.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/input.h"
#include "foundation/output.h"
#include "foundation/texts.h"
#include "foundation/unfinished.h"

int32_t A_Problem = 0;
uint8_t PrintOut = 0;
uint8_t stepping = 0;
uint8_t endprocess = 0;
int16_t violations = 0;
void (*show_cell)(std::FILE *stream, const char *what, pointer point) = nullptr;

thread_local recovery_point *error_jump = nullptr;
volatile sig_atomic_t pending_signal = 0;
std::atomic<bool> slices_interrupted{false};

namespace {

// One past the highest number of the table.
constexpr int MESSAGES = [] {
  int most = 0;
#define MESSAGE(n, name, s) most = n > most ? n : most;
#include "foundation/messages.def"
#undef MESSAGE
  return most + 1;
}();

// A number given twice would lose a text, and 999 is the closing line's.
constexpr bool numbers_apart() {
  bool seen[MESSAGES] = {};
#define MESSAGE(n, name, s) \
  if (n < 0 || n == errors::good_bye || seen[n]) return false; \
  seen[n] = true;
#include "foundation/messages.def"
#undef MESSAGE
  return true;
}
static_assert(numbers_apart(),
              "foundation/messages.def gives a number below 0, 999 or a number twice");

struct message_table {
  const char *text[MESSAGES] = {};
  message_table() {
#define MESSAGE(n, name, s) text[n] = s;
#include "foundation/messages.def"
#undef MESSAGE
  }
};

const message_table &table() {
  static const message_table t;
  return t;
}

thread_local bool coprocessor_thread = false;
// The main thread computing a slice.
thread_local bool in_slice = false;

// A report is gathered here and written in pieces of this size: standard
// error takes every piece it is given at once, and the cells a report shows
// are written a word at a time, so that a large cell (a function holding
// functions nested deep) would cost a system call for every word.
constexpr std::size_t REPORT_PIECE = std::size_t{1} << 16;
char report_bytes[REPORT_PIECE];
// Only the main thread reports; the fault handler reads it on that thread.
volatile std::size_t report_used = 0;

// Async-signal-safe: the fault handler writes what was gathered too. The
// buffer is let go first, so that a fault inside the write cannot write it
// again.
void write_report() {
  std::size_t n = report_used;
  report_used = 0;
  int ignored = 0;
  write_fully(STDERR_FILENO, report_bytes, n, ignored);
}

ssize_t gather_report(void *, const char *bytes, std::size_t size) {
  for (std::size_t left = size; left > 0;) {
    std::size_t n = std::min(left, REPORT_PIECE - report_used);
    std::memcpy(report_bytes + report_used, bytes, n);
    report_used = report_used + n;
    bytes += n;
    left -= n;
    if (report_used == REPORT_PIECE) write_report();
  }
  return static_cast<ssize_t>(size);
}

// The stream reports are written to. Unbuffered, so that every byte
// written to it is in report_bytes at once, where the fault handler finds
// it; standard error itself when the stream cannot be made.
std::FILE *report_stream() {
  static std::FILE *const stream = [] {
    std::FILE *s = fopencookie(nullptr, "w",
                               cookie_io_functions_t{nullptr, gather_report, nullptr, nullptr});
    if (s == nullptr) return stderr;
    std::setvbuf(s, nullptr, _IONBF, 0);
    return s;
  }();
  return stream;
}

// A report under way: what it gathered goes out when it ends, an unwind
// out of it included.
struct report {
  std::FILE *const stream = report_stream();
  report() = default;
  report(const report &) = delete;
  report &operator=(const report &) = delete;
  ~report() { write_report(); }
};

// The fault path may only use async-signal-safe calls.
void say(const char *text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void fault_handler(int s) {
  // What a report had gathered when the fault came goes first, as it would
  // have been written before it. Only the main thread gathers reports.
  if (!coprocessor_thread) write_report();
  if (s == SIGFPE) {
    say(texts::floating_point_exception);
  } else {
    say(texts::segmentation_violation);
    violations = static_cast<int16_t>(violations + 1);
  }
  // A fault on a worker, or with nowhere to return to, ends the program.
  if (coprocessor_thread || in_slice || error_jump == nullptr ||
      (s != SIGFPE && violations > 2)) {
    say(texts::serious_internal_error);
    undo_every_unfinished();
    _exit(-1000 - s);
  }
  error_jump->value = -1000 - s;
  siglongjmp(error_jump->jump, 1);
}

void install(int s, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(s, &action, nullptr);
}

}  // namespace

const char *errors(int32_t n) {
  if (n >= 0 && n < MESSAGES && table().text[n] != nullptr && n != 999)
    return table().text[n];
  return texts::good_bye;
}

void mark_coprocessor_thread() { coprocessor_thread = true; }
bool on_coprocessor_thread() { return coprocessor_thread || in_slice; }

slice_mode::slice_mode() : was(in_slice) { in_slice = true; }
slice_mode::~slice_mode() { in_slice = was; }

void unwind_to_recovery(int value, int number) { throw Unwind{value, number}; }

void exception(int32_t number, pointer **stack, pointer *instruction) {
  if (coprocessor_thread || in_slice) unwind_to_recovery(-1, number);
  if (number == errors::good_bye) {
    endprocess = 1;
    unwind_to_recovery(-1, errors::good_bye);
  }
  if (number >= 1) {
    stepping = 1;
    report r;
    std::fprintf(r.stream, "\n%s\n", errors(number));
    if (number == errors::out_of_storage) {
      A_Problem = 1;
      return;
    }
    if (instruction != nullptr && show_cell != nullptr) {
      std::fputc('\n', r.stream);
      show_cell(r.stream, texts::instruction_heading, *instruction);
      if (stack != nullptr && *stack != nullptr && A_Problem) {
        // The instruction's text ends without a line end of its own.
        std::fputc('\n', r.stream);
        show_cell(r.stream, texts::top_heading, **stack);
      }
    }
    return;
  }
  if (number > -1000) {
    report r;
    std::fprintf(r.stream, "\n%s", errors(-number));
    return;
  }
  // A report that the signal cut short is written before the signal's own
  // notice, as it would have been had it been written as it came.
  write_report();
  int s = -1000 - number;
  switch (s) {
    case SIGINT:
    case SIGQUIT:
      std::fflush(stderr);
      if (PrintOut) std::fputc('\n', stdout);
      std::fputs(texts::user_interrupt, stdout);
      std::fflush(stdout);
      give_back_waiting();
      A_Problem = 1;
      break;
    case SIGFPE:
      std::fputs(texts::floating_point_exception, stderr);
      break;
    case SIGSEGV:
    case SIGBUS:
      std::fputs(texts::segmentation_violation, stderr);
      violations = static_cast<int16_t>(violations + 1);
      if (violations > 2) {
        std::fputs(texts::serious_internal_error, stderr);
        undo_every_unfinished();
        std::fflush(stdout);
        std::exit(number);
      }
      break;
    default:
      std::fputs(texts::unknown_signal, stderr);
      break;
  }
  unwind_to_recovery(number, number);
}

void exceptionjump(int32_t number) {
  exception(number, nullptr, nullptr);
  unwind_to_recovery(-1, number);
}

void signalexception(int s) {
  exception(-1000 - s, nullptr, nullptr);
  unwind_to_recovery(-1000 - s, -1000 - s);  // not reached
}

void ignoresignal(int) {}

void note_interrupt(int s) {
  pending_signal = s;
  slices_interrupted.store(true, std::memory_order_relaxed);
}

void stop_slice() { unwind_to_recovery(SLICE_STOPPED, 0); }

void arm_slice_interrupt() {
  // Lowered first: a signal that comes between the two steps raises it
  // again, or is seen pending by the second.
  slices_interrupted.store(false, std::memory_order_relaxed);
  if (pending_signal) slices_interrupted.store(true, std::memory_order_relaxed);
}

void take_pending_signal() {
  int s = pending_signal;
  pending_signal = 0;
  signalexception(s);
}

void arm_recovery_point(recovery_point *point) {
  point->previous = error_jump;
  point->value = 0;
  point->writes = unfinished_count();
  point->reads = open_readers();
  error_jump = point;
}

void disarm_recovery_point(recovery_point *point) { error_jump = point->previous; }

int storage_ran_out() {
  // A slice's errors are its poster's to report.
  if (!on_coprocessor_thread()) exception(errors::out_of_storage, nullptr, nullptr);
  return -1;
}

int recovered_from_fault(recovery_point *point) {
  // The jump skipped every frame inside this point, the points armed there
  // and the writers begun there included.
  error_jump = point->previous;
  abandon_unfinished_since(point->writes);
  close_readers_since(point->reads);
  return point->value;
}

void signals_for_loading() {
  install(SIGINT, SIG_IGN);
  install(SIGQUIT, SIG_IGN);
  install(SIGBUS, SIG_DFL);
  install(SIGSEGV, fault_handler);
}

void signals_for_reading() {
  install(SIGINT, note_interrupt);
  install(SIGQUIT, note_interrupt);
  install(SIGBUS, SIG_DFL);
  install(SIGSEGV, fault_handler);
}

void signals_for_running() {
  install(SIGINT, note_interrupt);
  install(SIGQUIT, note_interrupt);
  install(SIGBUS, fault_handler);
  install(SIGFPE, fault_handler);
  install(SIGSEGV, fault_handler);
}

