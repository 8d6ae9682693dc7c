// Literals read by the real scanner: every number form, the named
// constants, strings, vectors, nesting and shape lists, the messages, and
// input that ends early or is malformed.
#include <locale.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "loader_internals.h"
#include "loader_support.h"

namespace {

// Feeds source text to the scanner and examines the cells it builds: flags, shape, depth,
// ownership and exact values. Most tests go through Literal::first, which assembles one literal
// and its unit end and returns the first cell; the helpers record, member, shape and characters
// then look inside it. The next assembly writes the same cell array again, so a returned reference
// has to be used before another text is read. Besides the cells, the tests watch err for messages,
// out for bytes passed through, and pcsp and subvector for state left behind. The last test
// compares the decimal converter alone with the library.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

const uint64_t PI_BITS = 0x400921FB54442D18u;
const uint64_t INF = 0x7FF0000000000000u;
const uint64_t MINUS_INF = 0xFFF0000000000000u;
// Taken from the library at run time, because the NaN is compared bit for bit and its sign and
// payload must be the ones strtod gives.
const uint64_t QUIET_NAN = bits(std::strtod("nan", nullptr));

// The value of one record as bits: the integer or character, or each double
// of a real, complex, quaternion or octonion.
std::vector<uint64_t> value_bits(const data &d) {
  switch (record_type(&d)) {
    case ASCII:
      return {d.Ascii.character};
    case INTEGER:
      return {static_cast<uint64_t>(d.Integer.number)};
    case REAL:
      return {bits(d.Real.number)};
    case COMPLEX:
      return {bits(d.Complex.number.real), bits(d.Complex.number.imaginary)};
    case QUATERNION: {
      const quaternion_number &q = d.Quaternion.number;
      return {bits(q.real), bits(q.i), bits(q.j), bits(q.k)};
    }
    case OCTONION: {
      // An octonion is too large for its record, which holds only a pointer to a block with the
      // eight doubles.
      const octonion &o = *static_cast<const octonion *>(d.Subarray.pointer);
      return {bits(o.real), bits(o.i), bits(o.j), bits(o.k),
              bits(o.l),    bits(o.m), bits(o.n), bits(o.o)};
    }
    default:
      // An unexpected type gives an empty list, which cannot match an expectation that holds at
      // least one value.
      return {};
  }
}

std::vector<uint64_t> doubles(std::initializer_list<double> xs) {
  std::vector<uint64_t> v;
  for (double x : xs) v.push_back(bits(x));
  return v;
}

// Does no checking: the cell must have data and i must be below its number of elements.
const data &record(const pointer &cell, uint32_t i = 0) {
  return static_cast<const data *>(cell.data_pointer)[i];
}

// The rank serves as the number of axes, so a vector gives one length, a matrix two, and a cell of
// rank zero or below an empty list.
std::vector<int64_t> shape(const pointer &cell) {
  std::vector<int64_t> s;
  for (int32_t i = 0; i < cell.rank; ++i) s.push_back(cell.shape_pointer[i].Integer.number);
  return s;
}

// Valid only for an element whose record is a SUBARRAY; its pointer leads to the nested cell.
const pointer &member(const pointer &cell, uint32_t i) {
  return *static_cast<const pointer *>(record(cell, i).Subarray.pointer);
}

// Reads each record as a character without looking at its tag, so it is meant for cells already
// known to hold only text.
std::string characters(const pointer &cell) {
  std::string s;
  for (uint32_t i = 0; i < cell.elements; ++i) s += static_cast<char>(record(cell, i).Ascii.character);
  return s;
}

// Searching backwards from position 0 can match only at the very start. Messages are compared this
// way where more text may follow them.
bool begins(const std::string &text, const std::string &start) { return text.rfind(start, 0) == 0; }

const char *const M809 =
    "\n809 - the binary number is too long for any internal representation. Using only the "
    "first (leftmost) 64 binary digits, after stripping leading zeros.\n";
const char *const M810 =
    "\n810 - the binary number representing a character is too long for internal "
    "representation. Using only the first (leftmost) 8 binary digits.\n";
const char *const M1100 =
    "\n1100 - A shape of an object can not be so big. Please use smaller spaces.\n";

class Literal : public Loading {
 protected:
  // The first cell of `text` followed by a unit end.
  const pointer &first(const std::string &text) {
    // The blank before the full stop gives keywords the boundary they need and keeps the stop from
    // touching the literal.
    count = assemble(text + " .");
    return cells()[0];
  }
  // Cells in the unit, its end included: 2 for a single literal, 0 when the unit was abandoned.
  int64_t count = 0;
};

// ---- Numbers ---------------------------------------------------------------

struct number_case {
  // "\xAF" is the high minus. Where a hexadecimal digit follows, the C++ string is split in two,
  // or the escape would swallow that digit.
  const char *text;
  uint32_t details;
  uint32_t type;
  uint16_t subtype;
  uint16_t subdetail;
  std::vector<uint64_t> value;
};

uint64_t I(int64_t n) { return static_cast<uint64_t>(n); }

// 90 / 180 is exactly 0.5, so the product is exactly half of pi and can be compared as bits.
const double D90 = 90.0 / 180.0 * std::bit_cast<double>(PI_BITS);

// Without a decimal point, a whole value that fits 64 bits becomes an integer, but it passes
// through a double: 9007199254740993 is 2^53 + 1 and loses its last unit, and 9223372036854775807
// rounds up to 2^63 and so stays real. With a point the number is real even when whole, as 1.5E+2
// is. A binary form of up to eight digits is a character and a longer one an integer, leading
// zeros counted, with '|' as another zero digit; in back quotes it is a character at any length.
const std::vector<number_case> number_cases = {
    // Integers, read through a double.
    {"42", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(42)}},
    {"-3", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(-3)}},
    {"\xAF" "3", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(-3)}},
    {"1E5", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(100000)}},
    {"2e+3", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(2000)}},
    {"-0", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(0)}},
    {"9007199254740993", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(9007199254740992)}},
    {"-9223372036854775808", ISSCALAR | HASINTEGER, INTEGER, NUMBER_, 0, {I(INT64_MIN)}},
    {"9223372036854775807", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {0x43E0000000000000u}},
    {"1E19", ISSCALAR | HASREAL, REAL, NUMBER_, 0, doubles({1e19})},
    {"1e400", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {INF}},
    // Reals.
    {"2.5", ISSCALAR | HASREAL, REAL, NUMBER_, 0, doubles({2.5})},
    {".5", ISSCALAR | HASREAL, REAL, NUMBER_, 0, doubles({0.5})},
    {"\xAF.5", ISSCALAR | HASREAL, REAL, NUMBER_, 0, doubles({-0.5})},
    {"-0.0", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {0x8000000000000000u}},
    {"1e-3", ISSCALAR | HASREAL, REAL, NUMBER_, 0, doubles({0.001})},
    {"15E\xAF" "1", ISSCALAR | HASREAL, REAL, NUMBER_, 0, doubles({1.5})},
    {"1.5E+2", ISSCALAR | HASREAL, REAL, NUMBER_, 0, doubles({150.0})},
    {"0.1", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {0x3FB999999999999Au}},
    {"1E-400", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {0}},
    {"1E400", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {INF}},
    {"Inf", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {INF}},
    {"-inf", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {MINUS_INF}},
    {"Infinity", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {INF}},
    {"\xAF" "InfE5", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {MINUS_INF}},
    {"NaN", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {QUIET_NAN}},
    {"nan", ISSCALAR | HASREAL, REAL, NUMBER_, 0, {QUIET_NAN}},
    // Complex numbers, quaternions and octonions with their prefixes.
    {"1i2", ISSCALAR | HASCOMPLEX, COMPLEX, CARTESIAN_, 0, doubles({1, 2})},
    {"#\xAF" "1i.5", ISSCALAR | HASCOMPLEX, COMPLEX, NUMBER_, 0, doubles({-1, 0.5})},
    {"r0i1", ISSCALAR | HASCOMPLEX, COMPLEX, CARTESIAN_, _r_, doubles({0, 1})},
    {"#r1e2i-2E-1", ISSCALAR | HASCOMPLEX, COMPLEX, NUMBER_, _r_, doubles({100, -0.2})},
    {"Infinityi2", ISSCALAR | HASCOMPLEX, COMPLEX, CARTESIAN_, 0, {INF, bits(2)}},
    {"nani-inf", ISSCALAR | HASCOMPLEX, COMPLEX, CARTESIAN_, 0, {QUIET_NAN, MINUS_INF}},
    {"1i2j3k4", ISSCALAR | HASQUATERNION, QUATERNION, CARTESIAN_, 0, doubles({1, 2, 3, 4})},
    {"1j2", ISSCALAR | HASQUATERNION, QUATERNION, CARTESIAN_, 0, doubles({1, 0, 2, 0})},
    {"5k1", ISSCALAR | HASQUATERNION, QUATERNION, CARTESIAN_, 0, doubles({5, 0, 0, 1})},
    {"#r1j2k3", ISSCALAR | HASQUATERNION, QUATERNION, NUMBER_, _r_, doubles({1, 0, 2, 3})},
    {"1i2j3k4l5m6n7o8", ISSCALAR | HASOCTONION, OCTONION, CARTESIAN_, 0,
     doubles({1, 2, 3, 4, 5, 6, 7, 8})},
    {"2o1", ISSCALAR | HASOCTONION, OCTONION, CARTESIAN_, 0, doubles({2, 0, 0, 0, 0, 0, 0, 1})},
    {"1nnan", ISSCALAR | HASOCTONION, OCTONION, CARTESIAN_, 0,
     {bits(1), 0, 0, 0, 0, 0, QUIET_NAN, 0}},
    {"#1k2m3", ISSCALAR | HASOCTONION, OCTONION, NUMBER_, 0, doubles({1, 0, 0, 2, 0, 3, 0, 0})},
    // Polar forms keep magnitude and angles, in radians.
    {"2p0", ISSCALAR | HASCOMPLEX, COMPLEX, POLAR_, 0, doubles({2, 0})},
    {"d1p90", ISSCALAR | HASCOMPLEX, COMPLEX, POLAR_, DEG_, doubles({1, D90})},
    {"d1p180", ISSCALAR | HASCOMPLEX, COMPLEX, POLAR_, DEG_, {bits(1), PI_BITS}},
    {"dr1p180", ISSCALAR | HASCOMPLEX, COMPLEX, POLAR_, DEG_ | _r_, {bits(1), PI_BITS}},
    {"r2p1", ISSCALAR | HASCOMPLEX, COMPLEX, POLAR_, _r_, doubles({2, 1})},
    {"1q2r3", ISSCALAR | HASQUATERNION, QUATERNION, POLAR_, 0, doubles({1, 0, 2, 3})},
    {"r1r2", ISSCALAR | HASQUATERNION, QUATERNION, POLAR_, _r_, doubles({1, 0, 0, 2})},
    {"d1p90q0r0", ISSCALAR | HASQUATERNION, QUATERNION, POLAR_, DEG_, doubles({1, D90, 0, 0})},
    {"1s2t3u4v5", ISSCALAR | HASOCTONION, OCTONION, POLAR_, 0, doubles({1, 0, 0, 0, 2, 3, 4, 5})},
    {"d2p90v180", ISSCALAR | HASOCTONION, OCTONION, POLAR_, DEG_,
     {bits(2), bits(D90), 0, 0, 0, 0, 0, PI_BITS}},
    // Binary forms.
    {"0#101", ISSCALAR | HASASCII, ASCII, BINARY_, 0, {5}},
    {"0#000000101", ISSCALAR | HASINTEGER, INTEGER, BINARY_, 0, {5}},
    {"0#|", ISSCALAR | HASASCII, ASCII, BINARY_, 0, {0}},
    {"0#1|1", ISSCALAR | HASASCII, ASCII, BINARY_, 0, {5}},
    {"0#00000001", ISSCALAR | HASASCII, ASCII, BINARY_, 0, {1}},
    {"0#000000001", ISSCALAR | HASINTEGER, INTEGER, BINARY_, 0, {1}},
    {"0#|||||||||", ISSCALAR | HASINTEGER, INTEGER, BINARY_, 0, {0}},
    {"0#11111111", ISSCALAR | HASASCII, ASCII, BINARY_, 0, {255}},
    {"`0#1000001`", ISSCALAR | HASASCII, ASCII, BINARY_, 0, {65}},
    {"`0#0000000001000001`", ISSCALAR | HASASCII, ASCII, BINARY_, 0, {65}},
};

TEST_F(Literal, EveryNumberForm) {
  for (const number_case &c : number_cases) {
    SCOPED_TRACE(c.text);
    const pointer &cell = first(c.text);
    // The literal and the unit end at least; fatal, because the checks below read the cell's
    // record.
    ASSERT_GE(count, 2);
    EXPECT_EQ(cell.rank, SCALAR);
    EXPECT_EQ(cell.type_details, c.details);
    EXPECT_EQ(cell.shape_pointer, nullptr);
    EXPECT_EQ(cell.element.depth, 0);
    EXPECT_EQ(cell.elements, 1u);
    EXPECT_EQ(cell.Named_Union.Processor_Domain.first, 0u);
    // The domain runs from the first element to the last, counted from 0, so a single element
    // gives 0 and 0.
    EXPECT_EQ(cell.Named_Union.Processor_Domain.last, 0u);
    ASSERT_NE(cell.data_pointer, nullptr);
    // The cell must be the only owner of its data.
    EXPECT_EQ(block_count(cell.data_pointer), 1);
    const data &d = record(cell);
    EXPECT_EQ(record_type(&d), static_cast<int32_t>(c.type));
    EXPECT_EQ(d.Filler.subtype, c.subtype);
    EXPECT_EQ(d.Filler.subdetail, c.subdetail);
    if (c.type != QUATERNION && c.type != OCTONION) {
      EXPECT_EQ(d.Filler.name_pointer, nullptr);
    }
    if (c.type == OCTONION) {
      // The separate block of an octonion has an owner of its own to satisfy: the record.
      EXPECT_EQ(block_count(d.Subarray.pointer), 1);
    }
    EXPECT_EQ(value_bits(d), c.value);
    // Overflow and underflow are silent: 1e400 becomes infinity and 1E-400 zero with no message.
    EXPECT_EQ(err, "");
  }
}

// A number takes the longest text that forms one and leaves the rest. In "12i" and "3e" no digits
// follow the letter, so the letter is not consumed; in "0#2" the 2 is no binary digit, which
// leaves just the 0.
TEST_F(Literal, NumbersNeedNoBoundaryAndEndWhereTheirFormEnds) {
  struct split {
    const char *text;
    int64_t value;
  };
  // Each text begins with an integer followed by something that is not part
  // of it.
  for (split s : {split{"1a", 1}, split{"5.", 5}, split{"0#2", 0},
                  split{"12i", 12}, split{"3e", 3}}) {
    SCOPED_TRACE(s.text);
    assemble(std::string(s.text) + " .");
    EXPECT_EQ(cells()[0].type_details, ISSCALAR | HASINTEGER);
    EXPECT_EQ(record(cells()[0]).Integer.number, s.value);
  }
  // A point with no digit after it is the full stop that ends the unit, not part of the number.
  EXPECT_EQ(assemble("5."), 2);  // the integer, then the unit end
  // Here the first point has a digit behind it and belongs to the number; the second ends the
  // unit.
  EXPECT_EQ(assemble("5.0."), 2);
  EXPECT_EQ(record(cells()[0]).Real.number, 5.0);
}

TEST_F(Literal, ASignBeginsItsNumber) {
  // A '-' right before a number is part of it; alone it is an instruction,
  // and NaN takes no sign.
  ASSERT_EQ(assemble("-5 3 -2 3 - 2 -NaN ."), 9);
  const int64_t integers[] = {-5, 3, -2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record(cells()[i]).Integer.number, integers[i]);
  for (int i : {4, 6}) {
    EXPECT_EQ(cells()[i].rank, OPERATOR);
    EXPECT_STREQ(cell_text(&cells()[i]), "-");
  }
  EXPECT_EQ(bits(record(cells()[7]).Real.number), QUIET_NAN);
}

TEST_F(Literal, LongLiteralsReadWhole) {
  // Longer than the working buffer: read in full, never cut.
  std::string zeros(400, '0');
  // The digits after the point round away to exactly 1. If the text were cut at the buffer's end,
  // the i and j parts would be lost and the cell would not be a quaternion.
  const pointer &c = first("1." + zeros + "1i2j3");
  EXPECT_EQ(c.type_details, ISSCALAR | HASQUATERNION);
  EXPECT_EQ(value_bits(record(c)), doubles({1, 2, 3, 0}));
  // 403 digits, but only three remain once the leading zeros are stripped, so the limit of 64 is
  // not reached and no message appears.
  const pointer &b = first("0#" + zeros + "101");
  EXPECT_EQ(b.type_details, ISSCALAR | HASINTEGER);
  EXPECT_EQ(record(b).Integer.number, 5);
  EXPECT_EQ(err, "");
}

TEST_F(Literal, BinaryBeyondItsRoom) {
  const pointer &c = first(std::string("0#") + std::string(70, '1'));
  EXPECT_TRUE(begins(err, M809)) << err;
  EXPECT_EQ(c.type_details, ISSCALAR | HASINTEGER);
  // Seventy ones are cut to the first 64, which fill the whole word: -1 when read as signed.
  EXPECT_EQ(record(c).Integer.number, -1);
  EXPECT_EQ(count, 2);  // the unit goes on
  // The first 64 digits after the leading zeros are kept.
  const pointer &d = first("0#000" + std::string(63, '0') + "1" + std::string(10, '0'));
  EXPECT_EQ(err, "");
  // 65 significant digits. Keeping the leftmost 64 leaves a 1 and 63 zeros, which is the top bit
  // alone; keeping the rightmost would give 0.
  const pointer &e = first("0#1" + std::string(64, '0'));
  EXPECT_TRUE(begins(err, M809)) << err;
  EXPECT_EQ(static_cast<uint64_t>(record(e).Integer.number), 0x8000000000000000u);
  (void)d;
  // Nine digits in back quotes: the first eight, all ones, make the character and the final 0 is
  // dropped.
  const pointer &f = first("`0#111111110`");
  EXPECT_TRUE(begins(err, M810)) << err;
  EXPECT_EQ(f.type_details, ISSCALAR | HASASCII);
  EXPECT_EQ(record(f).Ascii.character, 0xFF);
}

// ---- Named constants, selectors, truth constants ---------------------------

TEST_F(Literal, EveryNamedSpelling) {
  for (int i = 0; i < named_spelling_count; ++i) {
    const named_spelling &s = named_spellings[i];
    SCOPED_TRACE(s.text);
    uint32_t has = s.type == REAL ? HASREAL : HASINTEGER;
    const pointer &c = first(s.text);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(c.type_details, ISSCALAR | has);
    EXPECT_EQ(record_type(&record(c)), static_cast<int32_t>(s.type));
    EXPECT_EQ(record(c).Filler.subtype, s.subtype);
    EXPECT_EQ(record(c).Filler.subdetail, NAMED);
    ASSERT_NE(record(c).Filler.name_pointer, nullptr);
    EXPECT_STREQ(record(c).Filler.name_pointer, s.text);
    EXPECT_EQ(block_count(record(c).Filler.name_pointer), 1);
    EXPECT_EQ(value_bits(record(c)), std::vector<uint64_t>{s.bits});

    std::string negated = std::string("-") + s.text;
    const pointer &n = first(negated);
    // The rank and the data pointer are tested first because a refused negation may leave an
    // instruction in front, which need not have a record to read.
    bool named = n.rank == SCALAR && n.data_pointer != nullptr &&
                 (record(n).Filler.subdetail & NAMED) != 0;
    if (s.negatable) {
      ASSERT_TRUE(named);
      EXPECT_STREQ(record(n).Filler.name_pointer, negated.c_str());
      // Flipping the top bit negates a double. It would not negate an integer, so this expectation
      // suits only entries whose bits are those of a real.
      EXPECT_EQ(value_bits(record(n)), std::vector<uint64_t>{s.bits ^ 0x8000000000000000u});
    } else {
      // The constant may still be found without its sign; it just must not carry a name that
      // begins with '-'.
      EXPECT_FALSE(named && record(n).Filler.name_pointer[0] == '-');
    }

    // No blank is needed before the closing parenthesis: it is a boundary in itself.
    const pointer &v = first(std::string("(") + s.text + ")");
    if (s.element) {
      ASSERT_EQ(v.elements, 1u);
      EXPECT_EQ(v.type_details, ISVECTOR | ISONEELEMENT | has);
      EXPECT_EQ(record(v).Filler.subdetail, NAMED);
      EXPECT_STREQ(record(v).Filler.name_pointer, s.text);
      // Names inside vectors are permanent: the walkers pass them by.
      EXPECT_LT(block_count(record(v).Filler.name_pointer), 0);
      EXPECT_EQ(value_bits(record(v)), std::vector<uint64_t>{s.bits});
    } else {
      // A spelling that is no element may still leave digits behind as ordinary elements, so the
      // count is not fixed; none of them may be marked as named.
      for (uint32_t k = 0; k < v.elements; ++k)
        EXPECT_EQ(record(v, k).Filler.subdetail & NAMED, 0);
    }

    // Negated inside a vector too.
    const pointer &w = first("(" + negated + ")");
    if (s.negatable && s.element) {
      ASSERT_EQ(w.elements, 1u);
      EXPECT_EQ(record(w).Filler.subdetail, NAMED);
      EXPECT_STREQ(record(w).Filler.name_pointer, negated.c_str());
      EXPECT_EQ(value_bits(record(w)), std::vector<uint64_t>{s.bits ^ 0x8000000000000000u});
    } else {
      for (uint32_t k = 0; k < w.elements; ++k)
        EXPECT_FALSE((record(w, k).Filler.subdetail & NAMED) != 0 &&
                     record(w, k).Filler.name_pointer[0] == '-');
    }
  }
}

TEST_F(Literal, NamedValuesAreTheConstants) {
  // Checked against the library's correctly rounded constants; doubling and
  // halving are exact.
  namespace n = std::numbers;
  struct expected {
    const char *text;
    double value;
  };
  // The expected values are built only by doubling or halving library constants, which keeps them
  // correctly rounded, so equality of bits is a fair demand.
  for (expected e : {expected{"#PI", n::pi}, {"#2PI", 2 * n::pi}, {"#PI_2", n::pi / 2},
                     {"#PI_4", n::pi / 4}, {"#1_PI", n::inv_pi}, {"#2_PI", 2 * n::inv_pi},
                     {"#2_SQRTPI", 2 * n::inv_sqrtpi}, {"#SQRT2", n::sqrt2},
                     {"#SQRT3", n::sqrt3}, {"#SQRT1_2", n::sqrt2 / 2}, {"#E", n::e},
                     {"#LOG2E", n::log2e}, {"#LOG10E", n::log10e}, {"#LN2", n::ln2},
                     {"#LN10", n::ln10}}) {
    SCOPED_TRACE(e.text);
    EXPECT_EQ(bits(record(first(e.text)).Real.number), bits(e.value));
  }
  const char *selectors[] = {"#ATANH", "#ACOSH", "#ASINH", "#SQRTX2m1", "#ATAN",
                             "#ACOS",  "#ASIN",  "#SQRT1mX2", "#SIN", "#COS",
                             "#TAN",   "#SQRTX2p1", "#SINH", "#COSH", "#TANH"};
  // The position in the list fixes the number: the fifteen selectors run from -7 to 7, so #ATANH
  // is -7, #SQRT1mX2 in the middle is 0 and #TANH is 7.
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(selectors[i]);
    EXPECT_EQ(record(first(selectors[i])).Integer.number, i - 7);
  }
  for (const char *t : {"F", "#F", "#FALSE"}) EXPECT_EQ(record(first(t)).Integer.number, 0);
  for (const char *t : {"T", "#T", "#TRUE"}) EXPECT_EQ(record(first(t)).Integer.number, 1);
}

TEST_F(Literal, KeywordsNeedABoundary) {
  // Followed by a letter, digit or '_', or by nothing, a keyword is none.
  for (const char *text : {"#PIx .", "#PI_ .", "#SIN2 .", "Tx .", "#NILs .", "#PI"}) {
    SCOPED_TRACE(text);
    assemble(text);
    // Looks at each cell up to the END, since the rejected text may break up into several. What it
    // becomes is left open, as long as no named constant comes out.
    for (pointer *c = cells(); c->type_details != END; ++c)
      EXPECT_FALSE(c->rank == SCALAR && c->data_pointer != nullptr &&
                   (record(*c).Filler.subdetail & NAMED));
  }
  for (const char *text : {"#PI)", "#PI ", "#PI\n", "#PI."}) {
    SCOPED_TRACE(text);
    // The same keyword before a parenthesis, a blank, a newline and a full stop, each of which
    // ends it.
    assemble(std::string(text) + " .");
    EXPECT_EQ(bits(record(cells()[0]).Real.number), PI_BITS);
  }
  // Only '-' negates a named constant, never the high minus.
  assemble("\xAF#PI .");
  for (pointer *c = cells(); c->type_details != END; ++c)
    if (c->rank == SCALAR && (c->type_details & HASREAL)) {
      EXPECT_EQ(bits(record(*c).Real.number), PI_BITS);
    }
}

// #END is an integer scalar of value 0 that only its subtype and name tell from an ordinary zero.
// #NIL is an empty vector with a shape block but no data block.
TEST_F(Literal, EndAndNil) {
  const pointer &e = first("#END");
  EXPECT_EQ(record(e).Filler.subtype, OPERATION_);
  EXPECT_STREQ(record(e).Filler.name_pointer, "#END");
  EXPECT_EQ(record(e).Integer.number, 0);

  const pointer &n = first("#NIL");
  EXPECT_EQ(n.rank, VECTOR);
  EXPECT_EQ(n.type_details, ISVECTOR | ISEMPTY);
  EXPECT_EQ(shape(n), std::vector<int64_t>{0});
  EXPECT_EQ(n.shape_pointer[0].Integer.subtype, NUMBER_);
  EXPECT_EQ(n.element.depth, 0);
  EXPECT_EQ(n.elements, 0u);
  EXPECT_EQ(n.data_pointer, nullptr);
  // The last index is 0 here even though there are no elements; compare the empty vector "()" in
  // FlatVectors, where it wraps round.
  EXPECT_EQ(n.Named_Union.Processor_Domain.last, 0u);

  // Neither is an element of a vector: its bytes are written out.
  const pointer &v = first("(#END #NIL)");
  // With both texts passed through to the output, what remains is the same as "()".
  EXPECT_EQ(v.type_details, ISVECTOR | ISEMPTY | HASINTEGER);
  EXPECT_EQ(out, "#END#NIL");
}

// ---- Strings -----------------------------------------------------------------

TEST_F(Literal, Strings) {
  const pointer &abc = first("'abc'");
  EXPECT_EQ(abc.rank, VECTOR);
  EXPECT_EQ(abc.type_details, ISVECTOR | HASASCII);
  EXPECT_EQ(shape(abc), std::vector<int64_t>{3});
  EXPECT_EQ(abc.element.depth, 1);
  // Three characters, so the last index is 2.
  EXPECT_EQ(abc.Named_Union.Processor_Domain.last, 2u);
  EXPECT_EQ(characters(abc), "abc");
  EXPECT_EQ(record(abc).Ascii.subtype, 0);

  // A string of one character is a scalar without a shape, not a vector of length one.
  const pointer &a = first("'a'");
  EXPECT_EQ(a.rank, SCALAR);
  EXPECT_EQ(a.type_details, ISSCALAR | HASASCII);
  EXPECT_EQ(a.shape_pointer, nullptr);
  EXPECT_EQ(a.element.depth, 0);
  EXPECT_EQ(characters(a), "a");

  // An empty string keeps its character flag, which distinguishes it from "()", and has a shape of
  // length 0 but no data.
  const pointer &empty = first("''");
  EXPECT_EQ(empty.type_details, ISVECTOR | ISEMPTY | HASASCII);
  EXPECT_EQ(shape(empty), std::vector<int64_t>{0});
  EXPECT_EQ(empty.data_pointer, nullptr);

  EXPECT_EQ(characters(first("'it''s'")), "it's");
  // A double quote is written out and left out; a newline and a full stop
  // are characters.
  EXPECT_EQ(characters(first("'a\"b'")), "ab");
  EXPECT_EQ(out, "\"");
  EXPECT_EQ(characters(first("'a\n.b'")), "a\n.b");
  // Where one line is read, a string still open at its end is dropped.
  EXPECT_EQ(assemble("'a\n.b'\n", END_AT_EOL), 2);
  EXPECT_EQ(cells()[0].element.operator_.verb, ENDPROCESS);
  // A back quote alone is a character; a back-quoted binary is one.
  const pointer &b = first("'x`0#1000001``'");
  EXPECT_EQ(characters(b), "xA`");
  EXPECT_EQ(record(b, 0).Ascii.subtype, 0);
  EXPECT_EQ(record(b, 1).Ascii.subtype, BINARY_);
  EXPECT_EQ(b.type_details, ISVECTOR | HASASCII);
  // Eleven digits shrink to the first eight with message 810. The string then has one character
  // and so becomes a scalar.
  const pointer &c = first("'`0#11111111111`'");
  EXPECT_TRUE(begins(err, M810)) << err;
  EXPECT_EQ(c.type_details, ISSCALAR | HASASCII);
  EXPECT_EQ(record(c).Ascii.character, 0xFF);
}

// ---- Vectors -------------------------------------------------------------------

TEST_F(Literal, FlatVectors) {
  struct vector_case {
    const char *text;
    uint32_t details;
    std::vector<int32_t> kinds;
  };
  const uint32_t V = ISVECTOR;
  for (const vector_case &c : std::vector<vector_case>{
           {"(1 2.5 'x')", V | COMPLEXED | HASINTEGER | HASREAL | HASASCII, {INTEGER, REAL, ASCII}},
           {"()", V | ISEMPTY | HASINTEGER, {}},
           {"(7)", V | ISONEELEMENT | HASINTEGER, {INTEGER}},
           {"( 1\n\t2 )", V | HASINTEGER, {INTEGER, INTEGER}},
           {"(1e30 1E19 -1)", V | COMPLEXED | HASINTEGER | HASREAL, {REAL, REAL, INTEGER}},
           {"(0#101 2)", V | HASINTEGER, {INTEGER, INTEGER}},
           {"(1i2 1j1 1o1 #PI)",
            V | COMPLEXED | HASCOMPLEX | HASQUATERNION | HASOCTONION | HASREAL,
            {COMPLEX, QUATERNION, OCTONION, REAL}},
           {"('a' '''' 'b')", V | HASASCII, {ASCII, ASCII, ASCII}},
           {"(F T)", V | HASINTEGER, {INTEGER, INTEGER}},
           {"(1p2)", V | HASINTEGER, {INTEGER, INTEGER}},
           {"(1a2)", V | HASINTEGER, {INTEGER, INTEGER}},
       }) {
    SCOPED_TRACE(c.text);
    const pointer &v = first(c.text);
    EXPECT_EQ(v.rank, VECTOR);
    EXPECT_EQ(v.type_details, c.details);
    EXPECT_EQ(v.element.depth, 1);
    EXPECT_EQ(shape(v), std::vector<int64_t>{static_cast<int64_t>(c.kinds.size())});
    // For "()" the size is 0, and 0 - 1 wraps to the largest 32-bit value; that is what the empty
    // vector is expected to hold.
    EXPECT_EQ(v.Named_Union.Processor_Domain.last, static_cast<uint32_t>(c.kinds.size() - 1));
    ASSERT_EQ(v.elements, c.kinds.size());
    for (uint32_t i = 0; i < v.elements; ++i) {
      EXPECT_EQ(record_type(&record(v, i)), c.kinds[i]);
      // Quaternions and named constants are exempt; for other elements the name field must be
      // null.
      if (record_type(&record(v, i)) != QUATERNION && !(record(v, i).Filler.subdetail & NAMED)) {
        EXPECT_EQ(record(v, i).Filler.name_pointer, nullptr);
      }
    }
  }
  // A binary element is an integer however few its digits; unrecognised
  // bytes are written out, leaving digits behind as elements.
  const pointer &b = first("(0#101)");
  EXPECT_EQ(record(b).Integer.subtype, BINARY_);
  EXPECT_EQ(record(b).Integer.number, 5);
  first("(1p2)");
  EXPECT_EQ(out, "p");
  // Four quotes are a string of one quote, and one-character strings join the vector as plain
  // characters, not as nested cells.
  const pointer &q = first("('''' 'x')");
  EXPECT_EQ(characters(q), "'x");
  // Polar forms and #1_SQRT2 are no elements.
  const pointer &p = first("(d1p90)");
  EXPECT_EQ(p.type_details, ISVECTOR | HASINTEGER);
  EXPECT_EQ(out, "dp");
}

TEST_F(Literal, BackQuotedVectorElements) {
  // As in a string, a back-quoted binary is a character; a back-quoted
  // polar number is an element, which a bare one is not.
  const pointer &v = first("(1 `0#1000001` `0#00000000000000001010` `d2p90` `r1p0q0` 2)");
  // Both must be empty: nothing was reported and no byte was passed through as unrecognised.
  EXPECT_EQ(err + out, "");
  EXPECT_EQ(v.type_details, ISVECTOR | COMPLEXED | HASINTEGER | HASASCII | HASCOMPLEX |
                                HASQUATERNION);
  ASSERT_EQ(v.elements, 6u);
  EXPECT_EQ(record_type(&record(v, 1)), ASCII);
  EXPECT_EQ(record(v, 1).Ascii.subtype, BINARY_);
  EXPECT_EQ(record(v, 1).Ascii.character, 'A');
  EXPECT_EQ(record(v, 2).Ascii.character, '\n');
  EXPECT_EQ(record_type(&record(v, 3)), COMPLEX);
  EXPECT_EQ(record(v, 3).Complex.subtype, POLAR_);
  EXPECT_EQ(record(v, 3).Complex.subdetail, DEG_);
  EXPECT_EQ(record(v, 3).Complex.number.real, 2);
  EXPECT_EQ(record(v, 3).Complex.number.imaginary, D90);
  EXPECT_EQ(record_type(&record(v, 4)), QUATERNION);
  EXPECT_EQ(record(v, 4).Quaternion.subdetail, _r_);
  // A vector enclosed by a back quote may be an element too.
  const pointer &e = first("(1 `(2 `(3 'ab')) (`(4)`))");
  EXPECT_EQ(err + out, "");
  ASSERT_EQ(e.elements, 3u);
  // Counted from the inside: (3 'ab') has depth 2, its enclosure 3, the vector that starts with 2
  // has 4, its enclosure 5, and the whole 6.
  EXPECT_EQ(e.element.depth, 6);
  const uint32_t enclosure = ISVECTOR | ISONEELEMENT | ISSTRUCTURE | STRUCTURED;
  const pointer &outer = member(e, 1);
  EXPECT_EQ(outer.type_details, enclosure);
  EXPECT_EQ(outer.element.depth, 5);
  ASSERT_EQ(outer.elements, 1u);
  // Passes through the enclosure's only element to the vector (2 ...), then takes the second
  // element of that, the inner enclosure.
  const pointer &inner = member(member(outer, 0), 1);
  EXPECT_EQ(inner.type_details, enclosure);
  EXPECT_EQ(shape(member(inner, 0)), std::vector<int64_t>{2});
  EXPECT_EQ(member(member(e, 2), 0).type_details, enclosure);
  // After a shape list the enclosure is an ordinary vector, closed by `)`.
  const pointer &s = first("(`(1 2 3 4)[2 2] 5) 6)");
  EXPECT_EQ(count, 2);
  ASSERT_EQ(s.elements, 2u);
  EXPECT_EQ(member(s, 0).type_details & (ISSCALAR | ISVECTOR), uint32_t{ISVECTOR});
  EXPECT_EQ(record(s, 1).Integer.number, 6);
}

TEST_F(Literal, NestedVectors) {
  const pointer &v = first("(1 (2 3) 'ab')");
  // HASINTEGER comes from the vector's own element 1. The characters of 'ab' are two levels down
  // and set no HASASCII here.
  EXPECT_EQ(v.type_details, ISVECTOR | ISSTRUCTURE | STRUCTURED | HASINTEGER);
  EXPECT_EQ(v.element.depth, 2);
  ASSERT_EQ(v.elements, 3u);
  EXPECT_EQ(record_type(&record(v, 1)), SUBARRAY);
  // The record holds the only reference to the nested cell.
  EXPECT_EQ(block_count(record(v, 1).Subarray.pointer), 1);
  EXPECT_EQ(member(v, 1).type_details, ISVECTOR | HASINTEGER);
  EXPECT_EQ(member(v, 1).element.depth, 1);
  EXPECT_EQ(characters(member(v, 2)), "ab");
  EXPECT_EQ(member(v, 2).type_details, ISVECTOR | HASASCII);

  const pointer &deep = first("((1 2) (3 (4 5)))");
  // One more than the deepest member: (4 5) has depth 1, the vector around it 2 and the whole 3.
  EXPECT_EQ(deep.element.depth, 3);
  EXPECT_EQ(member(deep, 0).element.depth, 1);
  EXPECT_EQ(member(deep, 1).element.depth, 2);
  EXPECT_EQ(member(member(deep, 1), 1).type_details, ISVECTOR | HASINTEGER);

  // A nested string gives STRUCTURED alone; a one-character one is a scalar
  // member of depth 0.
  const pointer &s = first("('ab' '\n')");
  EXPECT_EQ(s.type_details, ISVECTOR | STRUCTURED);
  EXPECT_EQ(s.element.depth, 2);
  EXPECT_EQ(member(s, 1).type_details, ISSCALAR | HASASCII);
  const pointer &one = first("('\n')");
  EXPECT_EQ(one.type_details, ISVECTOR | ISONEELEMENT | STRUCTURED);
  // One more than the member's depth, and a scalar member has depth 0.
  EXPECT_EQ(one.element.depth, 1);

  // The empty inner vector still counts as a level, which gives depth 2.
  const pointer &e = first("(())");
  EXPECT_EQ(e.type_details, ISVECTOR | ISONEELEMENT | ISSTRUCTURE | STRUCTURED);
  EXPECT_EQ(member(e, 0).type_details, ISVECTOR | ISEMPTY | HASINTEGER);
  EXPECT_EQ(e.element.depth, 2);

  // The `)` of a vector may take a back quote with it.
  const pointer &bq = first("(1 (2)`)`");
  EXPECT_EQ(bq.elements, 2u);
  EXPECT_EQ(out, "");
}

TEST_F(Literal, LargeLiteralsInLinearTime) {
  // The input comes one byte at a time; a quadratic reading of a long word
  // would take minutes here.
  std::string text = "('" + std::string(300000, 'x') + "'";
  for (int i = 0; i < 100000; ++i) text += " 1.5";
  const pointer &v = first(text + ")");
  ASSERT_EQ(v.elements, 100001u);
  EXPECT_EQ(member(v, 0).elements, 300000u);
  EXPECT_EQ(record(v, 100000).Real.number, 1.5);
}

TEST_F(Literal, NestingStopsAt255Levels) {
  // The deepest nesting allowed; each parenthesis adds one to the depth, which therefore reaches
  // 255.
  const pointer &ok = first(std::string(255, '(') + "1" + std::string(255, ')'));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ok.element.depth, 255);
  EXPECT_EQ(err, "");
  // The count of open vectors has to be back at zero, or the next unit would start as if inside
  // one.
  EXPECT_EQ(subvector, 0);

  // One level more abandons the unit: no cells are returned, the first slot is cleared and the
  // scanner's stack is back at its base.
  EXPECT_EQ(assemble(std::string(256, '(') + "1" + std::string(256, ')') + " ."), 0);
  EXPECT_TRUE(begins(err, "\n994 - implementation restriction.\n")) << err;
  EXPECT_EQ(cells()[0].type_details, 0u);
  EXPECT_EQ(pcsp, 1);
  // The same for a string at the 256th level.
  EXPECT_EQ(assemble(std::string(255, '(') + "'ab'" + std::string(255, ')') + " ."), 0);
  EXPECT_TRUE(begins(err, "\n994 - implementation restriction.\n")) << err;
}

TEST_F(Literal, EnclosedVector) {
  // A back quote and `(`: the vector enclosed, as ENCLOSE makes it.
  const uint32_t enclosure = ISVECTOR | ISONEELEMENT | ISSTRUCTURE | STRUCTURED;
  // The closing back quote is optional and must not change the result.
  for (const char *text : {"`(1 2 3)", "`(1 2 3)`"}) {
    SCOPED_TRACE(text);
    const pointer &c = first(text);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(c.rank, VECTOR);
    EXPECT_EQ(c.type_details, enclosure);
    EXPECT_EQ(shape(c), std::vector<int64_t>{1});
    ASSERT_EQ(c.elements, 1u);
    EXPECT_EQ(c.element.depth, 2);
    EXPECT_EQ(record_type(&record(c)), SUBARRAY);
    EXPECT_EQ(member(c, 0).type_details, ISVECTOR | HASINTEGER);
    EXPECT_EQ(shape(member(c, 0)), std::vector<int64_t>{3});
  }
  const pointer &n = first("`((1) 2)");
  EXPECT_EQ(n.type_details, enclosure);
  // ((1) 2) has depth 2 of its own, and the enclosure adds one.
  EXPECT_EQ(n.element.depth, 3);
  // After a shape list the outer cell is a vector, closed by a further `)`.
  const pointer &s = first("`(1 2 3 4)[2 2] 5)");
  // One literal and the unit end: the 5 was taken into the vector and is not a cell of the unit.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(s.type_details, ISVECTOR | ISSTRUCTURE | STRUCTURED | HASINTEGER);
  ASSERT_EQ(s.elements, 2u);
  EXPECT_EQ(shape(member(s, 0)), (std::vector<int64_t>{2, 2}));
  EXPECT_EQ(s.element.depth, 2);
}

// ---- Shape lists -----------------------------------------------------------------

TEST_F(Literal, ShapeLists) {
  const pointer &m = first("(1 2 3 4 5 6)[2 3]");
  // The elements are laid out as read and the rank becomes the number of entries in the list.
  EXPECT_EQ(m.rank, 2);
  EXPECT_EQ(shape(m), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(m.type_details & (ISARRAY | HASINTEGER), ISARRAY | HASINTEGER);
  EXPECT_EQ(m.elements, 6u);
  EXPECT_EQ(block_count(m.shape_pointer), 1);

  // Too few characters for the new shape, so they are taken again from the start: two characters
  // fill five places as "ababa".
  const pointer &s = first("'ab'[5]");
  EXPECT_EQ(shape(s), std::vector<int64_t>{5});
  EXPECT_EQ(characters(s), "ababa");
  EXPECT_TRUE(s.type_details & HASASCII);

  // Blanks and newlines may come before the `[` and between the entries.
  first("'abc'\n [\n3 \xAF" "1E0\t]");
  EXPECT_TRUE(begins(err, "\n113 - ")) << err;  // a negative entry
  EXPECT_EQ(count, 0);
  // 1E0 is a whole number and serves as the length 1.
  const pointer &u = first("'abc' \n[3 1E0]");
  EXPECT_EQ(shape(u), (std::vector<int64_t>{3, 1}));
  const pointer &one = first("'a'[3]");
  EXPECT_EQ(characters(one), "aaa");
  // The literal's closing back quote may stand between it and the list. Two integers fill the four
  // places.
  const pointer &bq = first("(1 2)`[4]");
  EXPECT_EQ(bq.elements, 4u);

  // Nested: IN_SUBSHAPE, then back in the vector.
  const pointer &n = first("(0 (1 2 3 4)[2 2] 'xy'[3] 5)");
  ASSERT_EQ(n.elements, 4u);
  EXPECT_EQ(shape(member(n, 1)), (std::vector<int64_t>{2, 2}));
  EXPECT_EQ(characters(member(n, 2)), "xyx");
  EXPECT_EQ(record(n, 3).Integer.number, 5);
  EXPECT_EQ(n.element.depth, 2);
  EXPECT_EQ(out, "");
}

TEST_F(Literal, RefusedShapeListsAbandonTheUnit) {
  // An entry that cannot be a length, or a shape that reshape refuses, is
  // reported once, and the unit is abandoned whole: its rest, to the full
  // stop, is read and thrown away, and the next unit is read as ever.
  const std::string M994 = "\n994 - implementation restriction.\n";
  const std::string M113 = "\n113 - ";
  const std::string M11 = "\n11 - can't reshape something from nothing.\n";
  // Full stops hidden in a string, a comment and a quoted name must not end the skipping; only the
  // last one does. The unbound name is there to show that skipped text has no effect.
  const std::string rest = " 'x . y' \"z . w\" (1 2)[2] \x02q . r\x03 unbound 4 .";
  const struct {
    const char *text;
    std::string message;
  } cases[] = {
      {"(1 2 3)[1E30]", M1100},
      {"(1 2 3)[2 -1E19 1E30 3]", M1100},
      {"(1 2)[-1]", M113},
      {"(1 2)[100000 100000]", M994},
      {"()[3]", M11},
      {"''[2]", M11},
      {"(0 (1 2)[2 -1] 5)", M113},
      {"(0 'ab'[1E30] 5)", M1100},
      {"(0 ()[3] 5)", M11},
      {"`(1 2)[-1] 3)", M113},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string unit = c.text + rest;
    // Zero cells: the elements read before the refusal are given up along with the rest.
    ASSERT_EQ(assemble(unit + " 5 ."), 0);
    EXPECT_TRUE(begins(err, c.message)) << err;
    // Searching from position 1 finds a second copy if there is one. The case with two oversized
    // entries depends on this, as it must complain only once.
    EXPECT_EQ(err.find(c.message, 1), std::string::npos) << err;
    EXPECT_EQ(out, "");
    // Proves where skipping stopped: the scanner read the unit and the one blank behind it, and
    // left the 5 alone.
    EXPECT_EQ(consumed, unit.size() + 1);  // and the blank looked at
    EXPECT_EQ(cells()[0].type_details, 0u);
    // The name was passed over and not entered in the scope.
    EXPECT_EQ(checkmeaning(scope(), "unbound"), nullptr);
    EXPECT_EQ(pcsp, 1);
    // A fresh unit must come out normally, so the skipping state ended with the unit it belonged
    // to.
    ASSERT_EQ(assemble(" 5 ."), 2);
    EXPECT_EQ(record(cells()[0]).Integer.number, 5);
  }
  // An empty shape list leaves the literal as it is.
  const pointer &v = first("(1 2)[]");
  EXPECT_EQ(shape(v), std::vector<int64_t>{2});
  EXPECT_EQ(v.elements, 2u);
  const pointer &s = first("'abc'[]");
  EXPECT_EQ(s.rank, VECTOR);
  EXPECT_EQ(characters(s), "abc");
}

// ---- Units that end inside a literal -----------------------------------------------

TEST_F(Literal, OpenAtTheEndOfTheInput) {
  // Reported by the construct left open innermost, the message alone.
  const std::string vector = "\n812 - the text ends inside a vector; the literal is dropped.\n";
  const std::string string = "\n813 - the text ends inside a string; the literal is dropped.\n";
  const std::string shape = "\n814 - the text ends inside a shape list; the literal is dropped.\n";
  const struct {
    const char *text;
    const std::string &message;
  } cases[] = {
      {"'abc", string},       {"(1 2", vector},    {"(1 (2 'x", string},
      {"(1 2)[2", shape},     {"`(1", vector},     {"'ab'[", shape},
      {"((", vector},         {"`(()[", shape},    {"(1 ('ab')[2", shape},
      {"'", string},          {"'it''s", string},  {"(1 'a' ''''", vector},
      {"((1) 'ab", string},   {"('ab' 2", vector}, {"(1 2) \n[3", shape},
      // A long run read on in the literal, then the end.
      {"(1 22222222222222222222222222222222222222222", vector},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Dropped: the end cells go into the unit's array.
    EXPECT_EQ(assemble(c.text), 2);
    // The whole text is compared here, not just its start, so a second message would fail the
    // case.
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(cells()[0].rank, OPERATOR);
    EXPECT_EQ(cells()[0].element.operator_.verb, ENDPROCESS);
    EXPECT_EQ(pcsp, 1);
    EXPECT_EQ(subvector, 0);
    // Nothing carries into the next unit.
    EXPECT_EQ(assemble("3 ."), 2);
    EXPECT_EQ(err, "");
    EXPECT_EQ(cells()[0].type_details, ISSCALAR | HASINTEGER);
  }
  // The values whole before it stay.
  EXPECT_EQ(assemble("1 2 (3"), 4);
  EXPECT_EQ(err, vector);
  EXPECT_EQ(record(cells()[1]).Integer.number, 2);
  EXPECT_EQ(cells()[2].element.operator_.verb, ENDPROCESS);
  // A literal that closed is no damage; a comment or a quoted name left
  // open is no literal.
  for (const char *text : {"(1 2)", "'ab'", "(1)[2]", "\"note", "\x02name"}) {
    assemble(text);
    EXPECT_EQ(err, "") << text;
  }
}

TEST_F(Literal, RoomForLiterals) {
  std::string unit;
  for (int i = 0; i < 1022; ++i) unit += "1 ";
  // 1022 numbers, one literal and the unit end fill 1024 cells exactly. The nested, reshaped
  // literal needs a single slot in the unit however much it contains.
  EXPECT_EQ(assemble(unit + "((1 2) 'ab')[3] ."), 1024);
  // One cell more than fits: the unit is refused as a whole, not shortened.
  EXPECT_EQ(assemble(unit + "1 (1 2) ."), 0);
  EXPECT_TRUE(begins(err, "\n807 - programme storage full.\n")) << err;
  // A named constant goes through the same limit as a vector.
  EXPECT_EQ(assemble(unit + "1 #PI ."), 0);
  EXPECT_EQ(cells()[0].type_details, 0u);
}

// Repeats one unit that uses many kinds of literal and lets a later allocation fail each time,
// until the unit gets through. Each failed round must report error 27, return no cells and leave
// as many live blocks as before.
TEST_F(Literal, FailedAllocationsLeaveNothingBehind) {
  const std::string unit =
      "(1 (2 'ab') #PI 1i2j3k4l5 (1o2 'c')[3] `0#1`)[2 3] 'xy' 1o2 #E -#SQRT2 #NIL `(1 (2)) "
      "'abc'[2 2] `(3)[1]) 5 .";
  int64_t complete = 0;
  int failed = 0;
  // The bound only keeps a unit that never succeeds from looping for ever; complete would then
  // still be 0 and the check after the loop would fail.
  for (int n = 0; n < 200; ++n, ++failed) {
    int64_t before = live_blocks();
    fail_allocation_after(n);
    int64_t count = assemble(unit);
    // Switched off at once, so that the checks below are not themselves hit by a failure.
    fail_allocation_after(-1);
    // A result other than zero means that n allocations were enough for the whole unit, so there
    // is nothing further to try.
    if (count != 0) {
      complete = count;
      break;
    }
    EXPECT_TRUE(begins(err, "\n27 - out of main storage.\n")) << n << err;
    EXPECT_EQ(cells()[0].type_details, 0u);
    // Cells already finished, open vectors and names copied so far must all have been released.
    EXPECT_EQ(live_blocks(), before) << n;
    EXPECT_EQ(pcsp, 1);
  }
  // Ten literals and the unit end.
  EXPECT_EQ(complete, 11);
  EXPECT_GT(failed, 40);  // every allocation of the unit failed once
}

TEST_F(Literal, RandomBytesNeitherCrashNorLeak) {
  // Made of the bytes that open, join or close literals, so that random picks often come close to
  // valid forms.
  const std::string bytes = "()[]'`\"0#1|-\xAF.eEijklmnopqrstuvdF T#PIEND_%@ 9\n\t\xBC\xFF";
  // A fixed seed gives the same sequence on each run, so a failing text can be produced again.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int length = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      // About one byte in eight comes from the range 1 to 255 instead, which leaves out the zero
      // byte.
      if (random() % 8 == 0)
        text += static_cast<char>(1 + random() % 255);
      else
        text += bytes[random() % bytes.size()];
    }
    bool failing = round % 5 == 0;
    // In each fifth round one of the first twelve allocations fails, which combines malformed text
    // with the clean-up paths.
    if (failing) fail_allocation_after(static_cast<int64_t>(random() % 12));
    int64_t count = assemble(text);
    fail_allocation_after(-1);
    ASSERT_GE(count, 0) << text;
    // However the text broke off, no vector may be counted as open afterwards.
    ASSERT_EQ(subvector, 0) << text;
    if (count > 0) {
      // Every cell before END is a value or an instruction, never half built.
      for (pointer *c = cells(); c->type_details != END; ++c)
        if (c->rank >= 0) {
          // The condition bears on scalars only, which must have exactly one element; for other
          // cells the count is compared with itself. Cells of negative rank are not looked at.
          ASSERT_EQ(c->type_details & ISSCALAR ? 1u : c->elements, c->elements);
        }
    }
  }
}

TEST(NumberText, ConvertsAsTheLibraryDoes) {
  // Short decimals are converted without the library: the same double, to
  // the bit, and the same end, for every place of the point and whatever
  // follows; longer ones and other forms go to the library.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  auto same = [&](const std::string &text) {
    char *library_end = nullptr;
    double library = strtod_l(text.c_str(), &library_end, c);
    const char *end = nullptr;
    double v = to_double(text.c_str(), &end);
    EXPECT_EQ(bits(v), bits(library)) << text;
    // The end matters as much as the value, because the scanner goes on reading from there. For
    // "." and "-" nothing converts and both ends must be the start of the text.
    EXPECT_EQ(end, library_end) << text;
  };
  for (const char *text : {"0", "-0", "-0.0", ".5", "-.5", "5.", "1..5", ".", "-", "0.1", "0.3",
                           "999999999999999", "9999999999999999", "0.000000000000001",
                           "123456789012.345", "9007199254740993", "1e3", "0x10", "Inf", "nan"})
    same(text);
  std::mt19937 random(20240611);
  const char *after[] = {"", "i2", "e3", "E-1", "p90", " ", "x", ".", "j"};
  for (int round = 0; round < 20000; ++round) {
    std::string digits;
    // One to eighteen digits, so the texts fall on both sides of what a short conversion can take.
    for (int n = 1 + static_cast<int>(random() % 18); n > 0; --n)
      digits += static_cast<char>('0' + random() % 10);
    // Two more choices than digits: 0 up to the size puts the point before, between or after the
    // digits, and the one value beyond leaves it out.
    std::size_t point = random() % (digits.size() + 2);
    if (point <= digits.size()) digits.insert(point, ".");
    same((random() % 2 ? "-" : "") + digits + after[random() % std::size(after)]);
  }
  // The lambda refers to this locale, so it is freed only after the last comparison.
  freelocale(c);
}

}  // namespace
