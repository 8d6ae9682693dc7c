// The instruction codes and their mnemonics.
#include "foundation/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// The .def file is expanded with each name turned into its own spelling, so a name's place in this
// array is the number the tests take as its code. code_names above is written out by hand, which
// lets the first test hold one order against the other.
const char *const enum_names[] = {
#define CODE_NAME(name) #name,
#include "foundation/code_names.def"
#undef CODE_NAME
};

// The names of a list, in its order.
std::vector<std::string> names_in(const char *list) {
  // Extraction splits at white space, and adjacent literals join with nothing between them. A
  // piece that is continued therefore has to end in a space: without it "CONJUGATE " and
  // "NEGATIVE" would be read as the single name CONJUGATENEGATIVE.
  std::istringstream in(list);
  std::vector<std::string> names;
  for (std::string n; in >> n;) names.push_back(n);
  return names;
}

// The code of a name of the enumeration.
uint16_t code_of(const std::string &name) {
  // A linear search in which the first match wins. It runs to TOKEN_CODES, not to the array's own
  // size, so it counts on enum_names having that many entries, an equality the first test asserts.
  for (std::size_t code = 0; code < TOKEN_CODES; ++code)
    if (name == enum_names[code]) return static_cast<uint16_t>(code);
  // ADD_FAILURE records the failure and lets the test go on, so a misspelled name in a list is
  // reported, not passed over. The 0xFFFF is for the caller to compare with TOKEN_CODES before it
  // uses the code as an index.
  ADD_FAILURE() << name << " is no code";
  return 0xFFFF;
}

// The instruction set's codes keep their numbers: the list's names stand
// in code order, and its last, END_OF_TOKENS, is the last code. A code
// added stands just before it, its mnemonic filled in.
TEST(Tokens, EveryCodeHasItsNameAndMnemonic) {
  std::vector<std::string> names = names_in(code_names);
  // These two are ASSERTs because the loop indexes enum_names and names by code; a size that does
  // not fit has to end the test before that.
  ASSERT_EQ(std::size(enum_names), TOKEN_CODES);
  // Fewer names than codes is allowed: a code may be added to the enumeration without being
  // written into code_names.
  ASSERT_LE(names.size(), TOKEN_CODES);
  for (std::size_t code = 0; code < TOKEN_CODES; ++code) {
    // The list holds 270 names. Were TOKEN_CODES 272, codes 0 to 268 would be compared by place,
    // 269 and 270 would count as added, and 271, the last, would be matched with names.back().
    // With TOKEN_CODES at 270 no code counts as added.
    bool last = code + 1 == TOKEN_CODES, listed = last || code + 1 < names.size();
    std::string expected = enum_names[code];
    if (listed) {
      // The name is checked from enum_names directly, so the changes made to expected below touch
      // only the mnemonic. One operand is a std::string, which makes this a comparison of text,
      // not of pointers.
      EXPECT_EQ(enum_names[code], last ? names.back() : names[code]) << code;
      // A mnemonic is the code's name except for the codes changed here. A new exception belongs
      // among these lines, before the comparison with Instructions.
      if (expected == "SECANS") expected = "SEC";
      if (expected == "REEVAL") expected = "REEVALUATE";
      if (expected == "OPER") expected = "OPERATOR";
      if (expected == "END_OF_TOKENS") expected = "";
      // Comparing as text stops at the first zero byte, so the loop below looks at what follows.
      // For REEVALUATE, ten letters long, it checks bytes 10 to 31 of the field.
      EXPECT_EQ(Instructions[code], expected) << code;
    } else {
      // The list has no name for an added code, so its mnemonic is only required to be filled in.
      // It is copied into expected so that the loop below starts just after it.
      expected = Instructions[code];
      EXPECT_NE(expected, "") << code;
    }
    // The rest of each field is zero.
    for (std::size_t i = expected.size(); i < 32; ++i) EXPECT_EQ(Instructions[code][i], 0);
  }
}

// The upper-case group markers have the number of the code that opens their group: NILADIC is 1
// like INPUT, MONADIC_SCALAR 6 like POSITION, DYADIC_SCALAR 122 like ADD. They mark places only
// and do not settle a code's class: SEED, 37, lies among the monadic scalars, yet
// TheClassOfEachCode expects Monadic_non_scalar for it.
TEST(Tokens, CodesAndGroupMarkers) {
  struct Case {
    tokens code;
    int value;
  };
  // The codes picked are spread over the range, so one inserted among them shifts those after it:
  // a code put between ENDPROCESS and SGIG would leave 255 as it is and make SGIG 266.
  const Case cases[] = {
      {NIHIL, 0},           {SECANS, 45},         {REEVAL, 117},         {OPER, 118},
      {CONTEXT, 216},       {FUNCTIONEND, 243},   {NOOP, 247},           {ENDPROCESS, 255},
      {SGIG, 265},          {SLIL, 268},          {NILADIC, 1},          {MONADIC_SCALAR, 6},
      {MONADIC_NON_SCALAR, 74}, {DYADIC_SCALAR, 122}, {DYADIC_NON_SCALAR, 149},
      {TRIADIC_NON_SCALAR, 212}, {TRIADIC_CONTROL, 214}, {DYADIC_CONTROL, 215},
      {MONADIC_CONTROL, 235}, {NILADIC_CONTROL, 240}, {MODIFIER, 256},
  };
  for (const Case &c : cases) EXPECT_EQ(static_cast<int>(c.code), c.value);
}

// A code's key text stands for it in the keys of the result cache, so no
// two codes share one but those the instruction set gives one on purpose.
// A zero byte ends a key read as a text, and only the last codes have one.
TEST(Tokens, EachCodeHasAKeyOfItsOwn) {
  // Each string is one group of codes that may share a key text, and its index is the group's
  // number.
  const char *const sharing[] = {"RAVEL CATENATE", "INFIX TRACE STEP",
                                 "LARGE SGIG SAIG SAIL SLIL END_OF_TOKENS"};
  // The index in sharing of the group whose keys hold a zero byte; it has to follow if the groups
  // are reordered.
  const int zero_keys = 2;
  // -1 stands for a code in no group.
  std::vector<int> group(TOKEN_CODES, -1);
  for (int g = 0; g < static_cast<int>(std::size(sharing)); ++g)
    for (const std::string &name : names_in(sharing[g])) group[code_of(name)] = g;
  // From a key to the lowest code that has it, since the loop goes up through the codes.
  std::map<uint16_t, std::size_t> first_with;
  for (std::size_t code = 0; code < TOKEN_CODES; ++code) {
    // The key's two bytes are taken as they lie in memory. The explicit length keeps a zero byte
    // in the string, where building it from a plain char pointer would end at that byte.
    std::string key(reinterpret_cast<const char *>(&Addressnames[code]), 2);
    // emplace leaves an existing entry alone, so for a repeated key `it` points at the first code
    // that had it. If INFIX, TRACE and STEP share one, TRACE and STEP are both held against INFIX.
    auto [it, fresh] = first_with.emplace(Addressnames[code], code);
    if (!fresh) {
      // The test for >= 0 is needed because two codes outside the groups both have -1 and would
      // otherwise pass as partners. A group permits sharing and does not demand it.
      EXPECT_TRUE(group[code] >= 0 && group[code] == group[it->second])
          << enum_names[code] << " has the key text \"" << key << "\" of "
          << enum_names[it->second];
    }
    // This holds in both directions: a zero byte outside that group fails, and so does a code of
    // the group without one.
    EXPECT_EQ(key.find('\0') != std::string::npos, group[code] == zero_keys)
        << "the key text of " << enum_names[code];
  }
}

// Whether each code of the instruction set stands in a list: every name
// the list gives, and no other name of code_names.
template <class Has>
void each_listed_code(const char *list, Has has) {
  std::vector<std::string> in = names_in(list);
  // The walk goes over code_names, not over the list, so `has` is also called with listed false
  // for the names left out. A code found only in enum_names is not visited.
  for (const std::string &name : names_in(code_names)) {
    uint16_t code = code_of(name);
    // code_of has already reported the failure, and the callbacks use the code as an index.
    if (code >= TOKEN_CODES) continue;
    bool listed = std::find(in.begin(), in.end(), name) != in.end();
    has(code, listed, name);
  }
  // Called only for the failure it reports: a misspelled name in the list would otherwise match
  // nothing above and go unnoticed.
  for (const std::string &name : in) code_of(name);
}

// The classes of the instruction set, each with its codes.
TEST(Tokens, TheClassOfEachCode) {
  struct Case {
    uint16_t kind;
    const char *codes;
  };
  const Case cases[] = {
      {Neadic_control, "CONTEXT DISPERSE COUNTSTACK COUNTTOMARK SGIG SAIG SAIL SLIL END_OF_TOKENS"},
      {Neadic_control_sync,
       "CLEAR DISCARD RIGHT SWAP MARK COLLECT CLEARTOMARK EDIT CALL ENDPROCESS"},
      {Neadic_special, "TRACE RUN"},
      {Neadic_special_sync, "STEP"},
      {Niladic, "INPUT QUOTEDIN TIME VARIABLES FUNCTIONS RANDOMISE"},
      {Niladic_control, "NIHIL WAIT RETURN YIELD FUNCTIONEND NOOP PREFIX INFIX"},
      {Niladic_control_sync, "WIPE"},
      {Monadic_scalar,
       "POSITION CONJUGATE NEGATIVE SIGNUM DIRECTION RECIPROCAL MAGNITUDE BINARY NUMBER POLAR "
       "DEG RAD CARTESIAN FLOOR CEILING TRUNCATE EXPONENTIAL NATURALLOG PITIMES FACTORIAL NOT "
       "BOOLEAN LOGICAL PROBABLY CONTRADICTION ISBOOLEAN ISLOGICAL ISBINARY ISNUMBER "
       "ISCARTESIAN ISPOLAR ROLL RANDOM SIN COSIN TAN COTAN SECANS COSEC ASIN ACOSIN ATAN "
       "ACOTAN ASEC ACOSEC SINH COSINH TANH COTANH SECH COSECH ASINH ACOSINH ATANH ACOTANH "
       "ASECH ACOSECH SQUARE CUBE SQRT CBRT POW2 POWE POW10 LD LOG10"},
      {Monadic_non_scalar,
       "SEED READ TEXTREAD LOAD RAVEL TABLE ENCLOSE INTERVAL FORMAT SHAPE RANK REWIND"},
      {Monadic_non_scalar_sync,
       "OUTPUT PRINT SAVE DUMPSTACK REMEMBER ENASCII ENCAPSULATE DEASCII DECAPSULATE RAVELAXIS "
       "ENCLOSEAXIS DISCLOSE DISCLOSEAXIS FIRST REST ENLIST GRADEUP GRADEDOWN MATRIXINVERSE "
       "ASSEMBLE DISASSEMBLE MIRROR REVERSE REVERSEAXIS REVERSELASTAXIS TRANSPOSE DEPTH CLOSE "
       "SCAN SCANLASTAXIS REDUCE REDUCELASTAXIS"},
      {Monadic_control,
       "SLEEP EXECUTE RESULT REEVAL OPER GET DO GOTO JUMP CHECK YIELDTO SERIAL"},
      {Monadic_control_sync, "AT FORGET PEEK DUPLICATE PARALLEL"},
      {Dyadic_scalar,
       "ADD SUBTRACT MULTIPLY DIVIDE RESIDUE MINIMUM MAXIMUM POWER LOGARITHM CIRCULAR BINOMIAL "
       "AND OR NAND NOR STRONGAND STRONGOR STRONGNAND STRONGNOR IDENTICAL NOTIDENTICAL LESS "
       "NOTGREATER EQUIVALENT NOTLESS GREATER NOTEQUIVALENT"},
      {Dyadic_non_scalar, "GROUP OPEN DATAIN SEEK INDEXED INDEXEDAXIS INDEX INDEXAXIS"},
      {Dyadic_non_scalar_sync,
       "WRITE APPEND TEXTWRITE TEXTAPPEND DATAOUT STREAMEDIT RESHAPE CATENATE CATENATEAXIS "
       "CATENATELASTAXIS LAMINATE PARTITION PARTITIONAXIS PICK DROP DROPAXIS TAKE TAKEAXIS "
       "WITHOUT INDEXOF MEMBER GRADEUPCOLLATING GRADEDOWNCOLLATING DEAL FIND ENCODE DECODE "
       "MATRIXDIVIDE MATCH FORMATSPECIFIED EXPAND EXPANDAXIS EXPANDLASTAXIS OUTERPRODUCT "
       "INNERPRODUCT SCANAXIS REDUCEAXIS REDUCENWISE REDUCENWISEAXIS REDUCENWISELASTAXIS "
       "COMPRESS COMPRESSAXIS COMPRESSLASTAXIS REPLICATE REPLICATEAXIS REPLICATELASTAXIS "
       "ROTATE ROTATEAXIS ROTATELASTAXIS TRANSPOSEGENERAL"},
      {Dyadic_control, "LOOP EACH IF DIP"},
      {Dyadic_control_sync, "ASSIGN SET POKE"},
      {Triadic_non_scalar, "INTRODUCE EXTRODUCE"},
      {Triadic_control, "MASK DEEP"},
      {Tetradic_control_sync, "OPTIMISED"},
      {Modifier, "WRAP REFLECT EXACT IF_YES IF_NO BASIC PREVIOUS SMALL LARGE"},
  };
  // No uint16_t kind equals -1, so it can mark a code that no class has claimed yet.
  std::vector<int> classes(std::size(enum_names), -1);
  for (const Case &c : cases)
    for (const std::string &name : names_in(c.codes)) {
      uint16_t code = code_of(name);
      if (code >= classes.size()) continue;
      // Checked before the entry is overwritten; afterwards the later class would hide the earlier
      // one.
      EXPECT_EQ(classes[code], -1) << name << " is listed twice";
      classes[code] = c.kind;
    }
  // A name of code_names that stands in no class still has -1 here, and so fails against Types.
  for (const std::string &name : names_in(code_names)) {
    uint16_t code = code_of(name);
    if (code < TOKEN_CODES) {
      EXPECT_EQ(Types[code], classes[code]) << name;
    }
  }
}

// The codes no poster posts: the structural instructions but INTERVAL,
// GROUP, ASSEMBLE .. MIRROR and OUTERPRODUCT, and the controls that run on
// the main thread alone. A code past the table is not among them, so that
// a worker given one reports it.
TEST(Tokens, TheCodesNeverPosted) {
  each_listed_code(
      "RAVEL RAVELAXIS TABLE ENCLOSE ENCLOSEAXIS DISCLOSE DISCLOSEAXIS FIRST REST ENLIST "
      "GRADEUP GRADEDOWN MATRIXINVERSE FORMAT REVERSE REVERSEAXIS REVERSELASTAXIS TRANSPOSE "
      "SHAPE RANK DEPTH EXECUTE RESHAPE CATENATE CATENATEAXIS CATENATELASTAXIS LAMINATE "
      "PARTITION PARTITIONAXIS PICK DROP DROPAXIS TAKE TAKEAXIS WITHOUT INDEXOF MEMBER "
      "GRADEUPCOLLATING GRADEDOWNCOLLATING DEAL FIND ENCODE DECODE MATRIXDIVIDE MATCH "
      "FORMATSPECIFIED INDEXED INDEXEDAXIS INDEX INDEXAXIS EXPAND EXPANDAXIS EXPANDLASTAXIS "
      "INNERPRODUCT REPLICATE REPLICATEAXIS REPLICATELASTAXIS ROTATE ROTATEAXIS ROTATELASTAXIS "
      "TRANSPOSEGENERAL ASSIGN SET IF DISCARD RIGHT SWAP GOTO JUMP CHECK DUPLICATE RETURN NOOP "
      "IF_YES IF_NO",
      [](uint16_t code, bool never, const std::string &name) {
        // Compared for equality, so a code missing from the list fails if never_posted claims it,
        // just as a listed one fails if it does not.
        EXPECT_EQ(never_posted(code), never) << name;
      });
  // TOKEN_CODES is the first number past the table and 0xFFFF the largest a uint16_t holds, so
  // both ends of that range are tried.
  for (uint16_t code : {static_cast<uint16_t>(TOKEN_CODES), uint16_t{0xFFFF}})
    EXPECT_FALSE(never_posted(code)) << code;
}

// What running each code does: nothing once its class has found its
// operands, 993, or its own handler. Codes past the table are reserved.
TEST(Tokens, TheStatusOfEachCode) {
  const char *const no_ops =
      "RAVELAXIS TABLE ENCLOSEAXIS DISCLOSEAXIS GRADEUP GRADEDOWN MATRIXINVERSE FORMAT "
      "REVERSEAXIS REVERSELASTAXIS DATAIN DATAOUT SEEK CATENATEAXIS CATENATELASTAXIS LAMINATE "
      "PARTITION PARTITIONAXIS PICK DROP DROPAXIS TAKE TAKEAXIS WITHOUT INDEXOF MEMBER "
      "GRADEUPCOLLATING GRADEDOWNCOLLATING DISPERSE OPTIMISED CALL";
  const char *const reserved =
      "NIHIL SIN COSIN TAN COTAN SECANS COSEC ASIN ACOSIN ATAN ACOTAN ASEC ACOSEC SINH COSINH "
      "TANH COTANH SECH COSECH ASINH ACOSINH ATANH ACOTANH ASECH ACOSECH SQUARE CUBE SQRT CBRT "
      "FIND ENCODE DECODE MATRIXDIVIDE FORMATSPECIFIED INDEXED INDEXEDAXIS INDEX INDEXAXIS "
      "EXPAND EXPANDAXIS EXPANDLASTAXIS OUTERPRODUCT INNERPRODUCT SCAN SCANAXIS SCANLASTAXIS "
      "REDUCEAXIS REDUCENWISE REDUCENWISEAXIS REDUCENWISELASTAXIS COMPRESSAXIS REPLICATEAXIS "
      "REPLICATELASTAXIS ROTATE ROTATEAXIS ROTATELASTAXIS TRANSPOSEGENERAL INTRODUCE EXTRODUCE "
      "PEEK POKE GOTO PREFIX INFIX WRAP REFLECT EXACT BASIC PREVIOUS SMALL LARGE SGIG SAIG SAIL "
      "SLIL END_OF_TOKENS";
  // A code in neither list, such as ADD, is expected to be built, so moving a code to that status
  // means taking its name out of its list.
  std::vector<code_status> expected(TOKEN_CODES, code_status::built);
  each_listed_code(no_ops, [&](uint16_t code, bool listed, const std::string &) {
    if (listed) expected[code] = code_status::noop;
  });
  // This pass has to come after the one for no_ops: an entry that is no longer built then shows
  // that the name stands in both lists, or twice in effect.
  each_listed_code(reserved, [&](uint16_t code, bool listed, const std::string &name) {
    // The callback also runs for names outside the list, and those must keep what the first pass
    // gave them.
    if (!listed) return;
    EXPECT_EQ(expected[code], code_status::built) << name << " is listed twice";
    expected[code] = code_status::reserved;
  });
  for (const std::string &name : names_in(code_names)) {
    uint16_t code = code_of(name);
    if (code < TOKEN_CODES) {
      EXPECT_EQ(status_of(code), expected[code]) << name;
    }
  }
  for (uint16_t code : {static_cast<uint16_t>(TOKEN_CODES), uint16_t{0xFFFF}})
    EXPECT_EQ(status_of(code), code_status::reserved) << code;
}

}  // namespace
