// Key texts: number writers, the code table, and the key of every cell kind.
#include "foundation/keytext.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "support.h"

namespace {

// Checks the text keys that TOAddr and TOAddr1 make from cells, working up from number writers to
// whole cells. Small wrappers turn what itox, rtox and realtox write into strings, builders make
// cells by hand, and key_of takes such a cell through TOAddr, copies the text out and releases
// both. A table of cases pairs built cells with the key expected of them; the tests after it cover
// position, quoting, length, ownership and failure. A cell handed to key_of is used up, while a
// test that calls TOAddr or TOAddr1 itself must release what it built.
std::string hex(long i) {
  char t[24];
  int n = itox(t, i);
  return std::string(t, static_cast<std::size_t>(n));
}
std::string fraction(double r) {
  char t[48];
  int n = rtox(t, r);
  return std::string(t, static_cast<std::size_t>(n));
}
std::string component(double r) {
  char t[48];
  int n = realtox(t, r);
  return std::string(t, static_cast<std::size_t>(n));
}

// The key of a cell, whose blocks the test then releases.
std::string key_of(pointer p, int func = 0) {
  // The length comes from the block, less its closing zero byte, and not from a string scan: the
  // key of END_OF_TOKENS is two zero bytes, which a scan would read as empty.
  char *k = TOAddr(p, func);
  std::string s(k, block_size(k) - 1);
  drop_block(k);
  // p is the caller's cell copied by value, so the caller's copy points at released blocks after
  // this and must not be used again.
  dereferencepoint(&p);
  return s;
}

// Builds a one-record cell with no shape. The tag is written through the Integer member whatever
// the type, so this relies on the type field lying at the same place in each kind of record; the
// caller then fills in the value.
pointer scalar_of(types type, uint32_t has) {
  pointer p{};
  p.rank = SCALAR;
  p.type_details = ISSCALAR | has;
  p.elements = 1;
  data *d = allocate_records(1);
  d->Integer.type = type;
  p.data_pointer = d;
  return p;
}
data *records(const pointer &p) { return static_cast<data *>(p.data_pointer); }

pointer real_scalar(double r) {
  pointer p = scalar_of(REAL, HASREAL);
  records(p)->Real.number = r;
  return p;
}
pointer complex_scalar(double re, double im, uint16_t subtype = GENERIC_) {
  pointer p = scalar_of(COMPLEX, HASCOMPLEX);
  records(p)->Complex.subtype = subtype;
  records(p)->Complex.number = {re, im};
  return p;
}
// Unlike an octonion, whose numbers sit in a block of their own behind Subarray.pointer, the four
// parts lie in the record itself.
pointer quaternion_scalar(double r, double i, double j, double k) {
  pointer p = scalar_of(QUATERNION, HASQUATERNION);
  records(p)->Quaternion.number = {r, i, j, k};
  return p;
}
pointer char_scalar(char c) {
  pointer p = scalar_of(ASCII, HASASCII);
  records(p)->Ascii.character = static_cast<uint8_t>(c);
  return p;
}
// A vector of the reals given, with the flags of a plain real vector.
pointer real_vector(std::vector<double> v) {
  // An integer vector of the same length supplies the shape and the records; the loop then
  // overwrites each tag and value, and the flag is exchanged to match.
  pointer p = integer_vector(std::vector<int64_t>(v.size()));
  p.type_details = (p.type_details & ~uint32_t{HASINTEGER}) | HASREAL;
  for (std::size_t i = 0; i < v.size(); ++i) {
    records(p)[i].Real.type = REAL;
    records(p)[i].Real.number = v[i];
  }
  return p;
}
// Gives an existing vector a new shape without touching its records, so the product of the axes
// must equal the number of elements: six integers go with {2, 3}. The old shape block is dropped
// here, which leaves the caller's own copy of the cell unusable.
pointer matrix(pointer p, std::initializer_list<int64_t> axes) {
  drop_block(p.shape_pointer);
  p.rank = static_cast<int32_t>(axes.size());
  p.type_details = (p.type_details & ~uint32_t{ISVECTOR}) | ISARRAY;
  p.shape_pointer = shape_of(axes);
  return p;
}
pointer with_flags(pointer p, uint32_t flags) {
  p.type_details |= flags;
  return p;
}

// An instruction cell owns no block, so it needs no release. The third argument goes into
// elements, where the "if attached" case places a further operand.
pointer op(uint16_t verb, uint16_t adverb = 0, uint32_t elements = 0) {
  pointer p{};
  p.rank = OPERATOR;
  p.type_details = ISFUNCTION;
  p.element.operator_.verb = verb;
  p.element.operator_.adverb = adverb;
  p.elements = elements;
  return p;
}
pointer op_with_text(uint16_t verb, const char *text) {
  pointer p = op(verb);
  p.data_pointer = stringdup(text);
  // The length leaves out the closing zero byte that stringdup copies along.
  p.elements = static_cast<uint32_t>(std::strlen(text));
  return p;
}
// The name travels in shape_pointer and the scope code in the adverb field, so a cell of this kind
// has neither a shape nor an adverb in the usual sense.
pointer named(int32_t rank, const char *name, uint16_t scope = 0) {
  pointer p{};
  p.rank = rank;
  p.type_details = ISVARIABLE;
  p.shape_pointer = reinterpret_cast<data *>(stringdup(name));
  p.element.operator_.adverb = scope;
  return p;
}
// A local has no name; the number in its single integer record identifies it. The key writes that
// number in the letters of itox, so 4 gives "&E".
pointer local(int32_t rank, int64_t n) {
  pointer p{};
  p.rank = rank;
  p.type_details = ISLOCAL;
  data *d = allocate_records(1);
  d->Integer.type = INTEGER;
  d->Integer.number = n;
  p.data_pointer = d;
  return p;
}
// A FUNCTION cell whose body holds the header, the cells given and an END.
pointer function(int16_t arguments, uint16_t locals, std::vector<pointer> cells,
                 bool is_operator = false) {
  // Two more slots than cells: one for the header in front and one for the END behind.
  pointer *body = allocate_cells(cells.size() + 2);
  body[0].rank = FUNCTION;
  // The cells are copied in without taking another reference, so they belong to the function from
  // here on and are not to be released separately.
  for (std::size_t i = 0; i < cells.size(); ++i) body[i + 1] = cells[i];
  pointer p{};
  p.rank = FUNCTION;
  p.type_details = ISFUNCTION | (is_operator ? uint32_t{ISOPERATOR} : 0u);
  p.element.function.arguments = arguments;
  p.element.function.locals = locals;
  // Counts the header and the cells but not the END slot: two cells give 3.
  p.elements = static_cast<uint32_t>(cells.size() + 1);
  p.data_pointer = body;
  return p;
}

class KeyText : public Counted {};

// Digits are base 16 written as the letters '@' (0) to 'O' (15), lowest digit first: 18 is 0x12,
// so 2 then 1 gives "BA", and 256 gives "@@A". A minus sign goes in front of the magnitude, which
// for INT64_MIN is 2^63 and has to be formed without overflow: fifteen zeros and an 8.
TEST(KeyNumbers, HexLetters) {
  EXPECT_EQ(hex(18), "BA");
  EXPECT_EQ(hex(255), "OO");
  EXPECT_EQ(hex(256), "@@A");
  EXPECT_EQ(hex(0), "@");
  EXPECT_EQ(hex(-18), "-BA");
  EXPECT_EQ(hex(INT64_MIN), "-@@@@@@@@@@@@@@@H");
  EXPECT_EQ(hex(INT64_MAX), "OOOOOOOOOOOOOOOG");
}

TEST(KeyNumbers, Fractions) {
  EXPECT_EQ(fraction(2.5), "@:BH");
  EXPECT_EQ(fraction(1.5), "@:AH");
  EXPECT_EQ(fraction(-2.5), "@:-BH");
  EXPECT_EQ(fraction(0.5), "@:@H");
  EXPECT_EQ(fraction(1000.5), "H:CNHH");
  EXPECT_EQ(fraction(0.1), "-B:@FFFFFFFFFFFFFH");
  EXPECT_EQ(fraction(std::ldexp(1.0, 63)), "NC:B");
  // Past e^708 a power of two in the division would be infinite.
  EXPECT_EQ(fraction(1e308), "NOC:BCIING@KMGIAD");
  EXPECT_NE(fraction(1e308), fraction(1.5e308));
  // The smallest positive double and its double: neighbouring denormals must still get different
  // keys.
  EXPECT_NE(fraction(5e-324), fraction(1e-323));
}

// Whole values take the integer letters and others the fraction form. Both 2^63 and -2^63 go the
// fraction way, so the real -2^63 is written differently from the integer INT64_MIN. Negative zero
// becomes plain "@", the same as zero, and infinity writes nothing beyond its sign.
TEST(KeyNumbers, Components) {
  EXPECT_EQ(component(std::nan("")), "X");
  EXPECT_EQ(component(INFINITY), "");
  EXPECT_EQ(component(-INFINITY), "-");
  EXPECT_EQ(component(3.0), "C");
  EXPECT_EQ(component(-0.0), "@");
  EXPECT_EQ(component(std::ldexp(1.0, 63)), "NC:B");
  EXPECT_EQ(component(-std::ldexp(1.0, 63)), "NC:-B");
  EXPECT_EQ(component(2.5), "@:BH");
}

TEST(KeyTable, EntriesBelongToTheirOwnCodes) {
  // Takes the first two bytes of an entry as they lie in memory, so the expectations hold only
  // while the table is stored in reading order on the machine at hand.
  auto entry = [](unsigned c) { return std::string(reinterpret_cast<const char *>(&Addressnames[c]), 2); };
  EXPECT_EQ(entry(NIHIL), "in");
  EXPECT_EQ(entry(INPUT), "qi");
  EXPECT_EQ(entry(121), " +");
  EXPECT_EQ(entry(ADD), " -");
  EXPECT_EQ(entry(MULTIPLY), " /");
  EXPECT_EQ(entry(39), "\"?");
  EXPECT_EQ(entry(192), "\\\\");
  EXPECT_EQ(entry(263), "ll");
  // Two codes that share one text; their instruction cells cannot be told apart by key.
  EXPECT_EQ(entry(86), entry(161));
  EXPECT_EQ(entry(249), "  ");
  EXPECT_EQ(entry(250), entry(249));
  EXPECT_EQ(entry(251), entry(249));
  for (unsigned c : {LARGE, SGIG, SAIG, SAIL, SLIL, END_OF_TOKENS}) EXPECT_EQ(Addressnames[c], 0u);
  // Written in reading order: start-up's swap leaves it so.
  swap_addressnames();
  EXPECT_EQ(entry(ADD), " -");
}

// A case holds a maker instead of a finished cell, so that each cell is built just before its key
// is taken and none is alive while the table is set up. The key is a std::string because one
// expectation contains zero bytes.
struct Case {
  const char *what;
  std::function<pointer()> make;
  std::string key;
};

TEST_F(KeyText, EveryKindOfCell) {
  const double inf = INFINITY;
  // A numeric scalar is enclosed in back quotes and a numeric vector in parentheses, with a
  // backslash before each number; a shape other than a vector's follows in brackets, one "$" per
  // axis, as in "[$B$C]" for 2 by 3. Parts of a complex, quaternion or octonion that are zero to
  // the end are left off, while a zero before a later part is written: 1, 0, 2, 0 becomes "Ai@jB".
  const Case cases[] = {
      {"integer 5", [] { return integer_scalar(5); }, "`\\E)`"},
      {"integer -18", [] { return integer_scalar(-18); }, "`\\-BA)`"},
      {"real 2.5", [] { return real_scalar(2.5); }, "`\\@:BH)`"},
      {"real 3.0", [] { return real_scalar(3.0); }, "`\\C)`"},
      {"complex 1+2i", [] { return complex_scalar(1, 2); }, "`\\AiB)`"},
      {"complex number", [] { return complex_scalar(1, 2, NUMBER_); }, "`\\#AiB)`"},
      {"complex 3+0i", [] { return complex_scalar(3, -0.0); }, "`\\C)`"},
      // A polar value is keyed by the magnitude and angle it holds.
      {"polar 2p3", [] { return complex_scalar(2, 3, POLAR_); }, "`\\BpC)`"},
      {"complex 1+inf i", [=] { return complex_scalar(1, inf); }, "`\\Ai)`"},
      {"complex 1-inf i", [=] { return complex_scalar(1, -inf); }, "`\\Ai-)`"},
      {"quaternion i only", [] { return quaternion_scalar(1, 2, 0, 0); }, "`\\AiB)`"},
      {"quaternion j", [] { return quaternion_scalar(1, 0, 2, 0); }, "`\\Ai@jB)`"},
      {"quaternion zero", [] { return quaternion_scalar(0, 0, 0, 0); }, "`\\@)`"},
      {"octonion", [] {
         pointer p = octonion_scalar(1);
         // Only the last part is set, so the six zeros between must all appear as "@" to keep it
         // in its place.
         static_cast<octonion *>(records(p)->Subarray.pointer)->o = 2;
         return p;
       }, "`\\Ai@j@k@l@m@n@oB)`"},
      {"char vector", [] { return char_vector("ab"); }, "ab"},
      {"char scalar", [] { return char_scalar('a'); }, "a"},
      {"one char vector", [] { return char_vector("a"); }, "a"},
      {"char matrix", [] { return matrix(char_vector("abcd"), {2, 2}); }, "abcd[$B$B]"},
      {"nested text", [] { return nested_vector({char_vector("ab")}); }, "(('ab'))"},
      {"nested two", [] { return nested_vector({integer_vector({1}), char_vector("c")}); },
       "(((\\A))('c'))"},
      {"integer vector", [] { return integer_vector({1, 2, 3}); }, "(\\A\\B\\C)"},
      {"integer matrix", [] { return matrix(integer_vector({1, 2, 3, 4, 5, 6}), {2, 3}); },
       "(\\A\\B\\C\\D\\E\\F)[$B$C]"},
      {"depth 0", [] {
         pointer p = integer_vector({1, 2});
         // Same elements as a plain vector, but with depth 0 the enclosing parentheses go.
         p.element.depth = 0;
         return p;
       }, "\\A\\B"},
      {"most negative", [] { return integer_vector({INT64_MIN}); }, "(\\-@@@@@@@@@@@@@@@H)"},
      {"reals", [=] { return real_vector({std::nan(""), inf, -inf, 0.5}); },
       "(\\X\\Z\\-Z\\@:@H)"},
      {"mixed", [] {
         pointer p = real_vector({0, 2.5});
         p.type_details |= HASASCII | COMPLEXED;
         // Turns the first of two real records into a character, so a single vector holds two
         // kinds and each element must be written by its own tag.
         records(p)[0].Ascii.type = ASCII;
         records(p)[0].Ascii.character = 'a';
         return p;
       }, "('a'\\@:BH)"},
      {"unicode", [] {
         pointer p = char_vector("x");
         // Replaces the flags outright, since char_vector marked the cell as ASCII. The code point
         // is then written in ordinary hexadecimal, highest digit first, unlike the letters used
         // for numbers.
         p.type_details = ISVECTOR | ISONEELEMENT | HASUNICODE;
         records(p)[0].Unicode.type = UNI_CODE;
         records(p)[0].Unicode.character = 0x3B1;
         return p;
       }, "('3B1')"},
      {"no text of its own", [] {
         pointer p = integer_vector({1, 2});
         records(p)[1].Integer.type = APV;
         return p;
       }, "(\\A??? )"},
      {"true", [] { return with_flags(integer_scalar(1), CONDITIONAL | YES); }, "`\\A)`?y"},
      {"false", [] { return with_flags(integer_scalar(0), CONDITIONAL); }, "`\\@)`?n"},
      {"empty vector", [] { return integer_vector({}); }, "."},
      {"empty matrix", [] { return matrix(integer_vector({}), {0, 3}); }, "."},
      {"empty nested", [] { return with_flags(nested_vector({}), ISEMPTY); }, "."},
      {"no data", [] {
         pointer p{};
         // The flags promise an integer but data_pointer is null; the key is empty, though TOAddr
         // still returns a block to be released.
         p.rank = SCALAR;
         p.type_details = ISSCALAR | HASINTEGER;
         return p;
       }, ""},
      {"add", [] { return op(ADD); }, " -"},
      {"reduce add", [] { return op(REDUCE, ADD); }, "Us"},
      {"scan add", [] { return op(SCAN, ADD); }, "Us"},
      {"outer multiply", [] { return op(OUTERPRODUCT, MULTIPLY); }, "Rp"},
      {"scan and", [] { return op(SCANAXIS, AND); }, "La"},
      {"reduce or", [] { return op(REDUCE, OR); }, "Na"},
      {"reduce subtract", [] { return op(REDUCE, 123); }, " */a"},
      {"reduce axis add", [] { return op(REDUCEAXIS, ADD); }, " -/l"},
      {"mask", [] { return op(MASK); }, "ea"},
      {"mask with", [] { return op(MASK, ADD); }, " -ea"},
      {"if of function", [] { return op(IF_YES, 0xFFFB); }, "?n"},
      {"if attached", [] { return op(IF_NO, REDUCE, ADD); }, " -/a__"},
      {"if plain", [] { return op(IF_YES, ADD); }, " -?n"},
      {"each", [] { return op(EACH, ADD); }, std::string(reinterpret_cast<const char *>(&Addressnames[EACH]), 2)},
      {"check", [] { return op_with_text(CHECK, "abc"); }, "wpabc"},
      {"check bare", [] { return op(CHECK); }, "wp"},
      {"noop label", [] { return op_with_text(NOOP, "lbl"); }, "lbl"},
      {"noop", [] { return op(NOOP); }, ""},
      {"out of range", [] { return op(REDUCEAXIS, 300); }, "/l"},
      {"verb out of range", [] { return op(400); }, ""},
      {"zero entry", [] { return op(END_OF_TOKENS); }, std::string(2, '\0')},
      {"local variable", [] { return local(LOCAL_VARIABLE, 4); }, "&E"},
      {"local address", [] { return local(LOCAL_ADDRESS, 0); }, "@&A"},
      {"address", [] { return named(ADDRESS, "x"); }, "@x "},
      {"label", [] { return named(LABEL, "here"); }, "@here "},
      {"global", [] { return named(VARIABLE, "x", SAIG); }, "_x "},
      {"local", [] { return named(VARIABLE, "x", SAIL); }, "$x "},
      {"local in", [] { return named(VARIABLE, "x", SLIL); }, ".x "},
      {"plain", [] { return named(VARIABLE, "x"); }, "x "},
      {"unused", [] { pointer p{}; p.rank = UNUSED; return p; }, "X"},
      {"invalid", [] { pointer p{}; p.rank = INVALID; return p; }, "Y"},
      {"function", [] { return function(1, 2, {op(ADD), char_vector("ab")}, true); },
       "vABmO  -'ab';oP"},
      {"niladic", [] { return function(0, 0, {}); }, "nI;"},
      {"dyadic", [] { return function(2, 0, {integer_scalar(1)}); }, "dY`\\A)`;"},
      {"triadic", [] { return function(3, 0, {}); }, "tR;"},
      {"args 5", [] { return function(5, 0, {}); }, "aREfU;"},
      {"header", [] { return function(-1, 0, {}); }, "fU;"},
      {"inner function", [] { return function(0, 0, {function(1, 0, {op(ADD)})}); },
       "nImO -;;"},
  };
  // A mismatch names its case and the loop goes on, so one run shows all the keys that differ.
  for (const Case &c : cases) EXPECT_EQ(key_of(c.make()), c.key) << c.what;
}

// An instruction's two bytes begin at an even position. From 1 a blank fills the gap and the code
// lands at 2 and 3; from 2 it is written straight over the same bytes. Both calls therefore end at
// 4 with the same text.
TEST_F(KeyText, InstructionCodesStartEven) {
  std::string buffer = "x";
  pointer add = op(ADD);
  EXPECT_EQ(TOAddr1(add, 0, buffer, 1), 4u);
  EXPECT_EQ(buffer, "x  -");
  EXPECT_EQ(TOAddr1(add, 0, buffer, 2), 4u);
  EXPECT_EQ(buffer, "x  -");
}

TEST_F(KeyText, AppendsOneAfterAnother) {
  pointer a = integer_scalar(1), b = char_vector("ab");
  std::string buffer;
  unsigned long pos = TOAddr1(a, 0, buffer, 0);
  pos = TOAddr1(b, 0, buffer, pos);
  // Five bytes for the scalar 1 and two for "ab"; the returned position is where the next key
  // would start.
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(buffer, "`\\A)`ab");
  EXPECT_EQ(buffer.c_str()[pos], '\0');
  // A function key at 16 of a buffer of its own.
  std::string own;
  EXPECT_EQ(TOAddr1(b, 0, own, 16), 18u);
  EXPECT_EQ(own.substr(16), "ab");
  dereferencepoint(&a);
  dereferencepoint(&b);
}

// A second argument of 1 asks for the quotes that text gets inside another key; with 0, as in the
// table, a top-level text stands bare.
TEST_F(KeyText, NestedKeysAreQuotedOnlyInside) {
  EXPECT_EQ(key_of(char_vector("ab"), 1), "'ab'");
}

TEST_F(KeyText, KeysLongerThanAnyFixedBuffer) {
  // An octonion scalar of eight negative fractions: more than 136 bytes.
  pointer o = octonion_scalar(-0.1);
  octonion *x = static_cast<octonion *>(records(o)->Subarray.pointer);
  *x = {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6, -0.7, -0.8};
  std::string k = key_of(o);
  EXPECT_GT(k.size(), 136u);
  EXPECT_EQ(k.substr(0, 22), "`\\-B:-@FFFFFFFFFFFFFHi");
  EXPECT_EQ(k.substr(k.size() - 2), ")`");
  // A function of few cells whose body holds a constant of 1000 reals.
  std::vector<double> v(1000, 0.1);
  std::string f = key_of(function(0, 0, {real_vector(v)}));
  // "nI" and ";" around the function, two parentheses, and 19 bytes for each 0.1: a backslash,
  // "-B:@", thirteen F and an H. That makes 19005.
  EXPECT_EQ(f.size(), 2 + 2 + 1000 * 19 + 1u);
  EXPECT_EQ(f.substr(0, 22), "nI(\\-B:@FFFFFFFFFFFFFH");
  // A long name.
  std::string name(5000, 'n');
  EXPECT_EQ(key_of(named(ADDRESS, name.c_str())), "@" + name + " ");
}

TEST_F(KeyText, TheCellIsOnlyRead) {
  pointer p = nested_vector({real_vector({2.5, 1}), char_vector("ab")});
  pointer before = p;
  // Copied by value before the call, so that the nested cell can be compared as well as the outer
  // one.
  pointer inner = *static_cast<pointer *>(records(p)[0].Subarray.pointer);
  char *k = TOAddr(p, 0);
  EXPECT_STREQ(k, "(((\\@:BH\\A))('ab'))");
  // The caller receives the only reference to the key.
  EXPECT_EQ(block_count(k), 1);
  drop_block(k);
  EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
  EXPECT_EQ(std::memcmp(&inner, records(p)[0].Subarray.pointer, sizeof inner), 0);
  dereferencepoint(&p);
}

TEST_F(KeyText, OutOfStorageIs27AndLeavesNothing) {
  pointer p = nested_vector({char_vector("ab")});
  int number = 0;
  testing::internal::CaptureStderr();
  // Makes the very next allocation fail, so the error arises before any key text exists; recover
  // reports it as -1 and leaves its number in the variable.
  fail_allocation_after(0);
  EXPECT_EQ(recover([&] { TOAddr(p, 0); }, &number), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(number, 27);
  // Switched off before anything else allocates.
  fail_allocation_after(-1);
  // Both are zeroed so that nothing the failed call left in them reaches a later test.
  A_Problem = 0;
  stepping = 0;
  // The failure must not have released the cell: it is still this test's to drop.
  dereferencepoint(&p);
}

}  // namespace
