// Feeds arbitrary bytes to the loader, unit by unit as EXECUTE does, and
// checks that every unit's blocks are released again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/symtab.h"
#include "loader/loader.h"
#include "machine/contexts.h"
#include "printers/dump.h"

namespace {

struct world {
  symbols *table;
  symtabs *scope;
  pointer *cells;
  world() {
    make_system_variables(0);
    show_cell = dump;
    table = makehashtab();
    scope = makemeaning(table);
    cells = allocate_cells(MAXINSTRUCTIONS);
    // A literal may ask for any size; beyond this it is error 27.
    limit_block_size(size_t{64} << 20);
    // Echoed bytes are noise here; messages go to stderr with the
    // fuzzer's own report.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  static world w;
  std::vector<char> text(bytes, bytes + size);
  text.push_back(0);
  char *cursor = text.data();
  char *end = text.data() + size;
  int64_t before = live_blocks();
  // Each call reads at least one byte or passes the end, so this ends.
  for (int units = 0; cursor <= end && units <= static_cast<int>(size) + 1; ++units) {
    fill(w.cells, w.scope, &quads[0][0], nullptr, &cursor, NORMAL);
    cleanup(w.cells);
  }
  hashwipe(w.table);
  stepping = 0;
  A_Problem = 0;
  reset_loader();
  if (live_blocks() != before) std::abort();
  return 0;
}
