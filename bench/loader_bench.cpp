// The loader's speed on long texts of one kind each, read unit by unit as
// EXECUTE reads them: bytes per second at 10^5, 10^6 and 10^7 bytes. The
// figure should stay flat as the text grows: no byte is scanned more than
// a bounded number of times, however long the run it is in.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "foundation/blocks.h"
#include "foundation/symtab.h"
#include "loader/loader.h"
#include "machine/contexts.h"

namespace {

void load(benchmark::State &state, const std::string &text) {
  make_system_variables(0);
  symbols *table = makehashtab();
  symtabs *scope = makemeaning(table);
  pointer *cells = allocate_cells(MAXINSTRUCTIONS);
  for (auto _ : state) {
    std::string copy = text;
    char *cursor = copy.data();
    char *end = cursor + copy.size();
    while (cursor <= end) {
      benchmark::DoNotOptimize(fill(cells, scope, &quads[0][0], nullptr, &cursor, NORMAL));
      cleanup(cells);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  drop_block(cells);
  hashwipe(table);
  drop_block(table);
  drop_block(scope);
  release_system_variables(0);
}

std::size_t bytes(const benchmark::State &state) { return static_cast<std::size_t>(state.range(0)); }

// One unit: a run of blanks.
void Blanks(benchmark::State &state) { load(state, std::string(bytes(state) - 2, ' ') + " ."); }

// Units of 1000 numbers each, so that every unit fits its array.
void Numbers(benchmark::State &state) {
  std::string text;
  for (int64_t i = 0; text.size() + 8 < bytes(state); ++i) {
    text += std::to_string(100000 + i % 900000) + ' ';
    if (i % 1000 == 999) text += ". ";
  }
  load(state, text + '.');
}

// One unit: a vector of reals.
void Vectors(benchmark::State &state) {
  std::string text = "(";
  while (text.size() + 8 < bytes(state)) text += " 12.5";
  load(state, text + ") .");
}

// One unit: a comment.
void Comments(benchmark::State &state) {
  load(state, '"' + std::string(bytes(state) - 4, 'x') + "\" .");
}

// One unit: a string.
void Strings(benchmark::State &state) {
  load(state, '\'' + std::string(bytes(state) - 4, 'x') + "' .");
}

// One unit: a number of that many digits.
void Digits(benchmark::State &state) { load(state, std::string(bytes(state) - 2, '7') + " ."); }

// One unit: a quoted name.
void Names(benchmark::State &state) {
  load(state, '\x02' + std::string(bytes(state) - 4, 'x') + "\x03 .");
}

void sizes(benchmark::internal::Benchmark *b) {
  b->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(Blanks)->Apply(sizes);
BENCHMARK(Numbers)->Apply(sizes);
BENCHMARK(Vectors)->Apply(sizes);
BENCHMARK(Comments)->Apply(sizes);
BENCHMARK(Strings)->Apply(sizes);
BENCHMARK(Digits)->Apply(sizes);
BENCHMARK(Names)->Apply(sizes);

}  // namespace
