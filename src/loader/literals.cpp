// Number literals and named constants, and the builders of constant cells.
#include "loader/literals.h"

#include <locale.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "loader/literal_cells.h"
#include "loader/source.h"
#include "loader/state.h"

namespace {

constexpr uint64_t SIGN_BIT = 0x8000000000000000u;
constexpr uint64_t PI_BITS = std::bit_cast<uint64_t>(PI);

constexpr uint64_t selector(int64_t n) { return static_cast<uint64_t>(n); }

}  // namespace

const named_spelling named_spellings[] = {
#define NAMED(text, type, subtype, bits, negatable, element) \
  {text, type, subtype, bits, negatable, element},
#include "loader/named.def"
#undef NAMED
};
const int named_spelling_count = sizeof named_spellings / sizeof named_spellings[0];

namespace {

// ---- Growing vector literals -------------------------------------------

int64_t &axis_length(pointer *cell) { return cell->shape_pointer[0].Integer.number; }

// ---- Permanent names of vector elements ---------------------------------

// The walkers count and release a name only on the element of a scalar, so
// a name inside a vector is a permanent text, made once per spelling.
char *permanent_name(const char *text) {
  static char *made[128];
  static int count = 0;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(made[i], text) == 0) return made[i];
  char *name = stringdup(text);
  make_permanent(name);
  if (count < static_cast<int>(sizeof made / sizeof made[0])) made[count++] = name;
  return name;
}

// ---- Conversion of number texts ----------------------------------------

// The conversion is the C library's, correctly rounded, and must not depend
// on the locale that the program runs under.
locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// One component at *p, which is moved past it. The scanner matched the text,
// so only its spellings arrive here; the conversion stops at the component
// letter that follows. An exponent after an infinity is left by the
// conversion and skipped here: it cannot change the value.
double component(const char *&p) {
  double v = to_double(p, &p);
  if (*p == 'E' || *p == 'e') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  return v;
}

// The working copy of a hypercomplex, polar or binary text: `q` when it
// fits, the scanner's own text otherwise, which is as good (only read).
const char *working_copy(const char *text) {
  std::size_t n = std::strlen(text);
  if (n >= sizeof q) return text;
  std::memcpy(q, text, n + 1);
  return q;
}

bool in_int64(double v) { return v >= -TWO_63 && v < TWO_63; }

// A number ready to be stored: its record's head, the kind it announces
// and its value.
struct literal_value {
  uint32_t type = INTEGER;
  uint16_t subtype = NUMBER_;
  uint16_t subdetail = 0;
  uint32_t has = HASINTEGER;
  int64_t integer = 0;
  uint8_t character = 0;
  double parts[8] = {};
};

literal_value integer_number(const char *text) {
  literal_value n;
  double v = to_double(text, nullptr);
  if (in_int64(v)) {
    n.integer = static_cast<int64_t>(v);
  } else {
    n.type = REAL;
    n.has = HASREAL;
    n.parts[0] = v;
  }
  return n;
}

literal_value real_number(const char *text) {
  literal_value n;
  n.type = REAL;
  n.has = HASREAL;
  const char *p = text;
  n.parts[0] = component(p);
  return n;
}

// The kind is that of the last part written: i is complex, j and k are a
// quaternion's, l to o an octonion's (p, q and r, s to v when polar).
void set_kind(literal_value &n, int last_part) {
  if (last_part == 1) {
    n.type = COMPLEX;
    n.has = HASCOMPLEX;
  } else if (last_part <= 3) {
    n.type = QUATERNION;
    n.has = HASQUATERNION;
  } else {
    n.type = OCTONION;
    n.has = HASOCTONION;
  }
}

// Components are split at their letters: i to o after the real part, p to v
// after the magnitude. A letter inside Inf, Infinity or nan is never one,
// since each component is read whole before its letter is looked at.
literal_value hypercomplex_number(const char *text, number_form form) {
  literal_value n;
  bool polar = form == number_form::polar;
  const char *p = working_copy(text);
  if (polar) {
    n.subtype = POLAR_;
    if (*p == 'd') {
      n.subdetail |= DEG_;
      ++p;
    }
  } else {
    n.subtype = CARTESIAN_;
    if (*p == '#') {
      n.subtype = NUMBER_;
      ++p;
    }
  }
  if (*p == 'r') {
    n.subdetail |= _r_;
    ++p;
  }
  char first = polar ? 'p' : 'i';
  n.parts[0] = component(p);
  int last_part = 1;
  while (*p >= first && *p < first + 7) {
    last_part = *p++ - first + 1;
    n.parts[last_part] = component(p);
  }
  set_kind(n, last_part);
  if (n.subdetail & DEG_) {
    // Degrees are divided first and then multiplied, by this very pi.
    for (int i = 1; i < 8; ++i) n.parts[i] = n.parts[i] / 180.0 * PI;
  }
  return n;
}

// The digits of a binary text and their value: leading zeros are skipped
// (a '|' is a zero that never is), then at most `limit` digits are taken,
// with message `number` when there are more.
uint64_t binary_value(const char *digits, std::size_t length, int limit, int32_t number) {
  std::size_t at = 0;
  while (at < length && digits[at] == '0') ++at;
  std::size_t significant = length - at;
  if (significant > static_cast<std::size_t>(limit)) {
    exception(number, nullptr, pc);
    significant = static_cast<std::size_t>(limit);
  }
  uint64_t v = 0;
  for (std::size_t i = 0; i < significant; ++i) v = (v << 1) | (digits[at + i] == '1' ? 1u : 0u);
  return v;
}

literal_value binary_number(const char *text, bool quoted, bool element) {
  const char *t = working_copy(text);
  if (quoted) ++t;
  const char *digits = t + 2;
  std::size_t length = std::strcspn(digits, "`");
  literal_value n;
  n.subtype = BINARY_;
  uint64_t v = binary_value(digits, length, quoted ? 8 : 64,
                            quoted ? errors::binary_character_too_long : errors::binary_too_long);
  if (quoted || (length <= 8 && !element)) {
    n.type = ASCII;
    n.has = HASASCII;
    n.character = static_cast<uint8_t>(v & 0xFF);
  } else {
    n.integer = static_cast<int64_t>(v);
  }
  return n;
}

// Writes the value into a record whose head is in place; an octonion's
// components go into a new counted block.
void store_value(data *d, const literal_value &n) {
  switch (n.type) {
    case ASCII:
      d->Ascii.character = n.character;
      return;
    case INTEGER:
      d->Integer.number = n.integer;
      return;
    case REAL:
      d->Real.number = n.parts[0];
      return;
    case COMPLEX:
      d->Complex.number = complex_number{n.parts[0], n.parts[1]};
      return;
    case QUATERNION:
      d->Quaternion.number = quaternion_number{n.parts[0], n.parts[1], n.parts[2], n.parts[3]};
      return;
    default: {
      octonion *o = static_cast<octonion *>(allocate_block(sizeof(octonion)));
      *o = octonion{n.parts[0], n.parts[1], n.parts[2], n.parts[3],
                    n.parts[4], n.parts[5], n.parts[6], n.parts[7]};
      d->Subarray.pointer = o;
      return;
    }
  }
}

void set_head(data *d, const literal_value &n) {
  d->Filler.type = n.type;
  d->Filler.subtype = n.subtype;
  d->Filler.subdetail = n.subdetail;
}

// A scalar at `pc`, then the room check; or an element of the vector at
// `pc`. The record is complete or not counted whenever an allocation fails.
void put(const literal_value &n, bool element) {
  if (element) {
    data *d = reserve_records(pc, 1);
    set_head(d, n);
    store_value(d, n);
    commit_records(pc, 1, n.has);
    return;
  }
  constant(pc, n.type);
  data *d = static_cast<data *>(pc->data_pointer);
  set_head(d, n);
  pc->type_details = ISSCALAR | n.has;
  store_value(d, n);
  advance_pc();
}

const named_spelling *find_spelling(const char *text) {
  for (int i = 0; i < named_spelling_count; ++i)
    if (std::strcmp(named_spellings[i].text, text) == 0) return &named_spellings[i];
  return nullptr;
}

}  // namespace

// ---- The builders --------------------------------------------------------

namespace {

// The common short forms, a sign and at most 15 digits with or without a
// point, converted without the library: the digits and the power of ten are
// both exact doubles, so one division rounds the quotient correctly, as the
// library does. False for any other form.
bool short_decimal(const char *text, double &v, const char **end) {
  static constexpr double tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char *p = text;
  bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  uint64_t digits = 0;
  int count = 0, places = 0;
  for (bool fraction = false;; ++p) {
    if (*p == '.' && !fraction) {
      fraction = true;
      continue;
    }
    if (*p < '0' || *p > '9') break;
    if (++count > 15) return false;
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    places += fraction;
  }
  // An exponent, a hexadecimal prefix or a spelled number is the library's.
  if (count == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') return false;
  double magnitude = static_cast<double>(digits) / tens[places];
  v = negative ? -magnitude : magnitude;
  if (end != nullptr) *end = p;
  return true;
}

}  // namespace

double to_double(const char *text, const char **end) {
  double fast = 0;
  if (short_decimal(text, fast, end)) return fast;
  char *stop = nullptr;
  locale_t c = c_locale();
  double v = c ? strtod_l(text, &stop, c) : std::strtod(text, &stop);
  if (end != nullptr) *end = stop;
  return v;
}

int constant(pointer *cell, uint32_t type) {
  data *d = allocate_records(1);
  *cell = pointer{};
  cell->rank = SCALAR;
  cell->elements = 1;
  cell->data_pointer = d;
  d->Filler.type = type;
  d->Filler.subtype = NUMBER_;
  return 0;
}

int named_constant(pointer *cell, uint32_t type, uint32_t subtype, uint32_t subdetail,
                   const char *yytext) {
  constant(cell, type);
  data *d = static_cast<data *>(cell->data_pointer);
  d->Filler.subtype = static_cast<uint16_t>(subtype);
  d->Filler.name_pointer = stringdup(yytext);
  d->Filler.subdetail = static_cast<uint16_t>(subdetail);
  return 0;
}

int named_vector_constant(pointer *cell, uint32_t has, uint32_t type, uint32_t subtype,
                          uint32_t subdetail, const char *yytext) {
  char *name = permanent_name(yytext);
  data *d = reserve_records(cell, 1);
  d->Filler.type = type;
  d->Filler.subtype = static_cast<uint16_t>(subtype);
  d->Filler.subdetail = static_cast<uint16_t>(subdetail);
  d->Filler.name_pointer = name;
  commit_records(cell, 1, has);
  return 0;
}

void make_vector_cell(pointer *cell) {
  data *shape = make_shape({0});
  *cell = pointer{};
  cell->rank = VECTOR;
  cell->type_details = ISVECTOR;
  cell->shape_pointer = shape;
  cell->element.depth = 1;
  cell->Named_Union.Processor_Domain = {0, 0xFFFFFFFFu};
}

data *reserve_records(pointer *cell, uint32_t n) {
  if (cell->elements > MOST_ELEMENTS - n) {
    // No value holds more elements than its count can say.
    exception(errors::implementation_restriction, nullptr, pc);
    abandon_unit(errors::implementation_restriction);
  }
  std::size_t want = (static_cast<std::size_t>(cell->elements) + n) * sizeof(data);
  if (cell->data_pointer == nullptr) {
    cell->data_pointer = allocate_records(n);
  } else if (std::size_t size = block_size(cell->data_pointer); size < want) {
    // A literal's block is held once, so it is resized in place or moved;
    // it grows by doubling, so that a long literal is not copied over and
    // over, and fit_records gives back the rest when it closes.
    std::size_t grown = std::max(want, 2 * size);
    // The pages of a large block are put in place until an interrupt.
    build_elements(grown >= LONG_BUILDING * sizeof(data), [&] {
      cell->data_pointer = Reallocate(cell->data_pointer, static_cast<int64_t>(grown));
    });
  }
  data *first = static_cast<data *>(cell->data_pointer) + cell->elements;
  std::memset(static_cast<void *>(first), 0, n * sizeof(data));
  return first;
}

void fit_records(pointer *cell) {
  if (cell->data_pointer == nullptr) return;
  std::size_t want = static_cast<std::size_t>(cell->elements) * sizeof(data);
  if (block_size(cell->data_pointer) > want)
    cell->data_pointer = Reallocate(cell->data_pointer, static_cast<int64_t>(want));
}

void commit_records(pointer *cell, uint32_t n, uint32_t has) {
  if (has != 0) {
    if (cell->type_details & HAS & ~has) cell->type_details |= COMPLEXED;
    cell->type_details |= has;
  }
  cell->elements += n;
  axis_length(cell) += n;
  cell->Named_Union.Processor_Domain.last += n;
}

// ---- The scanner's actions -----------------------------------------------

void number_literal(char *text, number_form form, bool element) {
  fix_sign(text);
  switch (form) {
    case number_form::integer:
      put(integer_number(text), element);
      return;
    case number_form::real:
      put(real_number(text), element);
      return;
    case number_form::binary:
      put(binary_number(text, false, element), element);
      return;
    case number_form::binary_character:
      put(binary_number(text, true, element), element);
      return;
    default:
      put(hypercomplex_number(text, form), element);
      return;
  }
}

void named_literal(const char *text, bool element) {
  bool negated = text[0] == '-';
  const named_spelling *s = find_spelling(negated ? text + 1 : text);
  if (s == nullptr || (negated && !s->negatable) || (element && !s->element)) {
    // The rules and the table disagree: nothing to build.
    exception(errors::impossible_case, nullptr, pc);
    return;
  }
  uint64_t bits = negated ? s->bits ^ SIGN_BIT : s->bits;
  uint32_t has = s->type == REAL ? HASREAL : HASINTEGER;
  data *d;
  if (element) {
    named_vector_constant(pc, has, s->type, s->subtype, NAMED, text);
    d = static_cast<data *>(pc->data_pointer) + (pc->elements - 1);
  } else {
    named_constant(pc, s->type, s->subtype, NAMED, text);
    d = static_cast<data *>(pc->data_pointer);
    pc->type_details = ISSCALAR | has;
  }
  if (s->type == REAL)
    d->Real.number = std::bit_cast<double>(bits);
  else
    d->Integer.number = static_cast<int64_t>(bits);
  if (!element) advance_pc();
}

void nil_literal() {
  make_vector_cell(pc);
  pc->type_details = ISVECTOR | ISEMPTY;
  pc->element.depth = 0;
  pc->Named_Union.Processor_Domain = {0, 0};
  advance_pc();
}

void vector_character(uint8_t c) {
  data *d = reserve_records(pc, 1);
  d->Ascii.type = ASCII;
  d->Ascii.character = c;
  commit_records(pc, 1, HASASCII);
}
