/*
 * Spells a cell as text by walking it recursively and appending to one string. TOAddr sizes a
 * buffer and copies the finished text into a block; TOAddr1 cuts the string to a position and
 * starts the walk. There, key chooses a form by the empty flag and the rank, and function bodies
 * and subarrays lead back into key one nesting level deeper. That level decides whether character
 * data is quoted, and the string's current length decides whether an operator is preceded by a
 * space, so both belong to the result.
 */
#include "foundation/keytext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"

void swap_addressnames() {}

// Sixteen digits, a sign and the zero byte make the 18 bytes needed. The lowest digit comes first:
// 26 is 0x1A, so it gives "JA", and -1 gives "-A".
int itox(char *str, long i) {
  int n = 0;
  // The magnitude as unsigned, so that the most negative number has one.
  uint64_t m = static_cast<uint64_t>(i);
  if (i < 0) {
    str[n++] = '-';
    m = 0 - m;
  }
  // The test comes after the digit, so zero still writes one character, "@".
  do {
    str[n++] = static_cast<char>('@' + (m & 15));
    m >>= 4;
  } while (m != 0);
  str[n] = 0;
  return n;
}

// Writes the exponent e, a colon, and the hex digits of |r| / 2^(e+4), highest first. For 2.5 the
// logarithm is cut to 0, so e is 0; 2.5 / 16 gives the digits 2 and 8, and the text is "@:BH".
// Zero must not come here, since its logarithm is infinite and has no int value.
int rtox(char *str, double r) {
  double a = std::fabs(r);
  // The logarithm is cut before the division: the key depends on exactly this e.
  double cut = std::trunc(std::log(a));
  int e = static_cast<int>(std::trunc(cut / 0.6931471805599453));
  int n = itox(str, e);
  str[n++] = ':';
  if (r < 0) str[n++] = '-';
  // ldexp, not a division by 2^(e+4): that power overflows for huge reals.
  double m = std::ldexp(a, -(e + 4));
  // |r| / 2^e stays below 6, so each digit fits 0 to 15, and it stays above 1/8, so 16 digits hold
  // all 53 bits of a double. Stopping at zero leaves out trailing zero digits.
  for (int k = 0; k < 16; ++k) {
    m *= 16;
    int digit = static_cast<int>(m);
    str[n++] = static_cast<char>('@' + digit);
    m -= digit;
    if (m == 0) break;
  }
  str[n] = 0;
  return n;
}

// A whole number is spelled as itox spells the integer, so 3.0 gives "C" and negative zero gives
// "@" like zero. The bound keeps the cast to long in range. Positive infinity gives an empty text
// and negative infinity a lone "-".
int realtox(char *str, double r) {
  int n = 0;
  if (std::isnan(r)) {
    str[n++] = 'X';
  } else if (std::isinf(r)) {
    if (r < 0) str[n++] = '-';
  } else if (std::trunc(r) == r && std::fabs(r) < TWO_63) {
    return itox(str, static_cast<long>(r));
  } else {
    return rtox(str, r);
  }
  str[n] = 0;
  return n;
}

namespace {

constexpr uint16_t FUNCTION_ADVERB = 0xFFFB;  // FUNCTION's rank as 16 bits
constexpr std::size_t PER_ELEMENT = 136;

void put_hex(std::string &s, long i) {
  char t[24];
  s.append(t, static_cast<std::size_t>(itox(t, i)));
}

// An index past the table (a damaged or foreign cell) contributes nothing.
void put_entry(std::string &s, unsigned code) {
  if (code >= TOKEN_CODES) return;
  char t[2];
  std::memcpy(t, &Addressnames[code], 2);
  s.append(t, 2);
}

// Declared ahead because the calls form a cycle: key calls value_key, which calls element, which
// calls key again for a subarray.
void key(std::string &s, const pointer &p, int func);

void put_component(std::string &s, double r) {
  char t[48];
  s.append(t, static_cast<std::size_t>(realtox(t, r)));
}

// Components joined by separator letters, trailing zeros left out.
void put_components(std::string &s, const double *c, int count, bool polar) {
  int last = 0;
  for (int k = 1; k < count; ++k)
    if (c[k] != 0) last = k;
  const char *separators = polar ? "pqrstuv" : "ijklmno";
  for (int k = 0; k <= last; ++k) {
    if (k > 0) s += separators[k - 1];
    put_component(s, c[k]);
  }
}

void element(std::string &s, const data &d, int func) {
  char t[24];
  switch (record_type(&d)) {
    case ASCII:
      s += '\'';
      s += static_cast<char>(d.Ascii.character);
      s += '\'';
      return;
    case UNI_CODE:
      std::snprintf(t, sizeof t, "'%X'", static_cast<unsigned>(d.Unicode.character));
      s += t;
      return;
    // INTEGER and REAL share the backslash, and realtox hands whole numbers to itox, so integer 3
    // and real 3.0 both give "\C".
    case INTEGER:
      s += '\\';
      put_hex(s, d.Integer.number);
      return;
    case REAL: {
      double r = d.Real.number;
      s += '\\';
      // Infinity is caught here because realtox would write no letter for it.
      if (std::isinf(r))
        s += r < 0 ? "-Z" : "Z";
      else
        put_component(s, r);
      return;
    }
    case COMPLEX:
    case QUATERNION:
    case OCTONION: {
      uint16_t subtype = d.Complex.subtype;
      // A polar value holds its magnitude and angles already: they are
      // written as they are.
      bool polar = subtype == POLAR_;
      s += '\\';
      if (subtype == NUMBER_) s += '#';
      double c[8];
      int count;
      if (record_type(&d) == COMPLEX) {
        complex_number z = d.Complex.number;
        c[0] = z.real, c[1] = z.imaginary, count = 2;
      } else if (record_type(&d) == QUATERNION) {
        quaternion_number q = d.Quaternion.number;
        c[0] = q.real, c[1] = q.i, c[2] = q.j, c[3] = q.k, count = 4;
      } else {
        // Starts as all zeros, so an octonion without storage is spelled as zero.
        octonion o{};
        if (d.Subarray.pointer != nullptr) o = *static_cast<const octonion *>(d.Subarray.pointer);
        c[0] = o.real, c[1] = o.i, c[2] = o.j, c[3] = o.k;
        c[4] = o.l, c[5] = o.m, c[6] = o.n, c[7] = o.o, count = 8;
      }
      put_components(s, c, count, polar);
      return;
    }
    case SUBARRAY:
      s += '(';
      if (d.Subarray.pointer != nullptr)
        key(s, *static_cast<const pointer *>(d.Subarray.pointer), func + 1);
      s += ')';
      return;
    default:
      s += "??? ";
      return;
  }
}

void operator_key(std::string &s, const pointer &p) {
  // The parity is that of the whole string, including what stood before this cell, so the same
  // operator may or may not gain a space depending on where it lands. Table entries are two
  // characters each, so those that follow stay aligned.
  if (s.size() % 2 != 0) s += ' ';  // codes start at even positions
  unsigned verb = p.element.operator_.verb;
  unsigned adverb = p.element.operator_.adverb;
  switch (verb) {
    case OUTERPRODUCT:
    case SCAN:
    case SCANAXIS:
    case SCANLASTAXIS:
    case REDUCE:
      // These four adverbs have a fixed pair that covers the verb too; others write the adverb's
      // entry, then the verb's.
      if (adverb == ADD) {
        s += "Us";
      } else if (adverb == MULTIPLY) {
        s += "Rp";
      } else if (adverb == AND) {
        s += "La";
      } else if (adverb == OR) {
        s += "Na";
      } else {
        put_entry(s, adverb);
        put_entry(s, verb);
      }
      return;
    case REDUCEAXIS:
    case REDUCELASTAXIS:
    case REDUCENWISE:
    case REDUCENWISEAXIS:
    case REDUCENWISELASTAXIS:
      put_entry(s, adverb);
      put_entry(s, verb);
      return;
    case MASK:
      if (adverb != 0) put_entry(s, adverb);
      put_entry(s, verb);
      return;
    case CHECK:
      put_entry(s, verb);
      if (p.data_pointer != nullptr) {
        const char *text = static_cast<const char *>(p.data_pointer);
        // The element count bounds the scan, so this text needs no zero byte. The NOOP text below
        // is read up to its zero byte and must have one.
        s.append(text, strnlen(text, p.elements));
      }
      return;
    case NOOP:
      if (p.data_pointer != nullptr) s += static_cast<const char *>(p.data_pointer);
      return;
    case IF_YES:
    case IF_NO:
      if (adverb != FUNCTION_ADVERB) {
        // Here the element count holds another instruction code, written before the adverb's; 0
        // means there is none.
        if (p.elements != 0) put_entry(s, p.elements);
        put_entry(s, adverb);
      }
      put_entry(s, verb);
      return;
    default:
      put_entry(s, verb);
      return;
  }
}

// Writes the locals if there are any, the valence, the body's cells and a closing semicolon. Two
// locals and two arguments begin "vABdY"; five arguments give "aREfU".
void function_key(std::string &s, const pointer &p, int func) {
  unsigned locals = p.element.function.locals;
  int arguments = p.element.function.arguments;
  if (locals != 0) {
    s += "vA";
    put_hex(s, locals);
  }
  if (arguments < 0) {
    s += "fU";
  } else if (arguments <= 3) {
    static const char *const valence[] = {"nI", "mO", "dY", "tR"};
    s += valence[arguments];
  } else {
    s += "aR";
    put_hex(s, arguments);
    s += "fU";
  }
  const pointer *body = static_cast<const pointer *>(p.data_pointer);
  if (body != nullptr) {
    // Bounded by the block too, in case its END cell is missing.
    std::size_t cells = block_size(body) / sizeof(pointer);
    // Starts at 1, so the body's first cell is not part of the key; a cell whose type_details is 0
    // ends the body.
    for (std::size_t i = 1; i < cells && body[i].type_details != 0; ++i)
      key(s, body[i], func + 1);
  }
  s += ';';
  if (p.type_details & ISOPERATOR) s += "oP";
}

void value_key(std::string &s, const pointer &p, int func) {
  const data *d = static_cast<const data *>(p.data_pointer);
  if (d == nullptr) return;  // no elements, no text
  uint32_t td = p.type_details;
  // Plain character data is written as bare characters at level 0 and within one pair of quotes
  // when nested, instead of quoting each character as element does.
  if ((td & HASASCII) && !(td & (COMPLEXED | STRUCTURED))) {
    if (func > 0) s += '\'';
    for (uint32_t i = 0; i < p.elements; ++i) {
      if (record_type(&d[i]) == ASCII)
        s += static_cast<char>(d[i].Ascii.character);
      else
        element(s, d[i], func);  // a record the flags do not announce
    }
    if (func > 0) s += '\'';
  } else {
    const char *open = "", *close = "";
    if (td & ISSCALAR)
      open = "`", close = ")`";
    else if (p.element.depth != 0)
      open = "(", close = ")";
    s += open;
    for (uint32_t i = 0; i < p.elements; ++i) element(s, d[i], func);
    s += close;
  }
  // Elements are written in one run, so the shape is what tells a 2 by 3 array, ending in
  // "[$B$C]", from a 3 by 2 one, ending in "[$C$B]".
  if (p.rank >= 2 && !(td & ISSCALAR)) {
    s += '[';
    if (p.shape_pointer != nullptr)
      for (int32_t k = 0; k < p.rank; ++k) {
        s += '$';
        put_hex(s, p.shape_pointer[k].Integer.number);
      }
    s += ']';
  }
  if (td & CONDITIONAL) s += (td & YES) ? "?y" : "?n";
}

void name_text(std::string &s, const pointer &p) {
  if (const char *name = cell_text(&p)) s += name;
  // The space marks where the name ends, so that the next cell's text does not run into it.
  s += ' ';
}

// Numbers are written from 1: a stored 0, or a cell without data, gives "&A" for a local variable.
long local_number(const pointer &p) {
  const data *d = static_cast<const data *>(p.data_pointer);
  uint64_t n = d != nullptr ? static_cast<uint64_t>(d->Integer.number) : 0;
  return static_cast<long>(n + 1);  // wraps rather than overflows
}

void key(std::string &s, const pointer &p, int func) {
  // Tested before the rank, so an empty cell gives "." whatever its rank is.
  if (p.type_details & ISEMPTY) {
    s += '.';
    return;
  }
  switch (p.rank) {
    case LOCAL_VARIABLE:
      s += '&';
      put_hex(s, local_number(p));
      return;
    case LOCAL_ADDRESS:
      s += "@&";
      put_hex(s, local_number(p));
      return;
    case ADDRESS:
    case LABEL:
      s += '@';
      name_text(s, p);
      return;
    case VARIABLE:
      switch (p.element.operator_.adverb) {
        case SAIG:
          s += '_';
          break;
        case SAIL:
          s += '$';
          break;
        case SLIL:
          s += '.';
          break;
        default:
          break;
      }
      name_text(s, p);
      return;
    case UNUSED:
      s += 'X';
      return;
    case INVALID:
      s += 'Y';
      return;
    case OPERATOR:
      operator_key(s, p);
      return;
    case FUNCTION:
      function_key(s, p, func);
      return;
    default:
      // Ranks from 0 up are values; a negative rank without a case above adds nothing.
      if (p.rank >= 0) value_key(s, p, func);
      return;
  }
}

}  // namespace

unsigned long TOAddr1(const pointer &point, int func, std::string &strspace,
                      unsigned long pos) {
  try {
    // Inside the try because padding can need memory too. An odd `pos` also shifts the parity
    // operator_key looks at, so a key built there can differ by a space from one built at 0.
    strspace.resize(pos);
    key(strspace, point, func);
  } catch (const std::bad_alloc &) {
    exceptionjump(errors::out_of_storage);
  }
  return strspace.size();
}

char *TOAddr(const pointer &point, int func) {
  std::string text;
  // Room for ordinary keys at once; the cap keeps a huge value's hint from
  // failing where the key itself might fit.
  std::size_t elements = point.elements != 0 ? point.elements : 1;
  try {
    // Only a first guess, at most 136 * 4096 = 557056 bytes; a longer key makes the string grow
    // inside TOAddr1, which handles running out of memory itself.
    text.reserve(PER_ELEMENT * std::min<std::size_t>(elements, 4096));
  } catch (const std::bad_alloc &) {
    exceptionjump(errors::out_of_storage);
  }
  unsigned long n = TOAddr1(point, func, text, 0);
  char *block = static_cast<char *>(allocate_block(n + 1));
  std::memcpy(block, text.data(), n);  // zero bytes in the key included
  block[n] = 0;
  return block;
}
