// Instruction text: name, address, local, label, operator and function
// cells, as program text and as display text, and the mnemonic lengths.
//
// Program text written by a top-level call with `structured` set must read
// back through the loader as the same cells. Where the plain layout would
// read back as something else, that text is written in a form that does
// not; display text keeps the plain layout:
// - every cell that carries a condition is followed by its IF_YES or
//   IF_NO: names, locals and labels alike; a conditional comment keeps
//   its quotes;
// - a header with an argument count but no valence word ends in FUNCTION;
// - a scan or reduction cell without its source text names its function;
//   a conditional one without source text ends in its IF_YES or IF_NO;
// - a name that is no plain identifier is framed by the bytes 0x02 and 0x03;
// - an instruction word bound as a name is written after "::".
#include <cinttypes>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/tokens.h"
#include "printers/disass.h"
#include "printers/writer.h"

namespace printing {

namespace {

constexpr uint16_t FUNCTION_ADVERB = 0xFFFB;  // FUNCTION's rank as 16 bits

const char *mnemonic(uint32_t code) { return code < TOKEN_CODES ? Instructions[code] : ""; }

// How a name cell's scope is written: the words display text shows, and
// the mark that leads the name in program text, after an `@` for an
// address and after a blank for a variable.
struct scope_text {
  const char *label, *second_label, *mark, *spaced_mark;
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

void name_cell(const writer &w, const pointer &p, int level, bool display) {
  const char *name = cell_text(&p);
  if (name == nullptr) name = "";
  scope_text s = scope_of(p);
  bool address = p.rank == ADDRESS;
  if (display) {
    std::fprintf(w.out, "%s%s%s%s%s", s.label, s.second_label,
                 address ? " ADDRESS:\t" : " VARIABLE:\t", address ? s.mark : s.spaced_mark, name);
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
    indent(w, level);
    if (framed) {
      std::fprintf(w.out, "%s\x02%s%s", prefixed ? " " : "", s.mark, name);
    } else {
      std::fprintf(w.out, "%s%s", s.spaced_mark, name);
    }
  }
  if (framed) std::fputc(0x03, w.out);
  if (w.readback) condition_mark(w, p);
}

// A scan, reduction or outer product: its adverb is the function it applies.
bool applies_function(uint16_t verb) {
  return verb == OUTERPRODUCT || (verb >= SCAN && verb <= REDUCENWISELASTAXIS);
}

void operator_cell(const writer &w, const pointer &p, int level, bool display) {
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
      indent(w, level);
    }
    return;
  }
  if (display) {
    if (verb == PRINT) {
      std::fprintf(w.out, " . OPERATOR:\t\t%s\n", shown);
    } else if (applies_function(verb)) {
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
    indent(w, level - 1);
    std::fprintf(w.out, " %s", static_cast<const char *>(p.data_pointer));
  } else if (verb == NOOP && adverb == CONTEXT) {
    std::fprintf(w.out, " \"%s\"\n", source != nullptr ? source : "");
  } else if (verb == NOOP) {
    std::fprintf(w.out, " %s\n", shown);
  } else if (w.readback && source == nullptr && applies_function(verb)) {
    std::fprintf(w.out, " %s %s", mnemonic(adverb), mnemonic(verb));
  } else if (w.readback && bound_word != nullptr && bound_word(shown)) {
    std::fprintf(w.out, " ::%s", shown);
  } else {
    std::fprintf(w.out, " %s", shown);
  }
}

void function_cell(const writer &w, const pointer &p, int level) {
  put(w, "\n");
  indent(w, level);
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
    indent(w, level + 1);
  }
  const pointer *body = static_cast<const pointer *>(p.data_pointer);
  if (body != nullptr) {
    // Bounded by the block too, in case its END cell is missing.
    std::size_t cells = block_size(body) / sizeof(pointer);
    for (std::size_t i = 1; i < cells && body[i].type_details != 0; ++i) {
      cell_text_of(w, "", body[i], level + 1, true, false);
      poll_signals();
    }
  }
  if (p.type_details & ISOPERATOR) put(w, " OPERATOR");
  put(w, "\n");
  indent(w, level);
}

}  // namespace

void instruction_text(const writer &w, const pointer &p, int level, bool display) {
  switch (p.rank) {
    case LOCAL_VARIABLE:
    case LOCAL_ADDRESS: {
      // Locals are numbered from 1 as the loader reads them, from 0 as stored.
      const data *d = static_cast<const data *>(p.data_pointer);
      int64_t number =
          d != nullptr ? static_cast<int64_t>(static_cast<uint64_t>(d->Integer.number) + 1) : 0;
      bool variable = p.rank == LOCAL_VARIABLE;
      if (display)
        std::fprintf(w.out, variable ? " . STACK VARIABLE:\t&%" PRId64 : " . STACK ADDRESS:\t&%" PRId64,
                     number);
      else
        std::fprintf(w.out, variable ? " &%" PRId64 : " @&%" PRId64, number);
      if (!display && w.readback) condition_mark(w, p);
      break;
    }
    case ADDRESS:
    case VARIABLE:
      name_cell(w, p, level, display);
      break;
    case LABEL: {
      const char *name = cell_text(&p);
      if (name == nullptr) name = "";
      if (display) {
        std::fprintf(w.out, " . LABEL:\t\t%s", name);
      } else {
        put(w, "\n");
        indent(w, level);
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
      operator_cell(w, p, level, display);
      break;
    case FUNCTION:
      function_cell(w, p, level);
      break;
    default:
      break;
  }
}

}  // namespace printing

bool (*bound_word)(const char *word) = nullptr;

uint8_t Instructionlengths[TOKEN_CODES];

void initinstrlens() {
  for (std::size_t code = 0; code < TOKEN_CODES; ++code)
    Instructionlengths[code] = static_cast<uint8_t>(std::strlen(Instructions[code]));
}
