// MINIMUM, MAXIMUM and RESIDUE as a user meets them: the operand order of
// each layout (the scalar first for the extremes, the modulus always the
// right), ties and NaN, signed magnitudes and their counts, the refusals by
// the kind met first, exact integer residues, floors of reals and complex
// numbers, nested values, and long vectors split over the workers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "scalar_kit.h"
#include "support.h"
#include "threads_support.h"

namespace {

namespace rec = element_record;
using scalar_kit::run_dyadic;

// HUGE_VAL stands for infinity here. As a key it ties two different complex numbers, inf+0i and
// inf+1i, and as a modulus or a dividend it drives the residue to NaN.
const double inf = HUGE_VAL;
// A NaN never equals itself, so the tables compare its printed form, "nan", and not the value.
const double nan_ = std::nan("");

using scalar_kit::check;
using scalar_kit::file_scalar;
using scalar_kit::S;
using scalar_kit::V;

// I, R and C give scalars and V gives vectors. The choice matters in every row below: with two
// scalars the right operand counts as the first, with two vectors the left one does, so the same
// pair can settle a tie the other way.
pointer I(int64_t n) { return S(rec::integer(n)); }
pointer R(double x) { return S(rec::real(x)); }
pointer C(double re, double im) { return S(rec::complex(re, im)); }

class Extremes : public Counted {};

TEST_F(Extremes, MinimumOrdersBySignedMagnitude) {
  // A row holds a label, the left and the right operand, the expected text, a count and, in some
  // rows, the type flags. The text is the letter of the kind, two numbers from the header and the
  // value: in these tests BOOLEAN_ shows as 1 and POLAR_ as 64 in the first number, DEG_ as 32 in
  // the second. The keys are magnitudes with a sign, taken from the real part or, where that is
  // zero, from a later part: -3+4i has the key -5 and so is less than -4, and 0-2i has -2, less
  // than -1.5.
  check(minimum, MINIMUM,
        {
            {"3 and 2", I(3), I(2), "I/8/0:2", 1},
            {"an integer and a real give a real", I(1), R(2.5), "R/8/0: 1", 1, HASREAL},
            {"a tie of kinds goes to the right element", V({rec::integer(5), rec::integer(1)}),
             V({rec::complex(3, 4), rec::integer(2)}), "C/16/0: 3 4; I/8/0:1", 8,
             COMPLEXED | HASINTEGER | HASCOMPLEX},
            // Two scalars: the right is the scalar side, the first operand.
            {"scalars 5 and 3+4i", I(5), C(3, 4), "I/8/0:5", 8},
            {"scalars 3+4i and 5", C(3, 4), I(5), "C/16/0: 3 4", 8},
            {"-3+4i against -4", C(-3, 4), I(-4), "C/16/0: -3 4", 8},
            {"0-2i against -1.5", C(0, -2), R(-1.5), "C/16/0: 0 -2", 8},
            {"0+0i against 0: the second", C(0, 0), I(0), "C/16/0: 0 0", 7},
            {"a negative quaternion", S(rec::quaternion(0, 0, 0, -3)), R(-2),
             "Q/16/0: 0 0 0 -3", 16},
            {"the other way", R(-2), S(rec::quaternion(0, 0, 0, -3)), "Q/16/0: 0 0 0 -3", 16},
            {"a quaternion by the size of k", S(rec::quaternion(0, 0, 0, 7)), I(6), "I/8/0:6", 17},
            {"NaN first, then 1", V({rec::real(nan_), rec::real(0.0)}),
             V({rec::real(1), rec::real(-0.0)}), "R/8/0: nan; R/8/0: 0", 1},
            {"1 first, then NaN", V({rec::real(1), rec::real(-0.0)}),
             V({rec::real(nan_), rec::real(0.0)}), "R/8/0: 1; R/8/0: -0", 1},
            {"the same infinite key keeps the first", V({rec::complex(inf, 0), rec::complex(1, 0)}),
             V({rec::complex(inf, 1), rec::complex(1, 0)}), "C/16/0: inf 0; C/16/0: 1 0", 29},
            {"a large integer beside a real is a double",
             V({rec::integer((int64_t{1} << 53) + 1), rec::integer(0)}),
             V({rec::real(1e300), rec::real(1)}), "R/8/0: 9007199254740992; R/8/0: 0", 1},
            {"beside a complex it stays exact", I((int64_t{1} << 53) + 1), C(1e300, 0),
             "I/8/0:9007199254740993", 8},
            {"characters by their codes", V({rec::ascii('a'), rec::ascii('B')}),
             V({rec::ascii('b'), rec::ascii('A')}), "A/0/0:97; A/0/0:65", 1},
            {"quaternion counts", S(rec::quaternion(1, 0, 0, 0)), I(5), "Q/16/0: 1 0 0 0", 11},
            {"", S(rec::quaternion(-1, 0, 0, 0)), I(5), "Q/16/0: -1 0 0 0", 10},
            {"a tie takes the second", S(rec::quaternion(0, 0, 0, 5)), I(5), "Q/16/0: 0 0 0 5", 17},
            {"a nested element meets the scalar first", V({rec::nested(V({rec::integer(1), rec::integer(5)})),
                                                           rec::integer(3)}),
             I(2), "(I/8/0:1, I/8/0:2); I/8/0:2", 0},
        });
}

TEST_F(Extremes, MaximumTiesAndNaN) {
  // Two rules settle equal keys. Between two reals the first operand stays unless the other is
  // strictly better, which also covers NaN, since a comparison with it is false: the vectors NaN
  // and 1 give NaN, while the scalars NaN and 1.0 give 1, the right being first. Between an
  // integer and a complex number the second wins: the vectors 5 and 5+0i give 5+0i, the scalars
  // give 5. For the characters, 0xE9 is 233 and beats 0x7A, 122; read as a signed byte it would be
  // -23 and lose.
  check(maximum, MAXIMUM,
        {
            {"3 and 5.5", I(3), R(5.5), "R/8/0: 5.5", 1},
            {"7 and 5.5: a real", I(7), R(5.5), "R/8/0: 7", 1},
            {"7 and 2+0i: the winner's kind", I(7), C(2, 0), "I/8/0:7", 8},
            {"vectors: a tie goes to the right", V({rec::integer(5), rec::integer(1)}),
             V({rec::complex(5, 0), rec::integer(0)}), "C/16/0: 5 0; I/8/0:1", 8},
            {"", V({rec::complex(5, 0), rec::integer(6)}), V({rec::integer(5), rec::integer(5)}),
             "I/8/0:5; I/8/0:6", 8},
            {"-3+4i against 4", C(-3, 4), I(4), "I/8/0:4", 8},
            {"0+2i against 1", C(0, 2), I(1), "C/16/0: 0 2", 8},
            {"0+0i against -1", C(0, 0), I(-1), "C/16/0: 0 0", 7},
            {"vectors NaN and 1", V({rec::real(nan_), rec::real(1)}), V({rec::real(1), rec::real(nan_)}),
             "R/8/0: nan; R/8/0: 1", 1},
            {"scalars NaN and 1.0", R(nan_), R(1), "R/8/0: 1", 1},
            {"scalars 1.0 and NaN", R(1), R(nan_), "R/8/0: nan", 1},
            {"vectors -0 and +0", V({rec::real(-0.0), rec::real(1)}), V({rec::real(0.0), rec::real(1)}),
             "R/8/0: -0; R/8/0: 1", 1},
            {"scalars -0 and +0", R(-0.0), R(0.0), "R/8/0: 0", 1},
            {"scalars 5 and 5+0i", I(5), C(5, 0), "I/8/0:5", 8},
            {"scalars 5+0i and 5", C(5, 0), I(5), "C/16/0: 5 0", 8},
            {"the scalar 5 on the left", I(5), V({rec::complex(5, 0), rec::integer(6)}),
             "C/16/0: 5 0; I/8/0:6", 8, COMPLEXED | HASINTEGER | HASCOMPLEX},
            {"the scalar 5 on the right", V({rec::complex(5, 0), rec::integer(6)}), I(5),
             "C/16/0: 5 0; I/8/0:6", 8},
            {"characters", S(rec::ascii('a')), S(rec::ascii('b')), "A/0/0:98", 1},
            {"codes compare unsigned", S(rec::ascii(0xE9)), S(rec::ascii(0x7A)), "A/0/0:233", 1},
            {"two complex vectors count 14 an element", V({rec::complex(1, 1), rec::complex(3, 4)}),
             V({rec::complex(-1, 2), rec::complex(-3, 4)}), "C/16/0: 1 1; C/16/0: 3 4", 29},
        });
}

// The winner is taken whole, its header with it: a slot's own header
// would mislabel it.
TEST_F(Extremes, TheWinnerKeepsItsHeader) {
  // In the first slot 5 and 3+4i both have the magnitude 5, so the tie goes to the right element,
  // which must bring its own 16 in place of the slot's 64. In the second slot 1 is less than the
  // magnitude of 2+2i, about 2.83, so the left element stays and keeps its 64.
  check(minimum, MINIMUM,
        {
            {"a cartesian winner over a polar slot",
             V({rec::complex(5, 0, POLAR_), rec::complex(1, 0, POLAR_)}),
             V({rec::complex(3, 4), rec::complex(2, 2)}), "C/16/0: 3 4; C/64/0: 1 0", 0},
        });
  // The 2 replaces a boolean and must show 8, or it would be printed as a truth value. The two
  // zeros tie, so the boolean one stays with its 1. Beside 0.5 the boolean 1 is first turned into
  // a real, and the label goes with the conversion.
  check(maximum, MAXIMUM,
        {
            {"numbers over a boolean slot", V({rec::integer(1, BOOLEAN_), rec::integer(0, BOOLEAN_)}),
             V({rec::integer(2), rec::integer(0, BOOLEAN_)}), "I/8/0:2; I/1/0:0", 0},
            {"a boolean taken as a real is no boolean", S(rec::integer(1, BOOLEAN_)), R(0.5),
             "R/0/0: 1", 0},
        });
}

// The error of a pair with no order follows the kind met first: the
// scalar's beside mixed elements, the array's beside one kind, the left
// element's when both are mixed, the side of one kind otherwise.
TEST_F(Extremes, RefusalsByTheKindMetFirst) {
  // The operands come from lambdas so that each row builds vectors of its own.
  auto characters = [] { return V({rec::ascii('a'), rec::ascii('b')}); };
  auto numbers = [] { return V({rec::integer(1), rec::integer(2)}); };
  auto quaternions = [] { return V({rec::quaternion(1, 0, 0, 0), rec::quaternion(0, 1, 0, 0)}); };
  auto reals = [] { return V({rec::real(1), rec::real(2)}); };
  // An integer and a real make this an array of mixed elements, unlike numbers() and reals(),
  // which hold one kind each; the rule for the error depends on that difference.
  auto mixed = [] { return V({rec::integer(1), rec::real(2)}); };
  auto octonions = [] { return V({rec::octonion({1}), rec::octonion({2})}); };
  // Characters and files are refused with 162, UNI_CODE and octonions with 994, so the number
  // shows which operand was looked at. In the UNI_CODE row both sides are mixed, and 994 comes
  // from the left element although the right one is a character.
  check(minimum, MINIMUM,
        {
            {"characters against numbers", characters(), numbers(), "error 162", 0},
            {"numbers against characters", numbers(), characters(), "error 162", 0},
            {"UNI_CODE met first", V({rec::unicode(65), rec::integer(1)}),
             V({rec::ascii('a'), rec::integer(1)}), "error 994", 0},
            {"octonions against reals", octonions(), reals(), "error 994", 0},
            {"reals against octonions", reals(), octonions(), "error 994", 0},
            {"quaternions against octonions", quaternions(), octonions(), "error 994", 0},
            {"an octonion scalar beside mixed elements", S(rec::octonion({1})), mixed(),
             "error 994", 0},
            {"a file scalar beside mixed elements", file_scalar(), mixed(), "error 162", 0},
            {"a file scalar beside one kind", file_scalar(), numbers(), "error 162", 0},
        });
  // Two arrays of one kind each show the order most clearly: quaternions with characters on the
  // right give 162, and the same two exchanged give 994, so the right array decides. Quaternions
  // in an array are refused beside reals, although a quaternion scalar against a real scalar has
  // an order in the minimum table above.
  check(maximum, MAXIMUM,
        {
            {"quaternions against reals", quaternions(), reals(), "error 994", 0},
            {"reals against quaternions", reals(), quaternions(), "error 994", 0},
            {"mixed against quaternions", mixed(), quaternions(), "error 994", 0},
            {"characters on the right of quaternions", quaternions(), characters(), "error 162", 0},
            {"characters on the left of quaternions", characters(), quaternions(), "error 994", 0},
            {"a quaternion scalar beside numbers", S(rec::quaternion(1, 1, 1, 1)), numbers(),
             "error 994", 0},
            {"a character against a number", S(rec::ascii('a')), I(1), "error 162", 0},
        });
  // An address is refused before anything else.
  pointer address = I(1);
  // Only the flag changes; the operand still holds the integer 1, which would be accepted without
  // it. The refusal therefore rests on the flag alone.
  address.type_details |= ISADDRESS;
  scalar_kit::run_result r = run_dyadic(maximum, MAXIMUM, address, I(2));
  EXPECT_EQ(r.error, 17);
}

TEST_F(Extremes, IntegerResiduesAreExact) {
  // A double has 53 bits of precision, so 2^62 + 1 would be rounded to 2^62. Since 2^62 mod 3 is
  // 1, a way through doubles would give 1 where the exact answer is 2.
  const int64_t big = (int64_t{1} << 62) + 1;
  // The result takes the sign of the modulus: 7 mod -3 has the quotient -2.33, floored to -3, and
  // 7 - 9 = -2. A zero modulus gives back the dividend. The least integer with -1 needs care,
  // because its quotient, 2^63, does not fit in an int64_t and the plain C++ division or remainder
  // is undefined there.
  check(residue, RESIDUE,
        {
            {"7 mod 3", I(7), I(3), "I/8/0:1", 1},
            {"-7 mod 3", I(-7), I(3), "I/8/0:2", 1},
            {"7 mod -3", I(7), I(-3), "I/8/0:-2", 1},
            {"-7 mod -3", I(-7), I(-3), "I/8/0:-1", 1},
            {"6 mod -3", I(6), I(-3), "I/8/0:0", 1},
            {"5 mod 0", I(5), I(0), "I/8/0:5", 1},
            {"the least integer mod 1", I(INT64_MIN), I(1), "I/8/0:0", 1},
            {"the least integer mod -1", I(INT64_MIN), I(-1), "I/8/0:0", 1},
            {"the least integer mod -3", I(INT64_MIN), I(-3), "I/8/0:-2", 1},
            {"the largest mod -2", I(INT64_MAX), I(-2), "I/8/0:-1", 1},
            {"beyond the doubles, mod 3", I(big), I(3), "I/8/0:2", 1},
            {"beyond the doubles, mod -3", I(big), I(-3), "I/8/0:-1", 1},
            {"a scalar dividend", I(7), V({rec::integer(3), rec::integer(-3)}), "I/8/0:1; I/8/0:-2", 1},
            {"a scalar modulus", V({rec::integer(7), rec::integer(-7)}), I(3), "I/8/0:1; I/8/0:2", 1},
            {"moduli of two kinds", I(5), V({rec::integer(3), rec::real(2)}), "I/8/0:2; R/8/0: 1", 1,
             COMPLEXED | HASINTEGER | HASREAL},
        });
}

TEST_F(Extremes, RealAndComplexResidues) {
  // The reals follow x - m × floor(x / m). 0.3 / 0.1 falls just under 3 in doubles, so the floor
  // is 2 and nearly a whole 0.1 remains; a tolerance would give about 0. The complex floor moves
  // up by one when the two fractions add up to 1 or more: 5+3i over 2 is 2.5+1.5i, floored to
  // 3+1i, and 5+3i - (6+2i) = -1+1i. A zero modulus gives back a real dividend, but a complex one
  // is divided by and gives NaN.
  check(residue, RESIDUE,
        {
            {"0.3 mod 0.1, no tolerance", R(0.3), R(0.1), "R/8/0: 0.099999999999999978", 1},
            {"7.5 mod 2", R(7.5), I(2), "R/8/0: 1.5", 1},
            {"-7.5 mod 2", R(-7.5), R(2), "R/8/0: 0.5", 1},
            {"7.5 mod -2", R(7.5), R(-2), "R/8/0: -0.5", 1},
            {"5 mod -0: the integer", I(5), R(-0.0), "I/8/0:5", 1},
            {"-0 mod 2", R(-0.0), I(2), "R/8/0: 0", 1},
            {"-0 mod 0 keeps -0", R(-0.0), R(0.0), "R/8/0: -0", 1},
            {"1 mod inf", R(1), R(inf), "R/8/0: -nan", 1},
            {"inf mod 2", R(inf), R(2), "R/8/0: -nan", 1},
            {"NaN mod 2", R(nan_), R(2), "R/8/0: nan", 1},
            {"7 mod 0.0: the integer", I(7), R(0.0), "I/8/0:7", 1},
            {"5 mod 2.0", I(5), R(2), "R/8/0: 1", 1},
            {"7.5 mod 0", R(7.5), I(0), "R/8/0: 7.5", 1},
            {"5+3i mod 2", C(5, 3), I(2), "C/8/0: -1 1", 19},
            {"7.5+2.5i mod 2+1i", C(7.5, 2.5), C(2, 1), "C/16/0: -1.5 0.5", 32},
            {"1+1i mod 1+1i", C(1, 1), C(1, 1), "C/16/0: 0 0", 0},
            {"3+4i mod 1+1i", C(3, 4), C(1, 1), "C/16/0: -1 0", 28},
            {"5 mod 2+0i", I(5), C(2, 0), "C/16/0: 1 -0", 16},
            {"a zero complex modulus", C(1, 1), C(0, 0), "C/16/0: -nan -nan", 0},
        });
  // This is the opposite of the extremes, where the winner brings its header: 7.5 degrees mod 2 is
  // 1.5 and still shows 32 for degrees. In the nested row the scalar 4 reaches the inner elements
  // too, 7 and 8 giving 3 and 0.
  check(residue, RESIDUE,
        {
            // In place a result keeps its slot's header.
            {"in place over degrees", V({rec::real(7.5, NUMBER_, DEG_), rec::real(3, NUMBER_, DEG_)}),
             I(2), "R/8/32: 1.5; R/8/32: 1", 1},
            {"nested values", V({rec::nested(V({rec::integer(7), rec::integer(8)})), rec::integer(9)}),
             I(4), "(I/0/0:3, I/0/0:0); I/8/0:1", 1},
        });
}

TEST_F(Extremes, ResidueRefusesQuaternionsCharactersAndFiles) {
  pointer f = file_scalar();
  auto quaternions = [] { return V({rec::quaternion(1, 0, 0, 0), rec::quaternion(0, 1, 0, 0)}); };
  // Characters give 17 here, not the 162 of the extremes, while a file gives 162 in both. In the
  // last row the quaternions lie one level down, and their error must still become the error of
  // the whole call.
  check(residue, RESIDUE,
        {
            {"a quaternion among numbers", V({rec::quaternion(1, 0, 0, 0), rec::integer(1)}), I(2),
             "error 994", 0},
            {"quaternions", quaternions(), quaternions(), "error 994", 0},
            {"quaternions against reals", quaternions(), V({rec::real(1), rec::real(2)}), "error 994", 0},
            {"an octonion modulus", I(2), S(rec::octonion({1})), "error 994", 0},
            {"characters", V({rec::ascii('a'), rec::ascii('b')}), I(2), "error 17", 0},
            {"a file", f, I(2), "error 162", 0},
            {"a nested quaternion", V({rec::nested(quaternions()), rec::integer(1)}), I(2),
             "error 994", 0},
        });
}

// Long vectors split over the workers give what the serial call gives: the
// operand order of each layout, ties and NaN, exact integer residues.
TEST_F(Extremes, SlicesComputeWhatTheSerialCallComputes) {
  constexpr int N = 500;
  // Each element depends on its index alone, so every call of a maker below builds the same N
  // elements again.
  auto many = [](auto make) {
    std::vector<data> v;
    for (int k = 0; k < N; ++k) v.push_back(make(k));
    return V(v);
  };
  // The pattern repeats every six elements: NaN, 3+0i, 3.0, 3+0i, 3.0, 3+0i. Against 3 this mixes
  // NaN, ties of one kind and ties of two kinds all along the vector, so that a slice which
  // exchanged its operands would show it.
  auto ties = [&] {
    return many([](int k) { return k % 2 ? rec::complex(3, 0) : rec::real(k % 3 ? 3 : nan_); });
  };
  // The smallest of these is INT64_MAX - 977 × 499, still far above 2^53, so a slice that went
  // through doubles would lose low digits.
  auto wide = [&] {
    return many([](int k) { return rec::integer(INT64_MAX - 977 * k); });
  };
  // The moduli run 2, -3, 4, -5 and so on: both signs occur throughout and none is zero.
  auto moduli = [&] {
    return many([](int k) { return rec::integer(k % 2 ? -(k + 2) : k + 2); });
  };
  // The k part cycles through -3 to 3, so beside -1 there are smaller, equal and larger keys, and
  // zero.
  auto quaternions = [&] {
    return many([](int k) { return rec::quaternion(0, 0, 0, k % 7 - 3.0); });
  };
  // The function and its verb code go to run_dyadic separately and have to be kept in step.
  for (dyadic_function f : {minimum, maximum}) {
    uint16_t verb = f == minimum ? MINIMUM : MAXIMUM;
    // The calls are passed as lambdas that build their operands inside, so each run starts from
    // new vectors. Having the scalar on the left and then on the right covers both layouts in
    // which it counts as the first operand.
    scalar_kit::expect_same_on_workers("3 and ties", [&] { return run_dyadic(f, verb, I(3), ties()); });
    scalar_kit::expect_same_on_workers("ties and 3", [&] { return run_dyadic(f, verb, ties(), I(3)); });
    scalar_kit::expect_same_on_workers("ties and ties", [&] { return run_dyadic(f, verb, ties(), V({rec::real(3)})); });
  }
  scalar_kit::expect_same_on_workers("quaternions and -1", [&] {
    return run_dyadic(minimum, MINIMUM, quaternions(), I(-1));
  });
  scalar_kit::expect_same_on_workers("wide mod moduli", [&] {
    return run_dyadic(residue, RESIDUE, wide(), moduli());
  });
  scalar_kit::expect_same_on_workers("7 mod moduli", [&] {
    return run_dyadic(residue, RESIDUE, I(7), moduli());
  });
  scalar_kit::expect_same_on_workers("wide mod -7", [&] {
    return run_dyadic(residue, RESIDUE, wide(), I(-7));
  });
  // The serial results themselves.
  scalar_kit::run_result r = run_dyadic(minimum, MINIMUM, I(3), ties());
  EXPECT_EQ(r.records[0], "R/8/0: 3");  // 3 with NaN: the scalar, first
  EXPECT_EQ(r.records[1], "C/16/0: 3 0");  // a tie of kinds: the element
  // With the modulus -7 a result lies from -6 to 0. The second element is 977 less than a multiple
  // of 7, and -977 = -7 × 140 + 3, so the remainder 3 moves down by 7 to -4.
  r = run_dyadic(residue, RESIDUE, wide(), I(-7));
  EXPECT_EQ(r.records[0], "I/8/0:0");   // 2^63 - 1 = 7 × 1317624576693539401
  EXPECT_EQ(r.records[1], "I/8/0:-4");  // less 977 = 7 × 140 - 3
}

}  // namespace
