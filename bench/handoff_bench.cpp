// The hand-off of a call to the workers, for calls short and long: ADD of
// a vector of N integers to itself, written in place (N INTERVAL DUPLICATE
// ADD), and EXPONENTIAL of N reals held once, for N from 10^3 to 10^7,
// serially and split across 2, 4 and 8 threads (as many as the machine
// has), in the same run. A split run reports its speed over that of the
// serial run of the same N measured just before it (`speedup`: 1 is as
// fast as the main thread alone), and every run the machine's load average
// over the last minute (`load`), since the machine is shared. Beside them,
// the machine's limit: a plain loop over the same records doing the same
// arithmetic (an integer doubled, exp of a real) split as evenly over
// threads that spin between rounds instead of sleeping (PlainAdd, PlainExp).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "scalar/members.h"
#include "threads.h"

namespace {

std::map<std::pair<uint16_t, int64_t>, double> serial_seconds;  // per instruction and N

void report_load(benchmark::State &state) {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

// 1 .. n in a cell of its own, as INTERVAL makes it on the main thread,
// whatever the thread count: every run starts from the same records in the
// same cache.
pointer range(int64_t n) {
  static pointer cell = operator_cell(INTERVAL);
  pointer stack[1]{integer_cell(n)};
  pointer *top = &stack[0];
  const uint32_t split = processors;
  processors = 1;
  interval(&top, &cell, &quads[0][0]);
  processors = split;
  return stack[0];
}

void AddInPlace(benchmark::State &state) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  pointer cell = operator_cell(ADD);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    stack[1] = range(n);
    stack[2] = stack[1];
    referencepoint(&stack[2]);
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    add(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  report_split(state, serial_seconds, std::make_pair(uint16_t{ADD}, n), threads, n, seconds);
  report_load(state);
  leave_threads();
}

void Exponential(benchmark::State &state) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  // Reals from 0.001 to about 10, every other one negative, copied back
  // before every run.
  data *from = allocate_records(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    from[i].Real.type = REAL;
    from[i].Real.subtype = NUMBER_;
    double x = static_cast<double>(i % 2000) * 0.005 + 0.001;
    from[i].Real.number = i % 2 == 0 ? x : -x;
  }
  pointer v = range(n);
  pointer cell = operator_cell(EXPONENTIAL);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(v.data_pointer, from, static_cast<std::size_t>(n) * sizeof(data));
    v.type_details = (v.type_details & ~static_cast<uint32_t>(HAS)) | HASREAL;
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    exponential(&v, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  dereferencepoint(&v);
  drop_block(from);
  report_split(state, serial_seconds, std::make_pair(uint16_t{EXPONENTIAL}, n), threads, n,
               seconds);
  report_load(state);
  leave_threads();
}

// `threads` - 1 helpers that spin on a round number and each compute
// their share of every round, the caller its own; no wake-up between
// rounds. A waiting thread yields its processor, so that on a busy machine
// a helper that was preempted gets it back.
class plain_split {
 public:
  template <class Work>
  plain_split(uint32_t threads, Work work) : threads_(threads) {
    for (uint32_t t = 1; t < threads; ++t)
      helpers_.emplace_back([this, t, work] {
        uint32_t seen = 0;
        for (;;) {
          uint32_t now;
          while ((now = round_.load(std::memory_order_acquire)) == seen) std::this_thread::yield();
          seen = now;
          if (ending_.load(std::memory_order_acquire)) return;
          work(t, threads_);
          done_.fetch_add(1, std::memory_order_acq_rel);
        }
      });
  }
  ~plain_split() {
    ending_.store(true);
    round_.fetch_add(1);
    for (auto &h : helpers_) h.join();
  }
  template <class Work>
  void run(Work work) {
    done_.store(0, std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_acq_rel);
    work(0, threads_);
    while (done_.load(std::memory_order_acquire) + 1 < threads_) std::this_thread::yield();
  }

 private:
  uint32_t threads_;
  std::atomic<uint32_t> round_{0};
  std::atomic<uint32_t> done_{0};
  std::atomic<bool> ending_{false};
  std::vector<std::thread> helpers_;
};

std::map<std::pair<int, int64_t>, double> plain_serial_seconds;

// Elements [lo, hi) of thread t's even share of n.
std::pair<int64_t, int64_t> share_of(int64_t n, uint32_t t, uint32_t threads) {
  return {n * t / threads, n * (t + 1) / threads};
}

template <class Element>
void plain(benchmark::State &state, int which, Element element, void (*refill)(data *, int64_t)) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  data *records = allocate_records(static_cast<std::size_t>(n));
  refill(records, n);
  auto work = [records, n, element](uint32_t t, uint32_t all) {
    auto [lo, hi] = share_of(n, t, all);
    for (int64_t i = lo; i < hi; ++i) element(records[i]);
  };
  double seconds = 0;
  {
    plain_split split(threads, work);
    for (auto _ : state) {
      state.PauseTiming();
      refill(records, n);
      state.ResumeTiming();
      auto began = std::chrono::steady_clock::now();
      split.run(work);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
  }
  drop_block(records);
  report_split(state, plain_serial_seconds, std::make_pair(which, n), threads, n, seconds);
  report_load(state);
}

void integers(data *records, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    records[i].Integer.type = INTEGER;
    records[i].Integer.number = i + 1;
  }
}

void reals(data *records, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    records[i].Real.type = REAL;
    double x = static_cast<double>(i % 2000) * 0.005 + 0.001;
    records[i].Real.number = i % 2 == 0 ? x : -x;
  }
}

void PlainAdd(benchmark::State &state) {
  plain(state, 0, [](data &d) { d.Integer.number += d.Integer.number; }, integers);
}

void PlainExp(benchmark::State &state) {
  plain(state, 1, [](data &d) { d.Real.number = std::exp(d.Real.number); }, reals);
}

void sizes(benchmark::internal::Benchmark *b) {
  sizes_and_threads(b, {1000, 10000, 30000, 100000, 1000000, 10000000});
}

// The limit matters where the work dwarfs a round's start.
void large_sizes(benchmark::internal::Benchmark *b) {
  sizes_and_threads(b, {100000, 1000000, 10000000});
}

}  // namespace

BENCHMARK(AddInPlace)->Apply(sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Exponential)->Apply(sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainAdd)->Apply(large_sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainExp)->Apply(large_sizes)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMicrosecond);
