// The cell printer's entry: one cell of any kind, handed to the value text
// (value_text.cpp) or the instruction text (instruction_text.cpp), and the
// empty values, which both kinds of text write alike.
//
// In program text that reads back, an empty value is written as the
// literal that makes it again (value_text.cpp, empty_value_text).
#include "printers/disass.h"

#include "printers/writer.h"

namespace printing {

void cell_text_of(const writer &w, const char *what, const pointer &p, int level, bool structured,
                  bool in_vector) {
  if (what != nullptr) put(w, what);
  bool display = !structured && level == 0;
  if (p.type_details & ISEMPTY) {
    if (w.readback && in_vector && structured) {
      empty_value_text(w, p, true);
    } else {
      indent(w, level);
      if (w.readback) {
        empty_value_text(w, p, false);
        condition_mark(w, p);
      } else {
        put(w, display ? "." : "#NIL");
      }
      put(w, "\n");
    }
    PrintOut = 0;
    return;
  }
  bool flush = true;
  if (p.rank >= 0) {
    flush = value_text(w, p, level, structured, in_vector);
  } else {
    // A function or a name is one cell, however many its body holds.
    if (!in_vector) next_cell(w);
    writer inside = w;
    inside.cells = nullptr;
    instruction_text(inside, p, level, display);
  }
  if (flush) shown(w);
}

}  // namespace printing

bool disass(FILE *stream, const char *what, pointer point, int func, char structured) {
  printing::finding scope;
  uint32_t cells = 0;
  printing::writer w{stream, structured != 0, structured != 0 && func == 0 ? &cells : nullptr};
  printing::cell_text_of(w, what, point, func, structured != 0, false);
  return std::ferror(stream) == 0;
}

bool program_value(FILE *stream, pointer point, uint32_t &cells, uint32_t reserve) {
  printing::finding scope;
  printing::writer w{stream, true, &cells, reserve};
  printing::cell_text_of(w, "", point, 0, true, false);
  return std::ferror(stream) == 0;
}

void listing(FILE *stream, const char *what, pointer point) {
  printing::writer w{stream, false};
  printing::cell_text_of(w, what, point, 0, true, false);
}
