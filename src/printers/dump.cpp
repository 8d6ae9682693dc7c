// The least display the error reports need until the printers stand: an
// instruction by its mnemonic, simple values by their elements.
#include "printers/dump.h"

#include <cinttypes>

#include "foundation/exception.h"

namespace {

void element(FILE *stream, const data &d) {
  switch (record_type(&d)) {
    case ASCII:
      std::fputc(d.Ascii.character, stream);
      return;
    case INTEGER:
      std::fprintf(stream, " %" PRId64, d.Integer.number);
      return;
    case REAL:
      std::fprintf(stream, " %.10g", d.Real.number);
      return;
    default:
      std::fputs(" ?", stream);
  }
}

}  // namespace

void dump(FILE *stream, const char *what, pointer cell) {
  PrintOut = 1;
  std::fputs(what, stream);
  if (cell.rank == OPERATOR) {
    const char *text = cell_text(&cell);
    std::fprintf(stream, " . OPERATOR:\t\t%s\n", text ? text : "");
  } else if (cell.rank >= 0 && (cell.type_details & ISEMPTY)) {
    std::fputs(".\n", stream);
  } else if (cell.rank >= 0 && cell.data_pointer != nullptr) {
    const data *d = static_cast<const data *>(cell.data_pointer);
    for (uint32_t i = 0; i < cell.elements; ++i) element(stream, d[i]);
    std::fputc('\n', stream);
  } else {
    std::fputs("-\n", stream);
  }
  PrintOut = 0;
}
