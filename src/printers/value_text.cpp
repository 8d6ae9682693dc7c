// Value text: numbers, characters, strings, vectors, enclosures and files,
// as display text and as program text alike.
//
// Program text written by a top-level call with `structured` set must read
// back through the loader as the same value. Where the plain layout would
// read back as something else, that text is written in a form that does
// not; display text keeps the plain layout:
// - a quote inside a string is doubled, and a NUL or double quote, which a
//   string cannot hold, is written as a back-quoted binary character;
// - inside a vector a binary character, a NUL and a newline are written as
//   back-quoted binary characters, and a polar number is back-quoted too;
// - a NaN is written "nan" whatever its sign, and an integral real keeps a
//   point ("3.0", "1.0e+18");
// - an integer that a double cannot hold is written in binary, since
//   decimal digits read back through a double; a value standing alone then
//   gets it back unmarked (see "Integers that a double cannot hold");
// - a hypercomplex number is written up to a part that tells its kind
//   ("2i0", "1i2j0", "#5i0"), and a polar element's `d` comes before its
//   `r`;
// - a character vector of one element, and inside a vector a string whose
//   first or second character is a quote, is a vector of characters;
// - an empty value is `( )` or `''` (and keeps its shape list), `#NIL`
//   only for the empty vector of depth 0 that #NIL makes; an empty value
//   of depth 0 that is no such vector is the REST of an empty literal or of
//   a character, and a vector holding one among its members, at any depth,
//   is put together from pieces (see "Integers that a double cannot hold"),
//   since a member `( )` or `''` reads back one level deeper;
// - an enclosed scalar standing alone is written as what makes it (its
//   member and ATOM, or the vector whose FIRST it is); inside a vector,
//   where no literal makes one, its contents are program text, with 17
//   digits;
// - a constant that carries a condition is followed by its IF_YES or IF_NO;
// - every vector is parenthesised, whatever its recorded depth;
// - a file value is the string of its file's name.
// Polar elements hold their magnitude and angles already: they are written
// as stored, never converted again.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "foundation/records.h"
#include "printers/disass.h"
#include "printers/writer.h"

namespace printing {

namespace {


void bits(const writer &w, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) std::fputc((v >> i) & 1 ? '1' : '0', w.out);
}

// `as_real`: the number is a real element of text that reads back, where
// an integral real keeps a point, which a number component does not need.
void real_number(const writer &w, double x, bool structured, bool as_real = false) {
  if (w.readback && std::isnan(x)) {
    put(w, "nan");  // "-nan" reads back as no number at all
    return;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", structured || w.readback ? 17 : 10, x);
  if (as_real && std::isfinite(x) && std::strchr(text, '.') == nullptr) {
    // "3" and "1e+18" read back as integers, "3.0" and "1.0e+18" as reals.
    int digits = static_cast<int>(std::strcspn(text, "e"));
    std::fprintf(w.out, "%.*s.0%s", digits, text, text + digits);
    return;
  }
  put(w, text);
}

bool integral(double v, int64_t *n) {
  if (std::isnan(v) || !(std::fabs(v) < TWO_63) || v != std::trunc(v)) return false;
  *n = static_cast<int64_t>(v);
  return true;
}

// The name of a NAMED element, for the kinds whose record has a name.
const char *element_name(const data &d) {
  if (!(d.Filler.subdetail & NAMED)) return nullptr;
  switch (record_type(&d)) {
    case ASCII:
    case UNI_CODE:
    case INTEGER:
    case REAL:
    case COMPLEX:
    case SUBARRAY:
    case OCTONION:
    case HANDLE:
      return d.Filler.name_pointer;
    default:
      return nullptr;
  }
}

// Whether decimal digits of n read back as another number: the loader reads
// them through a double, which holds every integer up to 2^53 and only some
// beyond, and 2^63 - 1 rounds up to a real.
bool wide(int64_t n) {
  double v = static_cast<double>(n);
  return !(v < TWO_63) || static_cast<int64_t>(v) != n;
}

void integer_element(const writer &w, int64_t n, const data &d, bool structured) {
  if (const char *name = element_name(d)) {
    std::fprintf(w.out, " %s", name);
  } else if (d.Filler.subtype == BOOLEAN_) {
    put(w, n == 0 ? " F" : " T");
  } else if (structured && (d.Filler.subtype == BINARY_ ||
                            (w.readback && record_type(&d) == INTEGER && wide(n)))) {
    put(w, " 0#");
    bits(w, static_cast<uint64_t>(n), 64);
  } else {
    std::fprintf(w.out, " %" PRId64, n);
  }
}

// `in_vector`: the element is written inside a vector's parentheses.
void hypercomplex(const writer &w, const data &d, bool structured, bool in_vector) {
  int32_t kind = record_type(&d);
  if (kind == COMPLEX) {
    if (const char *name = element_name(d)) {
      std::fprintf(w.out, " %s", name);
      return;
    }
  }
  double parts[8];
  int count;
  if (kind == COMPLEX) {
    parts[0] = d.Complex.number.real;
    parts[1] = d.Complex.number.imaginary;
    count = 2;
  } else if (kind == QUATERNION) {
    const quaternion_number &q = d.Quaternion.number;
    parts[0] = q.real, parts[1] = q.i, parts[2] = q.j, parts[3] = q.k;
    count = 4;
  } else {
    const octonion *o = static_cast<const octonion *>(d.Subarray.pointer);
    if (o == nullptr) {
      put(w, " ???");
      return;
    }
    parts[0] = o->real, parts[1] = o->i, parts[2] = o->j, parts[3] = o->k;
    parts[4] = o->l, parts[5] = o->m, parts[6] = o->n, parts[7] = o->o;
    count = 8;
  }
  bool polar = d.Filler.subtype == POLAR_;
  bool number_mark = structured && d.Filler.subtype == NUMBER_;
  bool r_mark = (d.Filler.subdetail & _r_) != 0;
  int last = 0;
  for (int i = 1; i < count; ++i)
    if (parts[i] != 0) last = i;  // NaN counts as non-zero
  // The last part written tells the loader the kind: i (p) a complex
  // number, j or k (q or r) a quaternion, l to o (s to v) an octonion; and
  // a mark before a lone real part would read back as a name.
  if (w.readback) last = std::max(last, count / 2);
  bool deg = polar && last >= 1 && (d.Filler.subdetail & DEG_);
  // A polar number is no vector element unless back-quoted.
  bool quoted = w.readback && polar && in_vector;
  put(w, quoted ? " `" : " ");
  if (number_mark) put(w, "#");
  if (w.readback) {
    if (deg) put(w, "d");
    if (r_mark) put(w, "r");
  } else {
    if (r_mark) put(w, "r");
    if (deg) put(w, "d");
  }
  const char *letters = polar ? "pqrstuv" : "ijklmno";
  real_number(w, parts[0], structured);
  for (int i = 1; i <= last; ++i) {
    std::fputc(letters[i - 1], w.out);
    real_number(w, deg ? parts[i] / PI * 180.0 : parts[i], structured);
  }
  if (quoted) put(w, "`");
}

// One element of a value that is neither a character value nor an enclosed
// scalar. `run` tells whether the previous element was a character of a
// display run; `in_vector` whether the element is written inside a vector's
// parentheses.
void element(const writer &w, const pointer &p, const data &d, int level, bool structured,
             bool in_vector, bool &run) {
  int32_t kind = record_type(&d);
  bool character = kind == ASCII || kind == UNI_CODE;
  if (!character) run = false;
  switch (kind) {
    case INTEGER:
      integer_element(w, d.Integer.number, d, structured);
      return;
    case REAL: {
      int64_t n;
      bool as_integer = (p.type_details & (COMPLEXED | STRUCTURED)) ||
                        (p.rank == 0 && (p.type_details & HASREAL));
      // Read back as an integer, an integral real would change its kind;
      // only the truth and binary forms have no real spelling.
      if (w.readback && d.Real.subtype != BOOLEAN_ && d.Real.subtype != BINARY_)
        as_integer = false;
      if (as_integer && integral(d.Real.number, &n)) {
        integer_element(w, n, d, structured);
      } else if (const char *name = element_name(d)) {
        std::fprintf(w.out, " %s", name);
      } else {
        put(w, " ");
        real_number(w, d.Real.number, structured, w.readback);
      }
      return;
    }
    case ASCII:
    case UNI_CODE:
      if (!structured) {
        if (!run) put(w, " ");
        run = true;
        if (kind == ASCII)
          std::fputc(d.Ascii.character, w.out);
        else
          std::fprintf(w.out, "%X", d.Unicode.character);
      } else if (kind == UNI_CODE) {
        std::fprintf(w.out, " '%X'", d.Unicode.character);
      } else if (w.readback && (d.Ascii.subtype == BINARY_ || d.Ascii.character == 0 ||
                                d.Ascii.character == '\n')) {
        // Bare, the binary form is an integer in a vector; a NUL would end
        // the text being read and a quoted newline opens a string.
        put(w, " `0#");
        bits(w, d.Ascii.character, 8);
        put(w, "`");
      } else if (d.Ascii.subtype == BINARY_) {
        put(w, " 0#");
        bits(w, d.Ascii.character, 8);
      } else {
        std::fprintf(w.out, " '%c'", d.Ascii.character);
      }
      return;
    case COMPLEX:
    case QUATERNION:
    case OCTONION:
      hypercomplex(w, d, structured, in_vector);
      return;
    case SUBARRAY: {
      if (const char *name = element_name(d)) {
        std::fprintf(w.out, " %s", name);
        return;
      }
      const pointer *nested = static_cast<const pointer *>(d.Subarray.pointer);
      if (nested == nullptr) {
        put(w, " ???");
      } else if ((nested->type_details & HASASCII) || structured) {
        cell_text_of(w, "", *nested, level + 1, true, true);
      } else {
        cell_text_of(w, " ", *nested, level + 1, false, true);
        put(w, " ");
      }
      return;
    }
    default:
      put(w, " ???");
  }
}

// The number of line ends after element `c` (counted from 1) of a value:
// one for every running product of the extents that divides c. Each
// product divides the next, so those that divide c come first.
uint32_t row_breaks(const pointer &p, uint64_t c) {
  const data *shape = p.shape_pointer;
  if (shape == nullptr || p.rank < 1) return 0;
  uint32_t k = 0;
  uint64_t product = 1;
  for (int32_t j = 0; j < p.rank; ++j) {
    int64_t e = shape[j].Integer.number;
    if (e <= 0 || static_cast<uint64_t>(e) > c / product) break;
    product *= static_cast<uint64_t>(e);
    if (c % product != 0) break;
    ++k;
  }
  return k;
}

void line_ends(const writer &w, const pointer &p, uint64_t c, bool &run) {
  uint32_t k = row_breaks(p, c);
  if (k == 0) return;
  for (uint32_t i = 0; i < k; ++i) std::fputc('\n', w.out);
  run = false;
  batch_done(w);
}

// Elements `first` up to `last` of p (all of them by default).
void elements(const writer &w, const pointer &p, int level, bool structured, bool in_vector,
              uint32_t first = 0, uint32_t last = UINT32_MAX) {
  const data *d = static_cast<const data *>(p.data_pointer);
  bool run = false;
  for (uint32_t c = first; c < p.elements && c < last; ++c) {
    element(w, p, d[c], level, structured, in_vector, run);
    uint64_t done = uint64_t{c} + 1;
    if (!structured && done < p.elements) line_ends(w, p, done, run);
    if (done % 100 == 0) batch_done(w);
  }
}

void string_byte(const writer &w, const data &d) {
  int32_t kind = record_type(&d);
  if (kind == UNI_CODE) {
    std::fprintf(w.out, "%X", d.Unicode.character);
    return;
  }
  if (kind != ASCII) {
    std::fputc('?', w.out);
    return;
  }
  uint8_t ch = d.Ascii.character;
  if (d.Ascii.subtype == BINARY_ || (w.readback && (ch == 0 || ch == '"'))) {
    put(w, "`0#");
    bits(w, ch, 8);
    put(w, "`");
  } else if (w.readback && ch == '\'') {
    put(w, "''");
  } else {
    std::fputc(ch, w.out);
  }
}

// A file value as program text: the string of its name, which reads back
// as data and never as instructions; no stream can be read back anyway.
void file_name(const writer &w, const a_file &f) {
  put(w, " '");
  if ((f.subdetail & NAMED) && f.name_pointer != nullptr) {
    data byte{};
    byte.Ascii.type = ASCII;
    for (const char *c = f.name_pointer; *c != 0; ++c) {
      byte.Ascii.character = static_cast<uint8_t>(*c);
      string_byte(w, byte);
    }
  }
  put(w, "'");
}

void characters(const writer &w, const pointer &p, int level, bool structured) {
  const data *d = static_cast<const data *>(p.data_pointer);
  if (structured) {
    put(w, " '");
    for (uint32_t c = 0; c < p.elements; ++c) {
      string_byte(w, d[c]);
      if ((uint64_t{c} + 1) % 100 == 0) batch_done(w);
    }
    put(w, "'");
    return;
  }
  if (level != 0) put(w, " ");
  bool run = false;
  for (uint32_t c = 0; c < p.elements; ++c) {
    if (record_type(&d[c]) == UNI_CODE)
      std::fprintf(w.out, "%X", d[c].Unicode.character);
    else if (record_type(&d[c]) == ASCII)
      std::fputc(d[c].Ascii.character, w.out);
    else
      std::fputc('?', w.out);
    uint64_t done = uint64_t{c} + 1;
    if (done < p.elements) line_ends(w, p, done, run);
    if (done % 100 == 0) batch_done(w);
  }
}

// What follows a value in program text: the shape list of an array of
// rank 2 or more, then the condition.
void shape_list(const writer &w, const pointer &p) {
  if (!(p.type_details & ISSCALAR) && p.rank >= 2 && p.shape_pointer != nullptr) {
    put(w, " [");
    for (int32_t j = 0; j < p.rank; ++j)
      std::fprintf(w.out, " %" PRId64, p.shape_pointer[j].Integer.number);
    put(w, " ]");
  }
}

void shape_and_condition(const writer &w, const pointer &p) {
  shape_list(w, p);
  condition_mark(w, p);
}

// The one cell an enclosed scalar holds, when it holds one.
const pointer *enclosed_member(const pointer &p) {
  if (p.elements != 1) return nullptr;
  const data *d = static_cast<const data *>(p.data_pointer);
  if (record_type(d) != SUBARRAY || element_name(*d) != nullptr) return nullptr;
  return static_cast<const pointer *>(d->Subarray.pointer);
}

// Whether a character value must be written as a vector of characters
// rather than as a string. A string of one character reads back as a
// scalar; inside a vector, a string whose first or second character is a
// quote reads back as characters of its own (a quote, one byte and a quote
// is a character there), and so would a doubled quote in those places.
bool spelt_apart(const pointer &p, bool in_vector) {
  if (p.rank < 1) return false;
  if (p.elements == 1) return true;
  if (!in_vector) return false;
  const data *d = static_cast<const data *>(p.data_pointer);
  for (uint32_t c = 0; c < 2 && c < p.elements; ++c)
    if (record_type(&d[c]) == ASCII && d[c].Ascii.subtype != BINARY_ && d[c].Ascii.character == '\'')
      return true;
  return false;
}

// An empty value of depth 0, which #NIL, COLLECT and REST make and no
// literal does (an empty literal has depth 1), where instructions make it
// again: a vector, or an array whose axes are all 0.
bool empty_at_depth_0(const pointer &p) {
  if (p.rank < 1 || !is_empty(p) || p.element.depth != 0 || p.shape_pointer == nullptr ||
      (p.type_details & CONDITIONAL))
    return false;
  for (int32_t j = 0; j < p.rank; ++j)
    if (axis(p, j) != 0) return false;
  return true;
}

// Such a value that standing alone is no #NIL: it is written as the REST
// of an empty literal, or, for characters in two axes or more, whose kind
// an empty literal would not keep, of a character reshaped to that rank.
bool made_by_rest(const pointer &p) {
  return empty_at_depth_0(p) && (p.rank != VECTOR || (p.type_details & HASASCII));
}

// ---- Integers that a double cannot hold ------------------------------------
//
// Such an integer is written in binary, which the loader reads exactly but
// marks _BINARY_. A value standing alone, where instructions may follow it,
// gets it back as a plain integer: through NUMBER, when NUMBER changes
// nothing else of the value as it reads back (its other elements are plain
// numbers); else put together from pieces by CATENATE, runs of elements
// with NUMBER after those that hold such integers, and a nested vector that
// needs pieces of its own built alone and enclosed, then reshaped. A value
// whose pieces would take more than PIECE_CELLS cells, or that carries a
// condition, keeps its integers _BINARY_ where NUMBER cannot reach them:
// their values are exact all the same. A value holding an empty member of
// depth 0 is put together the same way, that member made alone and
// enclosed; past PIECE_CELLS it is written whole, its empty members a level
// deeper.

// With the other cells of a value standing alone (the enclosures of an
// enclosed scalar, one per level) and of its binding, a unit still holds it.
constexpr uint32_t PIECE_CELLS = 255;

// What a value holds, for writing its wide integers.
struct contents {
  bool wide = false;     // an integer written in binary for its width
  bool plain = true;     // NUMBER leaves the value as the loader reads it back
  bool empties = false;  // a member empty at depth 0 (empty_at_depth_0)
};

void add_contents(contents &c, const pointer &p, uint32_t &visited);

void add_record(contents &c, const data &d, uint32_t &visited) {
  if ((++visited & (POLL_RECORDS - 1)) == 0) poll_signals();
  if (element_name(d) != nullptr) {
    c.plain = false;
    return;
  }
  uint16_t subtype = d.Filler.subtype;
  switch (record_type(&d)) {
    case INTEGER:
    case REAL:
      // Their truth and binary forms read back marked; an integral real of
      // those forms is written as an integer.
      if (subtype == BOOLEAN_ || subtype == BINARY_)
        c.plain = false;
      else if (record_type(&d) == INTEGER && wide(d.Integer.number))
        c.wide = true;
      return;
    case COMPLEX:
    case QUATERNION:
    case OCTONION:
      // Only the # form reads back as NUMBER makes it.
      if (subtype != NUMBER_ || (d.Filler.subdetail & _r_)) c.plain = false;
      return;
    case SUBARRAY: {
      // No literal makes a nested scalar, so NUMBER is not asked to keep one.
      const pointer *member = nested(d);
      if (member == nullptr || member->rank < 1) c.plain = false;
      if (member != nullptr && empty_at_depth_0(*member)) c.empties = true;
      if (member != nullptr) add_contents(c, *member, visited);
      return;
    }
    default:
      c.plain = false;
  }
}

void add_contents(contents &c, const pointer &p, uint32_t &visited) {
  if (p.rank < 0 || p.type_details == 0) {
    c.plain = false;
    return;
  }
  const data *d = records(p);
  for (uint32_t i = 0, n = held(p); i < n; ++i) add_record(c, d[i], visited);
}

contents contents_of(const pointer &p) {
  contents c;
  // Only a value holding integers, or nested values, can hold a wide one.
  if (!(p.type_details & (HASINTEGER | STRUCTURED))) return c;
  uint32_t visited = 0;
  add_contents(c, p, visited);
  return c;
}

// How an element joins the pieces: a plain number may join any run.
enum class part { number, wide_number, other, built };

// A nested vector that can be built alone and enclosed.
bool buildable(const pointer &member) {
  return (member.rank >= 1 && !(member.type_details & (ISSCALAR | ISEMPTY)) && held(member) > 0) ||
         empty_at_depth_0(member);
}

part part_of(const data &d) {
  contents c;
  uint32_t visited = 0;
  add_record(c, d, visited);
  if (!c.wide && !c.empties) return c.plain ? part::number : part::other;
  if (c.plain && !c.empties) return part::wide_number;
  const pointer *member = element_name(d) == nullptr ? nested(d) : nullptr;
  return member != nullptr && buildable(*member) ? part::built : part::other;
}

// Elements `first` up to `last`, as one literal (followed by NUMBER when
// `number`), or the one element `first` built alone.
struct piece {
  uint32_t first, last;
  bool number, built;
};

// Calls each(piece) for the pieces in order, until it returns false.
template <class Each>
void each_piece(const pointer &p, Each each) {
  const data *d = records(p);
  enum class run { none, open, numbers, others };
  run now = run::none;
  uint32_t first = 0;
  bool going = true;
  auto close = [&](uint32_t last) {
    if (now != run::none) going = each(piece{first, last, now == run::numbers, false});
    now = run::none;
  };
  for (uint32_t c = 0, n = held(p); c < n && going; ++c) {
    part k = part_of(d[c]);
    if (k == part::built) {
      close(c);
      if (going) going = each(piece{c, c + 1, false, true});
      continue;
    }
    if (k == part::number) {
      if (now == run::none) now = run::open, first = c;
      continue;
    }
    run wanted = k == part::wide_number ? run::numbers : run::others;
    if (now == run::none) {
      now = wanted, first = c;
    } else if (now == run::open) {
      now = wanted;
    } else if (now != wanted) {
      close(c);
      now = wanted, first = c;
    }
  }
  if (going) close(held(p));
}

uint32_t standing_cells(const pointer &p);

// The cells of the pieces: each piece, its NUMBER or ENCLOSE, and the
// CATENATE that joins it; then the shape and RESHAPE of an array. Counting
// stops past PIECE_CELLS. `mends`: some piece gives back a plain integer.
struct piece_count {
  uint32_t cells = 0;
  bool mends = false;
};

piece_count count_pieces(const pointer &p) {
  piece_count n;
  n.cells = p.rank >= 2 ? 2 : 0;
  bool first = true;
  each_piece(p, [&](const piece &k) {
    const pointer *member = k.built ? nested(records(p)[k.first]) : nullptr;
    n.cells += (member != nullptr ? standing_cells(*member) : 1) + (k.number || k.built ? 1 : 0) +
               (first ? 0 : 1);
    n.mends = n.mends || k.number || k.built;
    first = false;
    return n.cells <= PIECE_CELLS;
  });
  return n;
}

enum class repair { none, number, pieces };

// How a value standing alone gets its wide integers back, and the cells of
// its pieces.
struct plan {
  repair fix = repair::none;
  uint32_t cells = 0;
};

// `as_vector`: the records of p are written as one vector literal of them,
// whatever p's shape.
plan plan_of(const pointer &p, bool as_vector) {
  contents c = contents_of(p);
  if (!c.wide && !c.empties) return {};
  if (c.plain && !c.empties) return {repair::number, 0};
  bool shaped = as_vector || (p.rank >= 1 && !(p.type_details & ISSCALAR));
  if (!shaped || (p.type_details & CONDITIONAL)) return {};
  piece_count n = count_pieces(p);
  if (!n.mends || n.cells > PIECE_CELLS) return {};
  return {repair::pieces, n.cells};
}

// The cells the loader makes of the program text of p standing alone, as
// value_text writes it at the top level.
uint32_t standing_cells(const pointer &p) {
  if (p.rank < 0 || (p.type_details & ISEMPTY) || p.data_pointer == nullptr)
    return made_by_rest(p) ? 2 : 1;
  const data *d = records(p);
  if (p.rank == 0) {
    if (d->Filler.subdetail & FIXED) return 0;
    if (record_type(d) == HANDLE || element_name(*d) != nullptr) return 1;
  }
  uint32_t flags = p.type_details;
  if ((flags & HASASCII) && !(flags & (COMPLEXED | STRUCTURED))) return 1;
  // The literal and its NUMBER, or the pieces.
  auto cells = [](const plan &k) {
    return k.fix == repair::pieces ? k.cells : k.fix == repair::number ? 2u : 1u;
  };
  if ((flags & ISSCALAR) && (flags & STRUCTURED)) {
    const pointer *member = enclosed_member(p);
    if (member == nullptr) return cells(plan_of(p, false));
    if (p.rank != 0) return standing_cells(*member) + 1;
    return cells(plan_of(p, true)) + 1;  // FIRST
  }
  return cells(plan_of(p, false));
}

// A value written alone, as the loader reads it back, for instructions to
// follow.
void standing_value(const writer &w, const pointer &p, int level) {
  if ((p.type_details & ISEMPTY) || p.data_pointer == nullptr) {
    put(w, " ");
    empty_value_text(w, p, false);
    return;
  }
  value_text(w, p, level, true, false);
}

// The records of p as pieces, which carry no condition; an array is
// reshaped after.
void write_pieces(const writer &w, const pointer &p, int level) {
  bool first = true;
  each_piece(p, [&](const piece &k) {
    if (k.built) {
      standing_value(w, *nested(records(p)[k.first]), level);
      put(w, " ENCLOSE");
    } else {
      put(w, " (");
      elements(w, p, level, true, true, k.first, k.last);
      put(w, k.number ? " ) NUMBER" : " )");
    }
    if (!first) put(w, " CATENATE");
    first = false;
    return true;
  });
  if (p.rank >= 2) {
    put(w, " (");
    for (int32_t j = 0; j < p.rank; ++j) std::fprintf(w.out, " %" PRId64, axis(p, j));
    put(w, " ) RESHAPE");
  }
}

// An enclosed scalar standing alone, as instructions that make it again: no
// literal makes one, since a back quote and `(` make what ENCLOSE makes. Its
// member is written as a value of its own and enclosed by ATOM, or, for a
// cell of rank 0, as the one element of a vector whose FIRST it is.
void enclosed_scalar(const writer &w, const pointer &p, const pointer &member) {
  if (p.rank == 0) {
    repair fix = plan_of(p, true).fix;
    if (fix == repair::pieces) {
      write_pieces(w, p, 1);
    } else {
      put(w, " (");
      elements(w, p, 1, true, true);
      put(w, " )");
      if (fix == repair::number) put(w, " NUMBER");
    }
    put(w, " FIRST");
    return;
  }
  standing_value(w, member, 0);
  put(w, " ATOM");
}

}  // namespace

// A pair of quotes for characters; else #NIL for the empty vector of depth
// 0 that #NIL makes, and an empty pair of parentheses for the one of depth 1
// that they make, which is also the only empty element a vector can hold.
// An empty array keeps its axes through a shape list. Standing alone, any
// other empty value of depth 0 is the REST of one of them, or of a
// character reshaped to its rank.
void empty_value_text(const writer &w, const pointer &p, bool blank) {
  if (blank) put(w, " ");
  if (!blank && made_by_rest(p)) {
    if (!(p.type_details & HASASCII)) {
      put(w, "( )");
      shape_list(w, p);
    } else if (p.rank == VECTOR) {
      put(w, "''");
    } else {
      put(w, "' ' [");
      for (int32_t j = 0; j < p.rank; ++j) put(w, " 1");
      put(w, " ]");
    }
    put(w, " REST");
    return;
  }
  if (p.type_details & HASASCII)
    put(w, "''");
  else
    put(w, p.element.depth == 0 && p.rank == VECTOR && !blank ? "#NIL" : "( )");
  shape_list(w, p);
}

bool value_text(const writer &w, const pointer &p, int level, bool structured, bool in_vector) {
  bool display = !structured && level == 0;
  const data *d = static_cast<const data *>(p.data_pointer);
  if (d == nullptr) {
    // A scalar without data is shown like a value without data, rather
    // than reading a missing block.
    if (w.readback && in_vector)
      put(w, " ( )");
    else
      put(w, display ? " ." : " #NIL");
    if (w.readback) condition_mark(w, p);
    PrintOut = 0;
    return false;
  }
  if (p.rank == 0) {
    if (d->Filler.subdetail & FIXED) return false;  // the instruction after it brings it back
    if (w.readback && record_type(d) == HANDLE) {
      // A file's name is anyone's text: bare, "1 2 ADD OFF" would run.
      file_name(w, d->File);
      condition_mark(w, p);
      return true;
    }
    if (const char *name = element_name(*d)) {
      std::fprintf(w.out, " %s", name);
      if (w.readback) condition_mark(w, p);
      return true;
    }
  }
  uint32_t flags = p.type_details;
  const pointer *member = nullptr;
  bool standing = w.readback && structured && !in_vector;
  repair fix = repair::none;
  if ((flags & HASASCII) && !(flags & (COMPLEXED | STRUCTURED))) {
    if (w.readback && spelt_apart(p, in_vector)) {
      put(w, " (");
      elements(w, p, level, true, true);
      put(w, " )");
    } else {
      characters(w, p, level, structured);
    }
  } else if ((flags & ISSCALAR) && (flags & STRUCTURED)) {
    if (w.readback && level == 0 && !in_vector && (member = enclosed_member(p)) != nullptr) {
      enclosed_scalar(w, p, *member);
      condition_mark(w, p);
      return true;
    }
    if (standing) fix = plan_of(p, false).fix;
    put(w, " `(");
    // The plain contents are display text, which reads back only as far as
    // display text and program text agree; the blanks are the same.
    if (w.readback && (member = enclosed_member(p)) != nullptr && member->rank == VECTOR) {
      put(w, " ");
      elements(w, *member, level + 1, true, true);
      put(w, " ");
    } else {
      elements(w, p, -1, false, false);
    }
    put(w, " )`");
  } else {
    if (standing) fix = plan_of(p, false).fix;
    if (fix == repair::pieces) {
      write_pieces(w, p, level);
      return true;
    }
    bool wrap = !display && (p.element.depth != 0 || (w.readback && p.rank >= 1));
    if (wrap) put(w, " (");
    elements(w, p, level, structured, wrap || in_vector);
    if (wrap) put(w, " )");
  }
  if (!display) shape_and_condition(w, p);
  if (fix == repair::number) {
    put(w, " NUMBER");
    condition_mark(w, p);
  }
  return true;
}

}  // namespace printing

uint32_t program_cells(const pointer &point) { return printing::standing_cells(point); }
