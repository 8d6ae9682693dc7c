// MULTIPLY and DIVIDE as a user meets them: every kind of pair with its
// result record (kind, subtype, subdetail, value) and its count, the
// integer rules, characters, polar complex numbers, NaN over NaN layout by
// layout, nested values, refused operands, the storage of octonion results,
// and hypercomplex products split over the workers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/blocks.h"
#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "scalar_kit.h"
#include "support.h"
#include "threads_support.h"

namespace {

namespace rec = element_record;
using scalar_kit::run_dyadic;

// The infinity of the operands. It prints as "inf" in the expected records.
const double inf = HUGE_VAL;
// A NaN with the sign bit clear, which prints as "nan". The expected strings keep it apart from
// "-nan", which appears where the arithmetic itself produces the NaN, as in 0 ÷ 0. The trailing
// underscore avoids a clash with the nan function of the C library.
const double nan_ = std::nan("");

using scalar_kit::apply;
using scalar_kit::check;
using scalar_kit::file_scalar;
using scalar_kit::outcome;
using scalar_kit::S;
using scalar_kit::V;

class MultiplyDivide : public Counted {};

// An integer product goes through a double and stays an integer only if it is in range. 2^32 ×
// 2^31 is 2^63, one above the largest integer, so it becomes real, while -2^63 still fits.
// INT64_MAX × 1 turns real because INT64_MAX rounds up to 2^63, and 2^53 + 1 comes back as 2^53,
// the nearest double. A zero operand gives +0 for integers and reals, even against inf or NaN.
TEST_F(MultiplyDivide, IntegerAndRealProducts) {
  // The braces make the constant 64 bits wide before the shift; shifting a plain int by 32 would
  // be undefined.
  const int64_t two31 = int64_t{1} << 31, two32 = int64_t{1} << 32;
  // A row holds a label, the left operand, the right operand, the expected records and the
  // expected count. In this table the count is 1 for the call plus 1 for each real result: five
  // reals give 6, five integers give 1, and an integer pair that turns real gives 2.
  check(multiply, MULTIPLY,
        {
            {"3 × 4", S(rec::integer(3)), S(rec::integer(4)), "I/8/0:12", 1},
            {"booleans give a number", S(rec::integer(1, BOOLEAN_)), S(rec::integer(1, BOOLEAN_)),
             "I/8/0:1", 1},
            {"2^32 × 2^31 is out of range", S(rec::integer(two32)), S(rec::integer(two31)),
             "R/8/0: 9.2233720368547758e+18", 2},
            {"-2^32 × 2^31 is the least integer", S(rec::integer(-two32)), S(rec::integer(two31)),
             "I/8/0:-9223372036854775808", 1},
            {"2^31 × 2^31", S(rec::integer(two31)), S(rec::integer(two31)),
             "I/8/0:4611686018427387904", 1},
            {"the largest integer passes through a double", S(rec::integer(INT64_MAX)),
             S(rec::integer(1)), "R/8/0: 9.2233720368547758e+18", 2},
            {"2^53 + 1 rounds", S(rec::integer((int64_t{1} << 53) + 1)), S(rec::integer(1)),
             "I/8/0:9007199254740992", 1},
            {"0 × 1.5", S(rec::integer(0)), S(rec::real(1.5)), "R/8/0: 0", 2},
            {"1.5 × 0", S(rec::real(1.5)), S(rec::integer(0)), "R/8/0: 0", 2},
            {"0 × inf", S(rec::real(0)), S(rec::real(inf)), "R/8/0: 0", 2},
            {"inf × 0", S(rec::real(inf)), S(rec::integer(0)), "R/8/0: 0", 2},
            {"NaN × 0", S(rec::real(nan_)), S(rec::real(0)), "R/8/0: 0", 2},
            {"-0 × 2.5 is +0", S(rec::real(-0.0)), S(rec::real(2.5)), "R/8/0: 0", 2},
            {"2 × NaN", S(rec::real(2)), S(rec::real(nan_)), "R/8/0: nan", 2},
            {"five reals", V({rec::real(1), rec::real(2), rec::real(3), rec::real(4), rec::real(5)}),
             S(rec::real(2)), "R/8/0: 2; R/8/0: 4; R/8/0: 6; R/8/0: 8; R/8/0: 10", 6},
            {"five integers", V({rec::integer(1), rec::integer(2), rec::integer(3), rec::integer(4),
                                 rec::integer(5)}),
             S(rec::integer(2)), "I/8/0:2; I/8/0:4; I/8/0:6; I/8/0:8; I/8/0:10", 1},
            // The subdetail, less NAMED, FIXED and _r_: the scalar's, on
            // either side, or the left's.
            {"a scalar's detail on the right", V({rec::integer(2), rec::integer(3)}),
             S(rec::integer(3, NUMBER_, DEG_ | _r_)), "I/8/32:6; I/8/32:9", 1},
            {"a scalar's detail on the left", S(rec::real(0.5, NUMBER_, DEG_ | _r_)),
             V({rec::integer(2), rec::integer(4)}), "R/8/32: 1; R/8/32: 2", 3},
            {"the left's detail",
             V({rec::integer(2, BOOLEAN_, DEG_), rec::integer(1, NUMBER_, DEG_ | _r_)}),
             V({rec::integer(3, NUMBER_, _r_), rec::integer(3)}), "I/8/32:6; I/8/32:3", 1},
        });
  // An integer vector times 2^31: one product out of range.
  outcome o = apply(multiply, MULTIPLY, V({rec::integer(two32), rec::integer(3)}),
                    S(rec::integer(two31)));
  // The kind is decided element by element: 2^32 × 2^31 = 2^63 becomes real, while its neighbour 3
  // × 2^31 = 6442450944 stays an integer in the same vector.
  EXPECT_EQ(o.records, "R/8/0: 9.2233720368547758e+18; I/8/0:6442450944");
  // After the mask the comparison is exact, so the result must carry both kinds it now contains,
  // be marked COMPLEXED, and carry no other kind flag.
  EXPECT_EQ(o.flags & (COMPLEXED | KIND_FLAGS), uint32_t{COMPLEXED | HASINTEGER | HASREAL});
}

// A weight of 1 keeps the character and 0 gives a blank, code 32. Another integer is error 149,
// and a single one refuses the whole vector; a real weight or a second character is error 162. The
// header shows which slot was written: a pair of scalars uses the right operand's, so 'A' × 0 has
// the integer's subtype 8, while the pair of vectors uses the left's.
TEST_F(MultiplyDivide, CharactersAreWeightedByBooleans) {
  check(multiply, MULTIPLY,
        {
            // A character keeps the header of the slot it is written into.
            {"'A' × 1", S(rec::ascii('A')), S(rec::integer(1, GENERIC_)), "A/0/0:65", 1},
            {"'A' × 0 in the integer's slot", S(rec::ascii('A')), S(rec::integer(0)), "A/8/0:32", 1},
            {"0 × 'A'", S(rec::integer(0)), S(rec::ascii('A')), "A/0/0:32", 1},
            {"a vector by booleans", V({rec::ascii('a'), rec::ascii('b'), rec::ascii('c')}),
             V({rec::integer(1), rec::integer(0), rec::integer(1)}), "A/0/0:97; A/0/0:32; A/0/0:99",
             1},
            {"'A' × 2", S(rec::ascii('A')), S(rec::integer(2)), "error 149", 0},
            {"'A' × -1", S(rec::ascii('A')), S(rec::integer(-1)), "error 149", 0},
            {"one 2 among the booleans", V({rec::ascii('a'), rec::ascii('b')}),
             V({rec::integer(1), rec::integer(2)}), "error 149", 0},
            {"'A' × 1.0", S(rec::ascii('A')), S(rec::real(1)), "error 162", 0},
            {"'A' × 'B'", S(rec::ascii('A')), S(rec::ascii('B')), "error 162", 0},
            {"a character beside a real in a mixed vector",
             V({rec::integer(1), rec::ascii('x')}), S(rec::real(2)), "error 162", 0},
            {"UNI_CODE", S(rec::unicode(65)), S(rec::integer(1)), "error 17", 0},
        });
}

// The left operand decides between polar and cartesian, and the right one is converted to match. A
// real factor scales only the modulus, so -2 × (3, angle 1) gives modulus -6 with the angle
// untouched. When both imaginary parts are zero only the real parts are multiplied, which keeps
// the imaginary part 0 beside a NaN and lowers the count to 2.
TEST_F(MultiplyDivide, ComplexProductsAndTheirForms) {
  // The full product counts 7, as in (3+4i)(1+2i) = (3 - 8) + (6 + 4)i = -5 + 10i. For
  // (inf+inf·i)(1+1i) the plain formula would give inf - inf, a NaN, as the real part; the row
  // demands inf instead.
  check(multiply, MULTIPLY,
        {
            {"2 × (3+4i)", S(rec::integer(2)), S(rec::complex(3, 4)), "C/16/0: 6 8", 3},
            {"(3+4i) × 2", S(rec::complex(3, 4)), S(rec::integer(2)), "C/16/0: 6 8", 3},
            {"(3+4i)(1+2i)", S(rec::complex(3, 4)), S(rec::complex(1, 2)), "C/16/0: -5 10", 7},
            {"(1+0i)(0+1i)", S(rec::complex(1, 0)), S(rec::complex(0, 1)), "C/16/0: 0 1", 3},
            {"(2+0i)(5+0i)", S(rec::complex(2, 0)), S(rec::complex(5, 0)), "C/16/0: 10 0", 2},
            {"infinities recovered", S(rec::complex(inf, inf)), S(rec::complex(1, 1)),
             "C/16/0: inf inf", 7},
            {"a NaN operand stays NaN", S(rec::complex(nan_, 1)), S(rec::complex(1, 1)),
             "C/16/0: nan nan", 7},
            {"NaN with zero imaginary parts", S(rec::complex(nan_, 0)), S(rec::complex(2, 0)),
             "C/16/0: nan 0", 2},
            {"-2 × polar", S(rec::integer(-2)), S(rec::complex(3, 1, POLAR_)), "C/64/0: -6 1", 2},
            {"polar × cartesian stays polar", S(rec::complex(2, 0, POLAR_)), S(rec::complex(0, 1)),
             "C/64/0: 2 1.5707963267948966", 9},
            {"cartesian × polar stays cartesian", S(rec::complex(1, 0)),
             S(rec::complex(2, PI / 2, POLAR_)), "C/16/0: 0 2", 7},
            {"two cartesian subtypes: the left's", S(rec::complex(1, 1, CARTESIAN_, FIXED | 3)),
             S(rec::complex(1, 1, NUMBER_)), "C/16/3: 0 2", 7},
        });
}

// These products do not commute, so the unit pairs are tested in both orders and a swapped operand
// shows as a changed sign: i × j = k but j × i = -k. The rows with l, n and o fix the sign
// convention for octonions in the same way, for example component 6 times component 7 gives minus
// component 1.
TEST_F(MultiplyDivide, QuaternionAndOctonionProducts) {
  // Shorthand for an octonion operand. Components left out of the list are zero, so {0, 0, 0, 0,
  // 1} is the unit l. The default subtype prints as 16, but the products below come back with
  // subtype 8.
  auto o = [](std::initializer_list<double> c, uint16_t subtype = CARTESIAN_) {
    return rec::octonion(c, subtype);
  };
  // In the dense quaternion row the real part is 1·5 - 2·6 - 3·7 - 4·8 = -60. A real factor
  // multiplies component by component without the zero rule of plain numbers, so 0 × inf gives NaN
  // here. The last row shows the same for a complex factor: its zero imaginary part meets inf and
  // makes component 1 NaN, although component 0 is inf.
  check(multiply, MULTIPLY,
        {
            {"i × j", S(rec::quaternion(0, 1, 0, 0)), S(rec::quaternion(0, 0, 1, 0)),
             "Q/8/0: 0 0 0 1", 15},
            {"j × i", S(rec::quaternion(0, 0, 1, 0)), S(rec::quaternion(0, 1, 0, 0)),
             "Q/8/0: 0 0 0 -1", 15},
            {"k tests", S(rec::quaternion(1, 2, 3, 4)), S(rec::quaternion(5, 6, 7, 8)),
             "Q/8/0: -60 12 30 24", 29},
            {"complex i × quaternion j", S(rec::complex(0, 1)), S(rec::quaternion(0, 0, 1, 0)),
             "Q/8/0: 0 0 0 1", 13},
            {"a polar operand as stored", S(rec::quaternion(2, 1, 0, 0, POLAR_)),
             S(rec::integer(2)), "Q/8/0: 4 2 0 0", 5},
            {"0 × a quaternion has no zero rule", S(rec::integer(0)),
             S(rec::quaternion(inf, 1, 1, 1)), "Q/8/0: -nan 0 0 0", 5},
            {"complex × octonion", S(rec::complex(0, 1)), S(o({0, 0, 0, 0, 1})),
             "O/8/0: 0 0 0 0 0 1 0 0", 25},
            {"octonion × complex", S(o({0, 0, 0, 0, 1})), S(rec::complex(0, 1)),
             "O/8/0: 0 0 0 0 0 -1 0 0", 27},
            {"quaternion k × octonion l", S(rec::quaternion(0, 0, 0, 1)), S(o({0, 0, 0, 0, 1})),
             "O/8/0: 0 0 0 0 0 0 0 1", 57},
            {"octonion l × quaternion k", S(o({0, 0, 0, 0, 1})), S(rec::quaternion(0, 0, 0, 1)),
             "O/8/0: 0 0 0 0 0 0 0 -1", 60},
            {"n × o", S(o({0, 0, 0, 0, 0, 0, 1})), S(o({0, 0, 0, 0, 0, 0, 0, 1})),
             "O/8/0: 0 -1 0 0 0 0 0 0", 121},
            {"3 × the octonion 1 stays an octonion", S(rec::integer(3)), S(o({1})),
             "O/8/0: 3 0 0 0 0 0 0 0", 9},
            {"a polar octonion doubled as stored", S(o({1, 2, 3, 4, 5, 6, 7, 8}, POLAR_)),
             S(rec::integer(2)), "O/8/0: 2 4 6 8 10 12 14 16", 9},
            {"complex 2 × (inf, 0 ..)", S(rec::complex(2, 0)), S(o({inf})),
             "O/8/0: inf -nan 0 0 0 0 0 0", 25},
        });
  // Four octonions times a complex scalar count 26 each; the other way, 24.
  auto four = [&] { return V({o({1}), o({0, 1}), o({0, 0, 1}), o({0, 0, 0, 1})}); };
  // The call itself adds 1, so 4 × 26 + 1 = 105 here and 4 × 24 + 1 = 97 below. The count
  // therefore depends on which side the complex scalar stands.
  EXPECT_EQ(apply(multiply, MULTIPLY, four(), S(rec::complex(1, 1))).flops, 105);
  EXPECT_EQ(apply(multiply, MULTIPLY, S(rec::complex(1, 1)), four()).flops, 97);
}

// Where the product of octonions goes: a slot that holds an octonion no
// one else holds is rewritten; any other slot gets a block of its own and
// no name.
TEST_F(MultiplyDivide, OctonionResultsAndTheirBlocks) {
  // The operands are laid out by hand and multiply is called directly, because the checks below
  // need the addresses and reference counts of the storage and not just the printed records.
  pointer stack[3]{};
  pointer pc = scalar_kit::instruction(MULTIPLY);
  // A vector held by the two cells only: each element becomes its square
  // in its own block.
  pointer v = V({rec::octonion({1, 1}), rec::octonion({0, 0, 2})});
  const auto *d = static_cast<const data *>(v.data_pointer);
  // The block addresses must be noted before the call, since afterwards they are the only way to
  // tell a rewritten block from a new one with the same contents.
  const void *blocks[2] = {d[0].Subarray.pointer, d[1].Subarray.pointer};
  stack[0] = v;
  stack[1] = v;
  // Two cells now point at one vector, so the second hold has to be counted. Without it the vector
  // would have fewer references than cells that use it.
  referencepoint(&stack[1]);
  pointer *top = &stack[1];
  multiply(&top, &pc, nullptr, 0);
  // A dyadic call takes two cells and leaves its result in the lower one. This is an ASSERT
  // because the lines below read stack[0] and would make no sense if the result were elsewhere.
  ASSERT_EQ(top, &stack[0]);
  // The data pointer is read again because the result need not be in the vector that d pointed to
  // before the call.
  d = static_cast<const data *>(stack[0].data_pointer);
  EXPECT_EQ(d[0].Subarray.pointer, blocks[0]);
  EXPECT_EQ(d[1].Subarray.pointer, blocks[1]);
  // (1 + i)² = 1 - 1 + 2i, hence 0 2. The block is left operand, right operand and result at once,
  // so the components must be computed before one is stored: writing the new 0 into component 0
  // first would turn the 2 in component 1 into 0.
  EXPECT_EQ(scalar_kit::text(d[0]), "O/8/0: 0 2 0 0 0 0 0 0");
  // (2j)² = -4, with no trace of the old component 2 left in the reused block.
  EXPECT_EQ(scalar_kit::text(d[1]), "O/8/0: -4 0 0 0 0 0 0 0");
  dereferencepoint(&stack[0]);
  // A quaternion vector that only the stack holds, times an octonion vector
  // held elsewhere: its records become octonions with blocks of their own.
  pointer kept = V({rec::octonion({0, 0, 0, 0, 1}), rec::octonion({0, 0, 0, 0, 1})});
  stack[0] = V({rec::quaternion(0, 0, 0, 1), rec::quaternion(0, 1, 0, 0)});
  stack[1] = kept;
  // The octonion vector is now held by both kept and the stack, so its blocks may not be reused
  // for the result, although they already have the right size.
  referencepoint(&stack[1]);
  top = &stack[1];
  multiply(&top, &pc, nullptr, 0);
  d = static_cast<const data *>(stack[0].data_pointer);
  for (int k = 0; k < 2; ++k) {
    // The slot held a quaternion, so the record must change its kind, and the block it now points
    // to must be held by this record alone with no name attached.
    EXPECT_EQ(record_type(&d[k]), OCTONION);
    EXPECT_EQ(d[k].Subarray.name_pointer, nullptr);
    EXPECT_EQ(block_count(d[k].Subarray.pointer), 1);
  }
  // k × l is component 7 and, in the next line, i × l is component 5, both positive. Operands
  // taken in the wrong order would give -1.
  EXPECT_EQ(scalar_kit::text(d[0]), "O/8/0: 0 0 0 0 0 0 0 1");
  EXPECT_EQ(scalar_kit::text(d[1]), "O/8/0: 0 0 0 0 0 1 0 0");
  // The mask leaves just the kind flags, so a flag from the quaternions that used to be in this
  // vector would make the comparison fail.
  EXPECT_EQ(stack[0].type_details & KIND_FLAGS, uint32_t{HASOCTONION});
  dereferencepoint(&stack[0]);
  // The operand held elsewhere keeps its value and even its own header, subtype 16, while the
  // results have subtype 8.
  EXPECT_EQ(scalar_kit::text(static_cast<const data *>(kept.data_pointer)[0]),
            "O/16/0: 0 0 0 0 1 0 0 0");
  dereferencepoint(&kept);
}

// An integer pair gives an integer only when the quotient is whole, not negative and in range; -6
// ÷ 3 is therefore the real -2, and -6 ÷ -3 the integer 2. The least integer ÷ -1 would be 2^63,
// which no 64-bit integer holds, so it must come out as a real. Operands are rounded to doubles
// first: 1.0 ÷ (2^53 + 1) equals 2^-53.
TEST_F(MultiplyDivide, IntegerAndRealQuotients) {
  const int64_t two62 = int64_t{1} << 62;
  check(divide, DIVIDE,
        {
            {"7 ÷ 2", S(rec::integer(7)), S(rec::integer(2)), "R/8/0: 3.5", 2},
            {"6 ÷ 3", S(rec::integer(6)), S(rec::integer(3)), "I/8/0:2", 1},
            {"-6 ÷ -3", S(rec::integer(-6)), S(rec::integer(-3)), "I/8/0:2", 1},
            {"-6 ÷ 3 is real", S(rec::integer(-6)), S(rec::integer(3)), "R/8/0: -2", 2},
            {"6 ÷ -3 is real", S(rec::integer(6)), S(rec::integer(-3)), "R/8/0: -2", 2},
            {"0 ÷ 5", S(rec::integer(0)), S(rec::integer(5)), "I/8/0:0", 1},
            {"0 ÷ -5: -0 counts as 0", S(rec::integer(0)), S(rec::integer(-5)), "I/8/0:0", 1},
            {"5 ÷ 0", S(rec::integer(5)), S(rec::integer(0)), "R/8/0: inf", 2},
            {"-5 ÷ 0", S(rec::integer(-5)), S(rec::integer(0)), "R/8/0: -inf", 2},
            {"0 ÷ 0", S(rec::integer(0)), S(rec::integer(0)), "R/8/0: -nan", 2},
            {"6 ÷ 3.0", S(rec::integer(6)), S(rec::real(3)), "R/8/0: 2", 2},
            {"6.0 ÷ 3", S(rec::real(6)), S(rec::integer(3)), "R/8/0: 2", 2},
            {"2^62 ÷ 1", S(rec::integer(two62)), S(rec::integer(1)), "I/8/0:4611686018427387904", 1},
            {"-2^62 ÷ 1", S(rec::integer(-two62)), S(rec::integer(1)),
             "R/8/0: -4.6116860184273879e+18", 2},
            {"the largest integer ÷ 1", S(rec::integer(INT64_MAX)), S(rec::integer(1)),
             "R/8/0: 9.2233720368547758e+18", 2},
            {"the least integer ÷ -1", S(rec::integer(INT64_MIN)), S(rec::integer(-1)),
             "R/8/0: 9.2233720368547758e+18", 2},
            {"2^53 + 1 ÷ 1", S(rec::integer((int64_t{1} << 53) + 1)), S(rec::integer(1)),
             "I/8/0:9007199254740992", 1},
            {"1.0 ÷ (2^53 + 1): the divisor rounds first", S(rec::real(1)),
             S(rec::integer((int64_t{1} << 53) + 1)), "R/8/0: 1.1102230246251565e-16", 2},
            {"1 2 3 ÷ 2", V({rec::integer(1), rec::integer(2), rec::integer(3)}),
             S(rec::integer(2)), "R/8/0: 0.5; I/8/0:1; R/8/0: 1.5", 3},
            {"2 4 6 ÷ 2", V({rec::integer(2), rec::integer(4), rec::integer(6)}),
             S(rec::integer(2)), "I/8/0:1; I/8/0:2; I/8/0:3", 1},
            {"NaN ÷ 2", S(rec::real(nan_)), S(rec::real(2)), "R/8/0: nan", 2},
            {"2 ÷ NaN", S(rec::real(2)), S(rec::real(nan_)), "R/8/0: nan", 2},
        });
  outcome o = apply(divide, DIVIDE, V({rec::integer(1), rec::integer(2), rec::integer(3)}),
                    S(rec::integer(2)));
  // The table has already checked the records of this quotient; this checks that the vector's
  // flags follow the change from integers alone to 0.5, 1 and 1.5.
  EXPECT_EQ(o.flags & (COMPLEXED | KIND_FLAGS), uint32_t{COMPLEXED | HASINTEGER | HASREAL});
}

// NaN ÷ NaN is 1.0, except where the divisor is the scalar of the call,
// and so the divisor boxed for a nested element too.
TEST_F(MultiplyDivide, NaNOverNaNByLayout) {
  // A lambda, so that each use builds a vector of its own and the two operands of a row do not
  // share storage.
  auto nans = [] { return V({rec::real(nan_), rec::real(nan_)}); };
  auto mixed = [] { return V({rec::real(nan_), rec::integer(1)}); };
  // A one-element vector as divisor acts like a scalar and leaves NaN. In the nested row the inner
  // vector meets a single NaN of its partner and stays NaN, while the plain pair beside it gives
  // 1. The count of 4 there is 1 for the call plus three quotients, so the inner division adds no
  // call of its own.
  check(divide, DIVIDE,
        {
            {"vector ÷ vector", nans(), nans(), "R/8/0: 1; R/8/0: 1", 3},
            {"scalar ÷ vector", S(rec::real(nan_)), nans(), "R/8/0: 1; R/8/0: 1", 3},
            {"mixed ÷ mixed", mixed(), mixed(), "R/8/0: 1; I/8/0:1", 2},
            {"vector ÷ scalar", nans(), S(rec::real(nan_)), "R/8/0: nan; R/8/0: nan", 3},
            {"mixed ÷ scalar", mixed(), S(rec::real(nan_)), "R/8/0: nan; R/8/0: nan", 3},
            {"scalar ÷ scalar", S(rec::real(nan_)), S(rec::real(nan_)), "R/8/0: nan", 2},
            {"vector ÷ one-element vector", nans(), V({rec::real(nan_)}),
             "R/8/0: nan; R/8/0: nan", 3},
            {"a nested element ÷ its simple partner",
             V({rec::nested(nans()), rec::real(nan_)}), nans(),
             "(R/0/0: nan, R/0/0: nan); R/8/0: 1", 4},
        });
}

// As with products, the left operand's form wins and angles subtract: 6 ÷ (3, angle 0.25) is (2,
// angle -0.25). Two zero imaginary parts lead to a plain real division, so (1+0i) ÷ 0 is inf with
// imaginary part 0. An integer dividend does not take that path, so 1 ÷ (0+0i) is NaN in both
// parts.
TEST_F(MultiplyDivide, ComplexQuotientsAndTheirForms) {
  // The cartesian quotient multiplies by the conjugate and divides by the squared modulus. For
  // 1e200 + 1e200i that square overflows to inf, so both parts become 0. The same route explains
  // the -0 in 6 ÷ (2+0i), where the conjugate has a negative zero.
  check(divide, DIVIDE,
        {
            {"(6+8i) ÷ 2", S(rec::complex(6, 8)), S(rec::integer(2)), "C/16/0: 3 4", 3},
            {"1 ÷ (0+1i)", S(rec::integer(1)), S(rec::complex(0, 1)), "C/16/0: 0 -1", 9},
            {"6 ÷ (2+0i)", S(rec::integer(6)), S(rec::complex(2, 0)), "C/16/0: 3 -0", 9},
            {"(1+0i) ÷ (0+1i)", S(rec::complex(1, 0)), S(rec::complex(0, 1)), "C/16/0: 0 -1", 8},
            {"(1+1i) ÷ (1+1i)", S(rec::complex(1, 1)), S(rec::complex(1, 1)), "C/16/0: 1 0", 12},
            {"(2+2i) ÷ (2+0i)", S(rec::complex(2, 2)), S(rec::complex(2, 0)), "C/16/0: 1 1", 6},
            {"(1+0i) ÷ 0", S(rec::complex(1, 0)), S(rec::complex(0, 0)), "C/16/0: inf 0", 2},
            {"(1+1i) ÷ 0", S(rec::complex(1, 1)), S(rec::complex(0, 0)), "C/16/0: -nan -nan", 6},
            {"1 ÷ (0+0i)", S(rec::integer(1)), S(rec::complex(0, 0)), "C/16/0: -nan -nan", 9},
            {"no scaling", S(rec::complex(1, 1)), S(rec::complex(1e200, 1e200)), "C/16/0: 0 0", 12},
            {"polar ÷ polar", S(rec::complex(6, 0.75, POLAR_)), S(rec::complex(3, 0.25, POLAR_)),
             "C/64/0: 2 0.5", 3},
            {"a real ÷ polar", S(rec::integer(6)), S(rec::complex(3, 0.25, POLAR_)),
             "C/64/0: 2 -0.25", 3},
            {"polar ÷ a real", S(rec::complex(2, 0.5, POLAR_)), S(rec::integer(-2)),
             "C/64/0: -1 0.5", 2},
            {"polar ÷ cartesian stays polar", S(rec::complex(2, 0, POLAR_)), S(rec::complex(0, 1)),
             "C/64/0: 2 -1.5707963267948966", 9},
            {"cartesian ÷ polar stays cartesian", S(rec::complex(0, 2)),
             S(rec::complex(2, PI / 2, POLAR_)), "C/16/0: 1 0", 16},
        });
}

// Division multiplies on the right by the conjugate of the divisor and divides by its squared
// norm. k ÷ i is k × -i = -j, and 3 ÷ (1, 2, 3, 4) has the norm 30, giving 3/30 = 0.1 and then
// -0.2, -0.3 and -0.4. A real divisor is applied to the components directly, so ÷ 0 gives four
// infinities rather than NaN.
TEST_F(MultiplyDivide, HypercomplexQuotients) {
  check(divide, DIVIDE,
        {
            {"k ÷ i", S(rec::quaternion(0, 0, 0, 1)), S(rec::quaternion(0, 1, 0, 0)),
             "Q/8/0: 0 0 -1 0", 32},
            {"2 ÷ (1, 1, 1, 1)", S(rec::integer(2)), S(rec::quaternion(1, 1, 1, 1)),
             "Q/8/0: 0.5 -0.5 -0.5 -0.5", 19},
            {"(1, 2, 3, 4) ÷ 3", S(rec::quaternion(1, 2, 3, 4)), S(rec::integer(3)),
             "Q/8/0: 0.33333333333333331 0.66666666666666663 1 1.3333333333333333", 5},
            {"3 ÷ (1, 2, 3, 4)", S(rec::integer(3)), S(rec::quaternion(1, 2, 3, 4)),
             "Q/8/0: 0.10000000000000001 -0.20000000000000001 -0.29999999999999999 "
             "-0.40000000000000002",
             19},
            {"(1, 2, 3, 4) ÷ 0", S(rec::quaternion(1, 2, 3, 4)), S(rec::integer(0)),
             "Q/8/0: inf inf inf inf", 5},
            {"2 ÷ the octonion of ones", S(rec::integer(2)),
             S(rec::octonion({1, 1, 1, 1, 1, 1, 1, 1})),
             "O/8/0: 0.25 -0.25 -0.25 -0.25 -0.25 -0.25 -0.25 -0.25", 39},
            {"octonion ÷ complex i", S(rec::octonion({1, 2, 3, 4, 5, 6, 7, 8})),
             S(rec::complex(0, 1)), "O/8/0: 2 -1 -4 3 -6 5 8 -7", 38},
            {"an octonion ÷ itself", S(rec::octonion({0, 0, 0, 0, 0, 1})),
             S(rec::octonion({0, 0, 0, 0, 0, 1})), "O/8/0: 1 0 0 0 0 0 0 0", 151},
        });
  // Three octonions ÷ a complex scalar count 37 each; the scalar ÷ them, 54.
  auto three = [] {
    return V({rec::octonion({1}), rec::octonion({0, 1}), rec::octonion({0, 0, 1})});
  };
  // With 1 for the call, 3 × 37 + 1 = 112 and 3 × 54 + 1 = 163.
  EXPECT_EQ(apply(divide, DIVIDE, three(), S(rec::complex(1, 1))).flops, 112);
  EXPECT_EQ(apply(divide, DIVIDE, S(rec::complex(1, 1)), three()).flops, 163);
}

// A nested element keeps its side: the scalar stays the dividend.
TEST_F(MultiplyDivide, NestedValuesKeepTheOrder) {
  // In 2 ÷ (1 (4 8)) the inner values must be 0.5 and 0.25; had the operands been swapped on the
  // way into the nested element, they would be the integers 2 and 4.
  check(divide, DIVIDE,
        {
            {"(1 (2 4)) ÷ 2", V({rec::integer(1), rec::nested(V({rec::integer(2), rec::integer(4)}))}),
             S(rec::integer(2)), "R/8/0: 0.5; (I/0/0:1, I/0/0:2)", 0},
            {"2 ÷ (1 (4 8))", S(rec::integer(2)),
             V({rec::integer(1), rec::nested(V({rec::integer(4), rec::integer(8)}))}),
             "I/8/0:2; (R/0/0: 0.5, R/0/0: 0.25)", 0},
            {"nested shapes that differ", V({rec::nested(V({rec::integer(1), rec::integer(2)}))}),
             V({rec::nested(V({rec::integer(1), rec::integer(2), rec::integer(3)}))}), "error 17",
             0},
        });
  // The character reaches both levels: the inner 1 and 0 give 'x' and a blank with subtype 0,
  // while the plain 1 beside them is overwritten in its own slot and keeps subtype 8.
  check(multiply, MULTIPLY,
        {
            {"a character into a nested value", S(rec::ascii('x')),
             V({rec::nested(V({rec::integer(1), rec::integer(0)})), rec::integer(1)}),
             "(A/0/0:120, A/0/0:32); A/8/0:120", 0},
        });
}

// Division has no weighting rule for characters, so even a divisor of 1, which multiply would
// accept as a weight, is refused with error 17. A file gives error 162 on either side.
TEST_F(MultiplyDivide, RefusedOperands) {
  check(divide, DIVIDE,
        {
            {"characters ÷ 1", V({rec::ascii('a'), rec::ascii('b')}), S(rec::integer(1)),
             "error 17", 0},
            {"1 ÷ a character", S(rec::integer(1)), S(rec::ascii('a')), "error 17", 0},
            {"a file ÷ 2", file_scalar(), S(rec::integer(2)), "error 162", 0},
            {"2 ÷ a file", S(rec::integer(2)), file_scalar(), "error 162", 0},
        });
  check(multiply, MULTIPLY, {{"a file × 2", file_scalar(), S(rec::integer(2)), "error 162", 0}});
}

// The header of an integer or real quotient is its slot's: an argument's
// element less NAMED in place, none in a fresh block. A boolean header
// stays only on a 0 or a 1.
TEST_F(MultiplyDivide, QuotientsKeepTheirSlotsHeader) {
  // The slot need not belong to the dividend: in 6 ÷ booleans the quotients go into the divisor's
  // slots. Since 6 is neither 0 nor 1, the boolean header cannot stay and the subtype falls to 0.
  check(divide, DIVIDE,
        {
            {"in place over reals in degrees",
             V({rec::real(90, NUMBER_, DEG_), rec::real(180, NUMBER_, DEG_)}), S(rec::integer(2)),
             "R/8/32: 45; R/8/32: 90", 0},
            {"booleans ÷ 1", V({rec::integer(1, BOOLEAN_), rec::integer(0, BOOLEAN_)}),
             S(rec::integer(1)), "I/1/0:1; I/1/0:0", 0},
            {"6 ÷ booleans: a 6 is no boolean", S(rec::integer(6)),
             V({rec::integer(1, BOOLEAN_), rec::integer(1, BOOLEAN_)}), "I/0/0:6; I/0/0:6", 0},
        });
  // A fresh block: the left is held twice.
  pointer shared = V({rec::real(90, NUMBER_, DEG_), rec::real(180, NUMBER_, DEG_)});
  pointer again = shared;
  // The second hold keeps the division from writing into this vector, which shared still refers
  // to.
  referencepoint(&again);
  // The same values as the first row, but in a fresh block the degrees are gone: header 0/0
  // instead of 8/32.
  EXPECT_EQ(apply(divide, DIVIDE, again, S(rec::integer(2))).records, "R/0/0: 45; R/0/0: 90");
  dereferencepoint(&shared);
}

// Long vectors split over the workers give what the serial call gives, for
// the quaternion and octonion products in both orientations and for the
// quotients whose NaN rule depends on the layout.
TEST_F(MultiplyDivide, SlicesComputeWhatTheSerialCallComputes) {
  constexpr int N = 500;
  // N copies of d; for an octonion, N octonions (k + 1)·l.
  auto many = [](const data &d) {
    std::vector<data> v;
    // An octonion record points to a block, so each element is built separately instead of copying
    // one record, which would make the N elements share a block. The growing factor also makes the
    // elements differ, so a slice that starts at the wrong offset is noticed.
    for (int k = 0; k < N; ++k)
      v.push_back(record_type(&d) == OCTONION ? rec::octonion({0, 0, 0, 0, 1.0 + k}) : d);
    return V(v);
  };
  const data j = rec::quaternion(0, 0, 1, 0), i = rec::quaternion(0, 1, 0, 0);
  data l{};
  // many looks only at the kind of this record and builds the real octonions itself, so the
  // missing block is never read.
  l.Subarray.type = OCTONION;  // a mark: no block
  const data ci = rec::complex(0, 1);
  // The operands are built inside the lambda, so a repeated run starts from new vectors and not
  // from ones an earlier call may have rewritten. Having the vector once on the left and once on
  // the right catches a slice that swaps its operands, because the sign of k would flip.
  scalar_kit::expect_same_on_workers("j × i", [&] { return run_dyadic(multiply, MULTIPLY, many(j), S(i)); });
  scalar_kit::expect_same_on_workers("i × j", [&] { return run_dyadic(multiply, MULTIPLY, S(i), many(j)); });
  scalar_kit::expect_same_on_workers("l × i", [&] { return run_dyadic(multiply, MULTIPLY, many(l), S(ci)); });
  scalar_kit::expect_same_on_workers("i × l", [&] { return run_dyadic(multiply, MULTIPLY, S(ci), many(l)); });
  scalar_kit::expect_same_on_workers("l ÷ i", [&] { return run_dyadic(divide, DIVIDE, many(l), S(ci)); });
  const data n = rec::real(nan_);
  // A slice must know whether the divisor was the scalar of the whole call: here NaN has to stay,
  // while in the two calls that follow the divisor is a vector and the quotients are 1.
  scalar_kit::expect_same_on_workers("NaN ÷ NaN", [&] { return run_dyadic(divide, DIVIDE, many(n), S(n)); });
  scalar_kit::expect_same_on_workers("NaN ÷ NaNs", [&] { return run_dyadic(divide, DIVIDE, S(n), many(n)); });
  scalar_kit::expect_same_on_workers("NaNs ÷ NaNs", [&] { return run_dyadic(divide, DIVIDE, many(n), many(n)); });
  // The serial results themselves.
  scalar_kit::run_result r = run_dyadic(multiply, MULTIPLY, many(j), S(i));
  EXPECT_EQ(r.records.back(), "Q/8/0: 0 0 0 -1");
  r = run_dyadic(multiply, MULTIPLY, S(ci), many(l));
  // The last octonion has k = 499, so it is 500·l, and i × 500·l puts 500 in component 5.
  EXPECT_EQ(r.records.back(), "O/8/0: 0 0 0 0 0 500 0 0");
  r = run_dyadic(divide, DIVIDE, many(n), S(n));
  EXPECT_EQ(r.records.back(), "R/8/0: nan");
  r = run_dyadic(divide, DIVIDE, S(n), many(n));
  EXPECT_EQ(r.records.back(), "R/8/0: 1");
}

}  // namespace
