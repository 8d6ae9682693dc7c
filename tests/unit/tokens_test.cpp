// The instruction codes and their mnemonics.
#include "foundation/tokens.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The code names in code order.
const char *const code_names =
    "NIHIL INPUT QUOTEDIN TIME VARIABLES FUNCTIONS POSITION CONJUGATE "
    "NEGATIVE SIGNUM DIRECTION RECIPROCAL MAGNITUDE BINARY NUMBER POLAR DEG "
    "RAD CARTESIAN FLOOR CEILING TRUNCATE EXPONENTIAL NATURALLOG PITIMES "
    "FACTORIAL NOT BOOLEAN LOGICAL PROBABLY CONTRADICTION ISBOOLEAN "
    "ISLOGICAL ISBINARY ISNUMBER ISCARTESIAN ISPOLAR SEED RANDOMISE ROLL "
    "RANDOM SIN COSIN TAN COTAN SECANS COSEC ASIN ACOSIN ATAN ACOTAN ASEC "
    "ACOSEC SINH COSINH TANH COTANH SECH COSECH ASINH ACOSINH ATANH ACOTANH "
    "ASECH ACOSECH SQUARE CUBE SQRT CBRT POW2 POWE POW10 LD LOG10 OUTPUT "
    "PRINT READ TEXTREAD SAVE LOAD DUMPSTACK REMEMBER ENASCII ENCAPSULATE "
    "DEASCII DECAPSULATE RAVEL RAVELAXIS TABLE ENCLOSE ENCLOSEAXIS DISCLOSE "
    "DISCLOSEAXIS FIRST REST INTERVAL ENLIST GROUP GRADEUP GRADEDOWN "
    "MATRIXINVERSE FORMAT ASSEMBLE DISASSEMBLE MIRROR REVERSE REVERSEAXIS "
    "REVERSELASTAXIS TRANSPOSE SHAPE RANK DEPTH SLEEP WAIT EXECUTE LOOP "
    "RESULT REEVAL OPER AT GET DO ADD SUBTRACT MULTIPLY DIVIDE RESIDUE "
    "MINIMUM MAXIMUM POWER LOGARITHM CIRCULAR BINOMIAL AND OR NAND NOR "
    "STRONGAND STRONGOR STRONGNAND STRONGNOR IDENTICAL NOTIDENTICAL LESS "
    "NOTGREATER EQUIVALENT NOTLESS GREATER NOTEQUIVALENT WRITE APPEND "
    "TEXTWRITE TEXTAPPEND OPEN CLOSE DATAIN DATAOUT SEEK REWIND STREAMEDIT "
    "RESHAPE CATENATE CATENATEAXIS CATENATELASTAXIS LAMINATE PARTITION "
    "PARTITIONAXIS PICK DROP DROPAXIS TAKE TAKEAXIS WITHOUT INDEXOF MEMBER "
    "GRADEUPCOLLATING GRADEDOWNCOLLATING DEAL FIND ENCODE DECODE "
    "MATRIXDIVIDE MATCH FORMATSPECIFIED INDEXED INDEXEDAXIS INDEX INDEXAXIS "
    "EXPAND EXPANDAXIS EXPANDLASTAXIS OUTERPRODUCT INNERPRODUCT SCAN "
    "SCANAXIS SCANLASTAXIS REDUCE REDUCEAXIS REDUCELASTAXIS REDUCENWISE "
    "REDUCENWISEAXIS REDUCENWISELASTAXIS COMPRESS COMPRESSAXIS "
    "COMPRESSLASTAXIS REPLICATE REPLICATEAXIS REPLICATELASTAXIS ROTATE "
    "ROTATEAXIS ROTATELASTAXIS TRANSPOSEGENERAL INTRODUCE EXTRODUCE MASK "
    "EACH CONTEXT ASSIGN SET FORGET IF CLEAR DISCARD RIGHT SWAP MARK COLLECT "
    "DISPERSE COUNTSTACK COUNTTOMARK CLEARTOMARK DIP DEEP PEEK POKE GOTO "
    "JUMP CHECK WIPE DUPLICATE RETURN YIELD YIELDTO FUNCTIONEND PARALLEL "
    "SERIAL OPTIMISED NOOP PREFIX INFIX TRACE STEP RUN EDIT CALL ENDPROCESS "
    "WRAP REFLECT EXACT IF_YES IF_NO BASIC PREVIOUS SMALL LARGE SGIG SAIG "
    "SAIL SLIL END_OF_TOKENS";

const char *const enum_names[] = {
#define NAME(name) #name,
#define NAME_M(name, mnemonic) #name,
    TAMRIN_TOKENS(NAME, NAME_M)
#undef NAME
#undef NAME_M
};

TEST(Tokens, EveryCodeHasItsNameAndMnemonic) {
  std::istringstream in(code_names);
  std::vector<std::string> names;
  for (std::string n; in >> n;) names.push_back(n);
  ASSERT_EQ(names.size(), TOKEN_CODES);
  ASSERT_EQ(std::size(enum_names), TOKEN_CODES);
  for (std::size_t code = 0; code < TOKEN_CODES; ++code) {
    EXPECT_EQ(enum_names[code], names[code]) << code;
    std::string expected = names[code];
    if (expected == "SECANS") expected = "SEC";
    if (expected == "REEVAL") expected = "REEVALUATE";
    if (expected == "OPER") expected = "OPERATOR";
    if (expected == "END_OF_TOKENS") expected = "";
    EXPECT_EQ(Instructions[code], expected) << code;
    // The rest of each field is zero.
    for (std::size_t i = expected.size(); i < 32; ++i) EXPECT_EQ(Instructions[code][i], 0);
  }
}

TEST(Tokens, CodesAndGroupMarkers) {
  struct Case {
    tokens code;
    int value;
  };
  const Case cases[] = {
      {NIHIL, 0},           {SECANS, 45},         {REEVAL, 117},         {OPER, 118},
      {CONTEXT, 216},       {FUNCTIONEND, 243},   {NOOP, 247},           {ENDPROCESS, 255},
      {SGIG, 265},          {END_OF_TOKENS, 269}, {NILADIC, 1},          {MONADIC_SCALAR, 6},
      {MONADIC_NON_SCALAR, 74}, {DYADIC_SCALAR, 122}, {DYADIC_NON_SCALAR, 149},
      {TRIADIC_NON_SCALAR, 212}, {TRIADIC_CONTROL, 214}, {DYADIC_CONTROL, 215},
      {MONADIC_CONTROL, 235}, {NILADIC_CONTROL, 240}, {MODIFIER, 256},
  };
  for (const Case &c : cases) EXPECT_EQ(static_cast<int>(c.code), c.value);
  EXPECT_EQ(TOKEN_CODES, 270u);
}

// The codes no poster posts: the structural instructions but INTERVAL,
// GROUP, ASSEMBLE .. MIRROR and OUTERPRODUCT, and the controls that run on
// the main thread alone. A code past the table is not among them, so that
// a worker given one reports it.
TEST(Tokens, TheCodesNeverPosted) {
  struct Case {
    uint16_t code;
    bool never;
  };
  const Case cases[] = {
      {RAVEL, true},          {INTERVAL, false},      {GROUP, false},
      {ASSEMBLE, false},      {MIRROR, false},        {REVERSE, true},
      {DEPTH, true},          {RESHAPE, true},        {OUTERPRODUCT, false},
      {INNERPRODUCT, true},   {REPLICATE, true},      {TRANSPOSEGENERAL, true},
      {EXECUTE, true},        {DUPLICATE, true},      {IF_NO, true},
      {NEGATIVE, false},      {ADD, false},           {REDUCE, false},
      {SEED, false},          {END_OF_TOKENS, false}, {static_cast<uint16_t>(TOKEN_CODES), false},
      {0xFFFF, false},
  };
  for (const Case &c : cases) EXPECT_EQ(never_posted(c.code), c.never) << c.code;
  int never = 0;
  for (uint16_t code = 0; code < TOKEN_CODES; ++code) never += never_posted(code);
  EXPECT_EQ(never, 75);
}

// What running each code does: its own handler, nothing once its class has
// found its operands, or 993. Codes past the table are reserved.
TEST(Tokens, TheStatusOfEachCode) {
  using enum code_status;
  struct Case {
    uint16_t code;
    code_status status;
  };
  const Case cases[] = {
      {NIHIL, reserved},       {INPUT, built},         {TIME, built},
      {POSITION, built},       {CONJUGATE, built},     {RANDOM, built},
      {SIN, reserved},         {CBRT, reserved},       {POW2, built},
      {SEED, built},           {RAVEL, built},         {RAVELAXIS, noop},
      {GROUP, built},          {ADD, built},           {NOTEQUIVALENT, built},
      {DATAIN, noop},          {CATENATEAXIS, noop},   {GRADEDOWNCOLLATING, noop},
      {DEAL, built},           {FIND, reserved},       {MATCH, built},
      {REDUCE, built},         {REDUCEAXIS, reserved}, {COMPRESSAXIS, reserved},
      {REPLICATE, built},      {EXTRODUCE, reserved},  {DISPERSE, noop},
      {PEEK, reserved},        {GOTO, reserved},       {OPTIMISED, noop},
      {NOOP, built},           {PREFIX, reserved},     {TRACE, built},
      {CALL, noop},            {ENDPROCESS, built},    {WRAP, reserved},
      {EXACT, reserved},       {IF_YES, built},        {IF_NO, built},
      {BASIC, reserved},       {SLIL, reserved},       {END_OF_TOKENS, reserved},
      {static_cast<uint16_t>(TOKEN_CODES), reserved},  {0xFFFF, reserved},
  };
  for (const Case &c : cases) EXPECT_EQ(status_of(c.code), c.status) << c.code;
  int counts[3] = {};
  for (uint16_t code = 0; code < TOKEN_CODES; ++code) ++counts[static_cast<int>(status_of(code))];
  EXPECT_EQ(counts[static_cast<int>(built)], 163);
  EXPECT_EQ(counts[static_cast<int>(noop)], 31);
  EXPECT_EQ(counts[static_cast<int>(reserved)], 76);
}

}  // namespace
