// Nested values plus a scalar, serially and split across 2, 4 and 8
// threads (as many as the machine has), each run's time beside the serial
// one's (the counter `speedup`, serial time over this one):
//   Depth60   (1 2) 60 DYADIC DISCARD ENCLOSE FUNCTIONEND LOOP 10000 RESHAPE:
//             10^4 elements that are one value nested 60 deep;
//   Depth3    the same with 3 and 10^5: 10^5 elements that are one value
//             nested 3 deep;
//   Depth3Each  100000 INTERVAL MONADIC 2 RESHAPE ENCLOSE ENCLOSE
//             FUNCTIONEND EACH: 10^5 elements nested 3 deep, each its own.
// The value is built once and held as a variable holds it, so that every
// level of the sum is a new block. `Add` times `1 ADD` up to the collection
// of the workers; `AddDepth` the unit `1 ADD DEPTH`, as the program runs it,
// the release of the sum included. Beside the time, two figures that a
// loaded machine does not blur as it does the wall time: `cpu`, the
// processor time of every thread per run over the serial run's, near 1 when
// the threads share the work without waiting on one another; and `bound`,
// the serial run's processor time over that of the busiest thread, the
// speed-up the split allows on a machine with a core free for each thread.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/blocks.h"
#include "machine/coprocessor.h"
#include "session.h"
#include "threads.h"

namespace {

enum class value { depth60, depth3, depth3_each };

const char *builder(value v) {
  switch (v) {
    case value::depth60:
      return "(1 2) 60 DYADIC DISCARD ENCLOSE FUNCTIONEND LOOP 10000 RESHAPE .";
    case value::depth3:
      return "(1 2) 3 DYADIC DISCARD ENCLOSE FUNCTIONEND LOOP 100000 RESHAPE .";
    case value::depth3_each:
      return "100000 INTERVAL MONADIC 2 RESHAPE ENCLOSE ENCLOSE FUNCTIONEND EACH .";
  }
  return "";
}

int64_t elements(value v) { return v == value::depth60 ? 10000 : 100000; }

std::map<std::pair<value, bool>, double> serial_seconds;  // per value and form
std::map<std::pair<value, bool>, double> serial_cpu;

// Processor seconds of every thread of the process so far.
double process_cpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(r.ru_utime) + seconds(r.ru_stime);
}

// Processor seconds of each thread of the process so far, by thread id.
std::map<long, double> thread_cpu() {
  std::map<long, double> out;
  DIR *tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return out;
  while (dirent *e = readdir(tasks)) {
    long tid = std::strtol(e->d_name, nullptr, 10);
    if (tid <= 0) continue;
    // The clock of one thread of this process, as pthread_getcpuclockid
    // makes it: the thread's number, complemented, and the per-thread
    // scheduler clock.
    auto clock = static_cast<clockid_t>((~static_cast<clockid_t>(tid) << 3) | 6);
    timespec t{};
    if (clock_gettime(clock, &t) == 0) out[tid] = static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
  }
  closedir(tasks);
  return out;
}

// The most processor time one thread spent between two readings.
double busiest(const std::map<long, double> &before, const std::map<long, double> &after) {
  double most = 0;
  for (const auto &[tid, seconds] : after) {
    auto was = before.find(tid);
    most = std::max(most, seconds - (was != before.end() ? was->second : 0.0));
  }
  return most;
}

void Sum(benchmark::State &state, value v, bool depth) {
  const auto threads = static_cast<uint32_t>(state.range(0));
  use_threads(threads);
  pointer held{};
  {
    session build(builder(v));
    pointer *top = build.run(build.base());
    wait_for_coprocessors();
    held = *top;
    *top = pointer{};
    build.release(top - 1);
  }
  double seconds = 0, cpu = 0, critical = 0;
  {
    session unit(depth ? "1 ADD DEPTH ." : "1 ADD .");
    for (auto _ : state) {
      state.PauseTiming();
      pointer *top = unit.base() + 1;
      *top = held;
      referencepoint(top);
      state.ResumeTiming();
      const std::map<long, double> threads_began = thread_cpu();
      double cpu_began = process_cpu();
      auto began = std::chrono::steady_clock::now();
      top = unit.run(top);
      wait_for_coprocessors();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      cpu += process_cpu() - cpu_began;
      critical += busiest(threads_began, thread_cpu());
      state.PauseTiming();
      unit.release(top);
      state.ResumeTiming();
    }
  }
  dereferencepoint(&held);
  const auto key = std::make_pair(v, depth);
  report_split(state, serial_seconds, key, threads, elements(v), seconds);
  const double cpu_per_run = cpu / static_cast<double>(state.iterations());
  if (threads == 1) serial_cpu[key] = cpu_per_run;
  if (serial_cpu.count(key) != 0 && serial_cpu[key] > 0) {
    state.counters["cpu"] = cpu_per_run / serial_cpu[key];
    if (critical > 0)
      state.counters["bound"] = serial_cpu[key] * static_cast<double>(state.iterations()) / critical;
  }
  leave_threads();
}

void Depth60Add(benchmark::State &state) { Sum(state, value::depth60, false); }
void Depth60AddDepth(benchmark::State &state) { Sum(state, value::depth60, true); }
void Depth3Add(benchmark::State &state) { Sum(state, value::depth3, false); }
void Depth3AddDepth(benchmark::State &state) { Sum(state, value::depth3, true); }
void Depth3EachAdd(benchmark::State &state) { Sum(state, value::depth3_each, false); }
void Depth3EachAddDepth(benchmark::State &state) { Sum(state, value::depth3_each, true); }

}  // namespace

#define NESTED(f) \
  BENCHMARK(f)->Apply(threads_only)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond)
NESTED(Depth60Add);
NESTED(Depth60AddDepth);
NESTED(Depth3Add);
NESTED(Depth3AddDepth);
NESTED(Depth3EachAdd);
NESTED(Depth3EachAddDepth);
