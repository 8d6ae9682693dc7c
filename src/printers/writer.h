// What the three parts of the cell printer share: the stream a cell is
// written to, the walk from one cell to the next (a nested member, a body
// cell), and the condition mark that a cell of any kind may carry. Private
// to the printers; other folders write cells through disass.h.
//
// `level` is the nesting depth, three blanks of indent each; `structured`
// asks for program text (17 digits, quotes around characters), and a cell
// is display text when it is neither structured nor nested.
#pragma once

#include <cstdio>

#include "foundation/exception.h"
#include "foundation/values.h"
#include "printers/disass.h"

namespace printing {

struct writer {
  FILE *out;
  bool readback;  // the top call asked for program text to be read back
  // The cells of the unit being written, for a value standing alone that
  // is put together by instructions (none: no unit is ended); `reserve`
  // of them are kept for what follows the value in its last unit.
  uint32_t *cells = nullptr;
  uint32_t reserve = 0;
};

// For as long as it lives, the value text keeps what it finds of the
// members of the value it writes, so that a deep value is looked through
// once (value_text.cpp). Each begins with nothing found: a fault that
// jumped past the end of an earlier one leaves nothing of that one's
// value in force.
class finding {
 public:
  finding();
  ~finding();
  finding(const finding &) = delete;
  finding &operator=(const finding &) = delete;
};

inline void put(const writer &w, const char *text) { std::fputs(text, w.out); }

// A cell of a value standing alone begins: a unit that would hold more
// than the loader gives it is ended first, and the value goes on in the
// next, where what is on the stack waits for it.
inline void next_cell(const writer &w) {
  if (w.cells == nullptr) return;
  if (*w.cells > 0 && *w.cells + 1 + w.reserve > UNIT_CELLS) {
    put(w, " .\n");
    *w.cells = 0;
  }
  ++*w.cells;
}

// An instruction of such a value, its own cell.
inline void word(const writer &w, const char *text) {
  next_cell(w);
  put(w, text);
}

inline void indent(const writer &w, int level) {
  for (int i = 0; i < level; ++i) put(w, "   ");
}

// What is shown to the user is flushed as it is made, so that a long
// display appears as it goes; a file is written in large pieces, and its
// writer flushes it once, at its end.
inline void shown(const writer &w) {
  if (w.out == stdout || w.out == stderr) std::fflush(w.out);
}

// A poll after a line or a batch of elements lets an interrupt stop a long
// display; what was written before it is shown first.
inline void batch_done(const writer &w) {
  shown(w);
  poll_signals();
}

// The condition a cell carries, which the loader gives the cell before
// the word IF_YES or IF_NO.
inline void condition_mark(const writer &w, const pointer &p) {
  if (p.type_details & CONDITIONAL) put(w, p.type_details & YES ? " IF_YES" : " IF_NO");
}

// Any cell, led by `what` (none: nothing); `in_vector` tells that it is a
// member written inside a vector's parentheses. In disass.cpp.
void cell_text_of(const writer &w, const char *what, const pointer &p, int level, bool structured,
                  bool in_vector);

// A value that is not empty. In value_text.cpp. Returns false for the early
// returns that leave the stream unflushed.
bool value_text(const writer &w, const pointer &p, int level, bool structured, bool in_vector);

// An empty value as the literal that makes it again, led by a blank when
// `blank` is set; its shape list too, never its condition. In
// value_text.cpp.
void empty_value_text(const writer &w, const pointer &p, bool blank);

// A cell of negative rank: a name, local, label, operator or function
// cell. In instruction_text.cpp.
void instruction_text(const writer &w, const pointer &p, int level, bool display);

}  // namespace printing
