// POWER, LOGARITHM and BINOMIAL on 10^7 elements, serially and split
// across 2, 4 and 8 threads (as many as the machine has):
//   PowerReals       reals from 0.5 to 10.5 to the real exponent 1.7, the
//                    result written over the base vector (pow per element);
//   IntegersSquared  1 .. N to the integer 2 (INTEGER ^ INTEGER, a real
//                    result through pow);
//   Logarithm        the same reals to the real base 10 (two logarithms and
//                    a quotient per element);
//   Binomial         3 over each of 1 .. N (the product of three factors
//                    over 3!).
// Each reports elements per second and, split, its speed-up over the
// serial run. Beside them, where NumPy is installed, the same work measured
// by NumPy in the same run: `power` of float64 to 1.7 and of int64 to 2,
// `log(a) / log(10)`, and, since NumPy has no binomial coefficient of its
// own, Python's `math.comb` over a list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "arrays/interval.h"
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

enum class work { power_reals, integers_squared, logarithm_, binomial_ };

std::map<work, double> serial_seconds;

// The reals 0.5, 0.5 + 1e-6, ... in a vector that only its cell holds.
pointer reals(int64_t n) {
  pointer v = make_vector(REAL, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(v.data_pointer);
  for (int64_t i = 0; i < n; ++i) {
    d[i].Real.subtype = NUMBER_;
    d[i].Real.number = 0.5 + 1e-6 * static_cast<double>(i);
  }
  return v;
}

pointer integers(int64_t n) {
  static pointer cell = operator_cell(INTERVAL);
  pointer stack[1]{integer_cell(n)};
  pointer *top = &stack[0];
  interval(&top, &cell, &quads[0][0]);
  return stack[0];
}

pointer real_scalar(double x) {
  data d{};
  d.Real.type = REAL;
  d.Real.subtype = NUMBER_;
  d.Real.number = x;
  return make_scalar(d);
}

void Run(benchmark::State &state, work w) {
  const auto threads = static_cast<uint32_t>(state.range(0));
  use_threads(threads);
  uint16_t verb = w == work::logarithm_ ? LOGARITHM : w == work::binomial_ ? BINOMIAL : POWER;
  dyadic_function f = dyadic_of(verb);
  pointer cell = operator_cell(verb);
  double seconds = 0;
  for (auto _ : state) {
    pointer stack[3]{};
    switch (w) {
      case work::power_reals:
        stack[1] = reals(N);
        stack[2] = real_scalar(1.7);
        break;
      case work::integers_squared:
        stack[1] = integers(N);
        stack[2] = integer_cell(2);
        break;
      case work::logarithm_:
        stack[1] = reals(N);
        stack[2] = real_scalar(10.0);
        break;
      case work::binomial_:
        stack[1] = integer_cell(3);
        stack[2] = integers(N);
        break;
    }
    pointer *top = &stack[2];
    auto began = std::chrono::steady_clock::now();
    f(&top, &cell, &quads[0][0], 0);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.SetIterationTime(took);
    seconds += took;
    dereferencepoint(top);
  }
  report_split(state, serial_seconds, w, threads, N, seconds);
  leave_threads();
}

void PowerReals(benchmark::State &state) { Run(state, work::power_reals); }
void IntegersSquared(benchmark::State &state) { Run(state, work::integers_squared); }
void Logarithm(benchmark::State &state) { Run(state, work::logarithm_); }
void Binomial(benchmark::State &state) { Run(state, work::binomial_); }

// One run of a NumPy statement over the same values, timed by Python.
void NumPy(benchmark::State &state, const std::string &setup, const std::string &statement,
           int repetitions) {
  report_other(state,
               python_timed("math, numpy as np", N, setup + "\n", "z = " + statement, repetitions),
               N, 0, NO_NUMPY);
}

const char *REALS = "a = 0.5 + 1e-6 * np.arange(n, dtype=np.float64)";
const char *INTEGERS = "a = np.arange(1, n + 1, dtype=np.int64)";

void NumPyPower(benchmark::State &state) { NumPy(state, REALS, "np.power(a, 1.7)", 5); }
void NumPyIntegersSquared(benchmark::State &state) {
  NumPy(state, INTEGERS, "np.power(a, 2)", 5);
}
void NumPyLogQuotient(benchmark::State &state) {
  NumPy(state, REALS, "np.log(a) / np.log(10.0)", 5);
}
void PythonCombOverAList(benchmark::State &state) {
  NumPy(state, "a = range(1, n + 1)", "[math.comb(k, 3) for k in a]", 1);
}

}  // namespace

#define OURS(f) \
  BENCHMARK(f)->Apply(threads_only)->ArgName("threads")->UseManualTime()->Iterations(5) \
      ->Unit(benchmark::kMillisecond)
OURS(PowerReals);
OURS(IntegersSquared);
OURS(Logarithm);
OURS(Binomial);
#define OTHER(f) BENCHMARK(f)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
OTHER(NumPyPower);
OTHER(NumPyIntegersSquared);
OTHER(NumPyLogQuotient);
OTHER(PythonCombOverAList);

// A+ beside them: the same work into a fresh result, timed by its own clock.
namespace {

void APlusPower(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 0.5 + 1e-6 * iota n\n", "c := a ^ 1.7");
}
void APlusLogarithm(benchmark::State &state) {
  aplus_benchmark(state, 10000000, "a := 0.5 + 1e-6 * iota n\n", "c := 10 log a");
}

}  // namespace

BENCHMARK(APlusPower)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(APlusLogarithm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
