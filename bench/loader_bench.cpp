// The loader's cost per byte on long words: a comment, a string, a vector.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/blocks.h"
#include "foundation/symtab.h"
#include "loader/loader.h"
#include "machine/contexts.h"

namespace {

void assemble(benchmark::State &state, const std::string &text) {
  make_system_variables(0);
  symbols *table = makehashtab();
  symtabs *scope = makemeaning(table);
  pointer *cells = allocate_cells(MAXINSTRUCTIONS);
  for (auto _ : state) {
    std::string copy = text;
    char *cursor = copy.data();
    benchmark::DoNotOptimize(fill(cells, scope, &quads[0][0], nullptr, &cursor, NORMAL));
    cleanup(cells);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  drop_block(cells);
  hashwipe(table);
  drop_block(table);
  drop_block(scope);
  release_system_variables(0);
}

void LongComment(benchmark::State &state) {
  assemble(state, "\"" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\" .");
}
BENCHMARK(LongComment)->Range(1 << 10, 1 << 18);

void LongString(benchmark::State &state) {
  assemble(state, "'" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "' .");
}
BENCHMARK(LongString)->Range(1 << 10, 1 << 18);

void LongQuotedName(benchmark::State &state) {
  assemble(state, "\x02" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\x03 .");
}
BENCHMARK(LongQuotedName)->Range(1 << 10, 1 << 18);

void LongVector(benchmark::State &state) {
  std::string text = "(";
  for (int64_t i = 0; i < state.range(0); ++i) text += " 1.5";
  assemble(state, text + ") .");
}
BENCHMARK(LongVector)->Range(1 << 8, 1 << 16);

}  // namespace
