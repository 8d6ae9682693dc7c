// ENASCII, DEASCII, ENCAPSULATE, DECAPSULATE and GROUP: the conversions,
// their flags, the warnings after which the run goes on, and that a value
// shared with another holder, or a nested value's shared holder, is never
// changed.
#include <string>

#include "arrays_support.h"

namespace {

using arrays::plain;

// Runs short programs given as text and compares the stack they leave with a printed picture, and
// in the first table also with type flags and nesting depth. The later tests turn to what a
// picture alone cannot show: the subtype of converted records, the warning or error number, the
// literal still held by the program, and the state after an allocation fails. Loops over several
// programs clear the stack after each one, since the picture shows everything on it.
class Packing : public arrays::Arrays {};

TEST_F(Packing, ConvertsEachValue) {
  // COMPLEXED joins the flags where an element's kind differs from another's: (65 300 -1) ends as
  // one character and two integers, so both kinds and COMPLEXED are expected. NEST pairs the two
  // flags expected together on every nested result here.
  const uint32_t V = ISVECTOR, S = ISSCALAR, ONE = ISONEELEMENT, NEST = STRUCTURED | ISSTRUCTURE;
  // The last number is the nesting depth: 0 for a scalar, 1 for a flat vector, 3 once ENCLOSE
  // wraps a nested one. ENASCII takes whole numbers only, so 65.0 becomes 'A' while 64.9999999999
  // stays a real, although it prints as 65. ENCAPSULATE fills up with zeros to 2, 4 or 8 parts, so
  // five numbers give eight parts, while one or nine numbers stay a vector. DECAPSULATE drops
  // trailing zero parts but keeps inner ones and the first: 1i0j5k0 gives (1 0 5) and 0i0 gives
  // (0).
  const result_case cases[] = {
      {"(72 105) ENASCII .", "('H' 'i')", V | HASASCII, 1},
      {"(65 300 -1) ENASCII .", "('A' 300 -1)", V | HASASCII | HASINTEGER | COMPLEXED, 1},
      {"65.0 ENASCII .", "'A'", S | HASASCII, 0},
      {"65.5 ENASCII .", "65.5", S | HASREAL, 0},
      {"255.5 ENASCII .", "255.5", S | HASREAL, 0},
      {"64.9999999999 ENASCII .", "65", S | HASREAL, 0},
      {"256 ENASCII .", "256", S | HASINTEGER, 0},
      {"((72 105) (65 66.0)) ENASCII .", "(('H' 'i') ('A' 'B'))", V | NEST, 2},
      {"(72 'i' 1i2) ENASCII .", "('H' 'i' 1:2)", V | HASASCII | HASCOMPLEX | COMPLEXED, 1},
      {"'' ENASCII .", "()", V | ISEMPTY | HASASCII, 1},
      {"'Hi' DEASCII .", "(72 105)", V | HASINTEGER, 1},
      {"('A' 66) DEASCII .", "(65 66)", V | HASINTEGER, 1},
      {"('ab' (1 'c')) DEASCII .", "((97 98) (1 99))", V | NEST, 2},
      {"'' DEASCII .", "()", V | ISEMPTY | HASASCII, 1},
      {"(1 2) ENCAPSULATE .", "1:2", S | HASCOMPLEX, 0},
      {"(1 2.5 3) ENCAPSULATE .", "1:2.5:3:0", S | HASQUATERNION, 0},
      {"(1 2 3 4) ENCAPSULATE .", "1:2:3:4", S | HASQUATERNION, 0},
      {"(1 2 3 4 5) ENCAPSULATE .", "1:2:3:4:5:0:0:0", S | HASOCTONION, 0},
      {"(1 2 3 4 5 6 7 8) ENCAPSULATE .", "1:2:3:4:5:6:7:8", S | HASOCTONION, 0},
      {"(1 2 3 4 5 6 7 8 9) ENCAPSULATE .", "(1 2 3 4 5 6 7 8 9)", V | HASINTEGER, 1},
      {"(7) ENCAPSULATE .", "(7)", V | ONE | HASINTEGER, 1},
      {"'ab' ENCAPSULATE .", "('a' 'b')", V | HASASCII, 1},
      {"(1i2 3) ENCAPSULATE .", "(1:2 3)", V | HASCOMPLEX | HASINTEGER | COMPLEXED, 1},
      {"((1 2) (3 4)) ENCAPSULATE .", "(1:2 3:4)", V | HASCOMPLEX, 1},
      {"((1 2) ((3 4 5))) ENCAPSULATE .", "(1:2 (3:4:5:0))", V | NEST | HASCOMPLEX | COMPLEXED, 2},
      {"((1 2) 'ab') ENCAPSULATE .", "(1:2 ('a' 'b'))", V | NEST | HASCOMPLEX | COMPLEXED, 2},
      {"3i0 DECAPSULATE .", "(3)", V | ONE | HASREAL, 1},
      {"1i0j5k0 DECAPSULATE .", "(1 0 5)", V | HASREAL, 1},
      {"1i2j3k4l5 DECAPSULATE .", "(1 2 3 4 5)", V | HASREAL, 1},
      {"0i0 DECAPSULATE .", "(0)", V | ONE | HASREAL, 1},
      {"7 DECAPSULATE .", "(7)", V | ONE | HASINTEGER, 1},
      {"'a' DECAPSULATE .", "('a')", V | ONE | HASASCII, 1},
      {"(1i2 3i4) DECAPSULATE .", "((1 2) (3 4))", V | NEST, 2},
      {"(1 2) DECAPSULATE .", "((1) (2))", V | NEST, 2},
      {"(1i2 3i4) ENCLOSE DECAPSULATE .", "(((1 2) (3 4)))", V | ONE | NEST, 3},
      {"(1 2 3 4 5) ENCAPSULATE DECAPSULATE .", "(1 2 3 4 5)", V | HASREAL, 1},
  };
  expect_results(cases);
}

TEST_F(Packing, ConvertedRecordsAreNumbersOrPlainCharacters) {
  run_text("(65 66.0) ENASCII 'AB' DEASCII (1 2) ENCAPSULATE .");
  // The three results lie at stack_[1] to stack_[3] in the order written. Element 1 is the one
  // made from the real 66.0, so a subtype carried over from the number would show here.
  const auto *chars = static_cast<const data *>(stack_[1].data_pointer);
  const auto *codes = static_cast<const data *>(stack_[2].data_pointer);
  EXPECT_EQ(chars[1].Ascii.subtype, GENERIC_);
  EXPECT_EQ(codes[0].Integer.subtype, NUMBER_);
  EXPECT_EQ(static_cast<const data *>(stack_[3].data_pointer)->Complex.subtype, NUMBER_);
  // A named scalar converted lets its name go (the fixture counts blocks).
  run_text("T ENASCII .");
  EXPECT_EQ(static_cast<const data *>(top_->data_pointer)->Ascii.name_pointer, nullptr);
  EXPECT_EQ(static_cast<const data *>(top_->data_pointer)->Ascii.subdetail, 0);
}

// The number after each instruction proves that the run went on, as it is pushed only after the
// warning. In the last case (1 2) has already become 1:2 when the indexed inner value raises 1004,
// and it stays converted: only the part that cannot be converted is left alone.
TEST_F(Packing, WarningsLeaveTheValueAndTheRunGoesOn) {
  struct {
    const char *text, *stack;
    int warning;
  } cases[] = {
      {"(1 2 3 4)[2 2] ENCAPSULATE 5 .", "(1 2 3 4)[2 2] 5", 1004},
      {"5 ENCAPSULATE 6 .", "5 6", 1004},
      {"(1 (2 3)) ENCAPSULATE 7 .", "(1 (2 3)) 7", 1003},
      {"((1 2) ((3 4)[2 1])) ENCAPSULATE 8 .", "(1:2 ((3 4)[2 1])) 8", 1004},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(reported(), c.warning) << c.text << err;
    EXPECT_NE(err.find("Instruction:"), std::string::npos) << c.text;
    EXPECT_EQ(picture(), c.stack) << c.text;
    clear_stack();
  }
}

// Each conversion runs on a value held twice, and on one whose nested
// holder the literal shares: neither the copy below nor the literal changes.
TEST_F(Packing, SharedValuesAndHoldersStayAsTheyWere) {
  struct {
    const char *literal, *instruction, *result;
  } cases[] = {
      {"((72 105) (65 66))", "ENASCII", "(('H' 'i') ('A' 'B'))"},
      {"('Hi' ('A' 66))", "DEASCII", "((72 105) (65 66))"},
      {"((1 2) (3 4))", "ENCAPSULATE", "(1:2 3:4)"},
      {"(1i2 (3i4 5))", "DECAPSULATE", "((1 2) ((3 4) (5)))"},
      {"65", "ENASCII", "'A'"},
  };
  for (const auto &c : cases) {
    std::string text = std::string(c.literal) + " DUP " + c.instruction + " .";
    run_text(text);
    EXPECT_EQ(err, "") << text;
    // cells()[0] is the literal inside the program, not a stack entry, so it can be compared after
    // the run with the copy that DUP left below the result.
    std::string original = plain(cells()[0]);
    EXPECT_EQ(picture(), original + " " + c.result) << text;
    clear_stack();
    // Without DUP the program's own literal is the other holder. The result replaces the value on
    // the stack, so a change made in place would show only in the literal, which is compared last.
    text = std::string(c.literal) + " " + c.instruction + " .";
    run_text(text);
    EXPECT_EQ(picture(), c.result) << text;
    EXPECT_EQ(plain(cells()[0]), original) << text;
    clear_stack();
  }
}

// REST copies the nested elements into a block of its own: that block is
// held once, while the holders of its nested values are still shared.
TEST_F(Packing, SharedHoldersInAValueOfItsOwnAreReplaced) {
  struct {
    const char *text, *stack;
  } cases[] = {
      {"('x' 'Hi' ('A' 66)) DUP REST DEASCII .", "('x' ('H' 'i') ('A' 66)) ((72 105) (65 66))"},
      {"(0 (72 105) (65 66)) DUP REST ENASCII .", "(0 (72 105) (65 66)) (('H' 'i') ('A' 'B'))"},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(picture(), c.stack) << c.text;
    // The lower copy and the program's literal must both still read as written. Comparing them
    // with each other alone would miss a change to a block they share, which the picture above
    // catches.
    EXPECT_EQ(plain(cells()[0]), plain(stack_[1])) << c.text;
    clear_stack();
  }
}

// Unlike the warnings, this error ends the run: 3 is never pushed, and both operands stay on the
// stack.
TEST_F(Packing, GroupIsNotProvided) {
  run_text("1 2 GROUP 3 .");
  EXPECT_EQ(reported(), 994);
  EXPECT_EQ(picture(), "1 2");
}

// Here @x leaves a bare cell on the stack, which each conversion must refuse with an error and
// leave in place.
TEST_F(Packing, CellsThatAreNoValuesAreRefused) {
  for (const char *instruction : {"ENASCII", "DEASCII", "ENCAPSULATE", "DECAPSULATE"}) {
    run_text(std::string("@x ") + instruction + " .");
    EXPECT_EQ(reported(), 994) << instruction;
    EXPECT_EQ(picture(), "cell") << instruction;
    clear_stack();
  }
}

TEST_F(Packing, AFailedAllocationLeavesAConsistentValue) {
  const allocation_case cases[] = {
      {"((72 105) (65 66)) DUP", "ENASCII", "((72 105) (65 66)) (('H' 'i') ('A' 'B'))"},
      {"(1 2 3 4 5)", "ENCAPSULATE", "1:2:3:4:5:0:0:0"},
      {"((1 2) (3 4 5 6 7))", "ENCAPSULATE", "(1:2 3:4:5:6:7:0:0:0)"},
      {"(1i2 (3i4 5))", "DECAPSULATE", "((1 2) ((3 4) (5)))"},
  };
  // Whatever was converted, the flags announce every element.
  expect_failed_allocations(cases, 24, [&](const allocation_case &c, int64_t k) {
    // A conversion cut short may leave some elements converted and others not, such as 1:2 beside
    // a still nested (3 4 5 6 7). The flags must then cover both kinds. The test is one-way: a
    // flag for a kind no longer present is accepted, a missing one is not.
    const pointer &v = *top_;
    const auto *d = static_cast<const data *>(v.data_pointer);
    // A scalar has rank 0 and is passed over, as when (1 2 3 4 5) has become a single number.
    for (uint32_t i = 0; v.rank > 0 && i < v.elements; ++i) {
      int32_t t = record_type(&d[i]);
      uint32_t kind = t == SUBARRAY ? uint32_t{STRUCTURED} : element_record::kind_flag(d[i]);
      EXPECT_TRUE((v.type_details & kind) == kind) << c.instruction << " " << k << " " << i;
    }
  });
}

}  // namespace
