// Writes scanner rules to standard output. `gen_rules spellings`: one rule
// per instruction spelling, in the table's order, whose action names the
// spelling by its index, and the rules of the state after WRAP and
// REFLECT. `gen_rules named` and `gen_rules named_elements`: the rules of
// the named constants of named.def at the top level and inside a vector.
//
// A run of blanks inside a spelling is matched up to LONG_GAP bytes; a
// longer one is read on by the rules written after the spellings, one for
// each place in a spelling where a run begins (loader/runs.h).
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "loader/mnemonics.h"
#include "loader/runs.h"

namespace {

bool plain_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

const char *const BLANKS = "[ \\t\\r\\n]";
const char *const GAP = "[ \\t\\r\\n\\x22\\x7c]";

// Letters and digits go in quotes; every other byte is written as \xHH so
// that no byte is read by flex as an operator.
std::string pattern(const std::string &text) {
  std::string out;
  bool quoted = false;
  for (unsigned char c : text) {
    if (plain_byte(c) != quoted) {
      out += '"';
      quoted = !quoted;
    }
    if (quoted) {
      out += static_cast<char>(c);
    } else if (c == ' ' || c == '\t') {
      out += c == ' ' ? BLANKS : GAP;
      out += "{0," + std::to_string(LONG_GAP) + "}";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (quoted) out += '"';
  return out;
}

bool has_runs(const char *text) {
  for (const char *p = text; *p; ++p)
    if (*p == ' ' || *p == '\t') return true;
  return false;
}

struct named {
  const char *text;
  bool negatable, element;
};
const named named_spellings[] = {
#define NAMED(text, type, subtype, bits, negatable, element) {text, negatable, element},
#include "loader/named.def"
#undef NAMED
};

// Two rules: the negatable spellings, which may follow a '-', and the
// rest. No spelling is another's with a '-' before it, so no two of them
// match the same text and their order does not matter.
void named_rules(bool elements) {
  std::printf(" /* The named constants%s, generated from loader/named.def. */\n",
              elements ? " that are elements" : "");
  std::string negatable, plain;
  for (const named &n : named_spellings) {
    if (elements && !n.element) continue;
    std::string &to = n.negatable ? negatable : plain;
    if (!to.empty()) to += '|';
    to += pattern(n.text);
  }
  const char *in_vector = elements ? "true" : "false";
  if (!negatable.empty())
    std::printf("\"-\"?(%s)/{NB} { KEEP(named_literal(yytext, %s)); }\n", negatable.c_str(),
                in_vector);
  if (!plain.empty())
    std::printf("(%s)/{NB} { KEEP(named_literal(yytext, %s)); }\n", plain.c_str(), in_vector);
}

void spelling_rules() {
  std::puts(" /* The instruction words, generated from loader/spellings.def. */");
  std::set<std::string> long_runs;
  for (std::size_t i = 0; i < spelling_count; ++i) {
    const spelling &s = spellings[i];
    bool after_modifier = s.action == word_action::modified;
    std::string rule = after_modifier ? "<AFTER_MODIFIER>" : "<INITIAL>";
    rule += pattern(s.text);
    if (s.bounded) rule += "/{NB}";
    std::printf("%s { %smnemonic_word(%s, %zu);%s }\n", rule.c_str(),
                after_modifier ? "BEGIN(INITIAL); " : "", has_runs(s.text) ? "word()" : "yytext",
                i, s.action == word_action::modifier ? " BEGIN(AFTER_MODIFIER);" : "");
    // Each place a run of blanks begins, with a full run there.
    std::string text = s.text;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] != ' ' && text[at] != '\t') continue;
      bool gap = text[at] == '\t';
      std::string full = std::string(gap ? GAP : BLANKS) + "{" + std::to_string(LONG_GAP) + "}";
      long_runs.insert("<INITIAL>" + pattern(text.substr(0, at)) + full + "/" + (gap ? GAP : BLANKS) +
                       " { long_run(run_class::" + (gap ? "gap" : "blanks") + ", yyleng - LONG_GAP); }");
    }
  }
  for (const std::string &rule : long_runs) std::puts(rule.c_str());
  // After WRAP or REFLECT only MASK may follow, after spaces; a newline
  // goes to the default word.
  std::puts("<AFTER_MODIFIER>\" \" { }");
  std::puts("<AFTER_MODIFIER>. { BEGIN(INITIAL); KEEP(modifier_refused()); }");
}

}  // namespace

int main(int argc, char **argv) {
  const char *what = argc == 2 ? argv[1] : "";
  if (std::strcmp(what, "spellings") == 0) spelling_rules();
  else if (std::strcmp(what, "named") == 0) named_rules(false);
  else if (std::strcmp(what, "named_elements") == 0) named_rules(true);
  else {
    std::fputs("usage: gen_rules spellings|named|named_elements\n", stderr);
    return 1;
  }
  return 0;
}
