// ADD of N-element integer vectors for N from 10^4 to 10^7, serially and
// split across 2, 4 and 8 threads (as many as the machine has): a vector
// added to itself, written in place (N INTERVAL DUPLICATE ADD), and two
// different vectors into a fresh result. Beside them, a plain copy of a
// buffer of the same size: the memory-bandwidth limit. Each reports
// elements per second and bytes of element records moved per second.
// NumPy and A+ are not installed here; nothing compares against them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <utility>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/tokens.h"
#include "scalar/dyadic.h"
#include "threads.h"

namespace {

std::map<std::pair<int64_t, bool>, double> serial_seconds;  // per N and form

pointer operator_cell(uint16_t verb) {
  pointer c{};
  c.rank = OPERATOR;
  c.element.operator_.verb = verb;
  return c;
}

// The vector 1 .. n in stack cell `at`.
void range(pointer *at, int64_t n) {
  static pointer cell = operator_cell(INTERVAL);
  *at = pointer{};
  at->rank = SCALAR;
  at->type_details = ISSCALAR | HASINTEGER;
  at->elements = 1;
  data *d = allocate_records(1);
  d->Integer.type = INTEGER;
  d->Integer.number = n;
  at->data_pointer = d;
  pointer *top = at;
  interval(&top, &cell, &quads[0][0]);
  wait_for_coprocessors();
}

void Add(benchmark::State &state, bool in_place) {
  const int64_t n = state.range(0);
  const auto threads = static_cast<uint32_t>(state.range(1));
  use_threads(threads);
  pointer cell = operator_cell(ADD);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    range(&stack[1], n);
    if (in_place) {
      stack[2] = stack[1];
      referencepoint(&stack[2]);
    } else {
      range(&stack[2], n);
    }
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    add(&top, &cell, &quads[0][0], 0);
    wait_for_coprocessors();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  double per_run = seconds / static_cast<double>(state.iterations());
  auto key = std::make_pair(n, in_place);
  if (threads == 1) serial_seconds[key] = per_run;
  state.SetItemsProcessed(state.iterations() * n);
  // Per element: each distinct operand record read, and the result
  // record written (in place, one record read and written again).
  int64_t records = in_place ? 2 : 3;
  state.SetBytesProcessed(state.iterations() * n * records * static_cast<int64_t>(sizeof(data)));
  if (serial_seconds.count(key) != 0 && per_run > 0)
    state.counters["speedup"] = serial_seconds[key] / per_run;
  leave_threads();
}

void InPlace(benchmark::State &state) { Add(state, true); }
void Fresh(benchmark::State &state) { Add(state, false); }

// The same number of bytes as one vector's element records, copied.
void Copy(benchmark::State &state) {
  const auto bytes = static_cast<std::size_t>(state.range(0)) * sizeof(data);
  auto *from = static_cast<char *>(std::malloc(bytes));
  auto *to = static_cast<char *>(std::malloc(bytes));
  std::memset(from, 1, bytes);
  std::memset(to, 2, bytes);  // touched, so that no page faults are timed
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Read once and written once.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * bytes));
  std::free(from);
  std::free(to);
}

}  // namespace

BENCHMARK(InPlace)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Fresh)->Apply(sizes_and_threads)->ArgNames({"N", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Copy)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(10000000)->ArgName("N")->Unit(benchmark::kMillisecond);
