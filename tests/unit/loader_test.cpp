// Units, blanks, newlines, comments, the end of the input and the room for
// cells.
#include "loader/loader.h"

#include "loader_support.h"
#include "machine/tokens.h"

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
