// The element loops of the scalar templates, serially: NEGATIVE of a vector
// held once (written in place) and ADD of a vector to itself (the same
// block held twice, written in place), of integers and of reals, for N from
// 10^3 to 10^7. Beside them, in the same run, a plain loop over the same
// 40-byte records doing the same arithmetic and writing the same fields
// (the limit for this record layout), and a plain copy of the records.
// Each reports elements per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "others.h"
#include "scalar/dyadic.h"
#include "scalar/monadic.h"
#include "threads.h"

namespace {


// A vector of n integers or reals, held once. ADD's values are zeros, so
// that repeated sums keep their kind; NEGATIVE's alternate in sign.
pointer numbers(int64_t n, bool reals, bool zeros) {
  pointer p = make_vector(reals ? REAL : INTEGER, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(p.data_pointer);
  for (int64_t i = 0; i < n; ++i) {
    int64_t k = zeros ? 0 : (i % 2 ? -i : i);
    if (reals) {
      d[i].Real.subtype = NUMBER_;
      d[i].Real.number = static_cast<double>(k) + (zeros ? 0.0 : 0.5);
    } else {
      d[i].Integer.subtype = NUMBER_;
      d[i].Integer.number = k;
    }
  }
  return p;
}

void finish(benchmark::State &state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Negative(benchmark::State &state, bool reals) {
  use_threads(1);
  pointer cell = operator_cell(NEGATIVE);
  pointer v = numbers(state.range(0), reals, false);
  for (auto _ : state) {
    negative(&v, &cell, &quads[0][0], 0);
    benchmark::ClobberMemory();
  }
  dereferencepoint(&v);
  finish(state);
}

void Add(benchmark::State &state, bool reals) {
  use_threads(1);
  pointer cell = operator_cell(ADD);
  pointer stack[3]{};
  stack[1] = numbers(state.range(0), reals, true);
  for (auto _ : state) {
    stack[2] = stack[1];
    referencepoint(&stack[2]);
    pointer *top = &stack[2];
    add(&top, &cell, &quads[0][0], 0);
    benchmark::ClobberMemory();
  }
  dereferencepoint(&stack[1]);
  finish(state);
}

// The plain loops write what the members write: kind, subtype, subdetail
// and number.
void PlainNegative(benchmark::State &state, bool reals) {
  pointer v = numbers(state.range(0), reals, false);
  data *d = static_cast<data *>(v.data_pointer);
  const int64_t n = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      if (reals) {
        d[i].Real.type = REAL;
        d[i].Real.subtype = d[i].Real.subtype == BINARY_ ? BINARY_ : NUMBER_;
        d[i].Real.subdetail &= 0x3EFF;
        d[i].BinaryReal.number ^= uint64_t{1} << 63;
      } else {
        d[i].Integer.type = INTEGER;
        d[i].Integer.subtype = d[i].Integer.subtype == BINARY_ ? BINARY_ : NUMBER_;
        d[i].Integer.subdetail &= 0x3EFF;
        d[i].Integer.number = static_cast<int64_t>(0 - static_cast<uint64_t>(d[i].Integer.number));
      }
    }
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
  }
  dereferencepoint(&v);
  finish(state);
}

void PlainAdd(benchmark::State &state, bool reals) {
  pointer v = numbers(state.range(0), reals, true);
  data *d = static_cast<data *>(v.data_pointer);
  const int64_t n = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      if (reals) {
        d[i].Real.type = REAL;
        d[i].Real.subtype = NUMBER_;
        d[i].Real.subdetail = 0;
        d[i].Real.number = d[i].Real.number + d[i].Real.number;
      } else {
        // Summed as doubles, an integer while it fits: ADD's rule.
        double s = static_cast<double>(d[i].Integer.number) + static_cast<double>(d[i].Integer.number);
        d[i].Integer.subtype = NUMBER_;
        d[i].Integer.subdetail = 0;
        if (s >= -TWO_63 && s < TWO_63) {
          d[i].Integer.type = INTEGER;
          d[i].Integer.number = static_cast<int64_t>(s);
        } else {
          d[i].Real.type = REAL;
          d[i].Real.number = s;
        }
      }
    }
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
  }
  dereferencepoint(&v);
  finish(state);
}

// The records of one vector, copied.
void Copy(benchmark::State &state) {
  plain_copy(state, static_cast<std::size_t>(state.range(0)) * sizeof(data));
  finish(state);
}

void NegativeIntegers(benchmark::State &s) { Negative(s, false); }
void NegativeReals(benchmark::State &s) { Negative(s, true); }
void PlainNegativeIntegers(benchmark::State &s) { PlainNegative(s, false); }
void PlainNegativeReals(benchmark::State &s) { PlainNegative(s, true); }
void AddIntegers(benchmark::State &s) { Add(s, false); }
void AddReals(benchmark::State &s) { Add(s, true); }
void PlainAddIntegers(benchmark::State &s) { PlainAdd(s, false); }
void PlainAddReals(benchmark::State &s) { PlainAdd(s, true); }

void sizes(benchmark::internal::Benchmark *b) {
  for (int64_t n = 1000; n <= 10000000; n *= 10) b->Arg(n);
  b->ArgName("N");
}

}  // namespace

BENCHMARK(NegativeIntegers)->Apply(sizes);
BENCHMARK(PlainNegativeIntegers)->Apply(sizes);
BENCHMARK(NegativeReals)->Apply(sizes);
BENCHMARK(PlainNegativeReals)->Apply(sizes);
BENCHMARK(AddIntegers)->Apply(sizes);
BENCHMARK(PlainAddIntegers)->Apply(sizes);
BENCHMARK(AddReals)->Apply(sizes);
BENCHMARK(PlainAddReals)->Apply(sizes);
BENCHMARK(Copy)->Apply(sizes);
