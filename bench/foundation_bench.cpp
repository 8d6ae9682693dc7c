// The costs that every instruction pays: a count change, a value copy, a
// name lookup, a random draw. The count changes and the value copy run as
// between jobs, and again as while a job is pending, when every change is
// an atomic instruction.
#include <benchmark/benchmark.h>

#include "foundation/blocks.h"
#include "foundation/prngs.h"
#include "foundation/symtab.h"

// Counts shared for the benchmark's length, as a pending job shares them.
struct sharing {
  explicit sharing(bool shared) { share_counts(shared); }
  ~sharing() { share_counts(false); }
};

static void TakeAndDrop(benchmark::State &state, bool shared) {
  sharing counts(shared);
  void *b = allocate_block(64);
  for (auto _ : state) {
    take_block(b);
    drop_block(b);
  }
  drop_block(b);
}
BENCHMARK_CAPTURE(TakeAndDrop, between_jobs, false);
BENCHMARK_CAPTURE(TakeAndDrop, job_pending, true);

static void CopyPlainValue(benchmark::State &state, bool shared) {
  sharing counts(shared);
  pointer v{};
  v.rank = VECTOR;
  v.type_details = ISVECTOR | HASINTEGER;
  v.elements = 1000;
  v.shape_pointer = allocate_records(1);
  v.data_pointer = allocate_records(1000);
  for (auto _ : state) {
    pointer copy = v;
    referencepoint(&copy);
    dereferencepoint(&copy);
  }
  dereferencepoint(&v);
}
BENCHMARK_CAPTURE(CopyPlainValue, between_jobs, false);
BENCHMARK_CAPTURE(CopyPlainValue, job_pending, true);

static void LookupName(benchmark::State &state) {
  symbols *table = makehashtab();
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "_n%d", i);
    char *counted = stringdup(name);
    hashtab(table, counted);
    drop_block(counted);
  }
  for (auto _ : state) benchmark::DoNotOptimize(checkhash(table, "_n500"));
  hashwipe(table);
  drop_block(table);
}
BENCHMARK(LookupName);

static void Draw(benchmark::State &state) {
  int64_t s = 123456789;
  for (auto _ : state) benchmark::DoNotOptimize(PRNGS(&s));
}
BENCHMARK(Draw);
