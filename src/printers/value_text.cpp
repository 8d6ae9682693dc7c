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
//   point ("3.0", "1.0e+18"), even one of the truth or binary form, whose
//   mark is then lost rather than its kind;
// - an integer that a double cannot hold is written in binary, since
//   decimal digits read back through a double; a value standing alone then
//   gets it back unmarked (see "Values that instructions put together");
// - a hypercomplex number is written up to a part that tells its kind
//   ("2i0", "1i2j0", "#5i0"), and a polar element's `d` comes before its
//   `r`; a polar element whose angles in degrees would read back as other
//   angles is written in radians, followed by DEG where it stands alone
//   and built alone as a piece of a value standing alone that holds it;
// - a character vector of one element, inside a vector a string whose
//   first or second character is a quote, and a string whose characters
//   spell a back-quoted binary character, is a vector of characters;
// - an empty value is `( )` or `''` (and keeps its shape list), `#NIL`
//   only for the empty vector of depth 0 that #NIL makes; an empty value
//   of depth 0 that is no such vector is the REST of an empty literal or of
//   a character, and a vector holding one among its members, at any depth,
//   is put together from pieces (see "Values that instructions put
//   together"), since a member `( )` or `''` reads back one level deeper;
//   so is a vector holding a scalar or an atom as a member;
// - an enclosed scalar standing alone is written as what makes it (its
//   member and ATOM, or the vector whose FIRST it is); inside a vector,
//   where no literal makes one, its contents are program text, with 17
//   digits;
// - a hidden operand is left to the instruction after it, but one standing
//   alone, which an instruction left on the stack, is written as its value;
// - a constant that carries a condition is followed by its IF_YES or IF_NO;
// - every vector is parenthesised, whatever its recorded depth;
// - a file value is the string of its file's name.
// Polar elements hold their magnitude and angles already: they are written
// as stored, never converted again.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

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

// The components of a hypercomplex element, and their count; 0 for an
// octonion without its block.
int parts_of(const data &d, double parts[8]) {
  int32_t kind = record_type(&d);
  if (kind == COMPLEX) {
    parts[0] = d.Complex.number.real;
    parts[1] = d.Complex.number.imaginary;
    return 2;
  }
  if (kind == QUATERNION) {
    const quaternion_number &q = d.Quaternion.number;
    parts[0] = q.real, parts[1] = q.i, parts[2] = q.j, parts[3] = q.k;
    return 4;
  }
  const octonion *o = static_cast<const octonion *>(d.Subarray.pointer);
  if (o == nullptr) return 0;
  parts[0] = o->real, parts[1] = o->i, parts[2] = o->j, parts[3] = o->k;
  parts[4] = o->l, parts[5] = o->m, parts[6] = o->n, parts[7] = o->o;
  return 8;
}

// Whether the angles of a polar element are written in degrees: the loader
// takes degrees to radians by dividing by 180 and multiplying by pi, which
// reaches only some doubles, so program text that reads back writes the
// angles in radians where an angle in degrees would read back as another.
bool in_degrees(const data &d, bool readback) {
  if (d.Filler.subtype != POLAR_ || !(d.Filler.subdetail & DEG_)) return false;
  if (!readback) return true;
  double parts[8];
  int count = parts_of(d, parts);
  for (int i = 1; i < count; ++i) {
    double degrees = parts[i] / PI * 180.0;
    if (std::isfinite(parts[i]) && degrees / 180.0 * PI != parts[i]) return false;
  }
  return true;
}

// Whether a polar element in degrees is written in radians, for DEG to
// mark again when it stands alone.
bool degrees_word(const data &d) {
  int32_t kind = record_type(&d);
  if (kind != COMPLEX && kind != QUATERNION && kind != OCTONION) return false;
  if (d.Filler.subtype != POLAR_ || !(d.Filler.subdetail & DEG_)) return false;
  if (kind == OCTONION && d.Subarray.pointer == nullptr) return false;
  return !in_degrees(d, true);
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
  int count = parts_of(d, parts);
  if (count == 0) {
    put(w, " ???");
    return;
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
  bool deg = polar && last >= 1 && in_degrees(d, w.readback);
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
      // Read back as an integer, an integral real would change its kind,
      // even a truth or binary one, whose mark a real spelling leaves out.
      if (w.readback) as_integer = false;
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

// The byte a string's text holds for a character written as itself, or 0
// for one written otherwise (a binary character, or a NUL or a double
// quote, which no string holds).
uint8_t plain_byte(const data &d) {
  if (record_type(&d) != ASCII || d.Ascii.subtype == BINARY_) return 0;
  return d.Ascii.character == '"' ? 0 : d.Ascii.character;
}

// Whether characters written as themselves would spell a back-quoted
// binary character in a string's text: a back quote, `0#`, binary digits
// and a back quote, which may begin a binary character's own text.
bool spells_binary(const data *d, uint32_t n) {
  for (uint32_t c = 0; c + 4 < n; ++c) {
    if (plain_byte(d[c]) != '`' || plain_byte(d[c + 1]) != '0' || plain_byte(d[c + 2]) != '#')
      continue;
    uint32_t end = c + 3;
    while (end < n && plain_byte(d[end]) != 0 && std::strchr("01|", plain_byte(d[end])) != nullptr)
      ++end;
    if (end > c + 3 && end < n && (plain_byte(d[end]) == '`' || plain_byte(d[end]) == 0)) return true;
  }
  return false;
}

// Whether a character value must be written as a vector of characters
// rather than as a string. A string of one character reads back as a
// scalar; inside a vector, a string whose first or second character is a
// quote reads back as characters of its own (a quote, one byte and a quote
// is a character there), and so would a doubled quote in those places;
// and characters that spell a binary character would read back as one.
bool spelt_apart(const pointer &p, bool in_vector) {
  if (p.rank < 1) return false;
  if (p.elements == 1) return true;
  const data *d = static_cast<const data *>(p.data_pointer);
  if (spells_binary(d, p.elements)) return true;
  if (!in_vector) return false;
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

// ---- Values that instructions put together ---------------------------------
//
// Some values no literal makes. An integer that a double cannot hold is
// written in binary, which the loader reads exactly but marks _BINARY_; and
// inside a literal a member that is empty at depth 0 reads back a level
// deeper, an atom as the vector it holds, a scalar as a plain element. A
// value standing alone, where instructions may follow it, gets its
// integers back as plain integers through NUMBER, when NUMBER changes
// nothing else of the value as it reads back (its other elements are
// plain numbers); else it is put together from pieces by CATENATE: runs of
// elements, with NUMBER after those that hold such integers, and each
// member that no literal makes, or that holds one, built alone and
// enclosed (by ENCLOSE a vector, by ATOM anything else), then reshaped. A
// value that carries a condition keeps its integers _BINARY_ and its
// members as literals make them: the condition follows its one cell.
//
// The piece that takes the most of the stack is built first, and those
// before it are put in front of it, so that the value takes no more of the
// stack than that piece, or one cell more than any other; a value of more
// cells than a unit holds goes on in the next units (next_cell).

// What a value holds, for writing it standing alone.
struct contents {
  bool wide = false;   // an integer written in binary for its width
  bool plain = true;   // NUMBER leaves the value as the loader reads it back
  bool built = false;  // a member that no literal makes (built_alone)
  bool degrees = false;  // a polar element written in radians (degrees_word)
};

// A member that a literal would make as something else: a scalar, an atom
// (an enclosed scalar) or an empty value of depth 0.
bool built_alone(const pointer &member) {
  return member.rank == 0 || (member.type_details & ISSCALAR) || empty_at_depth_0(member);
}

// The cells of the text of a value standing alone, and the most cells of
// the stack that the text takes as it runs.
struct cost {
  uint32_t cells = 0;
  uint32_t stack = 0;
};

// What the writing of one value has found of its members, by the address
// of their cells, which nothing changes while the value is written: each
// level of a deep value asks of the levels below it again.
struct findings {
  std::unordered_map<const pointer *, contents> contents_of;
  std::unordered_map<const pointer *, cost> cost_of;
};

// The findings of the finding that lives, if one does; kept for the
// thread, so that none is lost to a fault.
thread_local findings scratch;
thread_local findings *found = nullptr;

// What `find` gives for p, found once while a finding lives.
template <class Found, class Find>
Found found_once(std::unordered_map<const pointer *, Found> findings::*kept, const pointer &p,
                 Find find) {
  if (found == nullptr) return find();
  auto &known = found->*kept;
  if (auto at = known.find(&p); at != known.end()) return at->second;
  Found f = find();
  known.emplace(&p, f);
  return f;
}

void add_contents(contents &c, const pointer &p, uint32_t &visited);

// Adds what a member holds, found once.
void add_member(contents &c, const pointer &member, uint32_t &visited) {
  contents m = found_once(&findings::contents_of, member, [&] {
    contents held;
    add_contents(held, member, visited);
    return held;
  });
  c.wide = c.wide || m.wide;
  c.plain = c.plain && m.plain;
  c.built = c.built || m.built;
  c.degrees = c.degrees || m.degrees;
}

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
      // those forms is written as a real.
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
      if (degrees_word(d)) c.degrees = true;
      return;
    case SUBARRAY: {
      // No literal makes a nested scalar, so NUMBER is not asked to keep one.
      const pointer *member = nested(d);
      if (member == nullptr || member->rank < 1) c.plain = false;
      if (member == nullptr || member->rank < 0) return;
      if (built_alone(*member)) c.built = true;
      add_member(c, *member, visited);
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
  // Only a value holding integers, polar numbers or nested values can
  // hold any of them.
  if (!(p.type_details & (HASINTEGER | HASCOMPLEX | HASQUATERNION | HASOCTONION | STRUCTURED)))
    return c;
  uint32_t visited = 0;
  add_contents(c, p, visited);
  return c;
}

// How an element joins the pieces: a plain number may join any run.
enum class part { number, wide_number, other, built, degrees };

// Whether some element must be written apart from a literal.
bool apart(const contents &c) { return c.built || c.degrees; }

part part_of(const data &d) {
  if (degrees_word(d)) return part::degrees;
  contents c;
  uint32_t visited = 0;
  add_record(c, d, visited);
  if (!c.wide && !apart(c)) return c.plain ? part::number : part::other;
  if (c.plain && !apart(c)) return part::wide_number;
  const pointer *member = element_name(d) == nullptr ? nested(d) : nullptr;
  return member != nullptr && member->rank >= 0 && member->type_details != 0 ? part::built
                                                                             : part::other;
}

// Elements `first` up to `last`, as one literal (followed by NUMBER when
// `number`), or the one element `first` built alone (a member, enclosed
// after) or written alone (a polar number, DEG after).
struct piece {
  uint32_t first, last;
  bool number, built;
  bool degrees = false;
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
    if (k == part::built || k == part::degrees) {
      close(c);
      if (going) going = each(piece{c, c + 1, false, k == part::built, k == part::degrees});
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

enum class repair { none, number, pieces };

// How a value standing alone gets back what no literal makes.
// `as_vector`: the records of p are written as one vector of them,
// whatever p's shape.
repair repair_of(const pointer &p, bool as_vector) {
  contents c = contents_of(p);
  if (!c.wide && !apart(c)) return repair::none;
  if (c.plain && !apart(c)) return repair::number;
  bool shaped = as_vector || (p.rank >= 1 && !(p.type_details & ISSCALAR));
  if (!shaped || (p.type_details & CONDITIONAL)) return repair::none;
  bool mends = false;
  each_piece(p, [&](const piece &k) {
    mends = k.number || k.built || k.degrees;
    return !mends;
  });
  return mends ? repair::pieces : repair::none;
}

cost standing_cost(const pointer &p);

// Whether a built member is enclosed by ENCLOSE: a vector or an array, of
// which it makes a vector of one; an atom or a scalar it would leave as it
// is, so those are made atoms.
bool enclosed_by_enclose(const pointer &member) {
  return member.rank >= 1 && !(member.type_details & ISSCALAR);
}

// The pieces of a value in order, their costs, and the one built first.
struct layout {
  std::vector<piece> pieces;
  std::vector<cost> costs;
  std::size_t first = 0;
  // The only piece is an atom or a scalar, which CATENATE has not yet
  // made a vector of: it is put after a 0 that REST then takes off.
  bool lone_atom = false;
};

layout layout_of(const pointer &p) {
  layout l;
  each_piece(p, [&](const piece &k) {
    cost c{k.number || k.degrees ? 2u : 1u, 1};
    if (k.built) {
      const pointer &member = *nested(records(p)[k.first]);
      c = standing_cost(member);
      ++c.cells;
    }
    l.pieces.push_back(k);
    l.costs.push_back(c);
    return true;
  });
  for (std::size_t i = 1; i < l.costs.size(); ++i)
    if (l.costs[i].stack > l.costs[l.first].stack) l.first = i;
  l.lone_atom = l.pieces.size() == 1 &&
                (l.pieces[0].degrees ||
                 (l.pieces[0].built && !enclosed_by_enclose(*nested(records(p)[l.pieces[0].first]))));
  return l;
}

// The pieces joined: each CATENATE, a SWAP for each piece put in front,
// the 0 around a lone atom and its SWAP, CATENATE and REST, and the shape
// and RESHAPE of an array.
cost pieces_cost(const pointer &p) {
  layout l = layout_of(p);
  cost total{0, l.costs[l.first].stack};
  for (std::size_t i = 0; i < l.costs.size(); ++i) {
    total.cells += l.costs[i].cells + (i == 0 ? 0 : 1) + (i < l.first ? 1 : 0);
    if (i != l.first) total.stack = std::max(total.stack, l.costs[i].stack + 1);
  }
  if (l.lone_atom) {
    total.cells += 4;
    total.stack = std::max(total.stack, 2u);
  }
  if (p.rank >= 2) {
    total.cells += 2;
    total.stack = std::max(total.stack, 2u);
  }
  return total;
}

cost repaired_cost(const pointer &p, bool as_vector) {
  switch (repair_of(p, as_vector)) {
    case repair::pieces:
      return pieces_cost(p);
    case repair::number:
      return {2, 1};
    case repair::none:
      break;
  }
  return {1, 1};
}

cost cost_found(const pointer &p);

// The cells the loader makes of the program text of p standing alone, as
// value_text writes it at the top level, and the stack its cells take.
cost standing_cost(const pointer &p) {
  return found_once(&findings::cost_of, p, [&] { return cost_found(p); });
}

cost cost_found(const pointer &p) {
  if (p.rank < 0 || (p.type_details & ISEMPTY) || p.data_pointer == nullptr)
    return {made_by_rest(p) ? 2u : 1u, 1};
  const data *d = records(p);
  if (p.rank == 0) {
    if (record_type(d) == HANDLE || element_name(*d) != nullptr) return {1, 1};
    if (degrees_word(*d)) return {2, 1};
  }
  uint32_t flags = p.type_details;
  if ((flags & HASASCII) && !(flags & (COMPLEXED | STRUCTURED))) return {1, 1};
  if ((flags & ISSCALAR) && (flags & STRUCTURED)) {
    const pointer *member = enclosed_member(p);
    if (member == nullptr) return repaired_cost(p, false);
    // Its member and ATOM, or the vector of its element and FIRST.
    cost c = p.rank != 0 ? standing_cost(*member) : repaired_cost(p, true);
    ++c.cells;
    return c;
  }
  return repaired_cost(p, false);
}

// A value written alone, as the loader reads it back, for instructions to
// follow.
void standing_value(const writer &w, const pointer &p) {
  if ((p.type_details & ISEMPTY) || p.data_pointer == nullptr) {
    put(w, " ");
    empty_value_text(w, p, false);
    return;
  }
  value_text(w, p, 0, true, false);
}

void write_piece(const writer &w, const pointer &p, const piece &k) {
  if (k.built) {
    const pointer &member = *nested(records(p)[k.first]);
    standing_value(w, member);
    word(w, enclosed_by_enclose(member) ? " ENCLOSE" : " ATOM");
    return;
  }
  if (k.degrees) {
    next_cell(w);
    hypercomplex(w, records(p)[k.first], true, false);
    word(w, " DEG");
    return;
  }
  next_cell(w);
  put(w, " (");
  elements(w, p, 0, true, true, k.first, k.last);
  put(w, " )");
  if (k.number) word(w, " NUMBER");
}

// The records of p as pieces, which carry no condition; an array is
// reshaped after.
void write_pieces(const writer &w, const pointer &p) {
  layout l = layout_of(p);
  write_piece(w, p, l.pieces[l.first]);
  for (std::size_t i = l.first; i-- > 0;) {
    write_piece(w, p, l.pieces[i]);
    word(w, " SWAP");
    word(w, " CATENATE");
  }
  for (std::size_t i = l.first + 1; i < l.pieces.size(); ++i) {
    write_piece(w, p, l.pieces[i]);
    word(w, " CATENATE");
  }
  if (l.lone_atom) {
    next_cell(w);
    put(w, " ( 0 )");
    word(w, " SWAP");
    word(w, " CATENATE");
    word(w, " REST");
  }
  if (p.rank >= 2) {
    next_cell(w);
    put(w, " (");
    for (int32_t j = 0; j < p.rank; ++j) std::fprintf(w.out, " %" PRId64, axis(p, j));
    put(w, " )");
    word(w, " RESHAPE");
  }
}

// An enclosed scalar standing alone, as instructions that make it again: no
// literal makes one, since a back quote and `(` make what ENCLOSE makes. Its
// member is written as a value of its own and enclosed by ATOM, or, for a
// cell of rank 0, as the one element of a vector whose FIRST it is.
void enclosed_scalar(const writer &w, const pointer &p, const pointer &member) {
  if (p.rank == 0) {
    repair fix = repair_of(p, true);
    if (fix == repair::pieces) {
      write_pieces(w, p);
    } else {
      next_cell(w);
      put(w, " (");
      elements(w, p, 1, true, true);
      put(w, " )");
      if (fix == repair::number) word(w, " NUMBER");
    }
    word(w, " FIRST");
    return;
  }
  standing_value(w, member);
  word(w, " ATOM");
}

}  // namespace

// A pair of quotes for characters; else #NIL for the empty vector of depth
// 0 that #NIL makes, and an empty pair of parentheses for the one of depth 1
// that they make, which is also the only empty element a vector can hold.
// An empty array keeps its axes through a shape list. Standing alone, any
// other empty value of depth 0 is the REST of one of them, or of a
// character reshaped to its rank.
void empty_value_text(const writer &w, const pointer &p, bool blank) {
  if (blank) {
    put(w, " ");
  } else {
    next_cell(w);
  }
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
    word(w, " REST");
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
  // Written alone, where instructions may follow it and its cells count.
  bool standing = w.readback && structured && !in_vector;
  const data *d = static_cast<const data *>(p.data_pointer);
  if (d == nullptr) {
    // A scalar without data is shown like a value without data, rather
    // than reading a missing block.
    if (standing) next_cell(w);
    if (w.readback && in_vector)
      put(w, " ( )");
    else
      put(w, display ? " ." : " #NIL");
    if (w.readback) condition_mark(w, p);
    PrintOut = 0;
    return false;
  }
  if (p.rank == 0) {
    // The instruction after a hidden operand brings it back; one that an
    // instruction left on the stack is a value of its own.
    if ((d->Filler.subdetail & FIXED) && !(standing && level == 0)) return false;
    if (w.readback && record_type(d) == HANDLE) {
      // A file's name is anyone's text: bare, "1 2 ADD OFF" would run.
      if (standing) next_cell(w);
      file_name(w, d->File);
      condition_mark(w, p);
      return true;
    }
    if (const char *name = element_name(*d)) {
      if (standing) next_cell(w);
      std::fprintf(w.out, " %s", name);
      if (w.readback) condition_mark(w, p);
      return true;
    }
  }
  uint32_t flags = p.type_details;
  const pointer *member = nullptr;
  repair fix = repair::none;
  if ((flags & HASASCII) && !(flags & (COMPLEXED | STRUCTURED))) {
    if (standing) next_cell(w);
    if (w.readback && spelt_apart(p, in_vector)) {
      put(w, " (");
      elements(w, p, level, true, true);
      put(w, " )");
    } else {
      characters(w, p, level, structured);
    }
  } else if ((flags & ISSCALAR) && (flags & STRUCTURED)) {
    if (standing && level == 0 && (member = enclosed_member(p)) != nullptr) {
      enclosed_scalar(w, p, *member);
      condition_mark(w, p);
      return true;
    }
    if (standing) {
      fix = repair_of(p, false);
      next_cell(w);
    }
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
    if (standing) fix = repair_of(p, false);
    if (fix == repair::pieces) {
      write_pieces(w, p);
      return true;
    }
    if (standing) next_cell(w);
    bool wrap = !display && (p.element.depth != 0 || (w.readback && p.rank >= 1));
    if (wrap) put(w, " (");
    elements(w, p, level, structured, wrap || in_vector);
    if (wrap) put(w, " )");
  }
  if (!display) shape_and_condition(w, p);
  if (fix == repair::number) {
    word(w, " NUMBER");
    condition_mark(w, p);
  }
  if (standing && p.rank == 0 && degrees_word(*d)) {
    word(w, " DEG");
    condition_mark(w, p);
  }
  return true;
}

finding::finding() {
  scratch.contents_of.clear();
  scratch.cost_of.clear();
  found = &scratch;
}

finding::~finding() {
  found = nullptr;
  scratch = findings{};
}

}  // namespace printing

uint32_t program_cells(const pointer &point) {
  printing::finding scope;
  return printing::standing_cost(point).cells;
}
