// The hand-off of a call to the workers, for calls short and long: ADD of
// a vector of N integers to itself, written in place (N INTERVAL DUPLICATE
// ADD), and EXPONENTIAL of N reals held once, for N from 10^3 to 10^7, on
// 2, 4 and 8 threads (as many as the machine has). The machine is shared
// and its speed drifts from one second to the next, so every iteration
// makes the call twice on the same fresh records, once serially and once
// split, in turns which goes first: the time is the split call's, and
// `speedup` is the serial calls' time over the split calls' in the same
// iterations (1 is as fast as the main thread alone), `serial_us` the
// serial call's. `load` is the machine's load average over the last
// minute. Beside them, the machine's limit: a plain loop over the same
// records doing the same arithmetic (an integer doubled, exp of a real),
// split over threads that spin between rounds instead of sleeping, either
// evenly (PlainAdd, PlainExp) or as the calls' slices cut the elements
// (PlainAddSliced, PlainExpSliced: the main thread's share is smaller).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

template <class Work>
double seconds_of(Work &work) {
  auto began = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// Each iteration readies the records (untimed) and times `call` serially
// and split across `threads`, in turns which first; the iteration's time
// is the split call's.
template <class Ready, class Call, class After>
void paired(benchmark::State &state, uint32_t threads, Ready ready, Call call, After after) {
  const int64_t n = state.range(0);
  double serial = 0, split = 0;
  bool serial_first = true;
  for (auto _ : state) {
    double times[2] = {0, 0};  // serial, split
    for (int k = 0; k < 2; ++k) {
      const bool is_serial = (k == 0) == serial_first;
      ready();
      processors = is_serial ? 1 : threads;
      times[is_serial ? 0 : 1] = seconds_of(call);
      processors = threads;
      after();
    }
    serial_first = !serial_first;
    serial += times[0];
    split += times[1];
    state.SetIterationTime(times[1]);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["serial_us"] = serial / runs * 1e6;
  if (split > 0) state.counters["speedup"] = serial / split;
  report_load(state);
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
  pointer stack[3]{};
  pointer *top = nullptr;
  paired(
      state, threads,
      [&] {
        stack[1] = range(n);
        stack[2] = stack[1];
        referencepoint(&stack[2]);
        top = &stack[2];
      },
      [&] { add(&top, &cell, &quads[0][0], 0); }, [&] { dereferencepoint(top); });
  leave_threads();
}

void Exponential(benchmark::State &state) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  // Reals from 0.001 to about 10, every other one negative, copied back
  // before every call.
  data *from = allocate_records(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    from[i].Real.type = REAL;
    from[i].Real.subtype = NUMBER_;
    double x = static_cast<double>(i % 2000) * 0.005 + 0.001;
    from[i].Real.number = i % 2 == 0 ? x : -x;
  }
  pointer v = range(n);
  pointer cell = operator_cell(EXPONENTIAL);
  paired(
      state, threads,
      [&] {
        std::memcpy(v.data_pointer, from, static_cast<std::size_t>(n) * sizeof(data));
        v.type_details = (v.type_details & ~static_cast<uint32_t>(HAS)) | HASREAL;
      },
      [&] { exponential(&v, &cell, &quads[0][0], 0); }, [] {});
  dereferencepoint(&v);
  drop_block(from);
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

// Elements [lo, hi) of thread t's share of n: even, or as a call's slices
// on `threads` processors cut them (with the benchmarks' MIN_PARALLEL).
std::pair<int64_t, int64_t> share_of(int64_t n, uint32_t t, uint32_t threads, bool sliced) {
  if (!sliced) return {n * t / threads, n * (t + 1) / threads};
  const int64_t kept = MIN_PARALLEL;
  MIN_PARALLEL = static_cast<int64_t>(threads) * 1001;
  const auto size = static_cast<uint32_t>(n);
  std::pair<int64_t, int64_t> bounds{LOWER(size, threads, t), UPPER(size, threads, t) + 1};
  MIN_PARALLEL = kept;
  if (bounds.second < bounds.first) bounds.second = bounds.first;
  return bounds;
}

template <class Element>
void plain(benchmark::State &state, bool sliced, Element element,
           void (*refill)(data *, int64_t)) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  data *records = allocate_records(static_cast<std::size_t>(n));
  std::vector<std::pair<int64_t, int64_t>> shares;
  for (uint32_t t = 0; t < threads; ++t) shares.push_back(share_of(n, t, threads, sliced));
  auto work = [records, element, &shares](uint32_t t, uint32_t) {
    for (int64_t i = shares[t].first; i < shares[t].second; ++i) element(records[i]);
  };
  {
    plain_split split(threads, work);
    paired(
        state, threads, [&] { refill(records, n); },
        [&] {
          if (processors == 1) {
            for (int64_t i = 0; i < n; ++i) element(records[i]);
          } else {
            split.run(work);
          }
        },
        [] {});
  }
  drop_block(records);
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

void doubled(data &d) { d.Integer.number += d.Integer.number; }
void exp_of(data &d) { d.Real.number = std::exp(d.Real.number); }

void PlainAdd(benchmark::State &state) { plain(state, false, doubled, integers); }
void PlainExp(benchmark::State &state) { plain(state, false, exp_of, reals); }
void PlainAddSliced(benchmark::State &state) { plain(state, true, doubled, integers); }
void PlainExpSliced(benchmark::State &state) { plain(state, true, exp_of, reals); }

void sizes(benchmark::internal::Benchmark *b) {
  sizes_and_threads(b, {1000, 10000, 30000, 100000, 1000000, 10000000});
}

// The limit matters where the work dwarfs a round's start.
void large_sizes(benchmark::internal::Benchmark *b) {
  sizes_and_threads(b, {100000, 1000000, 10000000});
}

}  // namespace

// A row of one thread times the serial call against itself: its speedup's
// distance from 1 is the noise of the machine.
#define SPLIT_ROWS(name, args) \
  BENCHMARK(name)->Apply(args)->ArgNames({"N", "threads"})->UseManualTime()->Unit(benchmark::kMicrosecond)
SPLIT_ROWS(AddInPlace, sizes);
SPLIT_ROWS(Exponential, sizes);
SPLIT_ROWS(PlainAdd, large_sizes);
SPLIT_ROWS(PlainExp, large_sizes);
SPLIT_ROWS(PlainAddSliced, large_sizes);
SPLIT_ROWS(PlainExpSliced, large_sizes);
