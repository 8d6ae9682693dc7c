// The message table, the table of texts and the reports: exact texts on
// the exact stream, and an unwind that reaches the innermost recovery point.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/exception.h"
#include "foundation/texts.h"
#include "support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class Messages : public Counted {
 protected:
  void TearDown() override {
    stepping = 0;
    A_Problem = 0;
    endprocess = 0;
    violations = 0;
    PrintOut = 0;
    pending_signal = 0;
    for (int s : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE}) signal(s, SIG_DFL);
    Counted::TearDown();
  }
};

// The rows of a list, key and text, the text's \n, \t and \\ read as the
// bytes they stand for.
std::vector<std::pair<std::string, std::string>> rows_of(const char *list) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::ifstream in(std::string(TAMRIN_TEST_DATA "/") + list);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t tab = line.find('\t');
    std::string text = line.substr(tab + 1), decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\\' && i + 1 < text.size()) {
        char e = text[++i];
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
      decoded += c;
    }
    rows.emplace_back(line.substr(0, tab), decoded);
  }
  return rows;
}

std::map<int, std::string> expected_texts() {
  std::map<int, std::string> texts;
  for (const auto &[number, text] : rows_of("messages.tsv")) texts[std::stoi(number)] = text;
  return texts;
}

// The numbers of the table. A number the list lacks has the closing line,
// unless the table has it: a message added to the instruction set's.
std::map<int, std::string> table_messages() {
  std::map<int, std::string> table;
#define MESSAGE(number, name, text) table[number] = text;
#include "foundation/messages.def"
#undef MESSAGE
  return table;
}

TEST_F(Messages, EveryNumberHasItsText) {
  std::map<int, std::string> texts = expected_texts(), table = table_messages();
  ASSERT_EQ(texts.size(), 248u);
  for (const auto &[n, text] : texts) EXPECT_EQ(table.count(n), 1u) << n << " is not in the table";
  int highest = table.rbegin()->first;
  for (int n = -5; n <= highest + 8; ++n) {
    auto it = texts.find(n);
    std::string want = it != texts.end()       ? it->second
                       : table.count(n) && n != 999 ? table[n]
                                                    : "--- Good bye. (999) ---";
    EXPECT_EQ(errors(n), want) << n;
  }
  for (int n : {highest + 1, -5, 999, -2147483647 - 1, 2147483647})
    EXPECT_STREQ(errors(n), "--- Good bye. (999) ---") << n;
  EXPECT_STREQ(errors(700),
               "700 - Warning: INPUT returned more than 1 result on stack.\n"
               "      Discarding all but the last (topmost) element.");
}

// The code names messages by what they say; each name is its number, and
// the closing line has a name though no entry of its own.
TEST_F(Messages, NamesStandForTheirMessages) {
  struct Case {
    int32_t named, number;
    const char *text;
  };
  const Case cases[] = {
      {errors::hello, 0, "--- Hello. (0) ---"},
      {errors::not_conformable, 17, "17 - dyadic function arguments are not conformable."},
      {errors::no_meaning_yet, 23,
       "23 - this name has no meaning yet. Please ASSIGN or SET it first."},
      {errors::out_of_storage, 27, "27 - out of main storage."},
      {errors::parallel_cap, 204,
       " PARALLEL will cap the number of processors/threads to this amount"},
      {errors::regex_not_character, 205,
       "204 - the regular expression can only be defined by character data."},
      {errors::too_few_arguments, 800,
       "800 - not enough arguments on stack for the reqested operation."},
      {errors::not_implemented, 993, "993 - instruction ignored -- not implemented yet."},
      {errors::good_bye, 999, "--- Good bye. (999) ---"},
      {errors::reshape_character_shape, 1102,
       "1102 - Reshape can not make spaces in the form of characters!"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.named, c.number);
    EXPECT_STREQ(errors(c.named), c.text) << c.number;
  }
}

struct table_text {
  const char *name, *text;
};
constexpr table_text table_texts[] = {
#define TEXT(name, text) {#name, texts::name},
#include "foundation/texts.def"
#undef TEXT
};

// Each text the list gives is the table's text of its name, byte for byte.
TEST_F(Messages, TextsAreTheListedOnes) {
  std::map<std::string, std::string> table;
  for (const table_text &t : table_texts) table[t.name] = t.text;
  auto rows = rows_of("texts.tsv");
  ASSERT_FALSE(rows.empty());
  for (const auto &[name, text] : rows) {
    auto it = table.find(name);
    if (it == table.end())
      ADD_FAILURE() << name << " is listed but not in the table";
    else
      EXPECT_EQ(it->second, text) << name;
  }
}

// No text is empty, and no two entries hold one text: a text said in two
// places is one entry.
TEST_F(Messages, TextsAreDistinct) {
  std::map<std::string, const char *> seen;
  for (const table_text &t : table_texts) {
    EXPECT_STRNE(t.text, "") << t.name;
    auto [it, fresh] = seen.emplace(t.text, t.name);
    EXPECT_TRUE(fresh) << t.name << " holds the text of " << it->second;
  }
}

pointer instruction(const char *text) {
  pointer c{};
  c.rank = OPERATOR;
  c.type_details = ISOPERATOR;
  c.shape_pointer = reinterpret_cast<data *>(const_cast<char *>(text));
  return c;
}

TEST_F(Messages, ErrorShowsTheInstructionAndWithAProblemTheTop) {
  pointer add = instruction("ADD");
  pointer top = integer_scalar(42);
  pointer *sp = &top;
  CaptureStderr();
  exception(17, &sp, &add);
  EXPECT_EQ(GetCapturedStderr(),
            "\n17 - dyadic function arguments are not conformable.\n"
            "\nInstruction:\n . OPERATOR:\t\tADD");
  EXPECT_EQ(stepping, 1);
  A_Problem = 1;
  CaptureStderr();
  exception(17, &sp, &add);
  // The top stands on lines of its own, below the instruction's.
  EXPECT_EQ(GetCapturedStderr(),
            "\n17 - dyadic function arguments are not conformable.\n"
            "\nInstruction:\n . OPERATOR:\t\tADD\nTop of stack:\n 42");
  dereferencepoint(&top);
}

// The foundation shows cells only through the display installed over it:
// whatever is installed gets the headers and cells, and without one the
// message stands alone.
TEST_F(Messages, CellsAreShownThroughTheInstalledDisplay) {
  static std::string seen;
  auto saved = show_cell;
  pointer add = instruction("ADD");
  pointer top = integer_scalar(7);
  pointer *sp = &top;
  A_Problem = 1;
  show_cell = [](std::FILE *stream, const char *what, pointer point) {
    seen += what;
    seen += std::to_string(point.rank);
    std::fputs("|", stream);
  };
  seen.clear();
  CaptureStderr();
  exception(17, &sp, &add);
  EXPECT_EQ(GetCapturedStderr(), "\n17 - dyadic function arguments are not conformable.\n\n|\n|");
  EXPECT_EQ(seen, "Instruction:\n" + std::to_string(OPERATOR) + "Top of stack:\n0");
  show_cell = nullptr;
  CaptureStderr();
  exception(17, &sp, &add);
  EXPECT_EQ(GetCapturedStderr(), "\n17 - dyadic function arguments are not conformable.\n");
  show_cell = saved;
  dereferencepoint(&top);
}

// Standard error, and standard output when asked, as one socket that keeps
// each write apart, for the time of a test: what was written, in order,
// and in how many writes.
class counted_writes {
 public:
  explicit counted_writes(bool and_stdout = false) : and_stdout_(and_stdout) {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends_) != 0) std::abort();
    std::fflush(stdout);
    saved_[0] = dup(STDERR_FILENO);
    saved_[1] = dup(STDOUT_FILENO);
    dup2(ends_[0], STDERR_FILENO);
    if (and_stdout_) dup2(ends_[0], STDOUT_FILENO);
    close(ends_[0]);
    reader_ = std::thread([this] {
      std::vector<char> piece(1 << 20);
      for (ssize_t n; (n = read(ends_[1], piece.data(), piece.size())) > 0;)
        pieces.emplace_back(piece.data(), static_cast<std::size_t>(n));
    });
  }
  // Puts the streams back and waits for the last write.
  void finish() {
    std::fflush(stdout);
    dup2(saved_[0], STDERR_FILENO);
    dup2(saved_[1], STDOUT_FILENO);
    close(saved_[0]);
    close(saved_[1]);
    reader_.join();
    close(ends_[1]);
    for (const std::string &p : pieces) text += p;
  }
  std::vector<std::string> pieces;
  std::string text;

 private:
  bool and_stdout_;
  int ends_[2];
  int saved_[2];
  std::thread reader_;
};

// A report is gathered and written in large pieces, whatever pieces the
// display writes it in: one write for a report of ordinary size, a few for
// a cell of hundreds of kilobytes, its bytes all there and in order.
TEST_F(Messages, AReportIsWrittenInLargePieces) {
  static std::size_t letters;
  auto saved = show_cell;
  show_cell = [](std::FILE *stream, const char *what, pointer) {
    std::fputs(what, stream);
    for (std::size_t i = 0; i < letters; ++i) std::fputc('a' + static_cast<int>(i % 26), stream);
  };
  pointer add = instruction("ADD");
  for (std::size_t n : {std::size_t{10}, std::size_t{300000}}) {
    letters = n;
    std::string cell;
    for (std::size_t i = 0; i < n; ++i) cell += static_cast<char>('a' + i % 26);
    counted_writes err;
    exception(17, nullptr, &add);
    err.finish();
    EXPECT_EQ(err.text, "\n17 - dyadic function arguments are not conformable.\n\nInstruction:\n" + cell);
    EXPECT_LE(err.pieces.size(), n < 1000 ? 1u : 8u) << n;
  }
  show_cell = saved;
}

// An interrupt that stops a report as it shows a cell comes after what the
// report had written, as it would had each word been written as it came.
TEST_F(Messages, AnInterruptInAReportComesAfterWhatItWrote) {
  auto saved = show_cell;
  show_cell = [](std::FILE *stream, const char *what, pointer) {
    std::fputs(what, stream);
    std::fputs("half", stream);
    pending_signal = SIGINT;
    poll_signals();
  };
  pointer add = instruction("ADD");
  counted_writes both(true);
  int value = recover([&] { exception(17, nullptr, &add); });
  both.finish();
  show_cell = saved;
  EXPECT_EQ(value, -1000 - SIGINT);
  ASSERT_EQ(both.pieces.size(), 2u);
  EXPECT_EQ(both.pieces[0], "\n17 - dyadic function arguments are not conformable.\n\nInstruction:\nhalf");
  EXPECT_EQ(both.pieces[1], "\n** User interrupt. **\n");
}

TEST_F(Messages, OutOfStorageShowsNoInstruction) {
  pointer add = instruction("ADD");
  CaptureStderr();
  exception(27, nullptr, &add);
  EXPECT_EQ(GetCapturedStderr(), "\n27 - out of main storage.\n");
  EXPECT_EQ(A_Problem, 1);
}

TEST_F(Messages, GreetingAndWarnings) {
  CaptureStderr();
  exception(0, nullptr, nullptr);
  EXPECT_EQ(GetCapturedStderr(), "\n--- Hello. (0) ---");
  EXPECT_EQ(stepping, 0);
  CaptureStderr();
  exception(-5, nullptr, nullptr);
  EXPECT_EQ(GetCapturedStderr(), "\n5 - arguments to matrix divide must have ranks <= 2.");
  CaptureStderr();
  exception(809, nullptr, nullptr);  // a warning returns like any report
  GetCapturedStderr();
  EXPECT_EQ(stepping, 1);
}

TEST_F(Messages, EndOfProgramUnwindsSilently) {
  CaptureStderr();
  int number = 0;
  EXPECT_EQ(recover([] { exception(999, nullptr, nullptr); }, &number), -1);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(endprocess, 1);
  EXPECT_EQ(number, 999);
}

TEST_F(Messages, InterruptNoticeGoesToStandardOutput) {
  for (int printing : {0, 1}) {
    PrintOut = static_cast<uint8_t>(printing);
    CaptureStdout();
    EXPECT_EQ(recover([] { signalexception(SIGINT); }), -1000 - SIGINT);
    EXPECT_EQ(GetCapturedStdout(),
              std::string(printing ? "\n" : "") + "\n** User interrupt. **\n");
    EXPECT_EQ(A_Problem, 1);
  }
}

TEST_F(Messages, OtherSignalReports) {
  struct {
    int s;
    const char *text;
  } cases[] = {{SIGFPE, "\nFloating point exception.\n"},
               {SIGUSR1, "\nUNKNOWN SIGNAL CAUGHT\n"}};
  for (auto &c : cases) {
    CaptureStderr();
    EXPECT_EQ(recover([&] { signalexception(c.s); }), -1000 - c.s);
    EXPECT_EQ(GetCapturedStderr(), c.text);
  }
}

TEST_F(Messages, PendingInterruptIsTakenWhenPolled) {
  signals_for_running();
  CaptureStdout();
  int value = recover([] {
    // Sent to this thread, the signal is noted before raise returns.
    raise(SIGINT);
    for (int i = 0; i < 1000000; ++i) poll_signals();
    FAIL() << "the interrupt was never taken";
  });
  EXPECT_EQ(value, -1000 - SIGINT);
  EXPECT_EQ(GetCapturedStdout(), "\n** User interrupt. **\n");
}

TEST_F(Messages, InnerRecoveryPointRestoresTheOuterOne) {
  recovery_point *outer = nullptr;
  int inner = 0;
  int value = recover([&] {
    outer = error_jump;
    inner = recover([] { unwind_to_recovery(-1, 5); });
    EXPECT_EQ(error_jump, outer);
    unwind_to_recovery(-1, 6);
  });
  EXPECT_EQ(inner, -1);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(error_jump, nullptr);
}

#ifndef TAMRIN_ASAN
void segfault() {
  // A real fault, not a raised one, as a bug in the interpreter would give.
  volatile int *nowhere = nullptr;
  *nowhere = 1;
}
#endif

TEST_F(Messages, FaultsUnwindAndTheThirdEndsTheProgram) {
#ifdef TAMRIN_ASAN
  GTEST_SKIP() << "the address sanitizer owns segmentation faults";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signals_for_running();
        int first = recover([] { raise(SIGSEGV); });
        int second = recover([] { raise(SIGBUS); });
        if (first != -1000 - SIGSEGV || second != -1000 - SIGBUS || violations != 2) _exit(99);
        recover(segfault);
        _exit(98);
      },
      testing::ExitedWithCode((-1000 - SIGSEGV) & 0xff),
      "^\nSEGMENTATION VIOLATION\n\nSEGMENTATION VIOLATION\n\nSEGMENTATION VIOLATION\n"
      "\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n$");
#endif
}

// A fault that comes while a report is being gathered finds what was
// gathered written before its own notice, as if written as it came.
TEST_F(Messages, AFaultInAReportWritesWhatItGatheredFirst) {
#ifdef TAMRIN_ASAN
  GTEST_SKIP() << "the address sanitizer owns segmentation faults";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signals_for_running();
        show_cell = [](std::FILE *stream, const char *what, pointer) {
          std::fputs(what, stream);
          std::fputs("half", stream);
          segfault();
        };
        pointer add = instruction("ADD");
        int value = recover([&] { exception(17, nullptr, &add); });
        _exit(value == -1000 - SIGSEGV ? 0 : 99);
      },
      testing::ExitedWithCode(0),
      "^\n17 - dyadic function arguments are not conformable.\n\nInstruction:\nhalf"
      "\nSEGMENTATION VIOLATION\n$");
#endif
}

TEST_F(Messages, CoprocessorErrorsAreThrownWithoutAReport) {
  int number = 0, value = 0;
  CaptureStderr();
  std::thread worker([&] {
    mark_coprocessor_thread();
    value = recover([] { exceptionjump(27); }, &number);
  });
  worker.join();
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(number, 27);
  EXPECT_EQ(value, -1);
}

// Storage that a standard container could not get is 27 at the recovery
// point: reported as 27 is and unwound to the same place, except in a
// slice, whose poster reports it.
TEST_F(Messages, BadAllocAtARecoveryPointIsOutOfStorage) {
  recovery_point *before = error_jump;
  int number = 0;
  CaptureStderr();
  int value = recover([] { throw std::bad_alloc(); }, &number);
  EXPECT_EQ(GetCapturedStderr(), "\n27 - out of main storage.\n");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(number, 27);
  EXPECT_EQ(A_Problem, 1);
  EXPECT_EQ(error_jump, before);
  A_Problem = 0;
  number = 0;
  CaptureStderr();
  {
    slice_mode as_slice;
    value = recover([] { throw std::bad_alloc(); }, &number);
  }
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(number, 27);
  EXPECT_EQ(A_Problem, 0);
}

}  // namespace
