// The files the writing instructions write: a new file beside the target
// takes its place only when it is whole, with the old file's permissions,
// through a symbolic link; where none can be put beside it (or it cannot
// take the place of a mount point), the file is written in place and its
// old text put back on a failure; a failed, abandoned or signalled write
// leaves the old file and nothing beside it, an interrupted one is given
// up exactly when the old text stays, and a fault leaves nothing of it
// open; devices and added-to files are written in place, and an addition
// that fails goes back to the old length.
#include "files/writing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/syscalls.h"
#include "foundation/unfinished.h"
#include "gtest/gtest.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

class Writing : public testing::Test {
 protected:
  void SetUp() override {
    // A child that writes must write in this test's folder: forked, not
    // run again from the start.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string pattern = (fs::temp_directory_path() / "tamrin-writing-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    mask_ = umask(022);
  }
  void TearDown() override {
    umask(mask_);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void make_file(const char *name, const std::string &contents, mode_t mode = 0644) {
    std::ofstream(name, std::ios::binary) << contents;
    chmod(name, mode);
  }
  static std::string contents(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t mode_of(const char *name) {
    struct stat st {};
    return stat(name, &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // What a directory holds, so that nothing is left beside a file.
  static std::set<std::string> names(const fs::path &where = ".") {
    std::set<std::string> all;
    for (const auto &e : fs::directory_iterator(where)) all.insert(e.path().filename().string());
    return all;
  }
  // Writes `text` to `name` and finishes: the reason of a failure, or 0.
  static int write_file(const char *name, const std::string &text, bool append = false) {
    written_file f;
    if (!f.open(name, append)) return -1;
    std::fputs(text.c_str(), f.stream);
    return f.finish();
  }

  fs::path dir_, previous_;
  mode_t mask_ = 0;
};

TEST_F(Writing, ANewFileTakesTheOldOnesPlaceWithItsPermissions) {
  make_file("old", "the old text, longer than the new", 0640);
  ASSERT_EQ(write_file("old", "new"), 0);
  EXPECT_EQ(contents("old"), "new");
  EXPECT_EQ(mode_of("old"), 0640u);
  // A name not taken yet gets what a created file always got.
  umask(027);
  ASSERT_EQ(write_file("fresh", "x"), 0);
  EXPECT_EQ(mode_of("fresh"), 0640u);
  EXPECT_EQ(names(), (std::set<std::string>{"old", "fresh"}));
  // Added to, a file is written in place.
  ASSERT_EQ(write_file("old", "er", true), 0);
  EXPECT_EQ(contents("old"), "newer");
}

TEST_F(Writing, ALinkIsWrittenThroughAndStays) {
  fs::create_directory("sub");
  make_file("sub/target", "old", 0600);
  fs::create_symlink("sub/target", "link");
  fs::create_symlink("sub/absent", "dangling");
  ASSERT_EQ(write_file("link", "new"), 0);
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ(contents("sub/target"), "new");
  EXPECT_EQ(mode_of("sub/target"), 0600u);
  // A dangling link has its target made, as an open for writing makes it.
  ASSERT_EQ(write_file("dangling", "made"), 0);
  EXPECT_TRUE(fs::is_symlink("dangling"));
  EXPECT_EQ(contents("sub/absent"), "made");
  EXPECT_EQ(names(), (std::set<std::string>{"sub", "link", "dangling"}));
  EXPECT_EQ(names("sub"), (std::set<std::string>{"target", "absent"}));
}

// Past the file-size limit every write fails with EFBIG, as on a full disk.
TEST_F(Writing, AFailedWriteLeavesTheOldFileAndNothingBeside) {
  make_file("old", "old");
  make_file("appended", "old");
  auto ignored = signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(10000, 'x');
  int replaced = write_file("old", big);
  int created = write_file("new", big);
  int appended = write_file("appended", big, true);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, ignored);
  EXPECT_EQ(replaced, EFBIG);
  EXPECT_EQ(contents("old"), "old");
  EXPECT_EQ(created, EFBIG);
  EXPECT_EQ(appended, EFBIG);
  EXPECT_EQ(contents("appended"), "old");
  EXPECT_EQ(names(), (std::set<std::string>{"old", "appended"}));
}

// Root may replace any file in a sticky folder: a second name of the old
// file keeps the old text. (Other users: e2e io-write-sticky-folders.)
TEST_F(Writing, RootReplacesAnotherUsersFileInAnotherUsersStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may make files of other users";
  fs::create_directory("sticky");
  ASSERT_EQ(chown("sticky", 65533, 65533), 0);
  ASSERT_EQ(chmod("sticky", 01777), 0);
  make_file("sticky/f", "old");
  ASSERT_EQ(chown("sticky/f", 65534, 65534), 0);
  fs::create_hard_link("sticky/f", "sticky/g");
  ASSERT_EQ(write_file("sticky/f", "new"), 0);
  EXPECT_EQ(contents("sticky/f"), "new");
  EXPECT_EQ(contents("sticky/g"), "old");
  struct stat st {};
  ASSERT_EQ(stat("sticky/f", &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(names("sticky"), (std::set<std::string>{"f", "g"}));
}

// An unwind abandons a write half done: the old file stays as it was.
TEST_F(Writing, AWriteNeverFinishedIsGivenUp) {
  make_file("old", "old");
  make_file("appended", "old");
  {
    written_file f;
    ASSERT_TRUE(f.open("old", false));
    std::fputs("half", f.stream);
    written_file g;
    ASSERT_TRUE(g.open("new", false));
    std::fputs("half", g.stream);
    written_file h;
    ASSERT_TRUE(h.open("appended", true));
    std::fputs(std::string(10000, 'x').c_str(), h.stream);
  }
  EXPECT_EQ(contents("old"), "old");
  EXPECT_EQ(contents("appended"), "old");
  EXPECT_EQ(names(), (std::set<std::string>{"old", "appended"}));
}

// Another process sees a name not taken yet only once its text is whole,
// and until then nothing at all; where the file system makes no file
// without a name, a hidden one beside it.
TEST_F(Writing, ANewNameAppearsOnlyOnceWhole) {
  for (bool unnamed : {true, false}) {
    if (!unnamed) sys::fail_call_after(sys::call::open, 0, EOPNOTSUPP);
    written_file f;
    ASSERT_TRUE(f.open("fresh", false));
    std::fputs(std::string(100000, 'x').c_str(), f.stream);
    std::fflush(f.stream);
    std::set<std::string> during = names();
    if (unnamed) {
      EXPECT_TRUE(during.empty()) << *during.begin();
    } else {
      ASSERT_EQ(during.size(), 1u);
      EXPECT_EQ(during.begin()->rfind(".tamrin-", 0), 0u) << *during.begin();
    }
    ASSERT_EQ(f.finish(), 0);
    EXPECT_EQ(contents("fresh").size(), 100000u);
    EXPECT_EQ(names(), std::set<std::string>{"fresh"});
    fs::remove("fresh");
  }
}

TEST_F(Writing, AFifoWhoseReaderHasGoneFailsTheWrite) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    char ten[10];
    int fd = ::open("fifo", O_RDONLY);
    _exit(fd >= 0 && ::read(fd, ten, sizeof ten) > 0 ? 0 : 1);
  }
  // More than the pipe holds, so that a write comes after the reader left.
  int why = write_file("fifo", std::string(1 << 20, 'x'));
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_EQ(why, EPIPE);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(names(), std::set<std::string>{"fifo"});
}

// A FIFO or a device is written where it is, and its close is the write's
// last word: a lost write that the close reports fails the write.
TEST_F(Writing, ALostWriteThatTheCloseOfAFifoOrADeviceReportsFailsTheWrite) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  // A reader held open lets the writer's open through at once, and the
  // pipe holds the little that is written.
  int reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const char *name : {"fifo", "/dev/null"}) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(std::string(name) + (append ? ", added to" : ""));
      sys::fail_call_after(sys::call::close, 0, EIO);
      EXPECT_EQ(write_file(name, "x", append), EIO);
      sys::fail_no_call();
      EXPECT_EQ(write_file(name, "x", append), 0);
    }
  }
  ::close(reader);
  EXPECT_EQ(names(), std::set<std::string>{"fifo"});
}

// The new text reaches the disk before it takes the name, and the folder
// after it, so that a power cut finds the old text or the whole new one
// under the name: a first sync that fails stops the write before any name
// is given, and a write whose naming fails never syncs the folder.
TEST_F(Writing, TheTextIsSyncedBeforeItTakesTheNameAndTheFolderAfter) {
  using sys::call;
  const struct {
    const char *what, *name;
    bool unnamed;
    call naming;  // the last call, which gives the new text the target's name
  } ways[] = {{"beside", "old", true, call::rename},
              {"beside, named", "old", false, call::rename},
              {"a new name", "new", true, call::link},
              {"a new name, named", "new", false, call::rename}};
  for (const auto &way : ways) {
    SCOPED_TRACE(way.what);
    auto write = [&way] {
      make_file("old", "old");
      fs::remove("new");
      // The file with no name is the first open for a new name, and the
      // second over an old file, after the target's own.
      if (!way.unnamed) sys::fail_call_after(call::open, way.name[0] == 'n' ? 0 : 1, EOPNOTSUPP);
      return write_file(way.name, "new");
    };
    int64_t syncs = sys::calls_made(call::fsync);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(sys::calls_made(call::fsync) - syncs, 2) << "the file's sync and the folder's";
    EXPECT_EQ(contents(way.name), "new");

    int64_t links = sys::calls_made(call::link), renames = sys::calls_made(call::rename);
    sys::fail_call_after(call::fsync, 0, EIO);
    EXPECT_EQ(write(), EIO);
    EXPECT_EQ(sys::calls_made(call::link), links);
    EXPECT_EQ(sys::calls_made(call::rename), renames);

    syncs = sys::calls_made(call::fsync);
    sys::fail_call_after(way.naming, 0, EIO);
    EXPECT_EQ(write(), EIO);
    EXPECT_EQ(sys::calls_made(call::fsync) - syncs, 1) << "the file's sync alone";
    sys::fail_no_call();
    EXPECT_EQ(contents("old"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"old"});
  }
}

#ifndef TAMRIN_ASAN
// The writer a fault skips never gives its write up: the recovery point
// undoes it.
TEST_F(Writing, AFaultUndoesTheWritesItAbandons) {
  make_file("old", "old");
  EXPECT_EXIT(
      {
        signals_for_running();
        int value = recover([] {
          written_file f;
          if (!f.open("old", false)) _exit(1);
          std::fputs("half", f.stream);
          std::fflush(f.stream);
          raise(SIGSEGV);
        });
        _exit(value == -1000 - SIGSEGV && unfinished_count() == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "SEGMENTATION VIOLATION");
  EXPECT_EQ(contents("old"), "old");
  EXPECT_EQ(names(), std::set<std::string>{"old"});
}

#endif

// No file can be put beside "old": the folder cannot be written, though
// the file can. Root writes as the user nobody, in whose name the file is;
// another user has the folder made read-only while it writes.
class InPlace : public Writing {
 protected:
  static constexpr uid_t NOBODY = 65534;
  void SetUp() override {
    Writing::SetUp();
    // Longer than the file-size limit below, so that a write that fails
    // there has to put back only what it overwrote.
    old_text_ = std::string(10000, 'o');
    ASSERT_EQ(chmod(".", 0755), 0);
    make_file("old", old_text_);
    if (geteuid() == 0) {
      ASSERT_EQ(chown("old", NOBODY, NOBODY), 0);
    }
  }
  void TearDown() override {
    chmod(".", 0755);
    Writing::TearDown();
  }
  // In the child that writes.
  static void lose_the_folder() {
    if (geteuid() == 0 ? setgid(NOBODY) != 0 || setuid(NOBODY) != 0 : chmod(".", 0555) != 0)
      _exit(120);
  }
  // Past it every write fails with EFBIG, as on a full disk.
  static void limit_file_size(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &small);
  }

  // A signal sent just before each call of each way of writing in turn:
  // the ways, the write in a child, and how it ended.
  struct way {
    const char *what, *name;
    std::size_t length;
    bool append, no_room, unnamed, mounted;
  };
  // A mount point is written over beside it, where the rename finds it
  // cannot be replaced (as over a bind mount, which rename refuses).
  static constexpr way WAYS[] = {
      {"beside", "old", 20, false, false, true, false},
      {"beside, named", "old", 20, false, false, false, false},
      {"a new name", "new", 20, false, false, true, false},
      {"in place, shorter", "old", 20, false, true, true, false},
      {"in place, longer", "old", 20000, false, true, true, false},
      {"added to", "old", 20, true, false, true, false},
      {"a mount point, shorter", "old", 20, false, false, true, true},
      {"a mount point, named, longer", "old", 20000, false, false, false, true}};

  // How the child's write ended, when no signal ended the child itself.
  enum ended : int {
    FINISHED = 0,  // every byte written, and nothing pending
    OPEN_FAILED = 1,
    WRONG = 2,        // a failure, or an interrupt pending after a write that happened
    LEFT_OPEN = 3,    // a descriptor or a write under way left behind
    INTERRUPTED = 4,  // given up for the user's interrupt, which is still pending
    FAULTED = 5,      // at the fault's recovery point
  };

  struct outcome {
    int status = -1;
    std::vector<int64_t> made;  // a clean write's calls of each kind
  };

  static int descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }

  // The write, in a child, with `signal` sent just before the call `n` of
  // `kind` (none for a kind below 0).
  static outcome write_in_child(const way &w, int kind, int64_t n, int signal) {
    int counts[2];
    if (pipe(counts) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
      close(counts[0]);
      // A fault's report is of no use here.
      int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet < 0 || dup2(quiet, STDERR_FILENO) < 0) _exit(WRONG);
      close(quiet);
      if (w.no_room) lose_the_folder();
      // The file with no name is the second open, after the target's own.
      if (!w.unnamed) sys::fail_call_after(sys::call::open, 1, EOPNOTSUPP);
      if (w.mounted) sys::fail_call_after(sys::call::rename, 0, EBUSY);
      signals_for_running();
      if (signal == FAULT) std::signal(FAULT, fault_jump);
      int fds = descriptors();
      int64_t before[sys::CALL_KINDS];
      for (int k = 0; k < sys::CALL_KINDS; ++k) before[k] = sys::calls_made(sys::call(k));
      if (kind >= 0) sys::signal_at_call_after(sys::call(kind), n, signal);
      int why = -1;
      int value = recover([&] {
        written_file f;
        if (!f.open(w.name, w.append)) _exit(OPEN_FAILED);
        std::fputs(std::string(w.length, 'n').c_str(), f.stream);
        why = f.finish();
      });
      for (int k = 0; k < sys::CALL_KINDS; ++k) {
        int64_t made = sys::calls_made(sys::call(k)) - before[k];
        if (write(counts[1], &made, sizeof made) != sizeof made) _exit(WRONG);
      }
      if (descriptors() != fds || unfinished_count() != 0) _exit(LEFT_OPEN);
      if (value == -1000 - SIGSEGV) _exit(FAULTED);
      if (why == EINTR && pending_signal == SIGINT) _exit(INTERRUPTED);
      _exit(why == 0 && pending_signal == 0 ? FINISHED : WRONG);
    }
    close(counts[1]);
    outcome o;
    o.made.resize(sys::CALL_KINDS);
    std::size_t got = 0, want = sizeof(int64_t) * o.made.size();
    while (got < want) {
      ssize_t r = read(counts[0], reinterpret_cast<char *>(o.made.data()) + got, want - got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got != want) o.made.clear();
    close(counts[0]);
    waitpid(child, &o.status, 0);
    return o;
  }

  // A clean write of each way counts its calls; then `signal` comes just
  // before each of them in turn, and `check` is given the way, how the
  // child ended, whether the old text is there, whether the new one is,
  // and what to say. Nothing is ever left beside the file.
  template <class Check>
  void every_call(int signal, Check check) {
    for (const way &w : WAYS) {
      outcome clean = write_in_child(w, -1, 0, signal);
      ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == FINISHED)
          << w.what << ": the clean write ended with status " << clean.status;
      ASSERT_EQ(clean.made.size(), std::size_t(sys::CALL_KINDS)) << w.what;
      const std::string new_text =
          w.append ? old_text_ + std::string(w.length, 'n') : std::string(w.length, 'n');
      const bool fresh = std::strcmp(w.name, "new") == 0;
      int64_t tried = 0;
      for (int kind = 0; kind < sys::CALL_KINDS; ++kind) {
        for (int64_t n = 0; n < clean.made[kind]; ++n, ++tried) {
          chmod(".", 0755);
          make_file("old", old_text_);
          if (geteuid() == 0) chown("old", NOBODY, NOBODY);
          fs::remove("new");
          std::string at = std::string(w.what) + ", " + sigabbrev_np(signal) + " before " +
                           sys::name_of(sys::call(kind)) + " " + std::to_string(n);
          int status = write_in_child(w, kind, n, signal).status;
          chmod(".", 0755);
          std::string now = contents(w.name);
          bool old_left = fresh ? !fs::exists("new") : now == old_text_;
          check(status, old_left, !old_left && now == new_text, at + ": " +
                std::to_string(now.size()) + " bytes, status " + std::to_string(status));
          std::set<std::string> left = names();
          left.erase("new");
          EXPECT_EQ(left, std::set<std::string>{"old"}) << at;
        }
      }
      EXPECT_GT(tried, 5) << w.what;
    }
  }

  std::string old_text_;
};

TEST_F(InPlace, TheOldTextIsPutBackWhenTheWriteFails) {
  EXPECT_EXIT(
      {
        lose_the_folder();
        limit_file_size(4096);
        _exit(write_file("old", std::string(20000, 'n')));
      },
      testing::ExitedWithCode(EFBIG), "");
  EXPECT_EQ(contents("old"), old_text_);
  // Given up part way, too.
  EXPECT_EXIT(
      {
        lose_the_folder();
        {
          written_file f;
          if (!f.open("old", false)) _exit(1);
          std::fputs(std::string(20000, 'n').c_str(), f.stream);
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents("old"), old_text_);
  // A shorter text is cut to its length once it is whole.
  EXPECT_EXIT(
      {
        lose_the_folder();
        _exit(write_file("old", "new"));
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents("old"), "new");
  EXPECT_EQ(names(), std::set<std::string>{"old"});
}

// A signal that ends the program mid-write, whichever way the file is
// written: the old file is as it was and nothing is left beside it.
// The new text reaches the disk before the old text's tail is cut off, and
// the cut after it: a first sync that fails puts the old text back with no
// cut made, and a write that ends shorter syncs twice.
TEST_F(InPlace, TheNewTextIsSyncedBeforeTheCutAndTheCutAfter) {
  using sys::call;
  EXPECT_EXIT(
      {
        lose_the_folder();
        int64_t cuts = sys::calls_made(call::ftruncate);
        sys::fail_call_after(call::fdatasync, 0, EIO);
        if (write_file("old", "new") != EIO || sys::calls_made(call::ftruncate) != cuts) _exit(1);
        if (contents("old") != old_text_) _exit(2);
        int64_t syncs = sys::calls_made(call::fdatasync);
        if (write_file("old", "new") != 0) _exit(3);
        _exit(sys::calls_made(call::fdatasync) - syncs == 2 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents("old"), "new");
}

TEST_F(InPlace, ASignalThatEndsTheProgramUndoesTheWrite) {
  const struct {
    const char *what, *name;
    bool append, no_room;
  } ways[] = {{"beside", "old", false, false},
              {"a new name", "new", false, false},
              {"in place", "old", false, true},
              {"added to", "old", true, false}};
  for (int s : ending_signals) {
    struct sigaction now;
    sigaction(s, nullptr, &now);
    // An ignored signal ends nothing, and stays ignored.
    if (now.sa_handler == SIG_IGN) continue;
    for (const auto &way : ways) {
      EXPECT_EXIT(
          {
            if (way.no_room) lose_the_folder();
            written_file f;
            if (!f.open(way.name, way.append)) _exit(1);
            std::fputs(std::string(20000, 'n').c_str(), f.stream);
            std::fflush(f.stream);
            raise(s);
            _exit(2);
          },
          testing::KilledBySignal(s), "")
          << strsignal(s) << ", " << way.what;
      chmod(".", 0755);
      EXPECT_EQ(contents("old"), old_text_) << strsignal(s) << ", " << way.what;
      EXPECT_EQ(names(), std::set<std::string>{"old"}) << strsignal(s) << ", " << way.what;
    }
  }
}

// An ending signal that comes at any moment of a write, just before any of
// its calls (after the cut of a file written in place among them), leaves
// the old text or the whole new one, and nothing beside it.
TEST_F(InPlace, AnEndingSignalBeforeAnyCallLeavesTheOldTextOrTheNew) {
  every_call(SIGTERM, [](int status, bool old_left, bool new_there, const std::string &at) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << at;
    EXPECT_TRUE(old_left || new_there) << at;
  });
}

// The user's interrupt, up to the moment the new text takes the file's
// place, gives the write up and stays pending to stop the unit; after it
// the write has happened, and the interrupt is not taken for one that
// stopped it. Either way the report tells the truth.
TEST_F(InPlace, AnInterruptBeforeAnyCallGivesTheWriteUpOrIsTooLate) {
  every_call(SIGINT, [](int status, bool old_left, bool new_there, const std::string &at) {
    ASSERT_TRUE(WIFEXITED(status)) << at;
    int ended = WEXITSTATUS(status);
    EXPECT_TRUE((ended == INTERRUPTED && old_left) || (ended == FINISHED && new_there)) << at;
  });
}

// A fault at any moment of a write, which skips the writer, leaves no
// descriptor of it open and no write under way: its recovery point closes
// and frees what the writer held.
TEST_F(InPlace, AFaultBeforeAnyCallLeavesNothingOfTheWriteOpen) {
  every_call(FAULT, [](int status, bool old_left, bool new_there, const std::string &at) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == FAULTED) << at;
    EXPECT_TRUE(old_left || new_there) << at;
  });
  // A device, written or added to where it is.
  for (bool append : {false, true}) {
    const way device{"a device", "/dev/null", 20, append, false, true, false};
    outcome clean = write_in_child(device, -1, 0, FAULT);
    ASSERT_EQ(clean.made.size(), std::size_t(sys::CALL_KINDS));
    for (int kind = 0; kind < sys::CALL_KINDS; ++kind)
      for (int64_t n = 0; n < clean.made[kind]; ++n) {
        int status = write_in_child(device, kind, n, FAULT).status;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == FAULTED)
            << (append ? "added to " : "written to ") << "a device, a fault before "
            << sys::name_of(sys::call(kind)) << " " << n << ": status " << status;
      }
  }
}

#ifndef TAMRIN_ASAN
// A fault that skips the writers closes the descriptors of the writes it
// abandons, so that a session under a tight limit of descriptors can go on
// writing.
TEST_F(InPlace, AFaultClosesTheDescriptorsOfTheWritesItAbandons) {
  const struct {
    const char *what;
    bool append, no_room;
  } ways[] = {{"added to", true, false}, {"in place", false, true}};
  for (const auto &way : ways) {
    EXPECT_EXIT(
        {
          if (way.no_room) lose_the_folder();
          signals_for_running();
          int fd = -1;
          recover([&] {
            written_file f;
            if (!f.open("old", way.append)) _exit(1);
            fd = f.fd;
            std::fputs("half", f.stream);
            std::fflush(f.stream);
            raise(SIGSEGV);
          });
          _exit(fd >= 0 && fcntl(fd, F_GETFD) == -1 && errno == EBADF ? 0 : 2);
        },
        testing::ExitedWithCode(0), "SEGMENTATION VIOLATION")
        << way.what;
    chmod(".", 0755);
    EXPECT_EQ(contents("old"), old_text_) << way.what;
  }
}
#endif

TEST_F(Writing, DevicesAreWrittenInPlaceAndOpensFailAsFopenWould) {
  EXPECT_EQ(write_file("/dev/full", "x"), ENOSPC);
  EXPECT_EQ(write_file("/dev/null", "x"), 0);
  EXPECT_EQ(write_file("/dev/null", "x", true), 0);
  fs::create_directory("dir");
  for (const char *name : {"dir", "no/such/place", ""}) {
    EXPECT_EQ(write_file(name, "x"), -1) << name;
    EXPECT_EQ(write_file(name, "x", true), -1) << name;
  }
  EXPECT_EQ(names(), std::set<std::string>{"dir"});
}

}  // namespace
