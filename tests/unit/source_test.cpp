// The pieces the loader reads its source in: the scanner takes of a text or
// a stream exactly what it took when it was given one byte per request, and
// what it leaves is the next reader's, at once, without waiting for more.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/pages.h"
#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "loader/loader.h"
#include "loader_internals.h"
#include "machine/contexts.h"
#include "printer_support.h"
#include "stdin_support.h"
#include "support.h"

namespace {

// What a source gave, unit by unit: each unit's count, where the source
// stood after it and its cells as program text; then all that was echoed
// and reported.
struct reading_of {
  std::vector<std::string> units;
  std::string out, err;
  bool operator==(const reading_of &) const = default;
  friend void PrintTo(const reading_of &r, std::ostream *os) {
    for (const std::string &u : r.units) *os << "\n  " << testing::PrintToString(u);
    *os << "\n  out " << testing::PrintToString(r.out) << "\n  err " << testing::PrintToString(r.err);
  }
};

class Pieces : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    make_system_variables(0);
    cells_ = allocate_cells(MAXINSTRUCTIONS);
  }
  void TearDown() override {
    drop_block(cells_);
    release_system_variables(0);
    source_by_the_byte(false);
    stepping = 0;
    A_Problem = 0;
    reset_loader();
    Counted::TearDown();
  }

  // Reads `text` to its end under `flags`, in a scope of its own, from a
  // text cursor as EXECUTE does, or from a stream as READ does.
  reading_of read(const std::string &text, int flags, bool step, bool by_the_byte,
                  bool from_stream) {
    symbols *table = makehashtab();
    symtabs *scope = makemeaning(table);
    source_by_the_byte(by_the_byte);
    stepping = step;
    A_Problem = 0;
    reset_loader();
    std::string copy = text;
    FILE *stream = from_stream ? fmemopen(copy.data(), copy.size(), "r") : nullptr;
    char *cursor = copy.data();
    reading_of r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (std::size_t units = 0; units <= text.size() + 1; ++units) {
      int64_t n = fill(cells_, scope, &quads[0][0], stream, from_stream ? nullptr : &cursor, flags);
      long at = from_stream ? std::ftell(stream) : cursor - copy.data();
      std::string unit = std::to_string(n) + " to " + std::to_string(at) + ":";
      for (int64_t i = 0; i + 1 < n; ++i) unit += " " + program_text(cells_[i]);
      r.units.push_back(unit);
      cleanup(cells_);
      if (from_stream ? std::feof(stream) != 0 : cursor > copy.data() + copy.size()) break;
    }
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    if (stream != nullptr) std::fclose(stream);
    source_by_the_byte(false);
    hashwipe(table);
    drop_block(table);
    drop_block(scope);
    return r;
  }

  // Holds the pieces against one byte per request, for every way a newline
  // counts and for both kinds of source.
  void same_as_by_the_byte(const std::string &text) {
    const struct {
      int flags;
      bool step;
    } ways[] = {{NORMAL, false}, {END_AT_EOL, false}, {CONTINUE_AT_EOL, true}, {CONTINUE_AT_EOL, false}};
    for (const auto &w : ways)
      for (bool from_stream : {false, true})
        ASSERT_EQ(read(text, w.flags, w.step, false, from_stream),
                  read(text, w.flags, w.step, true, from_stream))
            << "flags " << w.flags << (w.step ? " stepping" : "")
            << (from_stream ? " stream" : " text") << ": " << testing::PrintToString(text);
  }

 private:
  pointer *cells_ = nullptr;
};

TEST_F(Pieces, TakeWhatOneByteAtATimeTakes) {
  // The bytes that end a unit or a construct, at every place in a piece
  // and beyond the scanner's buffer; and the words that look ahead past
  // them.
  const std::string far(9000, ' '), lines(5000, '\n');
  const std::string texts[] = {
      "1 2 ADD. 3 .",
      "1 ENDPROX 2 .",
      "1 END\n2 END3 ENDING 4 .",
      "1.5 .5 5. x.y .x @. 6 .",
      "'a.b END' 'c'[2] (1.5 'd.' (2 3)[2] `(4 5)) \"e . f\" \x02g . h\x03 .",
      "\xBC" "a . b\xBC c . \"d . e\" .",
      "MONADIC 1 ADD . 2 .",
      "VARS\n2\nDYADIC ; FIRST \" | ELEMENT .",
      "'open string\n 1 .\n2 .",
      "(1 2\n3) .\n",
      "1 2 BREAK 3 . 4 .",
      far + "1" + far + ". 2" + far + ".",
      "(" + far + "1.5" + far + ") " + lines + "[2] .",
      "'" + far + "." + far + "'" + far + ".",
      "\"" + far + "." + far + "\"" + far + ".",
      std::string(4095, ' ') + ".x" + std::string(4094, ' ') + "END" + std::string(8190, ' ') + ".",
  };
  for (const std::string &text : texts) same_as_by_the_byte(text);
}

TEST_F(Pieces, TakeWhatOneByteAtATimeTakesOfAnyText) {
  // Texts drawn from the words and bytes that stop a piece, begin or close
  // a construct, or look ahead.
  const std::string words[] = {
      " ", "   ", "\n", "\t", ".", ". ", ".\n", "END", "END\n", "ENDPROCESS", "ENDPROX", "ENDING",
      "D", "ADD", "DUPLICATE", "1", "25", "1.5", ".5", "5.", "1e3", "#PI", "F", "'", "''",
      "'a.b'", "(", ")", "[", "]", ")[2]", "'[", "\"", "\"c.d\"", "\xBC", "\x02", "\x03", "@", "@.",
      "x", "x.y", "_n", "$m", ".z", "%L", "&1", "`0#101`", "0#1", "FIRST", "ELEMENT", "VARS",
      "ARGS", "MONADIC", "FUNCTION", ";", ":", "|", "NEW", "CONTEXT", "WRAP", "MASK", "RUN",
      "BREAK", "::", "#", "i", "p", "-", "\xAF", "`(", std::string(40, '7'), std::string(40, ' '),
      std::string(20, '\n'), std::string(40, 'x'), std::string(40, 'D'),
  };
  std::mt19937 draw(20240611);
  std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1), length(1, 30);
  for (int i = 0; i < 400; ++i) {
    std::string text;
    for (std::size_t n = length(draw); n > 0; --n) text += words[word(draw)];
    same_as_by_the_byte(text);
    if (HasFatalFailure()) return;
  }
}

// Standard input from a pipe the test writes into, kept open until the test
// closes it: a read that waits for more than is there waits for ever, and
// the alarm ends the test.
class piped_input {
 public:
  piped_input() {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    writer_ = fds[1];
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    std::clearerr(stdin);
    alarm(20);
  }
  ~piped_input() {
    alarm(0);
    close_writer();
    while (std::getchar() != EOF) {
    }
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    std::clearerr(stdin);
  }
  void write(const std::string &text) {
    if (::write(writer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      std::abort();
  }
  void close_writer() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }
  // Everything the input still holds, once the writer has closed it.
  std::string rest() {
    close_writer();
    std::string text;
    for (int c; (c = std::getchar()) != EOF;) text += static_cast<char>(c);
    return text;
  }
  piped_input(const piped_input &) = delete;
  piped_input &operator=(const piped_input &) = delete;

 private:
  int writer_ = -1;
  int saved_ = -1;
};

class StandardInput : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    make_system_variables(0);
    table_ = makehashtab();
    scope_ = makemeaning(table_);
    cells_ = allocate_cells(MAXINSTRUCTIONS);
  }
  void TearDown() override {
    drop_block(cells_);
    hashwipe(table_);
    drop_block(table_);
    drop_block(scope_);
    release_system_variables(0);
    stepping = 0;
    A_Problem = 0;
    reset_loader();
    Counted::TearDown();
  }
  int64_t fill_from_stdin(int flags) {
    testing::internal::CaptureStdout();
    int64_t n = fill(cells_, scope_, &quads[0][0], stdin, nullptr, flags);
    testing::internal::GetCapturedStdout();
    cleanup(cells_);
    return n;
  }

 private:
  symbols *table_ = nullptr;
  symtabs *scope_ = nullptr;
  pointer *cells_ = nullptr;
};

TEST_F(StandardInput, AUnitIsTakenAsItComesAndTheRestIsLeft) {
  // Written to a pipe that stays open: the unit is assembled from what has
  // come, and the next reader (INPUT's line, QUOTEDIN, the next unit) gets
  // every byte after the ones the scanner looked at.
  const std::string far(10000, ' ');
  const struct {
    std::string written;
    int flags;
    bool step;
    int64_t cells;
    std::string rest;
  } cases[] = {
      {"1 2 ADD .\nrest\n", NORMAL, false, 4, "rest\n"},
      {"1 2 ADD . rest\n", NORMAL, false, 4, "rest\n"},
      {"1 2 ADD .!rest\n", NORMAL, false, 4, "rest\n"},
      {"1 ENDPROX rest\n", NORMAL, false, 2, " rest\n"},
      {"1 END\nrest\n", NORMAL, false, 2, "rest\n"},
      {"1 2\n3 4\n", END_AT_EOL, false, 3, "3 4\n"},
      {"'abc\nnext\n", END_AT_EOL, false, 2, "next\n"},
      {"(1 2\nnext\n", END_AT_EOL, false, 2, "next\n"},
      {"1\n2\n", CONTINUE_AT_EOL, true, 3, "2\n"},
      {"RUN 1\n2\n", CONTINUE_AT_EOL, true, 3, "2\n"},
      {far + "1" + far + ".\n" + far + "rest\n", NORMAL, false, 2, far + "rest\n"},
      {"(" + far + "1.5" + far + ") .\nrest\n", NORMAL, false, 2, "rest\n"},
  };
  for (const auto &c : cases) {
    piped_input input;
    input.write(c.written);
    stepping = c.step;
    EXPECT_EQ(fill_from_stdin(c.flags), c.cells) << c.written;
    EXPECT_EQ(input.rest(), c.rest) << c.written;
    stepping = 0;
  }
}

TEST_F(StandardInput, AUnitSplitAcrossReadsWaitsForItsEnd) {
  // Each piece comes once the reader waits for it, so that each read
  // brings one piece; a unit is read on until its end comes, and then no
  // further.
  piped_input input;
  input.write("1 2 ");
  std::thread later([&, reader = this_thread_id()] {
    for (const char *piece : {"AD", "D", ".", "\nINPUT line\n"}) {
      await_wait_for_input(reader);
      input.write(piece);
    }
  });
  int64_t n = fill_from_stdin(NORMAL);
  later.join();
  EXPECT_EQ(n, 4);
  EXPECT_EQ(fill_from_stdin(END_AT_EOL), 3);
  EXPECT_EQ(input.rest(), "");
}

// A read of standard input that would wait for its bytes gives back the
// mappings kept for blocks to come first; one whose bytes have come keeps
// them.
TEST_F(StandardInput, WaitingForInputHoldsNoKeptMapping) {
  piped_input input;
  drop_block(allocate_block(MAPPED_BLOCK));
  ASSERT_GT(kept_bytes(), 0u);
  input.write("1 2 ADD .\n");
  EXPECT_EQ(fill_from_stdin(NORMAL), 4);
  EXPECT_GT(kept_bytes(), 0u);
  input.write("1 2 ");
  std::atomic<bool> given_back{false};
  std::thread later([&, reader = this_thread_id()] {
    await_wait_for_input(reader);
    given_back = kept_bytes() == 0;
    input.write("ADD .\n");
  });
  EXPECT_EQ(fill_from_stdin(NORMAL), 4);
  later.join();
  EXPECT_TRUE(given_back);
}

volatile sig_atomic_t broken_into = 0;
void note_signal(int) { broken_into = broken_into + 1; }

// A signal whose handler asks for no restart breaks into the read of the
// line typed at the prompt: the read is made again, the unit comes whole,
// and standard input takes no error, which would end the session as input
// lost; the next line is read as ever.
TEST_F(StandardInput, AReadThatASignalBreaksIntoIsMadeAgain) {
  struct sigaction handler {}, before {};
  handler.sa_handler = note_signal;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGWINCH, &handler, &before), 0);
  broken_into = 0;
  piped_input input;
  int64_t n = 0;
  {
    // The line comes only once the signal has broken into the read.
    signal_in_wait breaker(SIGWINCH, [&] {
      while (broken_into == 0) usleep(1000);
      input.write("1 2 ADD .\n");
    });
    n = fill_from_stdin(NORMAL);
  }
  sigaction(SIGWINCH, &before, nullptr);
  EXPECT_EQ(broken_into, 1);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::ferror(stdin), 0);
  input.write("3 .\n");
  EXPECT_EQ(fill_from_stdin(NORMAL), 2);
}

}  // namespace
