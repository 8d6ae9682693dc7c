// Units, blanks, newlines, comments, the end of the input and the room for
// cells.
#include "loader/loader.h"

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "loader_internals.h"
#include "loader_support.h"
#include "running_support.h"
#include "stdin_support.h"

namespace {

class Loader : public Loading {};

TEST_F(Loader, EmptyTextGivesEndprocessAndEnd) {
  ASSERT_EQ(assemble(""), 2);
  EXPECT_EQ(cells()[0].rank, OPERATOR);
  EXPECT_EQ(cells()[0].element.operator_.verb, ENDPROCESS);
  EXPECT_EQ(cells()[1].type_details, 0u);
}

TEST_F(Loader, FullStopAloneIsTheEndCell) {
  EXPECT_EQ(assemble("."), 1);
  EXPECT_EQ(assemble(".\nrest"), 1);
  EXPECT_EQ(consumed, 2u);  // the newline goes with the full stop
}

TEST_F(Loader, CommentCellKeepsItsText) {
  ASSERT_EQ(assemble("\"a note\" ."), 2);
  pointer &c = cells()[0];
  EXPECT_EQ(c.rank, OPERATOR);
  EXPECT_EQ(c.element.operator_.verb, NOOP);
  EXPECT_EQ(c.element.operator_.adverb, CONTEXT);
  EXPECT_STREQ(cell_text(&c), "a note");
}

TEST_F(Loader, HalfCommentRunsToALaterQuote) {
  ASSERT_EQ(assemble("\xBC" "a\xBC" "b\" ."), 2);
  EXPECT_STREQ(cell_text(&cells()[0]), "a\xBC" "b");
  ASSERT_EQ(assemble("\xBC" "a\xBC ."), 2);
  EXPECT_STREQ(cell_text(&cells()[0]), "a");
}

TEST_F(Loader, UnclosedCommentIsEchoed) {
  ASSERT_EQ(assemble("\"abc"), 2);
  EXPECT_EQ(out, "abc");
}

TEST_F(Loader, NewlineByFillOption) {
  EXPECT_EQ(assemble("\n\n.", NORMAL), 1);
  EXPECT_EQ(assemble("\nx", END_AT_EOL), 1);
  EXPECT_EQ(consumed, 1u);
  stepping = 1;
  ASSERT_EQ(assemble("\n", CONTINUE_AT_EOL), 2);
  EXPECT_EQ(cells()[0].element.operator_.verb, ENDPROCESS);
  EXPECT_STREQ(cell_text(&cells()[0]), "\n");
  stepping = 0;  // a blank, and the line is all there is to read
  EXPECT_EQ(assemble("\n.", CONTINUE_AT_EOL), 2);
  EXPECT_EQ(consumed, 1u);
}

TEST_F(Loader, UnitEndsAtEnd) {
  EXPECT_EQ(assemble("ENDING"), 1);
  EXPECT_EQ(consumed, 3u + 1u);  // the byte after END was looked at
}

TEST_F(Loader, RoomForCells) {
  // 1023 comment cells and the END cell fit; one more is 807.
  std::string unit;
  for (int i = 0; i < 1023; ++i) unit += "\"\"";
  EXPECT_EQ(assemble(unit + "."), 1024);
  EXPECT_EQ(assemble(unit + "\"\"."), 0);
  EXPECT_EQ(err.rfind("\n807 - programme storage full.\n", 0), 0u) << err;
  EXPECT_EQ(cells()[0].type_details, 0u);
}

TEST_F(Loader, FailedAllocationAbandonsTheUnitWithoutLeaks) {
  for (int n = 0; n < 4; ++n) {
    fail_allocation_after(n);
    int64_t count = assemble("\"a\" \"b\" \"c\" .");
    fail_allocation_after(-1);
    if (count != 0) break;
    EXPECT_EQ(err.rfind("\n27 - out of main storage.\n", 0), 0u) << err;
    EXPECT_EQ(cells()[0].type_details, 0u);
  }
}

}  // namespace

namespace {

class OneLine : public Loading {};

TEST_F(OneLine, ReadingStopsAtTheNewlineOfTheLine) {
  // An open string at the end of an INPUT line ends with the line; the next
  // line is neither waited for nor read.
  assemble("'abc\nnext line", END_AT_EOL);
  EXPECT_EQ(consumed, 5u);
  // The same at the step prompt, where RUN clears stepping and so makes the
  // newline a blank.
  stepping = 1;
  assemble("1\n2\n", CONTINUE_AT_EOL);
  EXPECT_EQ(consumed, 2u);
  stepping = 0;
  assemble("1\n2\n", CONTINUE_AT_EOL);
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(cells()[1].element.operator_.verb, ENDPROCESS);
}

}  // namespace

namespace {

// What the cells of a unit are, up to the END cell: kinds, flags, counts,
// codes and the bytes of every element record (texts aside).
std::string cells_of(pointer *cells, int64_t count) {
  std::string out;
  for (int64_t i = 0; i + 1 < count; ++i) {
    const pointer &c = cells[i];
    out += std::to_string(c.rank) + ":" + std::to_string(c.type_details) + ":" +
           std::to_string(c.elements);
    if (c.rank == OPERATOR)
      out += ":" + std::to_string(c.element.operator_.verb) + ":" +
             std::to_string(c.element.operator_.adverb);
    if (c.rank == FUNCTION)
      out += ":" + std::to_string(c.element.function.arguments) + ":" +
             std::to_string(c.element.function.locals);
    if ((c.rank == SCALAR || c.rank == VECTOR) && c.data_pointer != nullptr)
      out.append(static_cast<const char *>(c.data_pointer), c.elements * sizeof(data));
    out += ';';
  }
  return out;
}

class LongRuns : public Loading {};

TEST_F(LongRuns, ReadAsTheirShortForms) {
  // A run longer than any rule matches at once (digits, binary digits,
  // identifier bytes, blanks inside a word) gives the cells of its short
  // form, wherever in a word it stands.
  const std::string zeros(40, '0'), blanks(40, ' '), lines(20, '\n');
  const struct {
    std::string long_form, short_form;
  } cases[] = {
      {zeros + "1 .", "1 ."},
      {"1" + blanks + "2 .", "1 2 ."},
      {"-" + zeros + "7e" + zeros + "2 .", "-7e2 ."},
      {".5" + zeros + " " + zeros + ".5 .", ".5 0.5 ."},
      {"1.5e-" + zeros + "2 .", "1.5e-2 ."},
      {"#" + zeros + "3i" + zeros + "4 .", "#3i4 ."},
      {"r" + zeros + "1.5" + zeros + "j" + zeros + "2 .", "r1.5j2 ."},
      {"d" + zeros + "2p" + zeros + "90 .", "d2p90 ."},
      {"(1 " + zeros + "2 #" + zeros + "3i1" + blanks + ")" + blanks + lines + "[" + zeros + "2] .",
       "(1 2 #3i1)[2] ."},
      {"0#" + zeros + "101 '`0#" + zeros + "1000001`' .", "0#000000101 '`0#1000001`' ."},
      {"NEW" + lines + blanks + "CONTEXT PREVIOUS" + blanks + "CONTEXT .", "NEW CONTEXT PREVIOUS CONTEXT ."},
      {"VARS" + blanks + zeros + "2" + lines + "DYADIC ; ARGS" + lines + "1" + blanks + "FUNCTION ;",
       "VARS 2 DYADIC ; ARGS 1 FUNCTION ;"},
      {"'ab'" + blanks + lines + "[" + zeros + "3] .", "'ab'[3] ."},
  };
  for (const auto &c : cases) {
    int64_t n = assemble(c.short_form);
    ASSERT_GT(n, 0) << c.short_form << err;
    std::string expected = cells_of(cells(), n);
    std::string short_out = out, short_err = err;
    n = assemble(c.long_form);
    ASSERT_GT(n, 0) << c.long_form << err;
    EXPECT_EQ(cells_of(cells(), n), expected) << c.short_form;
    EXPECT_EQ(out, short_out) << c.short_form;
    EXPECT_EQ(err, short_err) << c.short_form;
  }
}

TEST_F(LongRuns, WordsKeepTheirBytes) {
  // A word's text is kept as read, however long its runs.
  const std::string gap = std::string(30, ' ') + "\n\t" + std::string(30, '\n');
  ASSERT_EQ(assemble("NEW" + gap + "CONTEXT ."), 2);
  EXPECT_EQ(cell_text(&cells()[0]), "NEW" + gap + "CONTEXT");
  const std::string name(100, 'n');
  ASSERT_EQ(assemble("_" + name + " ."), 2);
  EXPECT_EQ(cell_text(&cells()[0]), name);
  // A prefix and a long number with no letter part after it are no number:
  // the bytes begin a bare name, the full stop ends it.
  const std::string digits(60, '7');
  ASSERT_EQ(assemble("#" + digits + ".5 ."), 3);
  EXPECT_EQ(cell_text(&cells()[0]), "#" + digits);
  EXPECT_EQ(cells()[1].rank, SCALAR);
}

TEST_F(LongRuns, HalfCommentEndsAtItsLastHalfAtTheEnd) {
  // With no double quote after it, a comment opened by 0xBC ends at the last
  // 0xBC before the end of the input, however far; the rest is program text.
  const std::string text(500, 'c');
  ASSERT_EQ(assemble("\xBC" + text + "\xBC" + text + "\xBC 7"), 4);
  EXPECT_EQ(cell_text(&cells()[0]), text + "\xBC" + text);
  EXPECT_EQ(cells()[1].rank, SCALAR);
  EXPECT_EQ(cells()[2].element.operator_.verb, ENDPROCESS);
}

class Abandoned : public Loading {};

TEST_F(Abandoned, TheRestOfTheUnitIsReadAndThrownAway) {
  // The unit's rest is read under the same rules, to the full stop that ends
  // it; nothing of it is echoed, reported or bound.
  const std::string rest = " 'x . y' \"z . w\" \x02q . r\x03 (1 . 2) &1 unbound 3 .";
  const std::string cases[] = {
      "1 2 BREAK" + rest,
      "MONADIC " + [] {
        std::string names;
        for (int i = 0; i < 520; ++i) names += "_a" + std::to_string(i) + ' ';
        return names;
      }() + rest,
      std::string(255, '(') + "'ab'" + std::string(255, ')') + rest,
  };
  for (const std::string &unit : cases) {
    ASSERT_EQ(assemble(unit + " next ."), 0);
    EXPECT_EQ(consumed, unit.size() + 1);  // and the blank looked at
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.find("151"), std::string::npos) << err;
    EXPECT_EQ(cells()[0].type_details, 0u);
    EXPECT_EQ(checkmeaning(scope(), "unbound"), nullptr);
    stepping = 0;
  }
}

class OutOfStorage : public Running {};

TEST_F(OutOfStorage, AbandonsTheUnitWhole) {
  // At whichever allocation storage runs out while the unit is read (the
  // scanner's buffer, the growing block of a long vector, a string, a shape
  // list and its reshaping), the unit is abandoned with 27 alone, read to
  // its end, and none of it runs; the next unit reads and runs as ever.
  std::string unit = "5 (";
  for (int i = 0; i < 3000; ++i) unit += std::to_string(i) + ' ';
  unit += "'ab' (1 2)) (1 2 3)[2 2] 'a string' 6 ADD .";
  const std::string text = unit + " 7 8 ADD .";
  int failed = 0;
  for (int64_t n = 0;; ++n, ++failed) {
    SCOPED_TRACE(n);
    ASSERT_EQ(assemble("."), 1);
    // The next unit makes the scanner's buffer again: its storage is swept
    // with the rest.
    scanner_release_buffer();
    const int64_t before = live_blocks();
    fail_allocation_after(n);
    int64_t count = assemble(text);
    fail_allocation_after(-1);
    if (count != 0) {
      EXPECT_EQ(count, 7);
      EXPECT_EQ(err, "");
      break;
    }
    EXPECT_EQ(err, "\n27 - out of main storage.\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(consumed, unit.size() + 1);  // and the blank looked at
    EXPECT_EQ(cells()[0].type_details, 0u);
    EXPECT_EQ(live_blocks(), before);
    EXPECT_EQ(A_Problem, 0);
    EXPECT_EQ(pcsp, 1);
    ASSERT_GT(assemble(text.substr(consumed)), 0);
    run_assembled(1);
    EXPECT_EQ(err, "");
    EXPECT_EQ(picture(), "15");
    clear_stack();
  }
  // Each allocation failed once: the buffer's two, the vector's growth,
  // its members, the shape list, the reshaping and the string.
  EXPECT_GT(failed, 25);
}

TEST_F(OutOfStorage, WithoutItsBufferTheScannerReadsOn) {
  // When no storage can be had for the scanner's buffer, a reserve reads
  // the abandoned unit to its end and the units after it, asking for none
  // again until the scanner lets its buffer go.
  ASSERT_EQ(assemble("."), 1);
  scanner_release_buffer();
  fail_allocation_after(0, true);
  EXPECT_EQ(assemble("1 2 . next"), 0);
  EXPECT_EQ(err, "\n27 - out of main storage.\n");
  EXPECT_EQ(consumed, 6u);
  EXPECT_EQ(assemble(". rest"), 1);
  fail_allocation_after(-1);
  EXPECT_EQ(err, "");
  stepping = 0;
}

TEST_F(Abandoned, AnInterruptStopsTheReading) {
  // Pending when a program's text is read, an interrupt abandons the unit
  // at once and is left for the caller to take; nothing more is read.
  pending_signal = SIGINT;
  EXPECT_EQ(assemble("1 2 'a long unit' 3 ."), 0);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(pending_signal, SIGINT);
  EXPECT_EQ(out + err, "");
  EXPECT_EQ(cells()[0].type_details, 0u);
  pending_signal = 0;
}

}  // namespace

namespace {

// Interrupts while the elements of a literal are built.
class Building : public Loading {
 protected:
  void SetUp() override {
    Loading::SetUp();
    sigaction(SIGINT, nullptr, &before_);
  }
  void TearDown() override {
    interrupt_allocation_after(-1);
    sigaction(SIGINT, &before_, nullptr);
    pending_signal = 0;
    Loading::TearDown();
  }
  // The next unit of standard input, as the prompt reads it.
  int64_t read_unit() {
    cleanup(cells());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int64_t n = fill(cells(), scope(), &quads[0][0], stdin, nullptr, NORMAL);
    err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    return n;
  }
  static int64_t integer(const pointer &c) { return static_cast<const data *>(c.data_pointer)->Integer.number; }

  // A reshaping long enough to look at the signals between its runs; the
  // text after it is read after it, from the first full stop on.
  const std::string unit = "1 (1 2)[300 300] 'a.b' 2 .";
  const std::string notice = "\n** User interrupt. **\n";

 private:
  struct sigaction before_ {};
};

TEST_F(Building, AtThePromptAnInterruptAbandonsTheUnitWhole) {
  // The user's typing is read with interrupts ignored; one that comes
  // while the elements are built (a reshaping, the storage of a long
  // vector) abandons the unit, which is read to its end. Each allocation
  // of the unit in turn raises one.
  std::string long_vector = "1 (";
  for (int i = 0; i < 5000; ++i) long_vector += "7 ";
  long_vector += ") 'a.b' 2 .";
  signals_for_loading();
  for (const std::string &text : {unit, long_vector}) {
    int stopped = 0, ignored = 0;
    for (int64_t n = 0; n < 40; ++n) {
      SCOPED_TRACE(n);
      piped_stdin input(text + "\n7 .\n");
      interrupt_allocation_after(n);
      int64_t count = read_unit();
      interrupt_allocation_after(-1);
      if (count == 0) {
        ++stopped;
        EXPECT_EQ(out, notice);
        EXPECT_EQ(A_Problem, 0);
        EXPECT_EQ(cells()[0].type_details, 0u);
      } else {
        ++ignored;
        EXPECT_EQ(count, 5);
        EXPECT_EQ(out, "");
      }
      EXPECT_EQ(err, "");
      EXPECT_EQ(pending_signal, 0);
      // Interrupts are ignored again, and the next unit is the next.
      struct sigaction now {};
      sigaction(SIGINT, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_IGN);
      ASSERT_EQ(read_unit(), 2);
      EXPECT_EQ(integer(cells()[0]), 7);
      stepping = 0;
    }
    EXPECT_GT(stopped, 0);
    EXPECT_GT(ignored, 0);
  }
}

TEST_F(Building, AtThePromptAnInterruptNotedBeforeIsTheProgramsOwn) {
  // Noted before the loader was called, by the program that called it: the
  // building leaves it to the program.
  signals_for_loading();
  piped_stdin input(unit + "\n");
  pending_signal = SIGINT;
  EXPECT_EQ(read_unit(), 5);
  EXPECT_EQ(out + err, "");
  EXPECT_EQ(pending_signal, SIGINT);
}

TEST_F(Building, InAProgramsTextAnInterruptAbandonsTheUnitWhole) {
  // A program's text (EXECUTE's, READ's) is read with interrupts noted.
  // One that comes while the elements are built abandons the unit, which
  // is read to its end; one that came before stops the reading, as ever,
  // and is left for the caller.
  signals_for_reading();
  int stopped = 0, reading = 0;
  for (int64_t n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    interrupt_allocation_after(n);
    int64_t count = assemble(unit + " 7 .");
    interrupt_allocation_after(-1);
    if (count == 0 && pending_signal == 0) {
      ++stopped;
      EXPECT_EQ(out, notice);
      EXPECT_EQ(consumed, unit.size() + 1);
      EXPECT_EQ(A_Problem, 0);
    } else if (count == 0) {
      ++reading;
      EXPECT_EQ(out, "");
      EXPECT_LE(consumed, unit.size());
    } else {
      EXPECT_EQ(count, 5);
    }
    EXPECT_EQ(err, "");
    pending_signal = 0;
    stepping = 0;
  }
  EXPECT_GT(stopped, 0);
  EXPECT_GT(reading, 0);
}

}  // namespace
