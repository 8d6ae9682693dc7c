// A small user function applied many times: EACH over N elements with
// MONADIC 1 ADD FUNCTIONEND, and LOOP of N iterations that adds the index to
// an accumulator (DYADIC ADD FUNCTIONEND), for N = 10^5 and 10^6. Beside
// them, in the same run, the same work as a plain Python loop calling a
// function (and as a list comprehension), and as an A+ each and do loop,
// each system timing its own run. Each reports applications per second.
// Python times its own process (CPU time), to set beside the interpreter's
// CPU column: on a loaded machine the waits for a processor, which wall
// time counts, are neither system's work.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "loader/loader.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "others.h"
#include "session.h"
#include "threads.h"

namespace {

// The session's threads: the main thread alone.
struct serial_threads {
  serial_threads() { use_threads(1); }
  ~serial_threads() { leave_threads(); }
};

void Each(benchmark::State &state) {
  const int64_t n = state.range(0);
  serial_threads threads;
  session s("MONADIC 1 ADD FUNCTIONEND EACH .");
  pointer cell = operator_cell(INTERVAL);
  for (auto _ : state) {
    state.PauseTiming();
    pointer *top = s.base() + 1;
    *top = integer_cell(n);
    interval(&top, &cell, &quads[0][0]);
    state.ResumeTiming();
    top = s.run(top);
    state.PauseTiming();
    s.release(top);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void Loop(benchmark::State &state) {
  const int64_t n = state.range(0);
  serial_threads threads;
  session s("0 " + std::to_string(n) + " DYADIC ADD FUNCTIONEND LOOP .");
  for (auto _ : state) {
    pointer *top = s.run(s.base());
    state.PauseTiming();
    s.release(top);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The other system's run of N elements.
void report(benchmark::State &state, std::optional<double> seconds, const char *missing) {
  report_other(state, seconds, state.range(0), 0, missing);
}

const char *const NO_PYTHON = "Python is not installed (/usr/bin/python3)";

std::string python(int64_t n, const std::string &setup, const std::string &work) {
  return "import time\n"
         "n = " + std::to_string(n) + "\n" + setup +
         "t = time.process_time()\n" + work +
         "print(time.process_time() - t)\n";
}

void PythonEach(benchmark::State &state) {
  report(state,
         python_seconds(python(state.range(0),
                               "def f(x): return x + 1\nxs = list(range(1, n + 1))\n",
                               "r = []\nfor x in xs: r.append(f(x))\n")),
         NO_PYTHON);
}

void PythonComprehension(benchmark::State &state) {
  report(state,
         python_seconds(python(state.range(0),
                               "def f(x): return x + 1\nxs = list(range(1, n + 1))\n",
                               "r = [f(x) for x in xs]\n")),
         NO_PYTHON);
}

void PythonLoop(benchmark::State &state) {
  report(state,
         python_seconds(python(state.range(0), "def g(a, i): return a + i\nacc = 0\n",
                               "for i in range(1, n + 1): acc = g(acc, i)\n")),
         NO_PYTHON);
}

std::string aplus(int64_t n, const std::string &setup, const std::string &work) {
  return std::string(aplus_clock()) + "n := " + std::to_string(n) + "\n" + setup +
         "t := sys.ts{}\n" + work + "u := sys.ts{}\n((ms u) - ms t) % 1000\n$off\n";
}

void APlusEach(benchmark::State &state) {
  report(state,
         aplus_seconds(aplus(state.range(0), "f x : x + 1\na := 1 + iota n\n",
                             "r := f each a\n")),
         NO_APLUS);
}

void APlusLoop(benchmark::State &state) {
  report(state,
         aplus_seconds(aplus(state.range(0), "g{a;b} : a + b\nacc := 0\ni := 0\n",
                             "z := n do { i := i + 1; acc := g{acc; i} }\n")),
         NO_APLUS);
}

}  // namespace

BENCHMARK(Each)->Arg(100000)->Arg(1000000)->ArgName("N")->Unit(benchmark::kMillisecond);
BENCHMARK(Loop)->Arg(100000)->Arg(1000000)->ArgName("N")->Unit(benchmark::kMillisecond);
#define OTHER(f)                                                                        \
  BENCHMARK(f)->Arg(100000)->Arg(1000000)->ArgName("N")->UseManualTime()->Iterations(1) \
      ->Unit(benchmark::kMillisecond)
OTHER(PythonEach);
OTHER(PythonComprehension);
OTHER(PythonLoop);
OTHER(APlusEach);
OTHER(APlusLoop);
