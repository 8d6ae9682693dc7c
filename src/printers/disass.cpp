// Value and instruction text: every cell kind as program text or display
// text.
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
// - a hypercomplex number is written up to a part that tells its kind
//   ("2i0", "1i2j0", "#5i0"), and a polar element's `d` comes before its
//   `r`;
// - an enclosed scalar's contents are program text, with 17 digits;
// - every cell that carries a condition is followed by its IF_YES or
//   IF_NO: names, locals, labels and constants alike; a conditional
//   comment keeps its quotes;
// - every vector is parenthesised, whatever its recorded depth, and an
//   empty value inside a vector is an empty vector or string;
// - an empty character value is a pair of quotes, not #NIL;
// - a header with an argument count but no valence word ends in FUNCTION;
// - a scan or reduction cell without its source text names its function;
//   a conditional one without source text ends in its IF_YES or IF_NO;
// - a name that is no plain identifier is framed by the bytes 0x02 and 0x03;
// - a file value is the string of its file's name.
// Polar elements hold their magnitude and angles already: they are written
// as stored, never converted again.
#include "printers/disass.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"

namespace {

constexpr double TWO_63 = 9223372036854775808.0;
constexpr double PI = 3.141592653589793;  // the double 0x400921FB54442D18
constexpr uint16_t FUNCTION_ADVERB = 0xFFFB;  // FUNCTION's rank as 16 bits

struct writer {
  FILE *out;
  bool readback;  // the top call asked for program text to be read back
};

void put(const writer &w, const char *text) { std::fputs(text, w.out); }

void indent(const writer &w, int func) {
  for (int i = 0; i < func; ++i) put(w, "   ");
}

void bits(const writer &w, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) std::fputc((v >> i) & 1 ? '1' : '0', w.out);
}

const char *mnemonic(uint32_t code) { return code < TOKEN_CODES ? Instructions[code] : ""; }

// A poll after a line or a batch of elements lets an interrupt stop a long
// display; the flush first shows what was written before it.
void batch_done(const writer &w) {
  std::fflush(w.out);
  poll_signals();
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

void integer_element(const writer &w, int64_t n, const data &d, bool structured) {
  if (const char *name = element_name(d)) {
    std::fprintf(w.out, " %s", name);
  } else if (d.Filler.subtype == BOOLEAN_) {
    put(w, n == 0 ? " F" : " T");
  } else if (d.Filler.subtype == BINARY_ && structured) {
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
  double c[8];
  int n;
  if (kind == COMPLEX) {
    c[0] = d.Complex.number.real;
    c[1] = d.Complex.number.imaginary;
    n = 2;
  } else if (kind == QUATERNION) {
    const quaternion_number &q = d.Quaternion.number;
    c[0] = q.real, c[1] = q.i, c[2] = q.j, c[3] = q.k;
    n = 4;
  } else {
    const octonion *o = static_cast<const octonion *>(d.Subarray.pointer);
    if (o == nullptr) {
      put(w, " ???");
      return;
    }
    c[0] = o->real, c[1] = o->i, c[2] = o->j, c[3] = o->k;
    c[4] = o->l, c[5] = o->m, c[6] = o->n, c[7] = o->o;
    n = 8;
  }
  bool polar = d.Filler.subtype == POLAR_;
  bool number_mark = structured && d.Filler.subtype == NUMBER_;
  bool r_mark = (d.Filler.subdetail & _r_) != 0;
  int last = 0;
  for (int i = 1; i < n; ++i)
    if (c[i] != 0) last = i;  // NaN counts as non-zero
  // The last part written tells the loader the kind: i (p) a complex
  // number, j or k (q or r) a quaternion, l to o (s to v) an octonion; and
  // a mark before a lone real part would read back as a name.
  if (w.readback) last = std::max(last, n / 2);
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
  real_number(w, c[0], structured);
  for (int i = 1; i <= last; ++i) {
    std::fputc(letters[i - 1], w.out);
    real_number(w, deg ? c[i] / PI * 180.0 : c[i], structured);
  }
  if (quoted) put(w, "`");
}

void cell_text_of(const writer &w, const char *what, const pointer &p, int func, bool structured,
                  bool in_vector);

// One element of a value that is neither a character value nor an enclosed
// scalar. `run` tells whether the previous element was a character of a
// display run; `in_vector` whether the element is written inside a vector's
// parentheses.
void element(const writer &w, const pointer &p, const data &d, int func, bool structured,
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
        cell_text_of(w, "", *nested, func + 1, true, true);
      } else {
        cell_text_of(w, " ", *nested, func + 1, false, true);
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

void elements(const writer &w, const pointer &p, int func, bool structured, bool in_vector) {
  const data *d = static_cast<const data *>(p.data_pointer);
  bool run = false;
  for (uint32_t c = 0; c < p.elements; ++c) {
    element(w, p, d[c], func, structured, in_vector, run);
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

void characters(const writer &w, const pointer &p, int func, bool structured) {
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
  if (func != 0) put(w, " ");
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

// The condition a cell carries, which the loader gives the cell before
// the word IF_YES or IF_NO.
void condition_mark(const writer &w, const pointer &p) {
  if (p.type_details & CONDITIONAL) put(w, p.type_details & YES ? " IF_YES" : " IF_NO");
}

void suffix(const writer &w, const pointer &p) {
  if (!(p.type_details & ISSCALAR) && p.rank >= 2 && p.shape_pointer != nullptr) {
    put(w, " [");
    for (int32_t j = 0; j < p.rank; ++j)
      std::fprintf(w.out, " %" PRId64, p.shape_pointer[j].Integer.number);
    put(w, " ]");
  }
  condition_mark(w, p);
}

// The vector an enclosed scalar holds, when the loader can enclose it again:
// a back quote and `(` enclose a vector without a shape list.
const pointer *enclosed_vector(const pointer &p) {
  if (p.elements != 1) return nullptr;
  const data *d = static_cast<const data *>(p.data_pointer);
  if (record_type(d) != SUBARRAY || element_name(*d) != nullptr) return nullptr;
  const pointer *member = static_cast<const pointer *>(d->Subarray.pointer);
  return member != nullptr && member->rank == VECTOR ? member : nullptr;
}

// Returns false for the early returns that leave the stream unflushed.
bool value(const writer &w, const pointer &p, int func, bool structured, bool in_vector) {
  bool display = !structured && func == 0;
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
  uint32_t td = p.type_details;
  if ((td & HASASCII) && !(td & (COMPLEXED | STRUCTURED))) {
    characters(w, p, func, structured);
  } else if ((td & ISSCALAR) && (td & STRUCTURED)) {
    put(w, " `(");
    // The plain contents are display text, which reads back only as far as
    // display text and program text agree; the blanks are the same.
    if (const pointer *member = w.readback ? enclosed_vector(p) : nullptr) {
      put(w, " ");
      elements(w, *member, func + 1, true, true);
      put(w, " ");
    } else {
      elements(w, p, -1, false, false);
    }
    put(w, " )`");
  } else {
    bool wrap = !display && (p.element.depth != 0 || (w.readback && p.rank >= 1));
    if (wrap) put(w, " (");
    elements(w, p, func, structured, wrap || in_vector);
    if (wrap) put(w, " )");
  }
  if (!display) suffix(w, p);
  return true;
}

struct scope_text {
  const char *label, *label2, *mark, *prefix;
};

scope_text scope_of(const pointer &p) {
  const char *global = (p.type_details & ISOPERATOR) ? " . GLOBAL" : " .";
  switch (p.element.operator_.adverb) {
    case SGIG:
      return {global, "", "", ""};
    case SAIG:
      return {" . SAIG", global, "_", " _"};
    case SAIL:
      return {" . SAIL", "", "$", " $"};
    case SLIL:
      return {" . LOCAL", "", ".", " ."};
    default:
      return {"", "", "", ""};
  }
}

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool word_byte(char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// One number component as the loader reads it within a word: digits, or an
// infinity or NaN spelling, then an optional exponent. Returns the byte
// after it, or none.
const char *component(const char *c) {
  if (digit(*c)) {
    while (digit(*c)) ++c;
  } else if (std::strncmp(c, "Infinity", 8) == 0) {
    c += 8;
  } else if (std::strncmp(c, "Inf", 3) == 0 || std::strncmp(c, "inf", 3) == 0 ||
             std::strncmp(c, "NaN", 3) == 0 || std::strncmp(c, "nan", 3) == 0) {
    c += 3;
  } else {
    return nullptr;
  }
  if ((*c == 'E' || *c == 'e') && digit(c[1])) {
    ++c;
    while (digit(*c)) ++c;
  }
  return c;
}

// Whether the whole word is a number literal, which the loader prefers to a
// bare name of the same length.
bool number_word(const char *c) {
  if (*c == 'd') ++c;
  if (*c == 'r') ++c;
  c = component(c);
  while (c != nullptr && *c != '\0') {
    if (std::strchr("ijklmnopqrstuv", *c) == nullptr) return false;
    c = component(c + 1);
  }
  return c != nullptr;
}

// Whether a name reads back as itself when written plainly: an identifier,
// which for a bare name must also begin with a letter and be neither a
// truth constant nor a number.
bool plain_name(const char *name, bool prefixed) {
  if (name[0] == '\0' || !(letter(name[0]) || (prefixed && name[0] == '_'))) return false;
  for (const char *c = name; *c; ++c)
    if (!word_byte(*c)) return false;
  if (prefixed) return true;
  return std::strcmp(name, "T") != 0 && std::strcmp(name, "F") != 0 && !number_word(name);
}

void name_cell(const writer &w, const pointer &p, int func, bool display) {
  const char *name = cell_text(&p);
  if (name == nullptr) name = "";
  scope_text s = scope_of(p);
  bool address = p.rank == ADDRESS;
  if (display) {
    std::fprintf(w.out, "%s%s%s%s%s", s.label, s.label2, address ? " ADDRESS:\t" : " VARIABLE:\t",
                 address ? s.mark : s.prefix, name);
    return;
  }
  bool prefixed = s.mark[0] != '\0';
  bool framed = w.readback && !plain_name(name, prefixed);
  if (address) {
    put(w, " @");
    if (framed) std::fputc(0x02, w.out);
    std::fprintf(w.out, "%s%s", s.mark, name);
  } else {
    put(w, "\n");
    indent(w, func);
    if (framed) {
      std::fprintf(w.out, "%s\x02%s%s", prefixed ? " " : "", s.mark, name);
    } else {
      std::fprintf(w.out, "%s%s", s.prefix, name);
    }
  }
  if (framed) std::fputc(0x03, w.out);
  if (w.readback) condition_mark(w, p);
}

bool operator_form(uint16_t verb) {
  return verb == OUTERPRODUCT || (verb >= SCAN && verb <= REDUCENWISELASTAXIS);
}

void operator_cell(const writer &w, const pointer &p, int func, bool display) {
  const char *source = cell_text(&p);
  uint16_t verb = p.element.operator_.verb;
  uint16_t adverb = p.element.operator_.adverb;
  const char *shown = source != nullptr ? source : mnemonic(verb);
  bool conditional = (verb == IF_YES || verb == IF_NO) && adverb != FUNCTION_ADVERB;
  if (verb == JUMP || verb == CHECK) {
    if (display) {
      std::fprintf(w.out, " . OPERATOR:\t\t%s", shown);
    } else {
      std::fprintf(w.out, " %s\n", shown);
      indent(w, func);
    }
    return;
  }
  if (display) {
    if (verb == PRINT) {
      std::fprintf(w.out, " . OPERATOR:\t\t%s\n", shown);
    } else if (operator_form(verb)) {
      std::fprintf(w.out, " . OPERATOR:\t\t%s . OPERATOR:\t\t%s", mnemonic(adverb), shown);
    } else if (conditional) {
      if (p.elements != 0)
        std::fprintf(w.out, " . OPERATOR:\t\t%s %s", mnemonic(p.elements), mnemonic(adverb));
      else
        std::fprintf(w.out, " . OPERATOR:\t\t%s", mnemonic(adverb));
      std::fprintf(w.out, " . OPERATOR:\t\t%s", shown);
    } else if (verb == NOOP && p.data_pointer != nullptr) {
      std::fprintf(w.out, " . LOCAL LABEL:\t%s", static_cast<const char *>(p.data_pointer));
    } else if (verb == NOOP && adverb == CONTEXT) {
      std::fprintf(w.out, " . COMMENT:\t\t%s", source != nullptr ? source : "");
    } else {
      std::fprintf(w.out, " . OPERATOR:\t\t%s", shown);
    }
    return;
  }
  if (conditional) {
    const char *condition_word = source != nullptr ? std::strrchr(source, ' ') : nullptr;
    if (w.readback && adverb == NOOP && p.elements == CONTEXT && condition_word != nullptr) {
      // A comment's source is its text and then the condition's word:
      // unquoted, the text would read back as names.
      std::fprintf(w.out, " \"%.*s\"%s", static_cast<int>(condition_word - source), source,
                   condition_word);
    } else if (source != nullptr) {
      std::fprintf(w.out, " %s", source);
    } else {
      if (p.elements != 0) std::fprintf(w.out, " %s", mnemonic(p.elements));
      std::fprintf(w.out, " %s", mnemonic(adverb));
      if (w.readback) std::fprintf(w.out, " %s", mnemonic(verb));
    }
  } else if (verb == NOOP && p.data_pointer != nullptr) {
    put(w, "\n ");
    indent(w, func - 1);
    std::fprintf(w.out, " %s", static_cast<const char *>(p.data_pointer));
  } else if (verb == NOOP && adverb == CONTEXT) {
    std::fprintf(w.out, " \"%s\"\n", source != nullptr ? source : "");
  } else if (verb == NOOP) {
    std::fprintf(w.out, " %s\n", shown);
  } else if (w.readback && source == nullptr && operator_form(verb)) {
    std::fprintf(w.out, " %s %s", mnemonic(adverb), mnemonic(verb));
  } else if (w.readback && bound_word != nullptr && bound_word(shown)) {
    std::fprintf(w.out, " ::%s", shown);
  } else {
    std::fprintf(w.out, " %s", shown);
  }
}

void function_cell(const writer &w, const pointer &p, int func) {
  put(w, "\n");
  indent(w, func);
  int arguments = p.element.function.arguments;
  unsigned locals = p.element.function.locals;
  if (arguments < 0) {
    const char *header = cell_text(&p);
    std::fprintf(w.out, " %s", header != nullptr ? header : ":");
  } else {
    if (locals != 0) std::fprintf(w.out, " VARS %u", locals);
    static const char *const valence[] = {" NILADIC", " MONADIC", " DYADIC", " TRIADIC"};
    if (arguments <= 3) {
      put(w, valence[arguments]);
    } else {
      std::fprintf(w.out, " ARGS %d", arguments);
      if (w.readback) put(w, " FUNCTION");  // "ARGS n" alone is no header
    }
    put(w, "\n");
    indent(w, func + 1);
  }
  const pointer *body = static_cast<const pointer *>(p.data_pointer);
  if (body != nullptr) {
    // Bounded by the block too, in case its END cell is missing.
    std::size_t cells = block_size(body) / sizeof(pointer);
    for (std::size_t i = 1; i < cells && body[i].type_details != 0; ++i) {
      cell_text_of(w, "", body[i], func + 1, true, false);
      poll_signals();
    }
  }
  if (p.type_details & ISOPERATOR) put(w, " OPERATOR");
  put(w, "\n");
  indent(w, func);
}

// Returns false for the early returns that leave the stream unflushed.
bool instruction(const writer &w, const pointer &p, int func, bool display) {
  switch (p.rank) {
    case LOCAL_VARIABLE:
    case LOCAL_ADDRESS: {
      const data *d = static_cast<const data *>(p.data_pointer);
      int64_t n = d != nullptr ? static_cast<int64_t>(static_cast<uint64_t>(d->Integer.number) + 1)
                               : 0;
      bool variable = p.rank == LOCAL_VARIABLE;
      if (display)
        std::fprintf(w.out, variable ? " . STACK VARIABLE:\t&%" PRId64 : " . STACK ADDRESS:\t&%" PRId64,
                     n);
      else
        std::fprintf(w.out, variable ? " &%" PRId64 : " @&%" PRId64, n);
      if (!display && w.readback) condition_mark(w, p);
      break;
    }
    case ADDRESS:
    case VARIABLE:
      name_cell(w, p, func, display);
      break;
    case LABEL: {
      const char *name = cell_text(&p);
      if (name == nullptr) name = "";
      if (display) {
        std::fprintf(w.out, " . LABEL:\t\t%s", name);
      } else {
        put(w, "\n");
        indent(w, func);
        std::fprintf(w.out, " @%s", name);
        if (w.readback) condition_mark(w, p);
      }
      break;
    }
    case UNUSED:
      put(w, " . Unused name!\n");
      break;
    case INVALID:
      put(w, " . Unused symbol!\n");
      break;
    case OPERATOR:
      operator_cell(w, p, func, display);
      break;
    case FUNCTION:
      function_cell(w, p, func);
      break;
    default:
      break;
  }
  return true;
}

void cell_text_of(const writer &w, const char *what, const pointer &p, int func, bool structured,
                  bool in_vector) {
  if (what != nullptr) put(w, what);
  bool display = !structured && func == 0;
  if (p.type_details & ISEMPTY) {
    bool chars = (p.type_details & HASASCII) != 0;
    if (w.readback && in_vector && structured) {
      put(w, chars ? " ''" : " ( )");  // #NIL is no element of a vector
    } else {
      indent(w, func);
      put(w, display ? "." : (w.readback && chars ? "''" : "#NIL"));
      if (w.readback) condition_mark(w, p);
      put(w, "\n");
    }
    PrintOut = 0;
    return;
  }
  bool flush = p.rank >= 0 ? value(w, p, func, structured, in_vector)
                           : instruction(w, p, func, display);
  if (flush) std::fflush(w.out);
}

}  // namespace

bool (*bound_word)(const char *word) = nullptr;

uint8_t Instructionlengths[TOKEN_CODES];

void initinstrlens() {
  for (std::size_t code = 0; code < TOKEN_CODES; ++code)
    Instructionlengths[code] = static_cast<uint8_t>(std::strlen(Instructions[code]));
}

bool disass(FILE *stream, const char *what, pointer point, int func, char structured) {
  writer w{stream, structured != 0};
  cell_text_of(w, what, point, func, structured != 0, false);
  return std::ferror(stream) == 0;
}
