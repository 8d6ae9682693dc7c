// MULTIPLY, DIVIDE, MINIMUM and RESIDUE of two N-element vectors that only
// the stack holds, integers (1 .. N and N .. 1) and reals (the same plus
// 0.5), for N = 10^7, serially and split across 2, 4 and 8 threads (as
// many as the machine has). The result is written over the left vector and
// the right one is released within the timing. Beside them, a plain copy
// of a buffer of one vector's element records: the memory-bandwidth limit.
// Each reports elements per second and bytes of element records moved per
// second: both operands read and the result written, as add_bench counts
// its OverLeft form.
// Where it is installed, NumPy does the same with int64 and float64
// vectors (multiply, divide, minimum and mod into a result array made
// beforehand), measured in the same run by its own clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "foundation/tokens.h"
#include "scalar/members.h"
#include "others.h"
#include "threads.h"

namespace {

constexpr int64_t N = 10000000;

struct function {
  const char *name;
  uint16_t verb;
  dyadic_function f;
  const char *numpy;
};
const function FUNCTIONS[] = {
    {"MULTIPLY", MULTIPLY, multiply, "multiply"},
    {"DIVIDE", DIVIDE, divide, "divide"},
    {"MINIMUM", MINIMUM, minimum, "minimum"},
    {"RESIDUE", RESIDUE, residue, "mod"},
};

// The records of the two operands, made once for a kind (one kind at a
// time, 800 MB) and copied into fresh cells before each run.
struct operands {
  data *left = nullptr, *right = nullptr;
  bool reals = false;
};
operands records_of(bool reals) {
  static operands made;
  if (made.left != nullptr && made.reals == reals) return made;
  std::free(made.left);
  std::free(made.right);
  made = {static_cast<data *>(std::malloc(N * sizeof(data))),
          static_cast<data *>(std::malloc(N * sizeof(data))), reals};
  for (int64_t i = 0; i < N; ++i) {
    made.left[i] = data{};
    made.right[i] = data{};
    if (reals) {
      made.left[i].Real = real{REAL, NUMBER_, 0, nullptr, static_cast<double>(i + 1) + 0.5};
      made.right[i].Real = real{REAL, NUMBER_, 0, nullptr, static_cast<double>(N - i) + 0.5};
    } else {
      made.left[i].Integer = integr{INTEGER, NUMBER_, 0, nullptr, i + 1};
      made.right[i].Integer = integr{INTEGER, NUMBER_, 0, nullptr, N - i};
    }
  }
  return made;
}

pointer vector_of(const data *records, bool reals) {
  pointer v = make_vector(reals ? REAL : INTEGER, static_cast<uint32_t>(N));
  std::memcpy(static_cast<void *>(v.data_pointer), records, N * sizeof(data));
  return v;
}

std::map<std::tuple<uint16_t, bool>, double> serial_seconds;

void Dyadic(benchmark::State &state, const function &fn, bool reals) {
  const auto threads = static_cast<uint32_t>(state.range(0));
  use_threads(threads);
  pointer cell = operator_cell(fn.verb);
  const operands o = records_of(reals);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pointer stack[3]{};
    stack[1] = vector_of(o.left, reals);
    stack[2] = vector_of(o.right, reals);
    pointer *top = &stack[2];
    state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    fn.f(&top, &cell, &quads[0][0], 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    dereferencepoint(top);
    state.ResumeTiming();
  }
  report_split(state, serial_seconds, std::make_tuple(fn.verb, reals), threads, N, seconds);
  state.SetBytesProcessed(state.iterations() * N * 3 * static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

// One vector's element records copied: read once and written once.
void Copy(benchmark::State &state) { copy_benchmark(state, N, N * sizeof(data)); }

void NumPy(benchmark::State &state, const function &fn, bool reals) {
  const std::string dtype = reals ? "np.float64" : "np.int64";
  const bool to_real = !reals && std::string(fn.numpy) == "divide";
  const std::string shift = reals ? " + 0.5" : "";
  const std::string setup =
      "a = np.arange(1, n + 1, dtype=np.int64).astype(" + dtype + ")" + shift + "\n"
      "c = np.arange(n, 0, -1, dtype=np.int64).astype(" + dtype + ")" + shift + "\n"
      "b = np.empty(n, dtype=" + (to_real ? "np.float64" : dtype) + ")\n";
  // Both operands read and the result written, 8 bytes an element.
  numpy_benchmark(state, N, setup, std::string("np.") + fn.numpy + "(a, c, out=b)", 10, N * 3 * 8);
}

// One registration per function and kind, Tamrin's and NumPy's.
const bool registered = [] {
  for (const function &fn : FUNCTIONS)
    for (bool reals : {false, true}) {
      std::string what = std::string(fn.name) + (reals ? "/reals" : "/integers");
      benchmark::RegisterBenchmark(what.c_str(),
                                   [&fn, reals](benchmark::State &s) { Dyadic(s, fn, reals); })
          ->Apply(threads_only)
          ->ArgName("threads")
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("Copy", Copy)->Unit(benchmark::kMillisecond);
  for (const function &fn : FUNCTIONS)
    for (bool reals : {false, true}) {
      std::string what = std::string("NumPy ") + fn.numpy + (reals ? "/float64" : "/int64");
      benchmark::RegisterBenchmark(what.c_str(),
                                   [&fn, reals](benchmark::State &s) { NumPy(s, fn, reals); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusMultiply(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\nb := n - iota n\n", "c := a * b");
}
void APlusDivide(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\nb := n - iota n\n", "c := a % b");
}
void APlusMinimum(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\nb := n - iota n\n", "c := a min b");
}
void APlusResidue(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 1.0 + iota n\nb := n - iota n\n", "c := b | a");
}

}  // namespace

BENCHMARK(APlusMultiply)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusDivide)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusMinimum)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusResidue)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
