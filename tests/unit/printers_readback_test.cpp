// Program text written by the printer, read back by the loader: the same
// value again.
#include <bit>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "loader_support.h"
#include "printer_support.h"
#include "printers/disass.h"
#include "printers/writer.h"
#include "running_support.h"

namespace {


// Two values are the same when their shapes, flags and records agree, the
// doubles bit for bit and nested values in turn. ISSTRUCTURE is left out:
// a nested string gives its vector STRUCTURED alone, a nested vector both,
// and nothing reads ISSTRUCTURE on its own. `ignored` names the flags left
// out.
::testing::AssertionResult same_value(const pointer &a, const pointer &b,
                                      uint32_t ignored = ISSTRUCTURE);

::testing::AssertionResult same_record(const data &x, const data &y, uint32_t ignored) {
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  if (record_type(&x) != record_type(&y) || x.Filler.subtype != y.Filler.subtype ||
      x.Filler.subdetail != y.Filler.subdetail)
    return ::testing::AssertionFailure()
           << "record " << record_type(&x) << "/" << x.Filler.subtype << "/"
           << x.Filler.subdetail << " read back as " << record_type(&y) << "/"
           << y.Filler.subtype << "/" << y.Filler.subdetail;
  bool same = true;
  switch (record_type(&x)) {
    case ASCII: same = x.Ascii.character == y.Ascii.character; break;
    case INTEGER: same = x.Integer.number == y.Integer.number; break;
    case REAL: same = bits(x.Real.number) == bits(y.Real.number); break;
    case COMPLEX:
      same = bits(x.Complex.number.real) == bits(y.Complex.number.real) &&
             bits(x.Complex.number.imaginary) == bits(y.Complex.number.imaginary);
      break;
    case QUATERNION:
      same = std::memcmp(&x.Quaternion.number, &y.Quaternion.number, sizeof(quaternion_number)) == 0;
      break;
    case OCTONION:
      same = std::memcmp(x.Subarray.pointer, y.Subarray.pointer, sizeof(octonion)) == 0;
      break;
    case SUBARRAY:
      return same_value(*static_cast<const pointer *>(x.Subarray.pointer),
                        *static_cast<const pointer *>(y.Subarray.pointer), ignored);
    default:
      break;
  }
  if (!same) return ::testing::AssertionFailure() << "a record's value changed";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_value(const pointer &a, const pointer &b, uint32_t ignored) {
  auto flags = [&](const pointer &p) { return p.type_details & ~ignored; };
  if (a.rank != b.rank || a.elements != b.elements || flags(a) != flags(b) ||
      a.element.depth != b.element.depth)
    return ::testing::AssertionFailure()
           << "rank/elements/flags/depth " << a.rank << "/" << a.elements << "/" << std::hex
           << a.type_details << "/" << a.element.depth << " read back as " << b.rank << "/"
           << b.elements << "/" << b.type_details << "/" << b.element.depth;
  for (int32_t j = 0; j < a.rank; ++j)
    if (a.shape_pointer[j].Integer.number != b.shape_pointer[j].Integer.number)
      return ::testing::AssertionFailure() << "extent " << j << " changed";
  for (uint32_t i = 0; i < a.elements; ++i) {
    auto r = same_record(static_cast<const data *>(a.data_pointer)[i],
                         static_cast<const data *>(b.data_pointer)[i], ignored);
    if (!r) return r << " at element " << i;
  }
  return ::testing::AssertionSuccess();
}

class PrintReadBack : public Loading {
 protected:
  // Writes the value as program text, reads the text back and compares.
  void round_trip(const char *name, pointer v, bool exact = true) {
    held value(v);
    std::string text = program_text(value.cell);
    ASSERT_EQ(assemble(text + " ."), 2) << name << ": " << text << "\n" << err << out;
    EXPECT_EQ(err + out, "") << name << ": " << text;
    const pointer &back = cells()[0];
    EXPECT_EQ(program_text(back), text) << name;
    if (exact) {
      EXPECT_TRUE(same_value(value.cell, back)) << name << ": " << text;
    }
  }

  // The value the loader makes of `text`, held apart from the cells.
  pointer literal(const std::string &text) {
    EXPECT_EQ(assemble(text + " ."), 2) << text << "\n" << err << out;
    pointer v = cells()[0];
    referencepoint(&v);
    return v;
  }
};

data with_depth(pointer p, int16_t depth) {
  p.element.depth = depth;
  return nested_record(p);
}

TEST_F(PrintReadBack, Numbers) {
  round_trip("integer", scalar_of(integer_record(-3)));
  round_trip("smallest integer", scalar_of(integer_record(INT64_MIN)));
  round_trip("tenth", scalar_of(real_record(0.1)));
  round_trip("third", scalar_of(real_record(1.0 / 3)));
  round_trip("2^63", scalar_of(real_record(9223372036854775808.0)));
  round_trip("tiny", scalar_of(real_record(-1e-300)));
  round_trip("huge", scalar_of(real_record(1.5e300)));
  round_trip("infinity", scalar_of(real_record(-INFINITY)));
  round_trip("binary", scalar_of(integer_record(-5, BINARY_)));
  round_trip("reals", array_of({real_record(1.5), real_record(-0.25), real_record(1e-7)}));
  // Integral reals stay reals: written bare they would read back as integers.
  round_trip("integral real", scalar_of(real_record(3.0)));
  round_trip("negative zero", scalar_of(real_record(-0.0)));
  round_trip("integral real in exponent form", scalar_of(real_record(1e18)));
  round_trip("integral reals", array_of({real_record(1.5), real_record(2), real_record(-1e17)}));
  round_trip("integral real among integers", array_of({integer_record(1), real_record(2)}));
  round_trip("matrix", array_of({integer_record(1), integer_record(2), integer_record(3),
                                 integer_record(4), integer_record(5), integer_record(6)},
                                {2, 3}));
}

TEST_F(PrintReadBack, Hypercomplex) {
  round_trip("complex", scalar_of(complex_record(0.1, -2)));
  round_trip("marked complex without imaginary part", scalar_of(complex_record(5, 0, NUMBER_)));
  round_trip("r mark", scalar_of(complex_record(0, 1, CARTESIAN_, _r_)));
  round_trip("quaternion", scalar_of(quaternion_record({1, 2, 3, 4}, NUMBER_, _r_)));
  round_trip("octonion", scalar_of(octonion_record({1, 2, 3, 4, 5, 6, 7, 0.5})));
  round_trip("polar", scalar_of(complex_record(3, 4, POLAR_)));
  round_trip("polar in degrees", scalar_of(complex_record(2, PI / 2, POLAR_, DEG_)));
  round_trip("polar d and r", scalar_of(complex_record(2, PI / 2, POLAR_, DEG_ | _r_)));
  round_trip("polar r without angle", scalar_of(complex_record(2, 0, POLAR_, _r_)));
  round_trip("polar quaternion", scalar_of(quaternion_record({1, 0.5, 0.25, 2}, POLAR_)));
  round_trip("complex vector", array_of({complex_record(1, 2), complex_record(3, 0.1)}));
  // Zero parts are written up to one that tells the kind.
  round_trip("complex without imaginary part", scalar_of(complex_record(2, 0)));
  round_trip("quaternion with trailing zeros", scalar_of(quaternion_record({1, 2, 0, 0})));
  round_trip("marked quaternion of a real part",
             scalar_of(quaternion_record({1, 0, 0, 0}, NUMBER_, _r_)));
  round_trip("octonion of a real part", scalar_of(octonion_record({-1, 0, 0, 0, 0, 0, 0, 0})));
  round_trip("polar without angles", scalar_of(complex_record(2, 0, POLAR_, DEG_)));
  round_trip("polar quaternion with trailing zeros",
             scalar_of(quaternion_record({1, PI / 2, 0, 0}, POLAR_, DEG_)));
  round_trip("polar octonion of a magnitude",
             scalar_of(octonion_record({3, 0, 0, 0, 0, 0, 0, 0}, POLAR_)));
  // Inside a vector a polar number is back-quoted.
  round_trip("polar elements",
             array_of({complex_record(2, 1, POLAR_), integer_record(3),
                       quaternion_record({1, PI / 2, 0, 0}, POLAR_, DEG_ | _r_),
                       octonion_record({1, 0, 0, 0, 0.5, 0, 0, 0}, POLAR_), complex_record(1, 0)}));
}

TEST_F(PrintReadBack, CharactersAndNesting) {
  round_trip("string with quotes", char_vector("it's 'x'"));
  round_trip("one character", array_of({char_record('a')}, {1}));
  round_trip("one quote in a matrix", array_of({char_record('\'')}, {1, 1}));
  // Inside a vector, a quote first or second in a string would read back as
  // characters of their own.
  for (const char *text : {"'b", "a'", "''", "a'b", "ab'", "'"}) {
    pointer member = char_vector(text);
    if (member.elements == 1) member.type_details |= ISONEELEMENT;
    pointer one = array_of({integer_record(1), with_depth(member, 1)});
    one.element.depth = 2;
    round_trip(text, one);
  }
  round_trip("empty string", char_vector(""));
  round_trip("character matrix", array_of({char_record('a'), char_record('b'), char_record('c'),
                                           char_record('d')}, {2, 2}));
  round_trip("mixed", array_of({integer_record(1), char_record('\''), real_record(0.5)}));
  pointer nested = array_of({integer_record(1), with_depth(array_of({integer_record(2), integer_record(3)}), 1),
                             with_depth(char_vector("ab"), 1)});
  nested.element.depth = 2;
  round_trip("nested", nested);
  pointer empties = array_of({integer_record(1), nested_record(integer_vector({})),
                              nested_record(char_vector(""))});
  empties.element.depth = 2;
  round_trip("empty members", empties);
  // A string cannot hold these bytes: they come back as binary characters.
  round_trip("NUL and double quote", array_of({char_record('"'), char_record(0)}), false);
  EXPECT_EQ(static_cast<const data *>(cells()[0].data_pointer)[0].Ascii.character, '"');
  EXPECT_EQ(static_cast<const data *>(cells()[0].data_pointer)[1].Ascii.character, 0);
  round_trip("NUL in a mixed value", array_of({integer_record(1), char_record(0)}), false);
  // Inside a vector a binary character is back-quoted, as in a string.
  round_trip("binary characters in a mixed value",
             array_of({integer_record(1), char_record('A', BINARY_), char_record(0, BINARY_),
                       char_record('b')}));
  round_trip("newline in a mixed value", array_of({integer_record(1), char_record('\n')}), false);
  EXPECT_EQ(record_type(&static_cast<const data *>(cells()[0].data_pointer)[1]), ASCII);
  EXPECT_EQ(static_cast<const data *>(cells()[0].data_pointer)[1].Ascii.character, '\n');
}

TEST_F(PrintReadBack, EnclosedVectors) {
  // The contents are written as program text, not shown.
  round_trip("numbers", literal("`(1 2.0 0.1 0#000000001 1i0)"));
  round_trip("characters", literal("`('a' 'b')"));
  round_trip("mixed and nested", literal("`(1 'a' `0#01000001` (3 'bc') 'xy')"));
  round_trip("empty", literal("`()"));
  round_trip("enclosed in vectors", literal("(1 `(2 'a') (`(`(3 4)) 5))"));
}

// Characters that spell a binary character's text are written one by one:
// a string of them would read back as that character.
TEST_F(PrintReadBack, StringsSpellingBinaryCharacters) {
  for (const char *text : {"`0#1`", "x`0#01000001`y", "`0#1|0`"}) {
    round_trip(text, char_vector(text));
    EXPECT_EQ(program_text(cells()[0]).rfind(" ( '", 0), 0u) << text;
  }
  // No binary digit after the mark, another character or no end: a string.
  for (const char *text : {"`0#`", "`0#2`", "`1#1`", "0#1`", "`0#1"}) {
    round_trip(text, char_vector(text));
    EXPECT_EQ(program_text(cells()[0])[1], '\'') << text;
  }
}

// A truth or binary real that is integral is written as a real: read back
// it keeps its kind and value, without the mark.
TEST_F(PrintReadBack, IntegralRealsOfMarkedForms) {
  for (const data &d : {real_record(1, BOOLEAN_), real_record(0, BOOLEAN_),
                        real_record(5, BINARY_), real_record(-2, BINARY_)}) {
    held value(scalar_of(d));
    std::string text = program_text(value.cell);
    ASSERT_EQ(assemble(text + " ."), 2) << text << "\n" << err;
    const data &back = static_cast<const data *>(cells()[0].data_pointer)[0];
    EXPECT_EQ(record_type(&back), REAL) << text;
    EXPECT_EQ(back.Real.number, d.Real.number) << text;
  }
  held vector(array_of({real_record(1, BOOLEAN_), real_record(0.5), real_record(4, BINARY_)}));
  std::string text = program_text(vector.cell);
  ASSERT_EQ(assemble(text + " ."), 2) << text << "\n" << err;
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(record_type(&static_cast<const data *>(cells()[0].data_pointer)[i]), REAL) << text;
}

// Values that instructions put together, written as program text, which is
// run to make them again.
class RunReadBack : public Running {
 protected:
  void SetUp() override {
    Running::SetUp();
    // 2^53 + 1 and 2^63 - 1, which no double holds.
    run_fresh("9007199254740992 -1 SUBTRACT @B SET -9223372036854775808 1 SUBTRACT @M SET ");
    ASSERT_EQ(err, "");
  }
  void TearDown() override {
    clear_stack();
    hashwipe(scope()->symbol_table);
    Running::TearDown();
  }

  // Makes a value by running `make`, writes it, and runs the text, unit by
  // unit: the same value (but for the flags `ignored`) and the same text
  // again, from as many cells as program_cells counts, no unit holding
  // more than the loader gives it. Returns the text.
  std::string rebuilt(const std::string &make, bool exact = true,
                      uint32_t ignored = ISSTRUCTURE) {
    run_fresh(make + " ");
    EXPECT_EQ(err, "") << make;
    if (top_ != &stack_[1]) {
      ADD_FAILURE() << make << " left " << (top_ - &stack_[0]) << " values";
      return "";
    }
    const pointer &made = stack_[1];
    std::string text = program_text(made);
    int64_t cells = 0;
    std::size_t from = 0;
    for (std::size_t end; from < text.size(); from = end + 3) {
      end = std::min(text.find(" .\n", from), text.size());
      std::string unit = text.substr(from, end - from);
      int64_t made_cells = assemble(unit + " .") - 1;
      EXPECT_EQ(err, "") << make;
      EXPECT_LE(made_cells, int64_t{UNIT_CELLS}) << make;
      cells += made_cells;
      run_text(unit + " .");
      EXPECT_EQ(err, "") << make;
    }
    // A long text is shown by its beginning.
    std::string shown = text.size() > 300 ? text.substr(0, 300) + " ..." : text;
    EXPECT_EQ(cells, int64_t{program_cells(made)}) << make << ": " << shown;
    if (top_ != &stack_[2]) {
      ADD_FAILURE() << make << ": " << shown << " left " << (top_ - &stack_[0]) << " values";
      return text;
    }
    if (exact) {
      EXPECT_TRUE(same_value(made, stack_[2], ignored)) << make << ": " << shown;
      EXPECT_EQ(program_text(stack_[2]), text) << make;
    }
    return text;
  }
};

std::string binary(uint64_t v) {
  std::string bits;
  for (int i = 63; i >= 0; --i) bits += (v >> i) & 1 ? '1' : '0';
  return "0#" + bits;
}

// Decimal digits read back through a double: an integer that no double
// holds is written in binary, and NUMBER, or a value put together around
// it, gives it back unmarked.
TEST_F(RunReadBack, IntegersNoDoubleHolds) {
  const std::string b = binary((uint64_t{1} << 53) + 1), m = binary(INT64_MAX);
  const struct {
    const char *make;
    std::string text;
  } cases[] = {
      {"B", " " + b + " NUMBER"},
      {"0 B SUBTRACT", " " + binary(-((int64_t{1} << 53) + 1)) + " NUMBER"},
      {"M", " " + m + " NUMBER"},
      // A double holds these: digits read back exactly.
      {"-9223372036854775808", " -9223372036854775808"},
      {"9007199254740992", " 9007199254740992"},
      {"9007199254740994", " 9007199254740994"},
      {"(1) B CATENATE (-9223372036854775808) CATENATE M CATENATE",
       " ( 1 " + b + " -9223372036854775808 " + m + " ) NUMBER"},
      {"(1) B CATENATE (2.5) CATENATE M CATENATE (2 2) RESHAPE",
       " ( 1 " + b + " 2.5 " + m + " ) [ 2 2 ] NUMBER"},
      {"(1) B CATENATE ENCLOSE (0.5 #5i0) ENCLOSE CATENATE",
       " ( ( 1 " + b + " ) ( 0.5 #5i0 ) ) NUMBER"},
      // NUMBER would take the characters, the truth value, the form of the
      // complex number: the value is put together around them.
      {"(1 'a') B CATENATE ('bc') CATENATE M CATENATE",
       " ( 1 'a' ) ( " + b + " ) NUMBER CATENATE ( 'bc' ) CATENATE ( " + m + " ) NUMBER CATENATE"},
      {"(1 'a') B CATENATE (T) CATENATE (2 2) RESHAPE",
       " ( 1 'a' ) ( " + b + " ) NUMBER CATENATE ( T ) CATENATE ( 2 2 ) RESHAPE"},
      {"(1i2) B CATENATE", " ( 1i2 ) ( " + b + " ) NUMBER CATENATE"},
      {"(1) B CATENATE ENCLOSE (T) CATENATE", " ( ( 1 " + b + " ) ) NUMBER ( T ) CATENATE"},
      {"('id') B CATENATE ENCLOSE ('x') M CATENATE ENCLOSE CATENATE",
       " ( 'id' ) ( " + b + " ) NUMBER CATENATE ENCLOSE ( 'x' ) ( " + m +
           " ) NUMBER CATENATE ENCLOSE CATENATE"},
      // The piece that takes the most of the stack comes first, and the
      // ones before it are put in front of it.
      {"(5) ('a') B CATENATE ENCLOSE CATENATE",
       " ( 'a' ) ( " + b + " ) NUMBER CATENATE ENCLOSE ( 5 ) SWAP CATENATE"},
      // Enclosed scalars.
      {"B ATOM", " " + b + " NUMBER ATOM"},
      {"('a') B CATENATE ATOM", " ( 'a' ) ( " + b + " ) NUMBER CATENATE ATOM"},
      {"(1) B CATENATE ENCLOSE FIRST", " ( ( 1 " + b + " ) ) NUMBER FIRST"},
      {"('a') B CATENATE ENCLOSE FIRST", " ( 'a' ) ( " + b + " ) NUMBER CATENATE ENCLOSE FIRST"},
  };
  for (const auto &c : cases) EXPECT_EQ(rebuilt(c.make), c.text) << c.make;
}

// An empty value of depth 0, which no literal makes, standing alone or a
// member at any depth: a member `( )` or `''` would read back a level
// deeper, and its vectors with it.
TEST_F(RunReadBack, EmptiesOfDepth0) {
  const struct {
    const char *make;
    std::string text;
  } alone[] = {
      {"#NIL", "#NIL\n"},
      {"MARK COLLECT", "#NIL\n"},
      {"(7) REST", "#NIL\n"},
      {"'ab' REST REST", "'' REST\n"},
      {"'' REST", "'' REST\n"},
      {"(1 2 3 4) (2 2) RESHAPE REST REST", "( ) [ 0 0 ] REST\n"},
      {"'abcd' (2 2) RESHAPE REST REST", "' ' [ 1 1 ] REST\n"},
  };
  for (const auto &c : alone) EXPECT_EQ(rebuilt(c.make), c.text) << c.make;

  const std::string b = binary((uint64_t{1} << 53) + 1);
  const struct {
    const char *make;
    std::string text;
  } cases[] = {
      {"MARK 1 #NIL 2 COLLECT", " ( 1 ) #NIL ENCLOSE CATENATE ( 2 ) CATENATE"},
      {"MARK #NIL #NIL COLLECT", " #NIL ENCLOSE #NIL ENCLOSE CATENATE"},
      {"MARK 'x' #NIL 'ab' 2.5 COLLECT", " ( 'x' ) #NIL ENCLOSE CATENATE ( 'ab' 2.5 ) CATENATE"},
      {"MARK 1 'ab' REST REST 2 COLLECT", " ( 1 ) '' REST ENCLOSE CATENATE ( 2 ) CATENATE"},
      {"MARK 1 (1 2 3 4) (2 2) RESHAPE REST REST COLLECT",
       " ( 1 ) ( ) [ 0 0 ] REST ENCLOSE CATENATE"},
      {"MARK MARK 1 #NIL COLLECT 3 COLLECT",
       " ( 1 ) #NIL ENCLOSE CATENATE ENCLOSE ( 3 ) CATENATE"},
      {"MARK 1 #NIL 2 #NIL COLLECT (2 2) RESHAPE",
       " ( 1 ) #NIL ENCLOSE CATENATE ( 2 ) CATENATE #NIL ENCLOSE CATENATE ( 2 2 ) RESHAPE"},
      {"MARK B #NIL COLLECT", " ( " + b + " ) NUMBER #NIL ENCLOSE CATENATE"},
      // Empty members of depth 1 are literals.
      {"MARK 1 () '' COLLECT", " ( 1 ( ) '' )"},
      // Enclosed.
      {"#NIL ENCLOSE", " #NIL ENCLOSE"},
      {"#NIL ATOM", " #NIL ATOM"},
      {"'ab' REST REST ATOM", " '' REST ATOM"},
      {"#NIL ENCLOSE FIRST", " #NIL ENCLOSE FIRST"},
      {"MARK 1 #NIL COLLECT ATOM", " ( 1 ) #NIL ENCLOSE CATENATE ATOM"},
  };
  // COLLECT counts a nested member as a kind of its own, CATENATE does not;
  // nor does the loader take a nested string's kind.
  for (const auto &c : cases)
    EXPECT_EQ(rebuilt(c.make, true, ISSTRUCTURE | COMPLEXED | HASASCII), c.text) << c.make;
}

// A polar number whose angles in degrees would read back as other angles
// is written in radians, and DEG marks it again: alone, or as a piece of
// the value it is an element of.
TEST_F(RunReadBack, DegreesThatDoNotReadBack) {
  const struct {
    const char *make;
    std::string text;
  } cases[] = {
      {"2p0.05 DEG", " 2p0.050000000000000003 DEG"},
      {"(1) 2p0.05 DEG CATENATE", " ( 1 ) 2p0.050000000000000003 DEG CATENATE"},
      {"2p0.05 DEG 1 RESHAPE", " 2p0.050000000000000003 DEG ( 0 ) SWAP CATENATE REST"},
      {"('a') (1) 2p0.05 DEG CATENATE ENCLOSE CATENATE",
       " ( 1 ) 2p0.050000000000000003 DEG CATENATE ENCLOSE ( 'a' ) SWAP CATENATE"},
      // Degrees that read back are written as degrees.
      {"2p1.5707963267948966 DEG", " d2p90"},
      {"(1) 2p1.5707963267948966 DEG CATENATE", " ( 1 `d2p90` )"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(rebuilt(c.make, true, ISSTRUCTURE | COMPLEXED | HASASCII), c.text) << c.make;
}

// A hidden operand that an instruction left on the stack is written as the
// value it is.
TEST_F(RunReadBack, OperandsLeftOnTheStack) {
  std::string text = rebuilt("'' SQUARE", false);
  EXPECT_EQ(text, " 2.0");
  ASSERT_EQ(top_, &stack_[2]);
  const data &back = static_cast<const data *>(stack_[2].data_pointer)[0];
  EXPECT_EQ(record_type(&back), REAL);
  EXPECT_EQ(back.Real.number, 2.0);
}

// A value of more pieces than a unit holds goes on in the next units and
// reads back exactly.
TEST_F(RunReadBack, PiecesAcrossUnits) {
  for (const char *make : {"('a') B CATENATE (600) RESHAPE", "MARK 1 #NIL COLLECT (600) RESHAPE",
                           "#NIL ENCLOSE 600 RESHAPE", "MARK 2 ATOM 'c' COLLECT (700) RESHAPE"}) {
    std::string text = rebuilt(make, true, ISSTRUCTURE | COMPLEXED | HASASCII);
    EXPECT_NE(text.find(" .\n"), std::string::npos) << make;
  }
}

// Members no literal makes: atoms, and scalars caught in vectors, are built
// alone and enclosed.
TEST_F(RunReadBack, AtomsAsMembers) {
  const struct {
    const char *make;
    std::string text;
  } cases[] = {
      {"MARK 3 ATOM 4 COLLECT", " 3 ATOM ATOM ( 4 ) CATENATE"},
      {"MARK 'a' ATOM 'b' ATOM COLLECT", " 'a' ATOM ATOM 'b' ATOM ATOM CATENATE"},
      {"MARK '' ATOM 1 COLLECT", " '' ATOM ATOM ( 1 ) CATENATE"},
      {"3 ATOM (4) CATENATE", " 3 ATOM ( 4 ) CATENATE"},
      // CATENATE makes no vector of a lone atom: a 0 before it, taken off.
      {"3 ATOM 1 RESHAPE", " 3 ATOM ( 0 ) SWAP CATENATE REST"},
      {"MARK 3 ATOM 4 COLLECT (2 2) RESHAPE",
       " 3 ATOM ATOM ( 4 ) CATENATE 3 ATOM ATOM CATENATE ( 4 ) CATENATE ( 2 2 ) RESHAPE"},
      {"MARK 1 MARK 2 ATOM 'c' COLLECT COLLECT",
       " 2 ATOM ATOM ( 'c' ) CATENATE ENCLOSE ( 1 ) SWAP CATENATE"},
      {"MARK 1 2 ATOM ATOM COLLECT", " ( 1 ) 2 ATOM ATOM ATOM CATENATE"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(rebuilt(c.make, true, ISSTRUCTURE | COMPLEXED | HASASCII), c.text) << c.make;
}

// A fault jumps past the end of the write it stops: what that write found
// of its value's members is not taken for what later writes find in the
// same cells. The two values trade their second members, cell for cell.
TEST_F(RunReadBack, AWriteAFaultCutShortLeavesNothingFound) {
  run_fresh("(1 2) ENCLOSE (3 4) ENCLOSE CATENATE (1 2) ENCLOSE (1) B CATENATE ENCLOSE CATENATE ");
  ASSERT_EQ(err, "");
  ASSERT_EQ(top_, &stack_[2]);
  const pointer &plain = stack_[1], &wide = stack_[2];
  const std::string plain_text = program_text(plain), wide_text = program_text(wide);
  ASSERT_NE(plain_text, wide_text);
  alignas(printing::finding) unsigned char cut_short[sizeof(printing::finding)];
  new (cut_short) printing::finding;  // never ended, as after a fault
  EXPECT_EQ(program_text(plain), plain_text);
  EXPECT_EQ(program_text(wide), wide_text);
  auto second = [](const pointer &v) {
    return static_cast<pointer *>(static_cast<data *>(v.data_pointer)[1].Subarray.pointer);
  };
  pointer *a = second(plain), *b = second(wide);
  std::swap(*a, *b);
  EXPECT_EQ(program_text(plain), wide_text);
  EXPECT_EQ(program_text(wide), plain_text);
  std::swap(*a, *b);
}

// A chain of members, each holding an empty one of depth 0 at its end,
// takes the stack of one piece and one cell more for each level: it reads
// back where the stack has room for a few dozen values.
TEST_F(RunReadBack, DeepChainsTakeLittleStack) {
  std::string text =
      rebuilt("MARK 1 #NIL COLLECT 89 MONADIC MARK SWAP 2 SWAP COLLECT FUNCTIONEND REPEAT", true,
              ISSTRUCTURE | COMPLEXED | HASASCII);
  EXPECT_EQ(text.rfind(" ( 1 ) #NIL ENCLOSE CATENATE ENCLOSE ( 2 ) SWAP CATENATE ENCLOSE", 0), 0u)
      << text.substr(0, 80);
}

}  // namespace
