// The instruction words: every spelling through the real scanner, and the
// words that write more than one cell, rewrite the cell before them or
// change the loader's state.
#include <cmath>
#include <string>

#include "foundation/tokens.h"
#include "loader_internals.h"
#include "loader_support.h"

namespace {

// The word as written: each blank of the spelling becomes `blanks`, each
// tab `bars`.
std::string written(const char *text, const std::string &blanks, const std::string &bars) {
  std::string w;
  for (const char *p = text; *p; ++p) {
    if (*p == ' ')
      w += blanks;
    else if (*p == '\t')
      w += bars;
    else
      w += *p;
  }
  return w;
}

std::string text_of(const pointer &c) { return cell_text(&c) ? cell_text(&c) : "(none)"; }

// What is wrong with `c` as the instruction cell `verb` with `adverb` and
// kept text `text`; empty when nothing.
std::string instruction_mismatch(const pointer &c, uint16_t verb, uint16_t adverb,
                                 const std::string &text, uint32_t flags = ISOPERATOR) {
  if (c.rank != OPERATOR) return "rank " + std::to_string(c.rank);
  if (c.type_details != flags) return "flags " + std::to_string(c.type_details);
  if (c.element.operator_.verb != verb) return "verb " + std::to_string(c.element.operator_.verb);
  if (c.element.operator_.adverb != adverb)
    return "adverb " + std::to_string(c.element.operator_.adverb);
  if (text_of(c) != text) return "text '" + text_of(c) + "'";
  if (c.Named_Union.ConText != nullptr || c.data_pointer != nullptr) return "holds more";
  return "";
}

std::string operand_mismatch(const pointer &c, uint32_t kind, double value) {
  if (c.rank != SCALAR || c.type_details != (ISSCALAR | kind) || c.elements != 1 ||
      c.shape_pointer != nullptr || c.element.depth != 0 || c.Named_Union.ConText != nullptr)
    return "operand cell";
  const data *d = static_cast<const data *>(c.data_pointer);
  if (d->Filler.subtype != OPERATION_ || d->Filler.subdetail != FIXED ||
      d->Filler.name_pointer != nullptr)
    return "operand record";
  double number = kind == HASINTEGER ? static_cast<double>(d->Integer.number) : d->Real.number;
  int32_t type = kind == HASINTEGER ? INTEGER : REAL;
  if (record_type(d) != type || number != value)
    return "operand " + std::to_string(number);
  return "";
}

class Spellings : public Loading {
 protected:
  // Assembles word `w` of spelling `s` in its setting, with `after` right
  // after it, and says what is wrong with the cells it made. `exact` also
  // checks that nothing else was made or said.
  std::string read(const spelling &s, const std::string &w, const std::string &after, bool exact) {
    const std::string ops = "+ ";
    std::string prefix, suffix = " .";
    switch (s.action) {
      case word_action::operator_form:
      case word_action::conditional:
        prefix = ops;
        break;
      case word_action::modifier:
        suffix = " MASK .";
        break;
      case word_action::modified:
        prefix = "WRAP ";
        break;
      case word_action::override_:
        suffix = "ADD .";  // a letter right after it
        break;
      default:
        break;
    }
    stepping = s.action == word_action::break_;
    tamrin_op = 0;
    int64_t n = assemble(prefix + w + after + suffix);
    if (exact && (!err.empty() || !out.empty())) return "said '" + err + out + "'";
    const pointer *c = cells();
    int64_t cells_made = 1;
    std::string wrong;
    uint16_t code = s.code;
    switch (s.action) {
      case word_action::plain:
      case word_action::assigning:
      case word_action::run:
        wrong = instruction_mismatch(c[0], code, static_cast<uint16_t>(s.operand), w);
        break;
      case word_action::selector:
      case word_action::power_of:
      case word_action::root_of: {
        double value = s.action == word_action::root_of ? 1.0 / s.operand : s.operand;
        wrong = operand_mismatch(c[0], s.action == word_action::selector ? HASINTEGER : HASREAL,
                                 value);
        if (wrong.empty()) wrong = instruction_mismatch(c[1], code, 0, w);
        cells_made = 2;
        break;
      }
      case word_action::second_cell:
        wrong = instruction_mismatch(c[0], code, 0, w);
        if (wrong.empty())
          wrong = instruction_mismatch(c[1], static_cast<uint16_t>(s.operand), 0, "");
        cells_made = 2;
        break;
      case word_action::operator_form:
        wrong = instruction_mismatch(c[0], code, ADD, ops + w);
        break;
      case word_action::conditional:
        wrong = instruction_mismatch(c[0], code, ADD, ops + w,
                                     ISOPERATOR | CONDITIONAL | (code == IF_YES ? YES : 0u));
        if (wrong.empty() && c[0].elements != 0) wrong = "elements";
        break;
      case word_action::modifier:
        wrong = instruction_mismatch(c[0], MASK, code, w + " MASK");
        break;
      case word_action::modified:
        wrong = instruction_mismatch(c[0], code, WRAP, "WRAP " + w);
        break;
      case word_action::override_:
        wrong = instruction_mismatch(c[0], ADD, 0, "ADD");
        break;
      case word_action::break_:
        if (n != 0) wrong = "not abandoned";
        if (stepping) wrong = "still stepping";
        cells_made = -1;
        break;
    }
    if (wrong.empty() && exact && n != cells_made + 1) wrong = "count " + std::to_string(n);
    return wrong;
  }
};

// Every spelling, with its blanks written as nothing, one blank and a run
// of blanks and newlines: the cells it makes, its kept text, and whether a
// letter right after it keeps it from being that word.
TEST_F(Spellings, EveryWordMakesItsCells) {
  const std::string blanks[] = {"", " ", " \t\r\n "};
  const std::string bars[] = {"", "|", "\" |\n\""};
  for (std::size_t i = 0; i < spelling_count; ++i) {
    const spelling &s = spellings[i];
    bool gaps = std::string(s.text).find_first_of(" \t") != std::string::npos;
    for (int v = 0; v < (gaps ? 3 : 1); ++v) {
      std::string w = written(s.text, gaps ? blanks[v] : " ", gaps ? bars[v] : " ");
      SCOPED_TRACE("spelling " + std::to_string(i) + " '" + w + "'");
      EXPECT_EQ(read(s, w, "", true), "");
      if (s.action == word_action::override_) continue;  // shown above: "::ADD"
      bool read_with_letter = read(s, w, "x", false).empty();
      EXPECT_EQ(read_with_letter, !s.bounded);
    }
  }
}

TEST(SpellingTable, EachTextOnce) {
  for (std::size_t i = 0; i < spelling_count; ++i)
    for (std::size_t j = i + 1; j < spelling_count; ++j)
      if (std::string(spellings[i].text) == spellings[j].text) {
        EXPECT_NE(spellings[i].action == word_action::modified,
                  spellings[j].action == word_action::modified)
            << spellings[i].text;
      }
}

// The glyph bytes, alone and after 0xB0, and the ASCII glyphs after 0xB0.
// NIHIL: no word of that spelling.
TEST(SpellingTable, GlyphBytes) {
  struct Glyph {
    const char *text;
    uint16_t code;
  };
  const Glyph glyphs[] = {
      {"\xA9", LOGARITHM},         {"\xB0\xA9", NATURALLOG},
      {"\xAD", MATCH},             {"\xB0\xAD", DEPTH},
      {"\xB1", CIRCULAR},          {"\xB0\xB1", PITIMES},
      {"\xB2", EXPANDLASTAXIS},    {"\xB0\xB2", NIHIL},
      {"\xB3", REPLICATELASTAXIS}, {"\xB0\xB3", NIHIL},
      {"\xB6", GRADEUPCOLLATING},  {"\xB0\xB6", GRADEUP},
      {"\xB7", GRADEDOWNCOLLATING}, {"\xB0\xB7", GRADEDOWN},
      {"\xB8", CATENATELASTAXIS},  {"\xB0\xB8", TABLE},
      {"\xB9", MULTIPLY},          {"\xB0\xB9", DIRECTION},
      {"\xBA", DIVIDE},            {"\xB0\xBA", RECIPROCAL},
      {"\xBD", NOTEQUIVALENT},     {"\xB0\xBD", NIHIL},
      {"\xC0", RIGHT},             {"\xC0\xC0", DUPLICATE},
      {"\xC1", DISCARD},           {"\xC1\xC0", SWAP},
      {"\xC2", ENCODE},            {"\xC3", DECODE},
      {"\xC4", ASSIGN},            {"\xC5", GOTO},
      {"?\xC5", IF},               {"\xC5%", JUMP},
      {"\xC6", TAKE},              {"\xC6[]", TAKEAXIS},
      {"\xB0\xC6", FIRST},         {"\xC7", DROP},
      {"\xC7[]", DROPAXIS},        {"\xB0\xC7", REST},
      {"\xC8", NOTGREATER},        {"\xC9", NOTLESS},
      {"\xCC", INPUT},             {"\xCC\xCC", OUTPUT},
      {"\xCCo", PRINT},            {"\xCD", QUOTEDIN},
      {"\xCE", MATRIXDIVIDE},      {"\xB0\xCE", MATRIXINVERSE},
      {"\xCF", INDEXED},           {"\xCF[]", INDEXEDAXIS},
      {"\xDA", MAXIMUM},           {"\xB0\xDA", CEILING},
      {"\xDB", MINIMUM},           {"\xB0\xDB", FLOOR},
      {"\xDC", ROTATE},            {"\xDC[]", ROTATEAXIS},
      {"\xB0\xDC", REVERSE},       {"\xB0\xDC[]", REVERSEAXIS},
      {"\xDE", NAND},              {"!\xDE", STRONGNAND},
      {"\xDF", NOR},               {"!\xDF", STRONGNOR},
      {"\xE0", FORMATSPECIFIED},   {"\xB0\xE0", FORMAT},
      {"\xE5", MEMBER},            {"\xB0\xE5", ENLIST},
      {"\xE9", INDEXOF},           {"\xB0\xE9", INTERVAL},
      {"\xEA", PARTITION},         {"\xEA[]", PARTITIONAXIS},
      {"\xB0\xEA", ENCLOSE},       {"\xB0\xEA[]", ENCLOSEAXIS},
      {"\xEB", PICK},              {"\xB0\xEB", DISCLOSE},
      {"\xB0\xEB[]", DISCLOSEAXIS}, {"\xEC", ROTATELASTAXIS},
      {"\xB0\xEC", REVERSELASTAXIS}, {"\xED", TRANSPOSEGENERAL},
      {"\xB0\xED", TRANSPOSE},     {"\xEF", OR},
      {"!\xEF", STRONGOR},         {"\xF0", NIHIL},
      {"\xB0\xF0", EXECUTE},       {"\xF2", RESHAPE},
      {"\xB0\xF2", SHAPE},         {"\xF5", FIND},
      {"\xAB.\xAB", INNERPRODUCT}, {"\xB0.\xAB", OUTERPRODUCT},
      {"\xB0\xAB\\", SCAN},        {"\xB0\xAB\\[]", SCANAXIS},
      {"\xB0\xAB\xB2", SCANLASTAXIS}, {"\xB0\xAB/", REDUCE},
      {"\xB0\xAB/[]", REDUCEAXIS}, {"\xB0\xAB\xB3", REDUCELASTAXIS},
      {"\xAB/", REDUCENWISE},      {"\xAB/[]", REDUCENWISEAXIS},
      {"\xAB\xB3", REDUCENWISELASTAXIS},
      {"\xB0+", CONJUGATE},        {"\xB0-", NEGATIVE},
      {"\xB0|", MAGNITUDE},        {"\xB0*", EXPONENTIAL},
      {"\xB0!", FACTORIAL},        {"\xB0~", NOT},
      {"\xB0?", ROLL},             {"\xB0??", RANDOM},
      {"\xB0,", RAVEL},            {"\xB0,[]", RAVELAXIS},
  };
  for (const Glyph &g : glyphs) {
    const spelling *found = nullptr;
    for (const spelling &s : spellings)
      if (std::string(s.text) == g.text) found = &s;
    if (g.code == NIHIL) {
      EXPECT_EQ(found, nullptr) << g.text;
    } else {
      ASSERT_NE(found, nullptr) << g.text;
      EXPECT_EQ(found->code, g.code) << g.text;
    }
  }
}

class Mnemonic : public Loading {
 protected:
  // Binds `name` in the unit's scope and gives its value cell a value.
  symbols *user_symbol(const char *name) {
    char *text = stringdup(name);
    symbols *s = hashtab(scope()->symbol_table, text);
    drop_block(text);  // newly bound: the table holds its own count
    *s->address = integer_scalar(7);
    return s;
  }
  const pointer &cell(int i) { return cells()[i]; }
};

TEST_F(Mnemonic, UserSymbolStandsInForTheWordUnlessOverridden) {
  symbols *add = user_symbol("ADD");
  user_symbol("+");
  int64_t held = block_count(add->name);
  ASSERT_EQ(assemble("ADD ."), 2);
  const pointer &r = cell(0);
  EXPECT_EQ(r.rank, VARIABLE);
  EXPECT_EQ(r.type_details, uint32_t{ISVARIABLE | ISOPERATOR});
  EXPECT_EQ(r.element.operator_.verb, 1);
  EXPECT_EQ(r.element.operator_.adverb, SGIG);
  EXPECT_EQ(r.elements, 3u);
  EXPECT_EQ(cell_text(&r), add->name);
  EXPECT_EQ(r.Named_Union.ConText, scope());
  EXPECT_EQ(r.data_pointer, add->address);
  EXPECT_EQ(block_count(add->name), held + 1);

  // A glyph is shadowed as well; "::" forces the next word through oper to
  // be the built-in, however it is written, and only that one word.
  struct Case {
    const char *text;
    int32_t first, second;
  };
  const Case cases[] = {
      {"+ .", VARIABLE, SCALAR},
      {"::ADD .", OPERATOR, SCALAR},
      {":: ADD .", OPERATOR, SCALAR},
      {":: + ADD .", OPERATOR, VARIABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    assemble(c.text);
    EXPECT_EQ(cell(0).rank, c.first);
    EXPECT_EQ(cell(1).rank, c.second);
    EXPECT_EQ(tamrin_op, 0);
  }
}

TEST_F(Mnemonic, SpecialWordsUnderAUserSymbol) {
  user_symbol("SIN");
  user_symbol("ROOT");
  // The selector constant is written first in every case.
  ASSERT_EQ(assemble("SIN ."), 3);
  EXPECT_EQ(operand_mismatch(cell(0), HASINTEGER, 1), "");
  EXPECT_EQ(cell(1).rank, VARIABLE);
  // No POWER after a reference.
  ASSERT_EQ(assemble("ROOT ."), 2);
  EXPECT_EQ(cell(0).rank, VARIABLE);
}

TEST_F(Mnemonic, CubeRootOperandIsTheNearestDouble) {
  ASSERT_EQ(assemble("CBRT ."), 3);
  EXPECT_EQ(static_cast<const data *>(cell(0).data_pointer)->Real.number, 0.3333333333333333);
}

TEST_F(Mnemonic, OperatorFormsRewriteTheInstructionBefore) {
  ASSERT_EQ(assemble("+ \\\\ ."), 2);
  EXPECT_EQ(instruction_mismatch(cell(0), SCAN, ADD, "+ \\\\"), "");
  ASSERT_EQ(assemble("SUM \\\\ ."), 2);
  EXPECT_EQ(instruction_mismatch(cell(0), SCAN, REDUCE, "SUM \\\\"), "");
  ASSERT_EQ(assemble("\xB9 \xB0.\xAB ."), 2);
  EXPECT_EQ(instruction_mismatch(cell(0), OUTERPRODUCT, MULTIPLY, "\xB9 \xB0.\xAB"), "");
}

TEST_F(Mnemonic, OperatorFormWithoutAnInstructionWithdrawsTheCellBefore) {
  user_symbol("SIN");
  user_symbol("ADD");
  const std::string e79 = "\n79 - missing scalar function/operator to the left of REDUCE/SCAN operator.\n";
  const std::string e74 =
      "\n74 - missing scalar function/operator to the left of OUTERPRODUCT operator.\n";
  // The first word of a unit: the message alone.
  EXPECT_EQ(assemble("\\\\ ."), 1);
  EXPECT_EQ(err, e79);
  EXPECT_EQ(assemble("OUTERPRODUCT ."), 1);
  EXPECT_EQ(err, e74);
  // A reference and then the constant before it are withdrawn and released.
  EXPECT_EQ(assemble("SIN \\\\ // ."), 1);
  EXPECT_EQ(err.rfind(e79 + "\nInstruction:\n", 0), 0u) << err;
  // The next word's cell takes the withdrawn one's place.
  ASSERT_EQ(assemble("ADD // - ."), 2);
  EXPECT_EQ(instruction_mismatch(cell(0), SUBTRACT, 0, "-"), "");
}

TEST_F(Mnemonic, ConditionalWords) {
  user_symbol("ADD");
  ASSERT_EQ(assemble("PRINT ?N ."), 2);
  EXPECT_EQ(instruction_mismatch(cell(0), IF_NO, PRINT, "PRINT ?N", ISOPERATOR | CONDITIONAL), "");
  EXPECT_EQ(cell(0).elements, uint32_t{PRINT});
  ASSERT_EQ(assemble("SUM IF_YES ."), 2);
  EXPECT_EQ(instruction_mismatch(cell(0), IF_YES, REDUCE, "SUM IF_YES",
                                 ISOPERATOR | CONDITIONAL | YES),
            "");
  EXPECT_EQ(cell(0).elements, uint32_t{ADD});
  // Any other cell only gains the flags.
  ASSERT_EQ(assemble("ADD ?Y ."), 2);
  EXPECT_EQ(cell(0).rank, VARIABLE);
  EXPECT_EQ(cell(0).type_details, uint32_t{ISVARIABLE | ISOPERATOR | CONDITIONAL | YES});
  // The first word of a unit has no cell before it: nothing happens.
  EXPECT_EQ(assemble("?Y IF_NO ."), 1);
  EXPECT_EQ(err, "");
}

TEST_F(Mnemonic, WrapAndReflectModifyTheMaskAfterThem) {
  struct Case {
    const char *text;
    uint16_t adverb;
    const char *kept;
    const char *out;
  };
  const Case cases[] = {
      {"WRAP MASK .", WRAP, "WRAP MASK", ""},
      {"WRAP   MASK .", WRAP, "WRAP MASK", ""},
      {"REFLECT MASK .", REFLECT, "REFLECT MASK", ""},
      {"WRAP\nMASK .", WRAP, "WRAP MASK", "\n"},  // the newline is echoed
      {"MASK .", 0, "MASK", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(assemble(c.text), 2);
    EXPECT_EQ(instruction_mismatch(cell(0), MASK, c.adverb, c.kept), "");
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, "");
  }
}

TEST_F(Mnemonic, AnythingButMaskAfterAModifierIs982) {
  const std::string e982 = "\n982 - WRAP/REFLECT modifier available only for MASK.\n";
  // The refused byte is consumed; the rest is read as usual.
  EXPECT_EQ(assemble("WRAP + ."), 1);
  EXPECT_EQ(err, e982);
  ASSERT_EQ(assemble("WRAP\tMASK ."), 2);  // only a space is skipped
  EXPECT_EQ(err, e982);
  EXPECT_EQ(instruction_mismatch(cell(0), MASK, 0, "MASK"), "");
  assemble("WRAP STENCIL .");
  EXPECT_EQ(err, e982);
  EXPECT_NE(cell(0).element.operator_.verb, MASK);
}

TEST_F(Mnemonic, ModifierTextIsReleasedOnEveryPath) {
  // The input ends while the modifier waits.
  ASSERT_EQ(assemble("REFLECT "), 2);
  EXPECT_EQ(cell(0).element.operator_.verb, ENDPROCESS);
  EXPECT_EQ(cell(0).element.operator_.adverb, 0);
  // MASK is a user's: the reference takes the modifier's place.
  user_symbol("MASK");
  ASSERT_EQ(assemble("WRAP MASK ."), 2);
  EXPECT_EQ(cell(0).rank, VARIABLE);
}

TEST_F(Mnemonic, RunAndBreak) {
  stepping = 1;
  EXPECT_EQ(assemble("RUN ."), 1);
  EXPECT_EQ(stepping, 0);
  ASSERT_EQ(assemble("RUN ."), 2);
  EXPECT_EQ(instruction_mismatch(cell(0), RUN, 0, "RUN"), "");
  stepping = 1;
  EXPECT_EQ(assemble("+ BREAK - ."), 0);
  EXPECT_EQ(stepping, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(cell(0).type_details, 0u);

  // A user's RUN or BREAK: the word does nothing at all.
  user_symbol("RUN");
  user_symbol("BREAK");
  stepping = 1;
  EXPECT_EQ(assemble("RUN BREAK ."), 1);
  EXPECT_EQ(stepping, 1);
  // Overridden, they act and leave the override for the next word.
  EXPECT_EQ(assemble(":: BREAK ."), 0);
  EXPECT_EQ(tamrin_op, 1);
  stepping = 0;
  ASSERT_EQ(assemble("RUN ."), 2);
  EXPECT_EQ(cell(0).rank, OPERATOR);
  EXPECT_EQ(tamrin_op, 0);
}

TEST_F(Mnemonic, RoomForEveryCell) {
  struct Case {
    int before;
    const char *word;
    int64_t count;
  };
  const Case cases[] = {
      {1023, "", 1024},     {1024, "", 0},
      {1021, "SIN", 1024},  {1022, "SIN", 0},  {1023, "SIN", 0},
      {1021, "ROOT", 1024}, {1022, "ROOT", 0},
      {1022, "?Y", 1023},   {1023, "\\\\", 1024},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + c.word);
    EXPECT_EQ(assemble(std::string(c.before, '+') + " " + c.word + " ."), c.count);
    if (c.count == 0) {
      EXPECT_EQ(err.rfind("\n807 - programme storage full.\n", 0), 0u) << err;
    }
  }
}

TEST_F(Mnemonic, FailedAllocationLeavesNothingBehind) {
  const std::string unit = "SIN WRAP MASK + // SUM ?Y ROOT REFLECT x .";
  for (int n = 0; n < 40; ++n) {
    fail_allocation_after(n);
    int64_t count = assemble(unit);
    fail_allocation_after(-1);
    if (count != 0) break;
    EXPECT_EQ(err.rfind("\n27 - out of main storage.\n", 0), 0u) << err;
  }
}

}  // namespace
