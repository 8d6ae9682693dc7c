// The binding instructions: what each leaves on the stack and in the table,
// their errors, and that no count is lost or kept.
#include <string>
#include <vector>

#include "foundation/keytext.h"
#include "foundation/tokens.h"
#include "machine/machine.h"
#include "running_support.h"

namespace {

using stack_text::show;

class Bindings : public Running {
 protected:
  // The value bound to `name` in the table, "unset", or "none".
  std::string bound(const char *name) {
    symbols *b = checkhash(scope()->symbol_table, name);
    if (b == nullptr) return "none";
    if (b->address->type_details == 0) return "unset";
    return show(*b->address);
  }
  std::string key_of_five() {
    pointer five = integer_scalar(5);
    char *k = TOAddr(five, 0);
    std::string s(k);
    drop_block(k);
    dereferencepoint(&five);
    return s;
  }
};

TEST_F(Bindings, EachInstructionLeavesItsStackAndBinding) {
  struct {
    const char *text, *stack, *name, *binding;
  } cases[] = {
      {"5 @x SET x .", "5", "x", "5"},
      {"7 @x ASSIGN .", "7", "x", "7"},
      {"5 @x SET 'x' GET .", "5", "x", "5"},
      {"5 @x SET @x GET .", "5", "x", "5"},
      {"'abc' GET .", "()", "abc", "unset"},
      {"5 @x SET @x FORGET .", "", "x", "none"},
      {"5 @x SET 'x' FORGET 'x' GET .", "()", "x", "unset"},
      {"3 '_v' AT SET '_v' GET .", "3", "_v", "3"},
      {"1 @x SET PREVIOUSCONTEXT x .", "1", "x", "1"},
      {"1 @x SET BASICCONTEXT x .", "1", "x", "1"},
      {"1 CONTEXT .", "1", "x", "none"},
      {"'nothing' DO .", "()", "nothing", "unset"},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(picture(), c.stack) << c.text;
    EXPECT_EQ(bound(c.name), c.binding) << c.text;
    EXPECT_EQ(err, "") << c.text;
    clear_stack();
    hashwipe(scope()->symbol_table);
  }
}

TEST_F(Bindings, AnyValueNamesABindingByItsKeyText) {
  run_text("7 5 AT SET 5 GET .");
  EXPECT_EQ(picture(), "7");
  EXPECT_EQ(bound(key_of_five().c_str()), "7");
  clear_stack();

  run_text("5 AT .");
  symbols *b = checkhash(scope()->symbol_table, key_of_five().c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(top_->rank, ADDRESS);
  EXPECT_EQ(top_->type_details, uint32_t{ISADDRESS});
  EXPECT_EQ(cell_text(top_), b->name);
  EXPECT_EQ(top_->elements, key_of_five().size());
  EXPECT_EQ(top_->element.operator_.verb, 1);
  EXPECT_EQ(top_->element.operator_.adverb, 0);
  EXPECT_EQ(top_->Named_Union.ConText, scope());
  EXPECT_EQ(top_->data_pointer, b->address);
}

TEST_F(Bindings, AnAddressOutlivesItsForgottenBinding) {
  // The cell is left unset: reading it is an unset name.
  run_text("5 @x SET @x DUP FORGET GET .");
  EXPECT_NE(err.find("\n23 - this name has no meaning yet. Please ASSIGN or SET it first.\n"),
            std::string::npos);
  EXPECT_EQ(picture(), "@x");
  clear_stack();
  // A store reaches a cell no name reaches and goes with the address.
  run_text("5 @x SET @x DUP FORGET 9 SWAP SET 'x' GET .");
  EXPECT_EQ(picture(), "()");
  EXPECT_EQ(err, "");
}

TEST_F(Bindings, ListsTheNamesOfTheCurrentTable) {
  run_text("VARIABLES .");
  EXPECT_EQ(picture(), "()");
  EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | ISEMPTY});
  EXPECT_EQ(top_->data_pointer, nullptr);
  clear_stack();

  run_text("1 '_a' AT SET 2 'b' AT SET 3 '.f' AT SET VARIABLES FUNCTIONS .");
  EXPECT_EQ(picture(), "('_a') ('.f')");
  EXPECT_TRUE(top_[-1].type_details & STRUCTURED);
  EXPECT_EQ(top_[-1].element.depth, 2);
  EXPECT_EQ(err, "");
}

TEST_F(Bindings, ErrorsLeaveTheOperandsWhereTheyWere) {
  struct {
    const char *text, *message, *stack;
  } cases[] = {
      {"1 2 SET .", "55 - error in assign - cannot assign to non-variable.", "1 2"},
      {"@x 7 ASSIGN .", "55 - error in assign - cannot assign to non-variable.", "@x 7"},
      {"@q GET .", "23 - this name has no meaning yet. Please ASSIGN or SET it first.", "@q"},
      {"1 @x SET 'x' DO .", "995 - only FUNCTIONs and ASCII vectors can be EXECUTEd.", "1"},
      {"CONTEXT .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"1 SET .", "800 - not enough arguments on stack for the reqested operation.", "1"},
      {"ASSIGN .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"AT .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"GET .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"DO .", "800 - not enough arguments on stack for the reqested operation.", ""},
      {"FORGET .", "800 - not enough arguments on stack for the reqested operation.", ""},
  };
  for (auto &c : cases) {
    run_text(c.text);
    EXPECT_NE(err.find(std::string("\n") + c.message + "\n"), std::string::npos) << c.text << err;
    EXPECT_EQ(picture(), c.stack) << c.text;
    clear_stack();
    hashwipe(scope()->symbol_table);
  }
}

TEST_F(Bindings, ListingAtTheStackLimitIsStackFull) {
  for (const char *word : {"VARIABLES", "FUNCTIONS"}) {
    std::string text;
    for (int i = 0; i < 23; ++i) text += "1 ";
    run_text(text + word + " .");
    EXPECT_NE(err.find("\n806 - stack full.\n"), std::string::npos) << word << err;
    EXPECT_EQ(top_ - &stack_[0], 23);
    clear_stack();
  }
}

TEST_F(Bindings, AFailedAllocationLosesNothing) {
  for (int64_t n = 0; n < 40; ++n) {
    run_text("5 @x SET 'x' GET 'y' GET 7 AT 1 '_a' AT ASSIGN VARIABLES 'y' FORGET .", n);
    clear_stack();
    hashwipe(scope()->symbol_table);
  }
}

}  // namespace
