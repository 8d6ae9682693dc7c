// Start-up, the command line, the main loop and shutdown.
#include "machine/startup.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/keytext.h"
#include "foundation/output.h"
#include "foundation/pages.h"
#include "foundation/paths.h"
#include "foundation/prngs.h"
#include "foundation/syscalls.h"
#include "foundation/texts.h"
#include "foundation/version.h"
#include "loader/loader.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "printers/disass.h"
#include "printers/dump.h"


namespace {
// A word bound in the global table would read back as that name.
bool bound_globally(const char *word) { return checkhash(contexts[0].memory, word) != nullptr; }
}  // namespace
double physmem = 16777216.0;

namespace {

// More threads than this are refused: each needs records and a stack.
constexpr long MAX_THREADS = 1024;

void usage(const char *program) { std::printf(texts::usage, program); }

[[noreturn]] void unrecognised(const char *program, char letter) {
  std::printf(texts::unrecognised_option, letter);
  usage(program);
  std::exit(exit_status(0));
}

[[noreturn]] void refuse(const char *text) {
  std::printf("%s\n", text);
  std::exit(1);
}

// A number after the option letters, as strtol reads it; `at` moves past
// its digits, or stays when there are none.
long number_at(const char *word, int &at) {
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(word + at, &end, 10);
  if (end == word + at) return 0;
  at = static_cast<int>(end - word);
  if (errno == ERANGE) return n < 0 ? -1 : MAX_THREADS + 1;
  return n;
}

long configured_processors() {
  long n = sysconf(_SC_NPROCESSORS_CONF);
  return n > 0 ? n : 1;
}

// What an option does once its letters are read, beyond the flags it sets.
enum class effect : uint8_t {
  none,
  quiet,        // silences the banner, the prompts and the closing lines
  unconstrain,  // lifts the path rule
  processors,   // its number is the processor count; none, the configured one
  threads,      // its number is the thread count per processor
  clock,        // its number is the clock in MHz
  usage,        // prints the usage text and ends the program
  version,      // prints the version and ends the program
  internals,    // prints the version and the internals and ends the program
};

// The numbers an option takes after its letters; any other is refused.
struct number_rule {
  long least, most;
  const char *refusal;
};

constexpr number_rule processor_count{0, MAX_THREADS, texts::processors_refused};
constexpr number_rule thread_count{1, MAX_THREADS, texts::threads_refused};
constexpr number_rule clock_speed{1, std::numeric_limits<long>::max(), texts::clock_refused};

struct option {
  const char *letters;        // after the minus
  uint8_t *sets[3];           // flags set to 1
  effect does;
  const number_rule *number;  // none: no number follows
  bool ends_word;             // a letter after it is unrecognised, but for a longer option
};

constexpr option options[] = {
    // letters  sets                              does                 number            ends_word
    {"c",       {},                               effect::processors,  &processor_count, false},
    {"h",       {},                               effect::usage,       nullptr,          false},
    {"i",       {&opstime},                       effect::none,        nullptr,          true},
    {"if",      {&opstime, &flops},               effect::none,        nullptr,          false},
    {"is",      {&opstime, &just_summary},        effect::none,        nullptr,          false},
    {"it",      {&opstime, &flops, &terse_ops},   effect::none,        nullptr,          false},
    {"p",       {&performance},                   effect::none,        nullptr,          true},
    {"pp",      {&processor_performance},         effect::clock,       &clock_speed,     false},
    {"q",       {},                               effect::quiet,       nullptr,          false},
    {"t",       {&timing},                        effect::none,        nullptr,          true},
    {"th",      {},                               effect::threads,     &thread_count,    false},
    {"u",       {},                               effect::unconstrain, nullptr,          false},
    {"v",       {},                               effect::version,     nullptr,          false},
    {"vv",      {},                               effect::internals,   nullptr,          false},
};

// The letters that act without a minus, and the option each then is: a
// bare v lifts the path rule as u does.
struct bare_letter {
  char letter;
  const char *as;
};
constexpr bare_letter bare_letters[] = {{'i', "i"}, {'u', "u"}, {'v', "u"}};

const option *option_named(const char *letters) {
  for (const option &o : options)
    if (std::strcmp(o.letters, letters) == 0) return &o;
  return nullptr;
}

// The longest option whose letters begin at `at`, or none.
const option *option_at(const char *at) {
  const option *found = nullptr;
  for (const option &o : options) {
    std::size_t n = std::strlen(o.letters);
    bool longer = found == nullptr || n > std::strlen(found->letters);
    if (longer && std::strncmp(o.letters, at, n) == 0) found = &o;
  }
  return found;
}

// The number after an option's letters at `at`, which moves past its
// digits; 0 for an option that takes none.
long option_number(const option &o, const char *word, int &at) {
  if (o.number == nullptr) return 0;
  long n = number_at(word, at);
  if (n < o.number->least || n > o.number->most) refuse(o.number->refusal);
  return n;
}

// Runs an option with its number. Returns whether the minus stays armed
// for the next letter.
bool run_option(const option &o, long n, const char *program, bool &quiet) {
  for (uint8_t *flag : o.sets)
    if (flag != nullptr) *flag = 1;
  switch (o.does) {
    case effect::none:
      break;
    case effect::quiet:
      quiet = true;
      break;
    case effect::unconstrain:
      constraindirectories = 0;
      break;
    case effect::processors:
      if (n == 0) {
        // -c alone lets the letter after it act as an option: -cq.
        processors = static_cast<uint32_t>(configured_processors());
        return true;
      }
      processors = static_cast<uint32_t>(n);
      break;
    case effect::threads:
      thrds = static_cast<int32_t>(n);
      break;
    case effect::clock:
      MHz = static_cast<uint64_t>(n);
      break;
    case effect::usage:
      usage(program);
      std::exit(exit_status(0));
    case effect::version:
    case effect::internals: {
      char *banner = version();
      std::printf("%s", banner);
      std::free(banner);
      char *built = system_architecture();
      std::printf(texts::compiled_on, built);
      std::free(built);
      if (o.does == effect::internals) internals();
      std::exit(exit_status(0));
    }
  }
  return false;
}

// Words from the last to the first, letters from left to right; a minus
// arms the next option letter, across words too. An armed letter starts
// the longest option whose letters follow; any other letter is skipped,
// and the flag stays armed.
void read_options(int argc, char **argv, bool &quiet) {
  const char *program = argv[0];
  bool armed = false;
  for (int w = argc - 1; w >= 1; --w) {
    const char *word = argv[w];
    int i = 0;
    while (word[i] != 0) {
      const char letter = word[i];
      if (letter == '-') {
        armed = true;
        ++i;
        continue;
      }
      const option *o = nullptr;
      if (armed) {
        o = option_at(word + i);
      } else {
        for (const bare_letter &b : bare_letters)
          if (b.letter == letter) o = option_named(b.as);
      }
      if (o == nullptr) {
        ++i;
        continue;
      }
      i += static_cast<int>(armed ? std::strlen(o->letters) : 1);
      if (armed && o->ends_word && word[i] != 0) unrecognised(program, word[i]);
      long n = option_number(*o, word, i);
      armed = run_option(*o, n, program, quiet);
    }
  }
}

void raise_limit(int resource) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0) {
    std::fprintf(stderr, texts::limits_refused, std::strerror(errno));
    return;
  }
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(resource, &limit);
  }
}

void print_spent(double d) {
  int h = static_cast<int>(std::trunc(d / 3600));
  int m = static_cast<int>(std::trunc(std::trunc(d - 3600.0 * h) / 60));
  double minutes = std::trunc(d / 60);
  int s = static_cast<int>(std::trunc(d - 60 * minutes));
  int u = static_cast<int>(std::trunc((d - 60 * minutes - s) * 1e6));
  std::printf(texts::spent, h, m, s, u);
}

// Start-up and shutdown run where no recovery point is armed: storage that
// runs out there is reported as anywhere else, and the program fails, having
// no session to go on with. Faults are left to their handler.
template <class Phase>
void or_fail(Phase &&phase) {
  try {
    phase();
    return;
  } catch (const Unwind &) {
    // reported where it was raised
  } catch (const std::bad_alloc &) {
    exception(errors::out_of_storage, nullptr, nullptr);
  }
  std::exit(EXIT_FAILURE);
}

void start_up(int argc, char **argv, bool &quiet) {
  keep_freed_heap();
  // A write past the file-size limit then fails as on a full disk, and is
  // reported, rather than ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  show_cell = dump;
  swap_addressnames();
  read_options(argc, argv, quiet);
  if (!quiet) {
    char *banner = version();
    std::printf("%s", banner);
    std::free(banner);
  }
  if (processors == 0) {
    processors = 1;
    thrds = 1;
    cpus = 1;
  } else {
    uint32_t n = processors * static_cast<uint32_t>(thrds) + 1;
    if (n > MAX_THREADS + 1) refuse(texts::threads_refused);
    processors = n;
    cpus = n;
  }
  allocate_processor_records(processors);
  raise_limit(RLIMIT_DATA);
  raise_limit(RLIMIT_STACK);
  double pages = static_cast<double>(sysconf(_SC_PHYS_PAGES));
  double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  if (pages * page > 0) physmem = pages * page;
  if (!quiet) {
    if (processors == 1) {
      std::fputs(texts::single_processor, stdout);
      if (processor_performance) std::printf(texts::clock, static_cast<long>(MHz));
    } else {
      std::printf(texts::processors_and_threads, static_cast<int>((processors - 1) / thrds),
                  static_cast<int>(processors));
      if (processor_performance)
        std::printf(texts::cumulative_clock, static_cast<long>(MHz));
    }
    std::printf("\n\n");
    if (physmem != 16777216.0) std::printf(texts::available_memory, physmem / 1048576);
    std::printf("\n");
  }
  tval = clock_seconds();
  starttime = tval;
  record_starting_directory();
  sys::fail_call_from_environment();
  signal_at_block_from_environment();
  make_contexts();
  bound_word = bound_globally;
  initinstrlens();
  // Context 0's top, kept between units as during them; a push from
  // `stacktop`, the highest top allowed, fills the stack's last cell.
  live_top = &contexts[0].stack[0];
  stacktop = &contexts[0].stack[MAXSTACK - 2];
  A_Problem = 0;
  if (!quiet) exception(errors::hello, nullptr, nullptr);
  MIN_PARALLEL = static_cast<int64_t>(processors) * PARALLEL_PER_PROCESSOR;
  if (processors > 1) {
    uint32_t running = start_coprocessors();
    if (running < processors) {
      processors = running;
      cpus = running;
      if (!quiet) std::printf(texts::threads_started, static_cast<int>(running));
    }
  }
  SEED_PRNGS(0, &prngs_seed, -1);
  verbs = 0;
}

void shut_down(bool quiet) {
  context &c = contexts[0];
  stop_coprocessors();
  if (!quiet && opstime) exit_report(stdout);
  if (!quiet) std::printf("\n%s\n", errors(errors::good_bye));
  std::printf("\n");
  while (live_top > &c.stack[0]) {
    dereferencepoint(live_top);
    --live_top;
  }
  bound_word = nullptr;
  release_contexts();
  free_processor_records();
  tval = clock_seconds();
  print_spent(tval - starttime);
  std::fflush(stdout);
  report_leaks();
}

}  // namespace


int tamrin_main(int argc, char **argv) {
  guard_standard_output();
  bool quiet = false;
  or_fail([&] { start_up(argc, argv, quiet); });

  context &c = contexts[0];
  while (!endprocess) {
    if (!quiet) {
      std::printf(texts::prompt, static_cast<long>(live_top - &c.stack[0]));
      std::fflush(stdout);
    }
    signals_for_loading();
    // An interrupt that came after the last unit's last look at it belongs
    // to that unit, which is over: it never stops the next one, and what
    // it left of a release goes back now.
    pending_signal = 0;
    give_back_waiting();
    int64_t cells = fill(c.instructions, c.variables, &quads[0][0], stdin, nullptr, NORMAL);
    check_standard_input();
    if (cells == 0) {
      // Nothing of an abandoned unit ran: no top value can be damaged.
      A_Problem = 0;
      continue;
    }
    signals_for_running();
    operations = 0;
    operators = 0;
    machine(c.instructions, c.variables, &c.stack[1], &c.stack[1], live_top, &quads[0][0], 0, 0);
    cleanup(c.instructions);
    std::fflush(stdout);
    verbs += static_cast<double>(operators);
  }

  or_fail([&] { shut_down(quiet); });
  return exit_status(0);
}
