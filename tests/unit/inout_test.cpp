// Input, output and file instructions where the display does not show
// them: the file value OPEN builds and reopens, the shapes of read text, the
// clock's value, and a failed allocation at every step.
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/inout.h"
#include "foundation/exception.h"
#include "foundation/paths.h"
#include "foundation/tokens.h"
#include "machine/startup.h"
#include "running_support.h"
#include "stdin_support.h"

namespace {

namespace fs = std::filesystem;

// Runs in a directory of its own, which is the tree file names keep to.
class InOut : public Running {
 protected:
  void SetUp() override {
    Running::SetUp();
    std::string pattern = (fs::temp_directory_path() / "tamrin-inout-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    record_starting_directory();
  }
  void TearDown() override {
    Running::TearDown();
    fs::current_path(previous_);
    record_starting_directory();
    fs::remove_all(dir_);
  }

  static void make_file(const char *name, const std::string &contents) {
    std::ofstream(name, std::ios::binary) << contents;
  }
  int64_t values() const { return top_ - &stack_[0]; }

  fs::path dir_, previous_;
};

const data &first(const pointer &p) { return *static_cast<const data *>(p.data_pointer); }

TEST_F(InOut, OpenMakesAFileValueAndReopensIt) {
  make_file("f", "xy");
  run_text("'f' (1 2) OPEN .");
  ASSERT_EQ(values(), 1) << err;
  const pointer &v = *top_;
  EXPECT_EQ(v.rank, SCALAR);
  EXPECT_EQ(v.type_details, HASFILE | ISSCALAR);
  EXPECT_EQ(v.elements, 1u);
  const a_file &f = first(v).File;
  EXPECT_EQ(f.type, HANDLE);
  EXPECT_EQ(f.subtype, BINARY_);
  EXPECT_EQ(f.subdetail, NAMED);
  EXPECT_STREQ(f.name_pointer, "f");
  EXPECT_EQ(f.scanformat, nullptr);
  ASSERT_NE(f.pointer, nullptr);
  const auto *structure = static_cast<const pointer *>(f.substructure);
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(structure->rank, VECTOR);
  EXPECT_EQ(structure->elements, 2u);

  // Opened for update: what is read moves the position, a reopen starts over.
  EXPECT_EQ(std::fgetc(f.pointer), 'x');
  run_text("5 OPEN .");
  ASSERT_EQ(values(), 1) << err;
  ASSERT_NE(first(*top_).File.pointer, nullptr);
  EXPECT_EQ(std::fgetc(first(*top_).File.pointer), 'x');

  // A file that is gone cannot be reopened; the record keeps no stream.
  fs::remove("f");
  run_text("5 OPEN .");
  EXPECT_TRUE(reported(712)) << err;
  ASSERT_EQ(values(), 1);
  EXPECT_EQ(first(*top_).File.pointer, nullptr);

  clear_stack();
  make_file("g", "");
  run_text("'g' 0 LSB OPEN .");
  ASSERT_EQ(values(), 1) << err;
  EXPECT_EQ(first(*top_).File.subdetail, NAMED | _r_);
}

TEST_F(InOut, CopiesOfAFileValueShareOneStream) {
  make_file("f", "");
  run_text("'f' 0 OPEN DUPLICATE CLOSE .");
  ASSERT_EQ(values(), 1) << err;
  EXPECT_EQ(first(*top_).File.pointer, nullptr);
  // Closing a closed file again is harmless; rewinding it is refused.
  run_text("DUPLICATE CLOSE REWIND .");
  EXPECT_TRUE(reported(728)) << err;
  EXPECT_EQ(values(), 1);
}

// A file written anew keeps the old one's permissions, owner and group,
// whatever the umask, but not its set-user, set-group and sticky bits: a
// script written over stays one that runs.
TEST_F(InOut, AFileWrittenAnewKeepsItsPermissionsAndOwner) {
  struct mode_case {
    mode_t before, after;
  };
  const mode_case modes[] = {{0755, 0755}, {0700, 0700},  {0666, 0666},  {0640, 0640},
                             {0604, 0604}, {04755, 0755}, {02775, 0775}, {01777, 0777}};
  const char *const units[] = {"'echo new' 'f' TEXTWRITE .", "5 'f' WRITE .", "5 'f' SAVE .",
                               "'f' REMEMBER .", "5 'f' DUMPSTACK ."};
  // Root gives the new file the old one's owner and group, another user's.
  constexpr uid_t OWNER = 65534;
  constexpr gid_t GROUP = 65533;
  const bool root = geteuid() == 0;
  mode_t mask = umask(077);
  for (const char *unit : units) {
    for (const mode_case &m : modes) {
      SCOPED_TRACE(std::string(unit) + " over a file of mode " + std::to_string(m.before));
      const std::string old = "#!/bin/sh\necho old\n";
      make_file("f", old);
      if (root) {
        ASSERT_EQ(chown("f", OWNER, GROUP), 0);
      }
      // After the chown, which takes the set-user bit away.
      ASSERT_EQ(chmod("f", m.before), 0);
      clear_stack();
      run_text(unit);
      EXPECT_EQ(err, "");
      struct stat st {};
      ASSERT_EQ(stat("f", &st), 0);
      EXPECT_EQ(st.st_mode & 07777, m.after);
      if (root) {
        EXPECT_EQ(st.st_uid, OWNER);
        EXPECT_EQ(st.st_gid, GROUP);
      }
      std::ifstream in("f", std::ios::binary);
      EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}), old);
    }
  }
  umask(mask);
  clear_stack();
}

TEST_F(InOut, ReadTextTakesTheShapeOfItsLength) {
  struct shape_case {
    const char *contents;
    int32_t rank;
    uint32_t flags;
    uint32_t elements;
    uint32_t last;  // the upper end of the domain
  };
  const shape_case cases[] = {
      {"", VECTOR, ISVECTOR | HASASCII | ISEMPTY, 0, 0},
      {"x", SCALAR, ISSCALAR | HASASCII, 1, 0},
      {"a\nb\0c", VECTOR, ISVECTOR | HASASCII, 5, 4},
  };
  for (const shape_case &c : cases) {
    std::string contents(c.contents, c.elements);
    make_file("t", contents);
    run_text("'t' TEXTREAD .");
    ASSERT_EQ(values(), 1) << err;
    const pointer &v = *top_;
    EXPECT_EQ(v.rank, c.rank) << contents;
    EXPECT_EQ(v.type_details, c.flags) << contents;
    EXPECT_EQ(v.elements, c.elements) << contents;
    EXPECT_EQ(v.Named_Union.Processor_Domain.last, c.last) << contents;
    if (c.rank == VECTOR) {
      EXPECT_EQ(v.shape_pointer[0].Integer.number, c.elements);
    }
    const data *d = static_cast<const data *>(v.data_pointer);
    for (uint32_t i = 0; i < c.elements; ++i) {
      EXPECT_EQ(d[i].Ascii.type, ASCII);
      EXPECT_EQ(d[i].Ascii.character, static_cast<uint8_t>(contents[i]));
    }
    clear_stack();
  }
}

// Every allocation the instructions make fails in turn: each failure
// leaves the operands as they were, or as the error rules say, and nothing
// behind (the fixture counts the blocks).
TEST_F(InOut, AFailedAllocationLeavesTheStackWhole) {
  make_file("f", "abc");
  struct alloc_case {
    const char *text;
    int64_t left;  // values on the stack after a failure
  };
  // OPEN's structure is gone once the name is checked.
  const alloc_case cases[] = {{"'f' TEXTREAD .", 1}, {"'f' (1 2) OPEN .", 1}, {"TIME .", 0}};
  for (const alloc_case &c : cases) {
    bool done = false;
    int failures = 0;
    for (int64_t k = 0; k < 50 && !done; ++k) {
      run_text(c.text, k);
      if (err.empty()) {
        done = true;
      } else {
        ++failures;
        EXPECT_NE(err.find("27 - out of main storage."), std::string::npos) << c.text << err;
        ASSERT_EQ(values(), c.left) << c.text << " after " << k;
        // What is left is the name, untouched.
        if (c.left == 1) {
          EXPECT_EQ(top_->type_details & (HASASCII | HASFILE), uint32_t{HASASCII});
        }
      }
      clear_stack();
    }
    EXPECT_TRUE(done) << c.text;
    EXPECT_GT(failures, 0) << c.text;
  }
}

TEST_F(InOut, TimeIsAJulianDate) {
  run_text("TIME .");
  ASSERT_EQ(values(), 1) << err;
  const pointer &v = *top_;
  EXPECT_EQ(v.type_details, ISSCALAR | HASREAL);
  const real &t = first(v).Real;
  EXPECT_EQ(t.type, REAL);
  EXPECT_EQ(t.subtype, JULIANDATE_);
  EXPECT_EQ(t.subdetail, 0);
  EXPECT_EQ(t.name_pointer, nullptr);
  // The date of the clock reading it made.
  EXPECT_DOUBLE_EQ(t.number, tval / 86400 + 2440587.5);
  EXPECT_GT(t.number, 2459000.5);  // after 2020
}

TEST_F(InOut, SleepTakesOnlyOneNumber) {
  struct sleep_case {
    const char *text;
    int error;
    int64_t left;
  };
  const sleep_case cases[] = {
      {"0 SLEEP .", 0, 0},           {"0.0 SLEEP .", 0, 0},     {"(1 2) SLEEP .", 0, 1},
      {"'a' SLEEP .", 0, 1},         {"-1 SLEEP .", 949, 1},    {"-0.5 SLEEP .", 949, 1},
      {"5 POSITION .", 994, 1},
  };
  for (const sleep_case &c : cases) {
    run_text(c.text);
    if (c.error == 0) {
      EXPECT_TRUE(err.empty()) << c.text << err;
    } else {
      EXPECT_TRUE(reported(c.error)) << c.text << err;
    }
    EXPECT_EQ(values(), c.left) << c.text;
    clear_stack();
  }
}

// WAIT has no word: its cell is made here. It prompts, takes one character
// of standard input and leaves the stack and the rest of the line alone;
// at the end of the input it goes on all the same.
TEST_F(InOut, WaitTakesOneCharacterAndTheRunGoesOn) {
  for (const char *typed : {"xy\n", ""}) {
    piped_stdin input(typed);
    ASSERT_GT(assemble("1 NOOP 2 ."), 0) << err;
    make_instruction(WAIT);
    run_assembled(1);
    EXPECT_EQ(err, "\nWaiting... press ENTER to continue: ");
    EXPECT_EQ(out, "");
    EXPECT_EQ(values(), 2);
    EXPECT_EQ(std::getchar(), *typed != 0 ? 'y' : EOF);
    clear_stack();
  }
}

// An interrupt that comes as SLEEP begins, after the last look at the flag
// and before the wait, ends the wait rather than waiting it out.
TEST_F(InOut, AnInterruptPendingAsSleepBeginsEndsIt) {
  pending_signal = SIGINT;
  testing::internal::CaptureStdout();
  int got = recover([] { pause_for(60); });
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, -1000 - SIGINT);
  EXPECT_EQ(pending_signal, 0);
  EXPECT_EQ(shown, "\n** User interrupt. **\n");
}

// An interrupt while QUOTEDIN waits for its line, or WAIT for its key, is
// the user stopping the unit, on a pipe and at a terminal alike: the unit
// unwinds (QUOTEDIN's value, being read, on top), standard input takes no
// error (which would end the session as lost input), and the line typed
// later is read.
TEST_F(InOut, AnInterruptWhileInputIsAwaitedStopsTheUnitAndInputGoesOn) {
  struct waiting {
    int code;  // the instruction, made from the NOOP of the text
    const char *text, *stack;
  };
  const waiting cases[] = {
      {QUOTEDIN, "'kept' NOOP 'not reached' .", "'kept' ''"},
      {WAIT, "'kept' NOOP 'not reached' .", "'kept'"},
  };
  for (const waiting &c : cases) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.code == WAIT ? "WAIT" : "QUOTEDIN") +
                   (terminal ? " at a terminal" : " on a pipe"));
      int reader = -1, writer = -1;
      if (terminal) {
        ASSERT_EQ(openpty(&writer, &reader, nullptr, nullptr, nullptr), 0);
      } else {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        reader = fds[0];
        writer = fds[1];
      }
      {
        stdin_from input(reader);
        signals_for_running();
        clear_stack();
        ASSERT_GT(assemble(c.text), 0) << err;
        make_instruction(c.code);
        {
          signal_in_wait interrupter(SIGINT);
          run_assembled(1);
        }
        EXPECT_EQ(picture(), c.stack);
        EXPECT_EQ(out, "\n** User interrupt. **\n");
        EXPECT_EQ(std::ferror(stdin), 0);
        EXPECT_EQ(pending_signal, 0);
        ASSERT_EQ(::write(writer, "later\n", 6), 6);
        clear_stack();
        run_text("QUOTEDIN .");
        EXPECT_EQ(picture(), "'later'") << err;
        for (int s : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE}) signal(s, SIG_DFL);
      }
      close(reader);
      close(writer);
    }
  }
}

}  // namespace
