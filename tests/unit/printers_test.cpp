// The value and instruction texts, the display and the stack listing.
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>

#include "foundation/exception.h"
#include "machine/statistics.h"
#include "printer_support.h"
#include "printers/debug.h"
#include "printers/disass.h"
#include "printers/dump.h"

namespace {

// Negated in the rows below, it gives a NaN with the sign bit set, which the display shows as -nan
// while program text writes plain nan.
const double NaN_ = std::numeric_limits<double>::quiet_NaN();

// One row of a table: make builds a fresh value when the row is checked, and the two strings are
// the exact bytes expected of it, leading blanks and line ends included. A std::function also
// takes lambdas that capture, so rows can share a local helper.
struct text_case {
  const char *name;
  std::function<pointer()> make;
  std::string display;  // disass(…, 0, 0)
  std::string program;  // disass(…, 0, 1)
};

class PrintText : public Counted {
 protected:
  // Both texts are taken from the same cell, display first, so a display that altered the value
  // would also show up in the program comparison. The checks are EXPECT, so a failing row is
  // reported by its name and the later rows still run.
  void check(const std::vector<text_case> &cases) {
    for (const text_case &c : cases) {
      held v(c.make());
      EXPECT_EQ(display_text(v.cell), c.display) << c.name;
      EXPECT_EQ(program_text(v.cell), c.program) << c.name;
    }
  }
};

// The display rounds to ten significant digits and program text gives up to seventeen, enough to
// read the same double back: a third is 0.3333333333 in one and 0.33333333333333331 in the other.
// An integral real gains .0 in program text, because a bare 3 would read back as an integer.
TEST_F(PrintText, Numbers) {
  check({
      {"integer", [] { return integer_scalar(5); }, " 5", " 5"},
      {"negative integer", [] { return integer_scalar(-3); }, " -3", " -3"},
      {"integral real stays a real", [] { return scalar_of(real_record(3.0)); }, " 3", " 3.0"},
      {"2^63 is no integer", [] { return scalar_of(real_record(9223372036854775808.0)); },
       " 9.223372037e+18", " 9.2233720368547758e+18"},
      {"tenth", [] { return scalar_of(real_record(0.1)); }, " 0.1", " 0.10000000000000001"},
      {"third", [] { return scalar_of(real_record(1.0 / 3)); }, " 0.3333333333",
       " 0.33333333333333331"},
      {"infinity", [] { return scalar_of(real_record(-INFINITY)); }, " -inf", " -inf"},
      {"negative NaN reads back as NaN", [] { return scalar_of(real_record(-NaN_)); }, " -nan",
       " nan"},
      {"named constant", [] {
         // The record carries both the value and a name; NAMED together with name_pointer makes
         // both texts print #PI in place of digits.
         data d = real_record(PI);
         d.Real.subdetail = NAMED;
         d.Real.name_pointer = stringdup("#PI");
         return scalar_of(d);
       }, " #PI", " #PI"},
      {"boolean", [] { return scalar_of(integer_record(1, BOOLEAN_)); }, " T", " T"},
      {"binary integer", [] { return scalar_of(integer_record(5, BINARY_)); }, " 5",
       " 0#" + std::string(61, '0') + "101"},
      // Digits of these would read back through a double as 2^53 and 2^63.
      {"integer above 2^53", [] { return integer_scalar((int64_t{1} << 53) + 1); },
       " 9007199254740993", " 0#" + std::string(10, '0') + "1" + std::string(52, '0') + "1 NUMBER"},
      {"largest integer", [] { return integer_scalar(INT64_MAX); }, " 9223372036854775807",
       " 0#0" + std::string(63, '1') + " NUMBER"},
      // Shown, a hidden operand is left to the instruction after it; written
      // alone, as a value an instruction left on the stack, it is its value.
      {"hidden operand", [] {
         return scalar_of(integer_record(2, OPERATION_, FIXED));
       }, "", " 2"},
      {"conditional value", [] {
         pointer p = integer_scalar(5);
         // The condition sits in flag bits beside the value, not in the data. Display ignores it,
         // while program text adds IF_YES after the 5 so that the condition is not lost.
         p.type_details |= CONDITIONAL | YES;
         return p;
       }, " 5", " 5 IF_YES"},
      {"real vector", [] { return array_of({real_record(1.5), real_record(2)}); }, " 1.5 2",
       " ( 1.5 2.0 )"},
      {"mixed vector shows integral reals as integers", [] {
         // The display cannot tell 1 from 2.0 here, but program text keeps the kind of each
         // element: 1 stays an integer and 2.0 a real.
         return array_of({integer_record(1), real_record(2.0), real_record(0.1)});
       }, " 1 2 0.1", " ( 1 2.0 0.10000000000000001 )"},
      {"integral real in exponent form keeps a point", [] {
         // The point goes in front of the exponent, 1e+18 becoming 1.0e+18, and the sign of
         // negative zero survives in both texts.
         return array_of({real_record(1e18), real_record(-0.0)});
       }, " 1e+18 -0", " ( 1.0e+18 -0.0 )"},
      {"NaN in a vector", [] { return array_of({real_record(1.5), real_record(-NaN_)}); },
       " 1.5 -nan", " ( 1.5 nan )"},
      {"vector recorded without depth", [] {
         // The depth is cleared by hand after building. A vector with elements prints the same at
         // depth 0 as at depth 1; the empty vectors in EmptyValues do not.
         pointer p = integer_vector({1, 2});
         p.element.depth = 0;
         return p;
       }, " 1 2", " ( 1 2 )"},
  });
}

// The display drops trailing zero parts, since it need not be read back. Program text keeps as
// many as show the kind: i for a complex number, j for a quaternion, l for an octonion. So the
// quaternion {1, 2, 0, 0} is 1i2 on display but 1i2j0 as program text, where 1i2 alone would read
// back as complex.
TEST_F(PrintText, Hypercomplex) {
  check({
      {"complex", [] { return scalar_of(complex_record(1, 2)); }, " 1i2", " 1i2"},
      {"number mark keeps a number form", [] {
         return scalar_of(complex_record(5, 0, NUMBER_));
       }, " 5", " #5i0"},
      {"r mark", [] { return scalar_of(complex_record(0, 1, CARTESIAN_, _r_)); }, " r0i1",
       " r0i1"},
      {"quaternion drops trailing zeros up to a part that tells its kind", [] {
         return scalar_of(quaternion_record({1, 2, 0, 0}));
       }, " 1i2", " 1i2j0"},
      {"complex number without imaginary part", [] {
         return scalar_of(complex_record(2, 0));
       }, " 2", " 2i0"},
      {"octonion of a real part", [] {
         // Even with seven zero parts the text must reach l0, the first letter a quaternion does
         // not have; the three zeros after it are dropped.
         return scalar_of(octonion_record({-1, 0, 0, 0, 0, 0, 0, 0}));
       }, " -1", " -1i0j0k0l0"},
      {"quaternion keeps inner zeros", [] {
         return scalar_of(quaternion_record({1, 0, 2, 0}));
       }, " 1i0j2", " 1i0j2"},
      {"octonion", [] {
         // Parts run in the order real, i, j, k, l, m, n, and one more, so the 7 at index 6 is n7.
         // The zeros before it stay, and the zero after it goes.
         return scalar_of(octonion_record({1, 0, 0, 0, 0, 0, 7, 0}));
       }, " 1i0j0k0l0m0n7", " 1i0j0k0l0m0n7"},
      {"complex digits", [] { return scalar_of(complex_record(0.1, -1.0 / 3)); },
       " 0.1i-0.3333333333", " 0.10000000000000001i-0.33333333333333331"},
      {"polar in degrees", [] {
         // Angles are held in radians: with DEG_ the stored PI / 2 is converted for printing and
         // comes out as 90 behind the d mark.
         return scalar_of(complex_record(2, PI / 2, POLAR_, DEG_));
       }, " d2p90", " d2p90"},
      {"polar as stored, not converted again", [] {
         // Without DEG_ the angle is printed as it is held, so 4 stays 4 although it is more than
         // half a turn in radians.
         return scalar_of(complex_record(3, 4, POLAR_));
       }, " 3p4", " 3p4"},
      {"polar d comes before r", [] {
         // The order of the two marks differs between the texts, rd on display and dr in program
         // text.
         return scalar_of(complex_record(2, PI / 2, POLAR_, DEG_ | _r_));
       }, " rd2p90", " dr2p90"},
      {"polar r mark keeps an angle", [] {
         return scalar_of(complex_record(2, 0, POLAR_, _r_));
       }, " r2", " r2p0"},
      {"polar zero angles without d", [] {
         // Once the zero angle is dropped, the display leaves out the d as well, because there is
         // no angle left for it to describe. Program text keeps both.
         return scalar_of(complex_record(2, 0, POLAR_, DEG_));
       }, " 2", " d2p0"},
      {"polar quaternion", [] {
         return scalar_of(quaternion_record({1, PI / 2, 0, 0}, POLAR_, DEG_));
       }, " d1p90", " d1p90q0"},
      {"polar octonion", [] {
         return scalar_of(octonion_record({1, 0, 0, 0, 2, 3, 4, 5}, POLAR_));
       }, " 1p0q0r0s2t3u4v5", " 1p0q0r0s2t3u4v5"},
      {"hypercomplex vector", [] {
         return array_of({complex_record(1, 2), complex_record(3, -4)});
       }, " 1i2 3i-4", " ( 1i2 3i-4 )"},
  });
}

// Characters display raw, without the leading blank numbers get. Program text puts them in quotes,
// doubles a quote inside, and writes a byte that needs its bits as 0# and eight digits between
// backquotes.
TEST_F(PrintText, Characters) {
  check({
      {"string", [] { return char_vector("abc"); }, "abc", " 'abc'"},
      {"one character", [] { return scalar_of(char_record('a')); }, "a", " 'a'"},
      {"quote doubled in program text", [] { return char_vector("it's"); }, "it's",
       " 'it''s'"},
      {"binary character", [] {
         // The code 5 becomes 00000101 within the same quoted string as the a before it, so the
         // two elements remain one literal.
         return array_of({char_record('a'), char_record(5, BINARY_)});
       }, "a\x05", " 'a`0#00000101`'"},
      {"bytes a string cannot hold", [] {
         // A double quote is code 34, hence 00100010. The expected display is built with an
         // explicit length of 2, because a plain C string would end at the zero byte.
         return array_of({char_record('"'), char_record(0)});
       }, std::string("\"\0", 2), " '`0#00100010``0#00000000`'"},
      {"character matrix", [] {
         return array_of({char_record('a'), char_record('b'), char_record('c'),
                          char_record('d')}, {2, 2});
       }, "ab\ncd", " 'abcd' [ 2 2 ]"},
      {"mixed value", [] {
         // Neighbouring characters run together on display, with blanks only where they meet a
         // number. In program text each element of a mixed value stands alone, so a and b are two
         // separate quoted items.
         return array_of({integer_record(1), char_record('a'), char_record('b'),
                          integer_record(2), char_record(5, BINARY_)});
       }, " 1 ab 2 \x05", " ( 1 'a' 'b' 2 `0#00000101` )"},
      {"codes beyond a byte", [] {
         // Codes from unicode_record are printed in hexadecimal. The display sets them side by
         // side without a separator, so 41 and 3B1 show as 413B1.
         return array_of({unicode_record(0x41), unicode_record(0x3B1)});
       }, " 413B1", " ( '41' '3B1' )"},
  });
}

// Program text gives a file's name as a string: written bare, the name
// would be read back as instructions.
TEST_F(PrintText, FileValues) {
  // Builds a file value by hand, without opening anything: a handle record that carries just a
  // name.
  auto file = [](const char *name) {
    data d{};
    d.File.type = HANDLE;
    d.File.subtype = BINARY_;
    d.File.subdetail = NAMED;
    d.File.name_pointer = stringdup(name);
    pointer p = scalar_of(d);
    // The flags are assigned, not added, so whatever scalar_of set for the record is replaced by
    // the two that mark a file scalar.
    p.type_details = ISSCALAR | HASFILE;
    return p;
  };
  check({
      {"name of instructions", [&] { return file("1 2 ADD OFF"); }, " 1 2 ADD OFF",
       " '1 2 ADD OFF'"},
      {"quote in the name", [&] { return file("it's"); }, " it's", " 'it''s'"},
      // Scalars held as members, which no literal makes, are built alone.
      {"member of a vector", [&] { return nested_vector({file("f.1"), integer_scalar(2)}); },
       "  f.1   2 ", " 'f.1' ATOM 2 ATOM CATENATE"},
  });
}

// The first axis varies fastest: shape {2, 3} over 1 to 6 prints three lines of two. Each
// completed axis adds a line end, so in {2, 2, 2} a blank line separates 3 4 from 5 6. Program
// text lists the elements flat and puts the shape behind them.
TEST_F(PrintText, RanksBreakLinesAfterEachAxis) {
  auto iota = [](int n) {
    std::vector<data> r;
    for (int i = 1; i <= n; ++i) r.push_back(integer_record(i));
    return r;
  };
  check({
      {"rank 2", [&] { return array_of(iota(6), {2, 3}); }, " 1 2\n 3 4\n 5 6",
       " ( 1 2 3 4 5 6 ) [ 2 3 ]"},
      {"rank 3", [&] { return array_of(iota(8), {2, 2, 2}); }, " 1 2\n 3 4\n\n 5 6\n 7 8",
       " ( 1 2 3 4 5 6 7 8 ) [ 2 2 2 ]"},
      {"rows of one", [&] { return array_of(iota(3), {1, 3}); }, " 1\n 2\n 3",
       " ( 1 2 3 ) [ 1 3 ]"},
  });
}

TEST_F(PrintText, EmptyValues) {
  check({
      // In program text each empty vector is the literal that makes it again:
      // () makes one of depth 1, #NIL one of depth 0.
      {"empty vector", [] { return integer_vector({}); }, ".\n", "( )\n"},
      {"empty vector of depth 0", [] {
         pointer p = integer_vector({});
         p.element.depth = 0;
         return p;
       }, ".\n", "#NIL\n"},
      {"empty matrix keeps its axes", [] {
         pointer p = integer_vector({});
         p.rank = 2;
         // The shape block of the one-axis vector is dropped before its pointer is overwritten,
         // since nothing else here could release it afterwards. The new shape 0 by 3 still has
         // zero elements, in step with the empty data.
         drop_block(p.shape_pointer);
         p.shape_pointer = shape_of({0, 3});
         return p;
       }, ".\n", "( ) [ 0 3 ]\n"},
      {"empty string reads back as a string", [] { return char_vector(""); }, ".\n", "''\n"},
      {"scalar without data", [] {
         // The cell claims one element but its data pointer is null. It prints as a missing value,
         // and without the line end that empty vectors get.
         pointer p{};
         p.type_details = ISSCALAR | HASINTEGER;
         p.elements = 1;
         return p;
       }, " .", " #NIL"},
  });
  held empty(integer_vector({}));
  // The second argument is the nesting level: level 2 indents by six blanks, three for each level,
  // as for bodies inside bodies in FunctionCells.
  EXPECT_EQ(program_text(empty.cell, 2), "      ( )\n");
  // Set to 1 beforehand so that the 0 checked below has to come from the display, whose text for
  // an empty vector finishes with a line end.
  PrintOut = 1;
  display_text(empty.cell);
  EXPECT_EQ(PrintOut, 0);
}

// A scalar held as a member, which no literal makes, is built alone as an
// atom, which CATENATE takes it from.
TEST_F(PrintText, Nesting) {
  check({
      {"vector in a vector", [] {
         // The scalar 1 is written first as an atom, the two vector members follow together in one
         // literal, and CATENATE joins both pieces. The display just shows the members in order.
         return nested_vector({integer_scalar(1), integer_vector({2, 3}), char_vector("ab")});
       }, "  1   ( 2 3 )  'ab'", " 1 ATOM ( ( 2 3 ) 'ab' ) CATENATE"},
      {"last member a character", [] {
         // With one vector member left beside the atom, the literal still needs its outer
         // brackets: ( ( 1 2 ) ) is a list holding one vector, whereas ( 1 2 ) would be the vector
         // itself.
         return nested_vector({integer_vector({1, 2}), scalar_of(char_record('x'))});
       }, "  ( 1 2 )  'x'", " ( ( 1 2 ) ) 'x' ATOM CATENATE"},
      {"empty member", [] {
         return nested_vector({integer_scalar(1), integer_vector({}), char_vector("")});
       }, "  1     #NIL\n    #NIL\n", " 1 ATOM ( ( ) '' ) CATENATE"},
      {"nested matrix", [] {
         return nested_vector({array_of({integer_record(1), integer_record(2),
                                         integer_record(3), integer_record(4)}, {2, 2})});
       }, "  ( 1 2\n 3 4 ) [ 2 2 ] ", " ( ( 1 2 3 4 ) [ 2 2 ] )"},
      {"two levels", [] {
         return nested_vector({nested_vector({integer_vector({4, 5})})});
       }, "  (  ( 4 5 )  ) ", " ( ( ( 4 5 ) ) )"},
      // No literal makes an enclosed scalar: it is written as what makes it.
      {"enclosed scalar", [] {
         // Program text wraps the value in a literal of one member and lets FIRST take that member
         // out, which leaves it enclosed.
         return enclosed(array_of({integer_record(1), real_record(0.1)}));
       }, " `(  1 0.1  )`", " ( ( 1 0.10000000000000001 ) ) FIRST"},
  });
}

// Display puts a heading before the instruction; program text gives just its source. Without
// source the name of the code is used, while an empty source counts as present and prints nothing.
// The row pairs show where each text adds a line end: JUMP has it in program text, PRINT on
// display.
TEST_F(PrintText, InstructionCells) {
  check({
      {"with source", [] { return instruction_cell(ADD, "+"); }, " . OPERATOR:\t\t+", " +"},
      {"without source", [] { return instruction_cell(ADD, nullptr); },
       " . OPERATOR:\t\tADD", " ADD"},
      {"empty source", [] { return instruction_cell(POWER, ""); }, " . OPERATOR:\t\t", " "},
      {"jump", [] { return instruction_cell(JUMP, "JUMP"); }, " . OPERATOR:\t\tJUMP",
       " JUMP\n"},
      {"print", [] { return instruction_cell(PRINT, "PRINT"); }, " . OPERATOR:\t\tPRINT\n",
       " PRINT"},
      {"reduction", [] { return instruction_cell(REDUCE, "+ //", ADD); },
       " . OPERATOR:\t\tADD . OPERATOR:\t\t+ //", " + //"},
      {"reduction without source names its function", [] {
         // The function being reduced has its own code in the cell. When there is source, program
         // text prints the source alone, as it already names the function; here ADD has to be
         // written out before REDUCE.
         return instruction_cell(REDUCE, nullptr, ADD);
       }, " . OPERATOR:\t\tADD . OPERATOR:\t\tREDUCE", " ADD REDUCE"},
      {"conditional", [] { return instruction_cell(IF_YES, "PRINT ?Y", PRINT); },
       " . OPERATOR:\t\tPRINT . OPERATOR:\t\tPRINT ?Y", " PRINT ?Y"},
      {"conditional with modifier, without source", [] {
         // Without source all three parts are spelled out in the order they are read: modifier
         // WRAP, instruction MASK, then the condition IF_NO.
         return instruction_cell(IF_NO, nullptr, MASK, WRAP);
       }, " . OPERATOR:\t\tWRAP MASK . OPERATOR:\t\tIF_NO", " WRAP MASK IF_NO"},
      {"conditional function", [] { return instruction_cell(IF_YES, "?Y", 0xFFFB); },
       " . OPERATOR:\t\t?Y", " ?Y"},
      {"comment", [] { return instruction_cell(NOOP, "a note", CONTEXT); },
       " . COMMENT:\t\ta note", " \"a note\"\n"},
      {"label definition", [] { return instruction_cell(NOOP, "%L"); },
       " . OPERATOR:\t\t%L", " %L\n"},
      {"local label", [] {
         // The text is attached directly to the cell instead of being passed as source. That is
         // what sets this row apart from the label definition above, which prints as an operator.
         pointer p = instruction_cell(NOOP, nullptr);
         p.data_pointer = stringdup("%L1");
         return p;
       }, " . LOCAL LABEL:\t%L1", "\n  %L1"},
      {"unused", [] {
         pointer p{};
         p.rank = UNUSED;
         return p;
       }, " . Unused name!\n", " . Unused name!\n"},
      {"invalid", [] {
         pointer p{};
         p.rank = INVALID;
         return p;
       }, " . Unused symbol!\n", " . Unused symbol!\n"},
  });
}

// A variable's program text starts a new line, and an address gets @ in front. A name that would
// read back as something else is framed by the bytes 2 and 3, with any prefix inside the frame.
// The expected text for a b is split after \x02 because a hex escape swallows each hex digit that
// follows, and a is one.
TEST_F(PrintText, NameCells) {
  // ISOPERATOR marks the names that are written bare. The rows that leave it out show the prefix
  // of their scope: _ for SAIG, $ for SAIL, a point for SLIL.
  const uint32_t bare = ISVARIABLE | ISOPERATOR, bare_address = ISADDRESS | ISOPERATOR;
  check({
      {"bare", [&] { return name_cell(VARIABLE, "x", SGIG, bare); },
       " . GLOBAL VARIABLE:\tx", "\nx"},
      {"_", [] { return name_cell(VARIABLE, "x", SAIG, ISVARIABLE); },
       " . SAIG . VARIABLE:\t _x", "\n _x"},
      {"$", [] { return name_cell(VARIABLE, "x", SAIL, ISVARIABLE); },
       " . SAIL VARIABLE:\t $x", "\n $x"},
      {".", [] { return name_cell(VARIABLE, "x", SLIL, ISVARIABLE); },
       " . LOCAL VARIABLE:\t .x", "\n .x"},
      {"bare address", [&] { return name_cell(ADDRESS, "x", SGIG, bare_address); },
       " . GLOBAL ADDRESS:\tx", " @x"},
      {"_ address", [] { return name_cell(ADDRESS, "x", SAIG, ISADDRESS); },
       " . SAIG . ADDRESS:\t_x", " @_x"},
      {"$ address", [] { return name_cell(ADDRESS, "x", SAIL, ISADDRESS); },
       " . SAIL ADDRESS:\t$x", " @$x"},
      {"label", [] { return name_cell(LABEL, "%L", 0, ISADDRESS); }, " . LABEL:\t\t%L",
       "\n @%L"},
      {"local", [] { return local_cell(LOCAL_VARIABLE, 2); }, " . STACK VARIABLE:\t&2", " &2"},
      {"local address", [] { return local_cell(LOCAL_ADDRESS, 1); },
       " . STACK ADDRESS:\t&1", " @&1"},
      {"name with a blank is framed", [&] { return name_cell(VARIABLE, "a b", SGIG, bare); },
       " . GLOBAL VARIABLE:\ta b", "\n\x02" "a b\x03"},
      {"name read as a constant is framed", [&] { return name_cell(VARIABLE, "T", SGIG, bare); },
       " . GLOBAL VARIABLE:\tT", "\n\x02T\x03"},
      {"name read as a number is framed", [&] {
         // This has the shape of a marked complex number, like r0i1 in Hypercomplex, so it needs
         // the frame. The name info merely begins like inf and stays plain.
         return name_cell(VARIABLE, "r1i2", SGIG, bare);
       }, " . GLOBAL VARIABLE:\tr1i2", "\n\x02r1i2\x03"},
      {"longer than a number is plain", [&] { return name_cell(VARIABLE, "info", SGIG, bare); },
       " . GLOBAL VARIABLE:\tinfo", "\ninfo"},
      {"framed with its prefix", [] { return name_cell(VARIABLE, "x y", SAIG, ISVARIABLE); },
       " . SAIG . VARIABLE:\t _x y", "\n \x02_x y\x03"},
      {"framed address", [] { return name_cell(ADDRESS, "1x", SAIL, ISADDRESS); },
       " . SAIL ADDRESS:\t$1x", " @\x02$1x\x03"},
  });
}

// A body is displayed as program text, so the two columns differ just in the header: from four
// arguments on, the display leaves out the word FUNCTION after the count. Header and body take
// separate lines, except for the : form, which stays on one.
TEST_F(PrintText, FunctionCells) {
  auto dyadic = [] {
    return function_cell(2, 2, "VARS 2 DYADIC",
                         {integer_scalar(1), instruction_cell(ADD, "ADD")});
  };
  auto neadic = [] { return function_cell(-1, 0, ":", {instruction_cell(DUPLICATE, "DUP")}); };
  auto many = [] { return function_cell(5, 0, "ARGS 5 FUNCTION", {}); };
  auto triadic = [] { return function_cell(3, 1, "VARS 1 TRIADIC", {}); };
  auto four = [] { return function_cell(4, 0, "ARGS 4 FUNCTION", {}); };
  auto nested = [] {
    // The 0.1 in the inner body shows that digits inside functions are the long ones even on
    // display. Each level moves the text three blanks to the right.
    return function_cell(0, 0, "NILADIC",
                         {function_cell(1, 0, "MONADIC", {scalar_of(real_record(0.1))})});
  };
  auto operator_ = [] {
    pointer f = function_cell(1, 0, "MONADIC", {});
    // The flag is added to those function_cell set, and the text then carries OPERATOR after the
    // closing semicolon.
    f.type_details |= ISOPERATOR;
    return f;
  };
  check({
      {"dyadic with locals", dyadic, "\n VARS 2 DYADIC\n    1 ADD ;\n",
       "\n VARS 2 DYADIC\n    1 ADD ;\n"},
      {"neadic", neadic, "\n : DUP ;\n", "\n : DUP ;\n"},
      {"argument count", many, "\n ARGS 5\n    ;\n", "\n ARGS 5 FUNCTION\n    ;\n"},
      {"triadic, the last with a word", triadic, "\n VARS 1 TRIADIC\n    ;\n",
       "\n VARS 1 TRIADIC\n    ;\n"},
      {"four, the first counted", four, "\n ARGS 4\n    ;\n", "\n ARGS 4 FUNCTION\n    ;\n"},
      {"body inside a body", nested,
       "\n NILADIC\n   \n    MONADIC\n       0.10000000000000001 ;\n    ;\n",
       "\n NILADIC\n   \n    MONADIC\n       0.10000000000000001 ;\n    ;\n"},
      {"operator", operator_, "\n MONADIC\n    ; OPERATOR\n", "\n MONADIC\n    ; OPERATOR\n"},
  });
}

// The second member is polar with a degree mark because printing converts its angle from radians.
// Converting in place would turn the stored 1 into about 57.3, which the comparison of the
// imaginary part catches.
TEST_F(PrintText, NeverChangesTheValue) {
  held v(nested_vector({integer_vector({1, 2}), scalar_of(complex_record(2, 1, POLAR_, DEG_))}));
  // A copy of the whole cell, so that memcmp below notices a change to flags, counts or pointers,
  // not merely to the data.
  pointer before = v.cell;
  data member = static_cast<data *>(v.cell.data_pointer)[1];
  pointer *box = static_cast<pointer *>(member.Subarray.pointer);
  complex_number inner = static_cast<data *>(box->data_pointer)->Complex.number;
  display_text(v.cell);
  program_text(v.cell);
  EXPECT_EQ(std::memcmp(&before, &v.cell, sizeof before), 0);
  EXPECT_EQ(static_cast<data *>(box->data_pointer)->Complex.number.imaginary, inner.imaginary);
  // The block still has its single reference: neither text kept one or gave one up.
  EXPECT_EQ(block_count(v.cell.data_pointer), 1);
}

class DumpStack : public Counted {};

TEST_F(DumpStack, DisplayAndListing) {
  held five(integer_scalar(5));
  PrintOut = 0;
  EXPECT_EQ(written([&](FILE *f) { dump(f, "\n\n", five.cell); }), "\n\n 5");
  EXPECT_EQ(PrintOut, 0);

  // The cells lie in a plain array that releases nothing by itself, so the loop further down drops
  // each one. Both pointers given to dumpstack are inclusive, first cell and last cell.
  pointer stack[3] = {integer_scalar(1), char_vector("ab"), integer_vector({})};
  std::string listing;
  listing = written([&](FILE *f) { EXPECT_TRUE(dumpstack(f, stack, stack + 2)); });
  // Every value is followed by a line end. The empty vector's own text already has one, hence the
  // blank line before the point that closes the unit.
  EXPECT_EQ(listing, " 1\n 'ab'\n( )\n\n.\n");
  // A start beyond the end means an empty stack, and the listing is then the closing point alone.
  EXPECT_EQ(written([&](FILE *f) { dumpstack(f, stack + 1, stack); }), ".\n");
  for (pointer &p : stack) dereferencepoint(&p);

  // The same value through both routes: dumpstack writes program text with all digits, dump writes
  // the rounded display.
  held tenth(scalar_of(real_record(0.1)));
  EXPECT_EQ(written([&](FILE *f) { dumpstack(f, &tenth.cell, &tenth.cell); }),
            " 0.10000000000000001\n.\n");
  EXPECT_EQ(written([&](FILE *f) { dump(f, "", tenth.cell); }), " 0.1");
}

// A listing reads back unit by unit: a unit ends before the cells of the
// next value would not fit, two for each integer no double holds.
TEST_F(DumpStack, UnitEndsBeforeItsCellsRunOut) {
  std::vector<pointer> stack(600);
  // The values are odd numbers just above 2^53, where doubles are two apart, so no double holds
  // them and each is written as binary digits followed by NUMBER. That makes two cells per value.
  for (std::size_t i = 0; i < stack.size(); ++i)
    stack[i] = integer_scalar((int64_t{1} << 53) + 1 + 2 * static_cast<int64_t>(i));
  std::string listing =
      written([&](FILE *f) { EXPECT_TRUE(dumpstack(f, &stack.front(), &stack.back())); });
  // Holds, for each closing point, how many values had been listed up to there.
  std::vector<int> breaks;
  int values = 0;
  // Walks the listing line by line. Each value here takes exactly one line, so lines other than a
  // lone point can be counted as values; the next line starts one past the line end found.
  for (std::size_t at = 0, end; at < listing.size(); at = end + 1) {
    end = listing.find('\n', at);
    if (listing.compare(at, end - at, ".") == 0) breaks.push_back(values);
    else ++values;
  }
  // At two cells a value the first unit closes after UNIT_CELLS / 2 values. The second entry is
  // the closing point of the whole listing, after all 600.
  EXPECT_EQ(breaks, (std::vector<int>{static_cast<int>(UNIT_CELLS / 2), 600}));
  for (pointer &p : stack) dereferencepoint(&p);
}

TEST_F(DumpStack, FailedWriteIsReported) {
  held five(integer_scalar(5));
  // A stream opened for reading refuses writes, which makes the output fail without a full disk.
  // The ASSERT stops the test here if the open fails, as the calls below need the stream.
  FILE *read_only = std::fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(dumpstack(read_only, &five.cell, &five.cell));
  EXPECT_FALSE(disass(read_only, "", five.cell, 0, 1));
  std::fclose(read_only);
}

TEST_F(DumpStack, InterruptStopsALongDisplay) {
  std::vector<data> rows;
  for (int i = 0; i < 2000; ++i) rows.push_back(integer_record(i));
  held big(array_of(rows, {2, 1000}));
  int number = 0, value = 0;
  // The interrupt message goes to standard output while the display goes to the stream from
  // written, so the two are captured separately.
  testing::internal::CaptureStdout();
  std::string shown = written([&](FILE *f) {
    // The signal is set pending by hand right before the display, so no real signal has to arrive
    // at the right moment. The display notices it, and recover returns -1000 less the signal
    // number.
    pending_signal = SIGINT;
    value = recover([&] { dump(f, "", big.cell); }, &number);
  });
  std::string report = testing::internal::GetCapturedStdout();
  EXPECT_EQ(value, -1000 - SIGINT);
  EXPECT_EQ(pending_signal, 0);
  EXPECT_EQ(PrintOut, 1) << "the recovery clears it";
  // The signal is acted on at a line end, not between elements: with a first axis of 2, the
  // elements 0 and 1 are out before the display stops.
  EXPECT_EQ(shown, " 0 1\n") << "stopped at the first line end";
  EXPECT_NE(report.find("** User interrupt. **"), std::string::npos);
  // The test clears these globals itself so that the state left by the interrupt does not reach
  // later tests.
  PrintOut = 0;
  A_Problem = 0;
  EXPECT_EQ(big.cell.elements, 2000u);
}

}  // namespace

namespace {

// What `write` puts on standard output.
template <class Write>
std::string on_stdout(Write &&write) {
  // Flushing first keeps text buffered earlier out of the capture; flushing again after the call
  // makes sure its output has arrived before it is read back.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  write();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

class PrintTiming : public testing::Test {
 protected:
  // The helper line switches the global performance flag on, and it would otherwise stay on for
  // tests that run later.
  void TearDown() override { performance = 0; }
  // The line for an interval ending at `end` as the -p reading gives it.
  std::string line(double start, double end, int rank = OPERATOR, int code = -1) {
    performance = 1;
    // The interval is given by the two globals and not by a clock, which makes the printed line
    // exact: from prevtime to tval.
    prevtime = start;
    tval = end;
    return on_stdout([&] { writetime(rank, code); });
  }
};

TEST_F(PrintTiming, FieldsOfTheInterval) {
  const std::string head = "\n--> \t\xE4t = ";
  // 61.5002505 seconds are 1 minute and 1 second, then 500 milliseconds and 250 microseconds; the
  // half microsecond left over does not show. Minutes are not folded into hours, so 6000.5 seconds
  // give 100.00, and a negative interval prints as zero.
  EXPECT_EQ(line(0, 61.5002505), head + "01.01 500mS 250uS\n");
  EXPECT_EQ(line(10, 10.0001235), head + "00.00 000mS 123uS\n");
  EXPECT_EQ(line(0, 6000.5), head + "100.00 500mS 000uS\n") << "a minimum width only";
  EXPECT_EQ(line(5, 4), head + "00.00 000mS 000uS\n") << "a clock that stepped back";
  // A code other than -1 adds a line with the kind of cell and, for an operator, its name. An
  // array has no instruction name, and rank -30 gives an empty kind.
  EXPECT_EQ(line(5, 5, OPERATOR, ADD), head + "00.00 000mS 000uS\n\nOPERATOR:  ADD");
  EXPECT_EQ(line(5, 5, 3, 0), head + "00.00 000mS 000uS\n\nARRAY:  ");
  EXPECT_EQ(line(5, 5, -30, 0), head + "00.00 000mS 000uS\n\n:  ");
}

TEST_F(PrintTiming, MarksTheTimeAfterTheLine) {
  double before = clock_seconds();
  line(before, before);
  EXPECT_GE(prevtime, before);
  // One reading serves as the end of this interval and the start of the next, so no time is lost
  // between them.
  EXPECT_EQ(prevtime, tval);
  performance = 0;
  prevtime = clock_seconds();
  tval = 0;  // not read without -p: the clock is
  std::string text = on_stdout([] { writetime(OPERATOR, -1); });
  // The first 17 characters reach through the minutes and seconds. The smaller fields depend on
  // how long the run took and are left out.
  EXPECT_EQ(text.substr(0, 17), "\n--> \t\xE4t = 00.00 ");
}

class DumpDebug : public Counted {};

TEST_F(DumpDebug, CountsAndFlags) {
  // With no block to count, refr answers -777, a value no real count takes, and refer answers 0.
  EXPECT_EQ(refr(nullptr), -777);
  EXPECT_EQ(refer(nullptr), 0);
  void *block = allocate_block(8);
  EXPECT_EQ(refr(block), 1);
  // refer gives a position 16 bytes before the pointer that allocate_block returned.
  EXPECT_EQ(refer(block), reinterpret_cast<long>(block) - 16);
  drop_block(block);

  // Starts at -1 so that the 0 checked below must have come from type.
  int result = -1;
  EXPECT_EQ(on_stdout([&] { result = type(0); }), "  END\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(on_stdout([] { detail_type("x", HASINTEGER | CONDITIONAL | YES | ISOPERATOR); }),
            " x HASINTEGER CONDITIONAL YES ISOPERATOR\n");
  EXPECT_EQ(on_stdout([] {
              // The words come out in the printer's own order, not the order given here.
              // CONDITIONAL without YES prints NO, and RIGHTSCALAR adds no word.
              type(ISVARIABLE | STRUCTURED | GLOBALCHANGE | COMPLEXED | CONDITIONAL | RIGHTSCALAR);
            }),
            "  ISVARIABLE COMPLEXED GLOBALCHANGE STRUCTURED CONDITIONAL NO\n");
  EXPECT_EQ(DumpAll(pointer{}, "x"), 0);
}

TEST_F(DumpDebug, WholeDumpOfACell) {
  held vector(integer_vector({1, 2, 3}));
  EXPECT_EQ(on_stdout([&] { at(&vector.cell); }),
            "  HASINTEGER ISVECTOR\nARRAY depth 1, elements 3  shape: [ 3 ]\n"
            "refr(data_pointer) 1, refr(shape_pointer) 1\n ( 1 2 3 )\n\n");
  // A zeroed cell has null pointers, so both counts print as -777 and the value as #NIL.
  pointer end{};
  EXPECT_EQ(on_stdout([&] { at(&end); }),
            "  END\nSCALAR depth 0, elements 0  shape: [ ]\n"
            "refr(data_pointer) -777, refr(shape_pointer) -777, refr(shape_pointer) NONE\n"
            "\n #NIL\n\n");
  held function(function_cell(0, 0, "NILADIC", {}));
  EXPECT_EQ(on_stdout([&] { at(&function.cell); }),
            "  ISFUNCTION\nFUNCTION arguments 0, locals 0, elements 2 NILADIC\n"
            "refr(data_pointer) 1, refr(shape_pointer) 1\n\n NILADIC\n    ;\n\n\n");
  EXPECT_EQ(PrintOut, 0);
}

// The lengths of the mnemonics: some that are the code's name, some that
// are not, and the last code's, which has none.
TEST(InstructionLengths, EveryMnemonicsLengthOnceFilled) {
  // Fills the table and has to run before Instructionlengths is read.
  initinstrlens();
  struct {
    uint16_t code;
    uint8_t length;
  } cases[] = {{NIHIL, 5}, {ADD, 3},    {SECANS, 3},               {REEVAL, 10},
               {OPER, 8},  {IF_YES, 6}, {REDUCENWISELASTAXIS, 19}, {END_OF_TOKENS, 0}};
  // SECANS, REEVAL and OPER have 3, 10 and 8 here although their names have 6, 6 and 4 letters, so
  // the lengths belong to the words and not to the identifiers.
  for (const auto &c : cases) EXPECT_EQ(Instructionlengths[c.code], c.length) << c.code;
  // Every other code has a word of at most the 31 bytes its field holds.
  for (std::size_t code = 0; code < END_OF_TOKENS; ++code) {
    EXPECT_GT(Instructionlengths[code], 0) << code;
    EXPECT_LE(Instructionlengths[code], 31) << code;
  }
}

}  // namespace
