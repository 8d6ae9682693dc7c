// Names, addresses, labels and locals: the cells the loader writes for
// them, and what the machine does with those cells.
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "loader_internals.h"
#include "loader_support.h"
#include "machine/machine.h"

namespace {

// cell_text gives null for a cell without text, and building a std::string from null is undefined,
// so such a cell reads as "(none)" and a failed comparison can still print it.
std::string text_of(const pointer &c) { return cell_text(&c) ? cell_text(&c) : "(none)"; }

class Names : public Loading {
 protected:
  symbols *global() { return scope()->symbol_table; }
  // Binds `name` in the global table to the integer n.
  pointer *set_global(const char *name, int64_t n) {
    // The block made here is held just for the call: hashtab takes the name, and later lines go
    // through the entry it returns, not through `text`.
    char *text = stringdup(name);
    symbols *s = hashtab(global(), text);
    drop_block(text);
    // The entry may hold an earlier value, as when a test binds x to 7 and then to 8. That value
    // is given up before the cell is overwritten, or its block would stay counted.
    dereferencepoint(s->address);
    *s->address = integer_scalar(n);
    return s->address;
  }
};

// What a row expects in data_pointer: null for none, the global entry's address for global, and
// for local a non-null address that differs from any global entry of the same name.
enum class bound { none, global, local };

// One row: the text to assemble, then what its first cell must hold. `details` is compared as a
// whole, so an extra flag fails as surely as a missing one, and `code` is compared with the
// adverb.
struct word_case {
  const char *text;
  int32_t rank;
  uint32_t details;
  uint16_t code;
  const char *name;
  bound binding;
  bool context;  // holds a scope
};

TEST_F(Names, WordsAndTheirCells) {
  const word_case cases[] = {
      {"x .", VARIABLE, ISVARIABLE | ISOPERATOR, SGIG, "x", bound::global, true},
      {"@x .", ADDRESS, ISADDRESS | ISOPERATOR, SGIG, "x", bound::global, true},
      {"_x .", VARIABLE, ISVARIABLE, SAIG, "x", bound::none, true},
      {"@_x .", ADDRESS, ISADDRESS, SAIG, "x", bound::none, true},
      {"$x .", VARIABLE, ISVARIABLE, SAIL, "x", bound::none, true},
      {"@$x .", ADDRESS, ISADDRESS, SAIL, "x", bound::none, true},
      {".x .", VARIABLE, ISVARIABLE, SLIL, "x", bound::local, true},
      {"@.x .", ADDRESS, ISADDRESS, SLIL, "x", bound::local, true},
      {"@%L .", LABEL, ISADDRESS, 0, "%L", bound::local, false},
      {"\x02" "a b\x03 .", VARIABLE, ISVARIABLE | ISOPERATOR, SGIG, "a b", bound::global, true},
      {"\x02_q r\x03 .", VARIABLE, ISVARIABLE, SAIG, "q r", bound::none, true},
      {"@\x02.z\x03 .", ADDRESS, ISADDRESS, SLIL, "z", bound::local, true},
      {"@\x02w!\x03 .", ADDRESS, ISADDRESS | ISOPERATOR, SGIG, "w!", bound::global, true},
      {"@ x .", ADDRESS, ISADDRESS | ISOPERATOR, SGIG, " x", bound::global, true},
      {"@. .", ADDRESS, ISADDRESS | ISOPERATOR, SGIG, ".", bound::global, true},
      {"@a!b .", ADDRESS, ISADDRESS | ISOPERATOR, SGIG, "a!b", bound::global, true},
      {"ADDx .", VARIABLE, ISVARIABLE | ISOPERATOR, SGIG, "ADDx", bound::global, true},
      {"VARSx .", VARIABLE, ISVARIABLE | ISOPERATOR, SGIG, "VARSx", bound::global, true},
      {"a(b)c .", VARIABLE, ISVARIABLE | ISOPERATOR, SGIG, "abc", bound::global, true},
  };
  for (const word_case &w : cases) {
    SCOPED_TRACE(w.text);
    // Two cells are the word's own and the one that the closing dot adds. More would mean that the
    // word was split.
    ASSERT_EQ(assemble(w.text), 2) << err;
    const pointer &c = cells()[0];
    EXPECT_EQ(c.rank, w.rank);
    EXPECT_EQ(c.type_details, w.details);
    EXPECT_EQ(c.element.operator_.verb, 1);
    EXPECT_EQ(c.element.operator_.adverb, w.code);
    EXPECT_EQ(text_of(c), w.name);
    // `elements` carries the length of the name without its prefix or quotes: 3 for the quoted "a
    // b", 1 for "@.x", but 2 for "%L", whose sign belongs to the name.
    EXPECT_EQ(c.elements, std::string(w.name).size());
    EXPECT_EQ(c.Named_Union.ConText != nullptr, w.context);
    // The rows share one global table, so the x bound by the first row is still there when the
    // later x rows run. That is why the none case looks at the cell and not at the table.
    symbols *in_global = checkhash(global(), w.name);
    switch (w.binding) {
      case bound::none:
        EXPECT_EQ(c.data_pointer, nullptr);
        EXPECT_EQ(c.Named_Union.ConText, scope());
        break;
      case bound::global:
        ASSERT_NE(in_global, nullptr);
        EXPECT_EQ(c.data_pointer, in_global->address);
        // Both sides are character pointers, so this compares addresses, where the text_of check
        // above compares characters.
        EXPECT_EQ(cell_text(&c), in_global->name);  // the table's own text
        EXPECT_EQ(c.Named_Union.ConText, scope());
        break;
      case bound::local:
        EXPECT_NE(c.data_pointer, nullptr);
        // The ".x" row finds the global x of the first row here and must not share its cell. For
        // "z" no row has made a global name, so there is nothing to compare.
        if (in_global != nullptr) {
          EXPECT_NE(c.data_pointer, in_global->address);
        }
        // The unit's local scope went with its reading: the cell still
        // holds it, but it holds no table any more.
        if (w.context) {
          EXPECT_NE(c.Named_Union.ConText, scope());
          EXPECT_EQ(c.Named_Union.ConText->symbol_table, nullptr);
        }
        break;
    }
    // A scope linked to itself has no local scope left in its chain.
    EXPECT_EQ(scope()->next_table, scope());
    // Just one row has parentheses: "a(b)c" sends "()" to the output, and its name closes up to
    // "abc".
    EXPECT_EQ(out, std::string(w.text).find('(') != std::string::npos ? "()" : "");
  }
}

TEST_F(Names, NamesEndWhereOtherWordsBegin) {
  // Three cells: x, the local y and the closing dot. The dot inside the word both ends x and gives
  // y its SLIL code.
  ASSERT_EQ(assemble("x.y ."), 3);
  EXPECT_EQ(text_of(cells()[0]), "x");
  EXPECT_EQ(cells()[1].element.operator_.adverb, SLIL);
  EXPECT_EQ(text_of(cells()[1]), "y");
  ASSERT_EQ(assemble("x.5 ."), 3);
  EXPECT_EQ(cells()[1].rank, SCALAR);
  ASSERT_EQ(assemble("1x ."), 3);
  EXPECT_EQ(cells()[0].rank, SCALAR);
  EXPECT_EQ(text_of(cells()[1]), "x");
  // Followed by a blank, VARS is the word itself; the table above shows that "VARSx" is an
  // ordinary name.
  ASSERT_EQ(assemble("VARS FNS ."), 3);
  EXPECT_EQ(cells()[0].element.operator_.verb, VARIABLES);
  EXPECT_EQ(cells()[1].element.operator_.verb, FUNCTIONS);
}

TEST_F(Names, ABareNameBindsTheSameCellEachTime) {
  ASSERT_EQ(assemble("x x @x ."), 4);
  EXPECT_EQ(cells()[0].data_pointer, cells()[1].data_pointer);
  EXPECT_EQ(cells()[0].data_pointer, cells()[2].data_pointer);
  void *first = cells()[0].data_pointer;
  ASSERT_EQ(assemble("x ."), 2);
  // The second unit reaches the same address as the first, so the binding lives in the global
  // table and outlasts the unit that made it.
  EXPECT_EQ(cells()[0].data_pointer, first);
  // Once it exists, the name stands in for a mnemonic of its text.
  ASSERT_EQ(assemble("@ADD ADD ."), 3);
  EXPECT_EQ(cells()[1].rank, VARIABLE);
}

TEST_F(Names, DotNamesShareTheUnitsLocalScope) {
  ASSERT_EQ(assemble(".x .y @.x ."), 4);
  EXPECT_EQ(cells()[0].Named_Union.ConText, cells()[1].Named_Union.ConText);
  EXPECT_EQ(cells()[0].data_pointer, cells()[2].data_pointer);
  EXPECT_NE(cells()[0].data_pointer, cells()[1].data_pointer);
}

TEST_F(Names, EmptyAndOpenNamesWriteNothing) {
  // Neither empty quotes nor quotes around a lone prefix add a cell: the two counted are the 1 and
  // the dot.
  ASSERT_EQ(assemble("\x02\x03 \x02_\x03 1 ."), 2);
  EXPECT_EQ(cells()[0].rank, SCALAR);
  // A bare name open at the end of the input is dropped.
  ASSERT_EQ(assemble("1 abc"), 3);
  // ENDPROCESS stands directly after the 1, where a cell for abc would have been.
  EXPECT_EQ(cells()[1].element.operator_.verb, ENDPROCESS);
  EXPECT_EQ(checkhash(global(), "abc"), nullptr);
  EXPECT_EQ(operat.string, nullptr);
  // A quoted name ends with the input.
  ASSERT_EQ(assemble("\x02q r"), 3);
  EXPECT_EQ(text_of(cells()[0]), "q r");
}

TEST_F(Names, LabelsNumberTheCellAfterThem) {
  // Label numbers count cells from 1. %L is the first cell, so it stands for 2; %M is the fourth,
  // after %L, 1 and 2, so it stands for 5.
  ASSERT_EQ(assemble("%L 1 2 %M @%L @%M ."), 7);
  const pointer &label = cells()[0];
  EXPECT_EQ(label.rank, OPERATOR);
  EXPECT_EQ(label.type_details, uint32_t{ISOPERATOR});
  EXPECT_EQ(label.element.operator_.verb, NOOP);
  EXPECT_EQ(label.element.operator_.adverb, 0);
  EXPECT_EQ(text_of(label), "%L");
  EXPECT_EQ(label.elements, 2u);
  EXPECT_EQ(label.data_pointer, nullptr);
  // A label reference takes two steps to its number: its data_pointer leads to a value cell, and
  // that cell's data_pointer to the integer record.
  auto number = [](const pointer &ref) {
    auto *value = static_cast<pointer *>(ref.data_pointer);
    EXPECT_EQ(value->type_details, uint32_t{ISSCALAR | HASINTEGER});
    return static_cast<data *>(value->data_pointer)->Integer.number;
  };
  EXPECT_EQ(number(cells()[4]), 2);
  EXPECT_EQ(number(cells()[5]), 5);
  // Defined again, a label takes the new number.
  ASSERT_EQ(assemble("@%L %L 1 %L ."), 5);
  // %L is defined as the second cell and again as the fourth, giving 3 and then 5. The reference
  // comes before both and still reads 5, because it points at the label's value cell and holds no
  // copy of the number.
  EXPECT_EQ(number(cells()[0]), 5);
}

TEST_F(Names, LocalsOutsideADefinitionAre151AndWriteNothing) {
  for (const char *text : {"&1 .", "@&2 .", "&0 .", "&-3 ."}) {
    ASSERT_EQ(assemble(text), 1) << text;
    // rfind from position 0 can match just at the start, so the message must be the first thing on
    // standard error.
    EXPECT_EQ(err.rfind("\n151 - local variables can only be used in functions declaring them.\n",
                        0),
              0u)
        << err;
    stepping = 0;
  }
}

TEST_F(Names, AnAbandonedUnitLeavesNothing) {
  std::string many = "%L .x @%L x ";
  // MAXINSTRUCTIONS numbers on top of the four words before them overrun the limit while a label,
  // a local scope and a global name are already in use.
  for (int i = 0; i < MAXINSTRUCTIONS; ++i) many += "1 ";
  EXPECT_EQ(assemble(many + "."), 0);
  EXPECT_EQ(scope()->next_table, scope());
  stepping = 0;
}

TEST_F(Names, AFailedAllocationLeavesNothing) {
  // Moves the failing allocation one further each round until the whole text assembles, so each
  // allocation on the way has failed once; 40 bounds the loop.
  for (int64_t n = 0; n < 40; ++n) {
    fail_allocation_after(n);
    int64_t cells = assemble("%L .x @%L longname @_y \x02q r\x03 .");
    // Failures are switched off before anything is checked, so that the checks and the next round
    // start from normal allocation.
    fail_allocation_after(-1);
    if (cells != 0) break;
    EXPECT_EQ(scope()->next_table, scope());
    EXPECT_EQ(operat.string, nullptr);
    stepping = 0;
    A_Problem = 0;
  }
}

// The run-time side.
class RunNames : public Names {
 protected:
  void SetUp() override {
    Names::SetUp();
    stack_.assign(16, pointer{});
    // Leaves one cell above stacktop, since a push can still land just past it, as the full stack
    // test below shows.
    stacktop = &stack_[stack_.size() - 2];
    top_ = &stack_[0];
  }
  // Values still on the stack give up their blocks before the base fixture tears down. stack_[0]
  // never holds a value and is skipped.
  void TearDown() override {
    while (top_ > &stack_[0]) dereferencepoint(top_--);
    Names::TearDown();
  }
  void run_cells() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The returned top is kept, so a second run pushes above what the first one left. The third
    // argument is the frame that local cells read; here it is simply the first stack cell.
    top_ = machine(cells(), scope(), &stack_[1], &stack_[1], top_, &quads[0][0], 1, 0);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  void run_text(const std::string &text) {
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the old
    // top and output.
    ASSERT_GT(assemble(text), 0) << err;
    run_cells();
  }
  int64_t depth() const { return top_ - &stack_[0]; }
  int64_t top_integer() const {
    return static_cast<data *>(top_->data_pointer)->Integer.number;
  }
  // Also clears `stepping`, so a test that expects the error must call this before it runs
  // anything else.
  bool unset_reported() {
    stepping = 0;
    return err.rfind("\n23 - this name has no meaning yet. Please ASSIGN or SET it first.\n",
                     0) == 0;
  }

  // Cell 0 is the floor and values start at cell 1, which makes depth() their count. The vector
  // must not grow after SetUp, as top_ and stacktop point into it.
  std::vector<pointer> stack_;
  pointer *top_ = nullptr;
};

TEST_F(RunNames, AnUnsetNameIs23) {
  for (const char *text : {"1 x 2 .", "1 _y 2 .", "1 $y 2 .", "1 .y 2 ."}) {
    run_text(text);
    EXPECT_TRUE(unset_reported()) << text << err;
    // The 1 was pushed, the name stopped the run and the 2 was never reached.
    EXPECT_EQ(depth(), 1) << text;
    dereferencepoint(top_--);
  }
}

TEST_F(RunNames, SetNamesPushTheirValues) {
  set_global("x", 7);
  // The loader binds x itself but leaves _x and $x without an address, so for those two the
  // machine has to find the value through the scope.
  for (const char *text : {"x .", "_x .", "$x ."}) {
    run_text(text);
    ASSERT_EQ(depth(), 1) << text << err;
    EXPECT_EQ(top_integer(), 7);
    dereferencepoint(top_--);
  }
}

TEST_F(RunNames, TheCacheHoldsWhatItFound) {
  pointer *value = set_global("x", 7);
  // Assembled once and run three times: a fresh assembly would give a new cell with an empty cache
  // and prove nothing.
  ASSERT_EQ(assemble("_x ."), 2);
  run_cells();
  EXPECT_EQ(cells()[0].Named_Union.ConText, scope());
  EXPECT_EQ(cells()[0].data_pointer, value);
  dereferencepoint(top_--);
  // The binding goes while the cell caches it: the cell keeps the value
  // cell alive, now unset, and never reads a freed one.
  forgethash(checkhash(global(), "x"));
  run_cells();
  EXPECT_TRUE(unset_reported());
  EXPECT_EQ(depth(), 0);
  // Bound again, the cell finds the new value cell.
  pointer *again = set_global("x", 8);
  run_cells();
  ASSERT_EQ(depth(), 1) << err;
  EXPECT_EQ(top_integer(), 8);
  // The cache now holds the new address, so the stale one was replaced and not just passed over.
  EXPECT_EQ(cells()[0].data_pointer, again);
}

TEST_F(RunNames, AddressesBindAndCreate) {
  run_text("@_z @$w @x .");
  ASSERT_EQ(depth(), 3) << err;
  // Nothing set z or w beforehand, so finding them here shows that running the address cells
  // created them.
  symbols *z = checkhash(global(), "z");
  symbols *w = checkhash(global(), "w");
  ASSERT_NE(z, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(stack_[1].rank, ADDRESS);
  EXPECT_EQ(stack_[1].data_pointer, z->address);
  EXPECT_EQ(stack_[2].data_pointer, w->address);
  EXPECT_EQ(stack_[3].data_pointer, checkhash(global(), "x")->address);
  EXPECT_NE(cells()[0].type_details & GLOBALCHANGE, 0u);
  // A `.` address has nowhere to be created outside its scope.
  run_text("@.v .");
  EXPECT_TRUE(unset_reported());
  // The three addresses from the first run are still there, and the failed one added nothing.
  EXPECT_EQ(depth(), 3);
}

TEST_F(RunNames, LabelsPushTheirNumbers) {
  run_text("%L @%L 1 %M @%M .");
  ASSERT_EQ(depth(), 3) << err;
  // The labels themselves push nothing. The stack holds 2 for %L, then the 1, then 5 for %M, which
  // is the fourth cell.
  EXPECT_EQ(static_cast<data *>(stack_[1].data_pointer)->Integer.number, 2);
  EXPECT_EQ(top_integer(), 5);
}

TEST_F(RunNames, PushingOnAFullStackIs806) {
  set_global("x", 7);
  stacktop = &stack_[1];
  // The 1 and the 2 take cells 1 and 2; x finds the top past stacktop and is refused, which leaves
  // the depth at 2.
  run_text("1 2 x .");
  EXPECT_EQ(depth(), 2);
  EXPECT_NE(err.find("\n806 - stack full.\n"), std::string::npos) << err;
  stepping = 0;
}

TEST_F(RunNames, LocalCellsReadTheFrame) {
  // The cells are built by hand because the loader refuses & names outside a definition. The third
  // stays zero, and the run ends there.
  std::vector<pointer> array(3);
  array[0].rank = LOCAL_VARIABLE;
  array[0].type_details = ISVARIABLE | ISLOCAL;
  array[0].elements = 1;
  array[0].data_pointer = integer_scalar(0).data_pointer;
  array[1] = array[0];
  array[1].rank = LOCAL_ADDRESS;
  array[1].type_details = ISADDRESS | ISLOCAL;
  // The copy above shares the first cell's block, so this one gets its own; otherwise the two
  // drops at the end would release one block twice.
  array[1].data_pointer = integer_scalar(0).data_pointer;
  std::vector<pointer> frame(1);
  testing::internal::CaptureStderr();
  top_ = machine(array.data(), scope(), frame.data(), &stack_[1], top_, &quads[0][0], 1, 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(unset_reported());
  EXPECT_EQ(depth(), 0);
  // The same cells run again, now with a value in the slot. Both carry the integer 0 and both
  // reach frame[0].
  frame[0] = integer_scalar(9);
  top_ = machine(array.data(), scope(), frame.data(), &stack_[1], top_, &quads[0][0], 1, 0);
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(static_cast<data *>(stack_[1].data_pointer)->Integer.number, 9);
  EXPECT_EQ(top_->rank, ADDRESS);
  // The address is that of the frame's own slot, not of a copy, so a write through it would reach
  // the local.
  EXPECT_EQ(top_->data_pointer, frame.data());
  *top_-- = pointer{};  // holds no count
  dereferencepoint(&frame[0]);
  // The hand-made cells lie outside the fixture's stack, so their blocks are dropped here.
  drop_block(array[0].data_pointer);
  drop_block(array[1].data_pointer);
}

}  // namespace

namespace {

class QuotedName : public Loading {};

TEST_F(QuotedName, LongNameIsReadWholeAcrossPieces) {
  std::string name(1000, 'q');
  // The one different letter shows a piece that was swapped or shifted, which a name of equal
  // letters would hide.
  name[300] = 'r';  // a piece boundary lies before it
  ASSERT_EQ(assemble("\x02" + name + "\x03 ."), 2);
  EXPECT_EQ(cells()[0].rank, VARIABLE);
  EXPECT_EQ(std::string(cell_text(&cells()[0])), name);
  // Open at the end of the input: the input ends the name too.
  ASSERT_EQ(assemble("\x02" + name), 3);
  EXPECT_EQ(std::string(cell_text(&cells()[0])), name);
}

}  // namespace
