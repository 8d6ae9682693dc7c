// The cell printer's entry: one cell of any kind, handed to the value text
// (value_text.cpp) or the instruction text (instruction_text.cpp), and the
// empty values, which both kinds of text write alike.
//
// In program text that reads back, an empty character value is a pair of
// quotes, not #NIL, and an empty value inside a vector is an empty vector
// or string, as #NIL is no element of a vector.
#include "printers/disass.h"

#include "printers/writer.h"

namespace printing {

void cell_text_of(const writer &w, const char *what, const pointer &p, int level, bool structured,
                  bool in_vector) {
  if (what != nullptr) put(w, what);
  bool display = !structured && level == 0;
  if (p.type_details & ISEMPTY) {
    bool characters = (p.type_details & HASASCII) != 0;
    if (w.readback && in_vector && structured) {
      put(w, characters ? " ''" : " ( )");  // #NIL is no element of a vector
    } else {
      indent(w, level);
      put(w, display ? "." : (w.readback && characters ? "''" : "#NIL"));
      if (w.readback) condition_mark(w, p);
      put(w, "\n");
    }
    PrintOut = 0;
    return;
  }
  bool flush = true;
  if (p.rank >= 0)
    flush = value_text(w, p, level, structured, in_vector);
  else
    instruction_text(w, p, level, display);
  if (flush) std::fflush(w.out);
}

}  // namespace printing

bool disass(FILE *stream, const char *what, pointer point, int func, char structured) {
  printing::writer w{stream, structured != 0};
  printing::cell_text_of(w, what, point, func, structured != 0, false);
  return std::ferror(stream) == 0;
}
