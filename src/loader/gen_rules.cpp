// Writes the scanner rules of every spelling to standard output: one rule
// per spelling, in the table's order, whose action names the spelling by its
// index, and the rules of the state after WRAP and REFLECT.
#include <cstdio>

#include "loader/mnemonics.h"

namespace {

bool plain_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Letters and digits go in quotes; every other byte is written as \xHH so
// that no byte is read by flex as an operator.
void write_pattern(const char *text) {
  bool quoted = false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    if (plain_byte(*p) != quoted) {
      std::putchar('"');
      quoted = !quoted;
    }
    if (quoted)
      std::putchar(*p);
    else if (*p == ' ')
      std::fputs("[ \\t\\r\\n]*", stdout);
    else if (*p == '\t')
      std::fputs("[ \\t\\r\\n\\x22\\x7c]*", stdout);
    else
      std::printf("\\x%02x", *p);
  }
  if (quoted) std::putchar('"');
}

}  // namespace

int main() {
  std::puts(" /* The instruction words, generated from loader/spellings.def. */");
  for (std::size_t i = 0; i < spelling_count; ++i) {
    const spelling &s = spellings[i];
    bool after_modifier = s.action == word_action::modified;
    std::fputs(after_modifier ? "<AFTER_MODIFIER>" : "<INITIAL>", stdout);
    write_pattern(s.text);
    if (s.bounded) std::fputs("/{NB}", stdout);
    std::printf(" { %smnemonic_word(yytext, %zu);%s }\n", after_modifier ? "BEGIN(INITIAL); " : "",
                i, s.action == word_action::modifier ? " BEGIN(AFTER_MODIFIER);" : "");
  }
  // After WRAP or REFLECT only MASK may follow, after spaces; a newline
  // goes to the default word.
  std::puts("<AFTER_MODIFIER>\" \" { }");
  std::puts("<AFTER_MODIFIER>. { BEGIN(INITIAL); modifier_refused(); }");
  return 0;
}
