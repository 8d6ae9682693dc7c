// Value display and stack listing.
#include "printers/dump.h"

#include "foundation/exception.h"
#include "printers/disass.h"

void dump(FILE *stream, const char *what, pointer point) {
  PrintOut = 1;
  disass(stream, what, point, 0, 0);
  PrintOut = 0;
}

bool dumpstack(FILE *stream, const pointer *stack, const pointer *sp) {
  uint32_t cells = 0;
  for (const pointer *p = stack; p <= sp; ++p) {
    uint32_t need = program_cells(*p);
    // An empty unit is never closed: a cell that needs more than UNIT_CELLS starts at once, and
    // program_value splits it.
    if (cells > 0 && cells + need > UNIT_CELLS) {
      std::fputs(".\n", stream);
      cells = 0;
    }
    PrintOut = 1;
    program_value(stream, *p, cells, 0);
    PrintOut = 0;
    std::fputc('\n', stream);
    // Polled once PrintOut is clear, so an interrupt taken here does not leave it set.
    poll_signals();
  }
  std::fputs(".\n", stream);
  std::fflush(stream);
  return std::ferror(stream) == 0;
}
