// Function definitions as the loader assembles them: the FUNCTION cell, its
// body block, nesting, the forced close and the paths that abandon a unit.
#include <string>

#include "foundation/tokens.h"
#include "loader_internals.h"
#include "loader_support.h"

namespace {

// A cell without text gives a null pointer, which std::string must not be built from, so it
// becomes "(none)" and a failed comparison stays readable.
std::string text_of(const pointer &c) { return cell_text(&c) ? cell_text(&c) : "(none)"; }
// For a FUNCTION cell this is its body: index 0 is the header copy, instructions start at 1, and
// the closing FUNCTIONEND cell is followed by a zero cell.
pointer *body_of(const pointer &c) { return static_cast<pointer *>(c.data_pointer); }
std::string repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

using Definitions = Loading;

// One header and what its FUNCTION cell must hold. The field widths matter: counts are kept in 16
// bits, so VARS -1 shows up as 65535 and ARGS 65538 as 65538 - 65536 = 2.
struct header_case {
  const char *text;      // the header; " 1 ;" follows it
  int16_t arguments;
  uint16_t locals;
  const char *kept;
};

TEST_F(Definitions, HeaderForms) {
  // The literal after \xAF is split because a hex escape would otherwise swallow the digit 1. That
  // byte is read as a minus sign and kept as "-", while tabs, line ends and double spaces in the
  // other headers are kept as typed.
  const header_case cases[] = {
      {":", -1, 0, ":"},
      {"NEADIC", -1, 0, "NEADIC"},
      {"FUNCTION", -1, 0, "FUNCTION"},
      {"NILADIC", 0, 0, "NILADIC"},
      {"MONADIC", 1, 0, "MONADIC"},
      {"DYADIC", 2, 0, "DYADIC"},
      {"TRIADIC", 3, 0, "TRIADIC"},
      {"ARGS2FUNCTION", 2, 0, "ARGS2FUNCTION"},
      {"ARGS 2 FUNCTION", 2, 0, "ARGS 2 FUNCTION"},
      {"ARGS \xAF" "1 FUNCTION", -1, 0, "ARGS -1 FUNCTION"},
      {"ARGS 65538 FUNCTION", 2, 0, "ARGS 65538 FUNCTION"},
      {"VARS 3 NILADIC", 0, 3, "VARS 3 NILADIC"},
      {"VARS\t3\rMONADIC", 1, 3, "VARS\t3\rMONADIC"},
      {"VARS 3 DYADIC", 2, 3, "VARS 3 DYADIC"},
      {"VARS\n2\nTRIADIC", 3, 2, "VARS\n2\nTRIADIC"},
      {"VARS -1 MONADIC", 1, 65535, "VARS -1 MONADIC"},
      {"ARGS 2 VARS 3 FUNCTION", 2, 3, "ARGS 2 VARS 3 FUNCTION"},
      {"VARS 3\nARGS 1  FUNCTION", 1, 3, "VARS 3\nARGS 1  FUNCTION"},
  };
  for (const header_case &h : cases) {
    SCOPED_TRACE(h.text);
    // The unit itself gets two cells, the FUNCTION cell and the END cell; the 1 and the closing
    // word go into the body block.
    ASSERT_EQ(assemble(std::string(h.text) + " 1 ; ."), 2) << err;
    EXPECT_EQ(err, "");
    const pointer &f = cells()[0];
    EXPECT_EQ(f.rank, FUNCTION);
    EXPECT_EQ(f.type_details, uint32_t{ISFUNCTION});
    EXPECT_EQ(f.element.function.arguments, h.arguments);
    EXPECT_EQ(f.element.function.locals, h.locals);
    EXPECT_EQ(text_of(f), h.kept);
    EXPECT_EQ(f.elements, 3u);
    EXPECT_EQ(cells()[1].type_details, uint32_t{END});
  }
}

TEST_F(Definitions, BodyBlock) {
  // Taken before assembling, because the scope may already have holders; the FUNCTIONEND cell must
  // add exactly one.
  int64_t held = block_count(scope());
  ASSERT_EQ(assemble("MONADIC 1 ADD FUNCTIONEND ."), 2) << err;
  const pointer &f = cells()[0];
  pointer *body = body_of(f);
  EXPECT_EQ(f.elements, 4u);
  // Four cells in use, namely header, 1, ADD and FUNCTIONEND, plus the zero cell that ends the
  // block.
  EXPECT_EQ(block_size(body), 5 * sizeof(pointer));
  // Both f and body[0] point at this block, yet the count is 1: the header's pointer to its own
  // block is not counted, or the block would keep itself alive.
  EXPECT_EQ(block_count(body), 1);
  // The header cell: a copy that points at its own block.
  EXPECT_EQ(body[0].rank, FUNCTION);
  EXPECT_EQ(body[0].data_pointer, body);
  // The header copy counts one cell fewer than the FUNCTION cell outside, which has 4.
  EXPECT_EQ(body[0].elements, 3u);
  EXPECT_EQ(body[0].shape_pointer, f.shape_pointer);
  EXPECT_EQ(body[0].element.function.arguments, 1);
  EXPECT_EQ(body[1].rank, SCALAR);
  EXPECT_EQ(body[2].element.operator_.verb, ADD);
  const pointer &end = body[3];
  EXPECT_EQ(end.rank, OPERATOR);
  EXPECT_EQ(end.type_details, uint32_t{ISOPERATOR});
  EXPECT_EQ(text_of(end), "FUNCTIONEND");
  EXPECT_EQ(end.element.operator_.verb, FUNCTIONEND);
  EXPECT_EQ(end.element.operator_.adverb, 0);
  EXPECT_EQ(end.elements, 0u);
  EXPECT_EQ(end.Named_Union.ConText, scope());
  EXPECT_EQ(end.data_pointer, nullptr);
  EXPECT_EQ(block_count(scope()), held + 1);
  pointer zero{};
  EXPECT_EQ(std::memcmp(&body[4], &zero, sizeof zero), 0);
}

TEST_F(Definitions, WordsThatAreNoHeaders) {
  // HeaderForms accepts a tab after VARS; here it is the tab before TRIADIC that stops the words
  // from forming a header.
  ASSERT_GT(assemble("VARS\t2\tTRIADIC 1 ; ."), 0);
  EXPECT_EQ(cells()[0].rank, OPERATOR);  // the instruction VARIABLES
  ASSERT_EQ(assemble(":: ."), 1);
  ASSERT_EQ(assemble(":x ;."), 2);
  EXPECT_EQ(text_of(cells()[0]), ":");
  EXPECT_EQ(text_of(body_of(cells()[0])[1]), "x");
  ASSERT_EQ(assemble("ARGS 2 1 ."), 4);  // a bare name and two numbers
  EXPECT_EQ(cells()[0].rank, VARIABLE);
}

TEST_F(Definitions, NeadicWithVars) {
  // Unlike the refused counts below, this only warns: the definition is still made, with its
  // locals set back to 0.
  ASSERT_EQ(assemble("VARS 2 NEADIC 1 ; ."), 2);
  EXPECT_EQ(err, "Warning, a NEADIC can not have local VARS!");
  EXPECT_EQ(cells()[0].element.function.arguments, -1);
  EXPECT_EQ(cells()[0].element.function.locals, 0);
}

// A refused header abandons the whole unit, including the 1 ahead of the last one. As an int16_t
// 40000 would be -25536, whereas 65538 wraps to an acceptable 2. An argument count of -1 is valid
// by itself but not together with VARS.
TEST_F(Definitions, ImpossibleCountsAreRefused) {
  for (const char *text : {"ARGS -3 FUNCTION 1 ; .", "ARGS 40000 FUNCTION ; .",
                           "ARGS -1 VARS 2 FUNCTION ; .", "1 VARS 2 ARGS -1 FUNCTION ; ."}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(assemble(text), 0);
    EXPECT_NE(err.find("93 - invalid syntax in function header."), std::string::npos) << err;
  }
}

TEST_F(Definitions, Nesting) {
  ASSERT_EQ(assemble("MONADIC FUNCTION 1 ADD FUNCTIONEND READ FUNCTIONEND ."), 2) << err;
  const pointer &outer = cells()[0];
  // The inner definition takes a single cell here, so the four are header, inner FUNCTION, READ
  // and FUNCTIONEND. READ stands after the inner close, hence INOUT marks the outer function only.
  EXPECT_EQ(outer.elements, 4u);
  EXPECT_EQ(outer.type_details, uint32_t{ISFUNCTION | INOUT});
  const pointer &inner = body_of(outer)[1];
  EXPECT_EQ(inner.rank, FUNCTION);
  EXPECT_EQ(inner.element.function.arguments, -1);
  EXPECT_EQ(inner.elements, 4u);
  EXPECT_EQ(inner.type_details, uint32_t{ISFUNCTION});
  EXPECT_EQ(body_of(inner)[0].data_pointer, body_of(inner));
  EXPECT_EQ(body_of(outer)[2].element.operator_.verb, READ);
}

// Marks gathered while reading a body must reach both the FUNCTION cell and the header copy inside
// the block.
TEST_F(Definitions, Marks) {
  ASSERT_EQ(assemble("MONADIC READ FUNCTIONEND ."), 2);
  EXPECT_EQ(cells()[0].type_details, uint32_t{ISFUNCTION | INOUT});
  EXPECT_EQ(body_of(cells()[0])[0].type_details, uint32_t{ISFUNCTION | INOUT});
  ASSERT_EQ(assemble("MONADIC x FUNCTIONEND ."), 2);
  EXPECT_EQ(cells()[0].type_details, uint32_t{ISFUNCTION | GLOBAL});
  EXPECT_EQ(body_of(cells()[0])[0].type_details, uint32_t{ISFUNCTION | GLOBAL});
  ASSERT_EQ(assemble("MONADIC 1 @y ASSIGN FUNCTIONEND ."), 2);
  EXPECT_EQ(cells()[0].type_details, uint32_t{ISFUNCTION | GLOBAL | GLOBALCHANGE});
  // A visible name: the flag is 0 and nothing is marked.
  ASSERT_EQ(assemble("MONADIC 1 @_y ASSIGN FUNCTIONEND ."), 2);
  EXPECT_EQ(cells()[0].type_details, uint32_t{ISFUNCTION});
  // The name is looked up without its underscore, and the cell points straight at the variable's
  // entry in the symbol table.
  EXPECT_EQ(body_of(cells()[0])[2].data_pointer, checkhash(scope()->symbol_table, "y")->address);
  ASSERT_EQ(assemble("1 @z ASSIGN ."), 4);
  // No flag may be left over once a unit is assembled, or a later ASSIGN could pick it up.
  EXPECT_EQ(varsp, 0);
}

// The flag each name word leaves for ASSIGN, and the marks that follow.
TEST_F(Definitions, NameFlags) {
  // ASSIGN goes by the name word nearest before it. In "_u ASSIGN" that is _u, which adds
  // GLOBALCHANGE; in "_u 1 @.v ASSIGN" it is .v, so only the GLOBAL left by reading _u remains.
  const struct {
    const char *body;
    uint32_t marks;
  } cases[] = {
      {"1 @y ASSIGN", GLOBAL | GLOBALCHANGE},
      {"1 @_u ASSIGN", GLOBAL},
      {"_u ASSIGN", GLOBAL | GLOBALCHANGE},
      {"$u ASSIGN", GLOBAL | GLOBALCHANGE},
      {"_u 1 @.v ASSIGN", GLOBAL},
      {"_u @$v ASSIGN", GLOBAL | GLOBALCHANGE},
      {"_u @&1 ASSIGN", GLOBAL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    // VARS 1 is there for the row with @&1, which needs a declared local.
    ASSERT_EQ(assemble(std::string("VARS 1 MONADIC ") + c.body + " FUNCTIONEND ."), 2) << err;
    EXPECT_EQ(cells()[0].type_details, ISFUNCTION | c.marks);
  }
}

TEST_F(Definitions, LocalScopeLivesInFunctionEnd) {
  ASSERT_EQ(assemble("MONADIC $q .y %L FUNCTIONEND .w ."), 3) << err;
  pointer *body = body_of(cells()[0]);
  // Cells 1 to 3 are $q, .y and %L, so cell 4 is FUNCTIONEND, through which the local scope is
  // reached.
  symtabs *local = body[4].Named_Union.ConText;
  EXPECT_NE(local, scope());
  EXPECT_EQ(local->previous_table, scope());
  EXPECT_EQ(body[1].Named_Union.ConText, local);
  EXPECT_EQ(cells()[0].type_details, uint32_t{ISFUNCTION | GLOBAL});
  // After the close the unit is read in the header's scope again.
  EXPECT_NE(cells()[1].Named_Union.ConText, local);
  EXPECT_EQ(cells()[1].Named_Union.ConText->previous_table, scope());
  // A definition inside the unit's own local scope opens its scope on it
  // and gives the unit's scope its link back.
  ASSERT_EQ(assemble(".a MONADIC .b FUNCTIONEND .c ."), 4) << err;
  symtabs *unit = cells()[0].Named_Union.ConText;
  EXPECT_EQ(body_of(cells()[1])[2].Named_Union.ConText->previous_table, unit);
  EXPECT_EQ(cells()[2].Named_Union.ConText, unit);
  EXPECT_EQ(unit->next_table, nullptr);
}

TEST_F(Definitions, Locals) {
  ASSERT_EQ(assemble("VARS 2 MONADIC &2 @&1 FUNCTIONEND ."), 2) << err;
  EXPECT_EQ(body_of(cells()[0])[2].rank, LOCAL_ADDRESS);
  // &3 exceeds the two locals, &0 is below the first, and the last &1 stands outside any
  // definition. Each is reported and dropped without abandoning the unit, so the body keeps only
  // its header and FUNCTIONEND.
  ASSERT_EQ(assemble("VARS 2 MONADIC &3 &0 FUNCTIONEND &1 ."), 2);
  EXPECT_NE(err.find("152 - "), std::string::npos);
  EXPECT_NE(err.find("150 - "), std::string::npos);
  EXPECT_NE(err.find("151 - "), std::string::npos);
  EXPECT_EQ(cells()[0].elements, 2u);
}

// Each open definition is closed with its own message, innermost included, and its end cell keeps
// the text that forced the close. An unfinished vector is dropped whole, which leaves FUNCTIONEND
// directly after the header.
TEST_F(Definitions, ForcedClose) {
  const std::string pending = "\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n";
  ASSERT_EQ(assemble("MONADIC 1 ADD."), 2);
  EXPECT_EQ(err, pending);
  EXPECT_EQ(text_of(body_of(cells()[0])[3]), ".");
  ASSERT_EQ(assemble("MONADIC DYADIC 1 END\n"), 2);
  EXPECT_EQ(err, pending + pending);
  EXPECT_EQ(text_of(body_of(body_of(cells()[0])[1])[2]), "END\n");
  ASSERT_EQ(assemble("MONADIC (1 (2"), 3);
  EXPECT_EQ(err, "\n812 - the text ends inside a vector; the literal is dropped.\n" + pending);
  EXPECT_EQ(body_of(cells()[0])[1].element.operator_.verb, FUNCTIONEND);
  EXPECT_EQ(cells()[1].element.operator_.verb, ENDPROCESS);
}

TEST_F(Definitions, NoFunctionPending) {
  // Both stray closers are reported and leave no cell, so the 1 comes first and END second.
  ASSERT_EQ(assemble("; 1 FUNCTIONEND ."), 2);
  EXPECT_EQ(err, "[Dunsk] error: No FUNCTION pending!\n[Dunsk] error: No FUNCTION pending!\n");
  EXPECT_EQ(cells()[0].rank, SCALAR);
}

TEST_F(Definitions, RoomInABody) {
  // The limit is 1024 cells with header and FUNCTIONEND included: 1022 + 2 just fits, 1023 + 2
  // does not.
  ASSERT_EQ(assemble("MONADIC " + repeat("1 ", 1022) + "FUNCTIONEND ."), 2);
  EXPECT_EQ(cells()[0].elements, 1024u);
  EXPECT_EQ(assemble("MONADIC " + repeat("1 ", 1023) + "FUNCTIONEND ."), 0);
  EXPECT_NE(err.find("807 - programme storage full."), std::string::npos);
  // The FUNCTION cell itself needs room in the unit.
  EXPECT_EQ(assemble(repeat("1 ", 1023) + "MONADIC 1 ; ."), 0);
}

// Both units fail while local scopes are open, the first on its header and the second on storage.
// Only the zero result is checked here; leftover blocks are caught by the fixture.
TEST_F(Definitions, AbandonedInsideTheUnitsScope) {
  EXPECT_EQ(assemble(".a MONADIC .b ARGS -3 FUNCTION ."), 0);
  EXPECT_EQ(assemble("MONADIC .b %L " + repeat("1 ", 1023) + "."), 0);
}

TEST_F(Definitions, TooManyFlags) {
  // No ASSIGN follows, so every @_x leaves its flag pending and 512 fill the room. Even 513 words
  // need only 515 cells, so the error is 808 and not the full storage of 807.
  EXPECT_EQ(assemble("MONADIC " + repeat("@_x ", 512) + "FUNCTIONEND ."), 2);
  EXPECT_EQ(assemble("MONADIC " + repeat("@_x ", 513) + "FUNCTIONEND ."), 0);
  EXPECT_NE(err.find("808 - too many variables in a programme."), std::string::npos);
}

TEST_F(Definitions, EveryAllocationMayFail) {
  // Locals, scoped names, a string, nested vectors, an inner definition and a label are combined
  // so that failures strike in many different states.
  const std::string text =
      "VARS 1 MONADIC $q &1 .y 'ab' (1 (2 3)) FUNCTION 2 $r ; %L FUNCTIONEND 3 .";
  int64_t before = live_blocks();
  // The failure moves one allocation further each round until the unit assembles. Reaching k above
  // 10 shows that failures really were hit, and the bound of 1000 stops a loop that never
  // succeeds.
  for (int64_t k = 0;; ++k) {
    SCOPED_TRACE(k);
    fail_allocation_after(k);
    int64_t n = assemble(text);
    fail_allocation_after(-1);
    if (n != 0) {
      EXPECT_EQ(n, 3);
      EXPECT_GT(k, 10);
      break;
    }
    EXPECT_NE(err.find("27 - out of main storage."), std::string::npos) << err;
    // An abandoned unit must give back everything it had allocated up to the failure.
    EXPECT_EQ(live_blocks(), before);
    ASSERT_LT(k, 1000);
  }
}

TEST_F(Definitions, CopyOfABody) {
  ASSERT_EQ(assemble("MONADIC 1 .y FUNCTION ; FUNCTIONEND ."), 2);
  pointer *body = body_of(cells()[0]);
  pointer *copy = copyfun(&cells()[0]);
  // The copied header must point at the new block, not at the original body.
  EXPECT_EQ(copy[0].data_pointer, copy);
  // Only the cells are duplicated; the value of the 1 and the inner body are shared and gain a
  // holder each.
  EXPECT_EQ(block_count(body[1].data_pointer), 2);
  EXPECT_EQ(block_count(body_of(body[3])), 2);
  // .y and both FUNCTIONENDs, for the original and the copy: a holder of
  // the inner body holds its cells too.
  EXPECT_EQ(block_count(body[4].Named_Union.ConText), 6);
  // The cells give up what they hold first, since they live in the block that drop_block releases
  // next.
  dereferencefun(copy);
  drop_block(copy);
  EXPECT_EQ(block_count(body[1].data_pointer), 1);
}

}  // namespace

namespace {

class PendingModifier : public Loading {};

TEST_F(PendingModifier, InputEndingAfterWrapInADefinitionLeavesNothing) {
  // The fixture checks that no block is left.
  ASSERT_GT(assemble(": 1 WRAP "), 0);
  ASSERT_GT(assemble("WRAP "), 0);
}

}  // namespace
