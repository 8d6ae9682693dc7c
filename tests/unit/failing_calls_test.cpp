// Every call the file instructions make of the file system fails in turn,
// with each error that call can meet: for every writer over a file it
// replaces, over a name not taken yet (with and without files that have no
// name), over a file it writes in place with a shorter and a longer text
// and over a mount point, for the adders and for the readers. Whatever fails, the target
// holds its old bytes or the whole new text, the folder holds nothing new,
// an error with its number is reported exactly when the new text is not
// there, the stack is as the instruction leaves it, and a later unit runs.
// Then the looks of the path rule that fail, which are the open's failure,
// a fault while a file is read, and OPEN's open.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/input.h"
#include "foundation/paths.h"
#include "foundation/syscalls.h"
#include "foundation/unfinished.h"
#include "running_support.h"

namespace {

namespace fs = std::filesystem;
using sys::call;

// Root writes in place as this user, in a folder that it cannot write.
constexpr uid_t NOBODY = 65534;
constexpr mode_t OLD_MODE = 0640;
constexpr const char *TARGET = "f";

// Runs in a folder of its own, which is the tree file names keep to.
class FailingCalls : public Running {
 protected:
  void SetUp() override {
    Running::SetUp();
    // The sweep syncs thousands of files, which cost nothing in memory.
    std::error_code no;
    fs::path in = access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm", no)
                      ? fs::path("/dev/shm")
                      : fs::temp_directory_path();
    std::string pattern = (in / "tamrin-calls-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Searchable by the user who writes in place.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    record_starting_directory();
    mask_ = umask(022);
  }
  void TearDown() override {
    sys::fail_no_call();
    Running::TearDown();
    umask(mask_);
    fs::current_path(previous_);
    record_starting_directory();
    fs::remove_all(dir_);
  }

  static void make_file(const char *name, const std::string &text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
  }
  // What the folder holds, hidden names too.
  static std::set<std::string> names(const fs::path &in = ".") {
    std::set<std::string> all;
    for (const auto &e : fs::directory_iterator(in)) all.insert(e.path().filename().string());
    return all;
  }
  static int descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }

  fs::path dir_, previous_;
  mode_t mask_ = 0;
};

// ---- The sweep -----------------------------------------------------------------

constexpr call KINDS[] = {call::open,  call::write,     call::close,     call::rename, call::fchmod,
                          call::fchown, call::ftruncate, call::fdatasync, call::fsync,
                          call::pread, call::read,      call::stat,      call::link};

// The errors a call of the kind can meet. An interrupted call (EINTR) is
// made again, and must leave no trace; an open refused as not supported is
// a file system that makes no file without a name.
std::vector<int> errors_of(call kind) {
  switch (kind) {
    case call::open: return {EACCES, EMFILE, ENOSPC, EDQUOT, EIO, EOPNOTSUPP, EINTR};
    case call::write:
    case call::close:
    case call::fdatasync:
    case call::fsync: return {EIO, ENOSPC, EDQUOT, EINTR};
    // A file that cannot be replaced, as a mount point, is written where it is.
    case call::rename: return {EIO, ENOSPC, EDQUOT, EACCES, EBUSY, EINTR};
    case call::link: return {EIO, ENOSPC, EDQUOT, EPERM, EINTR};
    case call::fchmod:
    case call::fchown:
    case call::ftruncate: return {EIO, EPERM, EINTR};
    case call::stat: return {EIO, EACCES, EINTR};
    case call::pread:
    case call::read: return {EIO, EINTR};
    // Only a read asks whether it would wait.
    case call::poll: return {};
  }
  return {};
}

// Which of `count` calls are made to fail: every one of a short run; of a
// long one (the writes of a large value, which all take one way) the first
// and the last few and some between.
std::vector<int64_t> sampled(int64_t count) {
  constexpr int64_t ENDS = 3, BETWEEN = 3;
  std::vector<int64_t> n;
  if (count <= 2 * ENDS + BETWEEN) {
    for (int64_t i = 0; i < count; ++i) n.push_back(i);
    return n;
  }
  for (int64_t i = 0; i < ENDS; ++i) n.push_back(i);
  for (int64_t j = 1; j <= BETWEEN; ++j) n.push_back(ENDS + j * (count - 2 * ENDS) / (BETWEEN + 1));
  for (int64_t i = count - ENDS; i < count; ++i) n.push_back(i);
  return n;
}

struct counts {
  int64_t of[sys::CALL_KINDS];
};
counts calls_now() {
  counts c{};
  for (call k : KINDS) c.of[static_cast<int>(k)] = sys::calls_made(k);
  return c;
}

enum class place : uint8_t {
  replaced,          // a file replaced by a new one beside it
  fresh,             // a name not taken yet
  in_place_shorter,  // a folder the writer may not write: the file is written where it is
  in_place_longer,
  read,
  mount_point,  // a file no rename can replace: the text beside it is copied over it
};
const char *const PLACE_NAMES[] = {"over_a_file",     "a_new_name", "in_place_shorter",
                                   "in_place_longer", "a_file",     "over_a_mount_point"};

struct situation {
  const char *word;  // the instruction
  int opened, lost;  // its numbers for a file not opened and for a write lost
  place where;
  bool named;  // the file system makes no file without a name
  bool adds;   // APPEND, TEXTAPPEND
};

std::string name_of(const situation &s) {
  return std::string(s.word) + "_" + PLACE_NAMES[static_cast<int>(s.where)] +
         (s.named ? "_named" : "");
}
void PrintTo(const situation &s, std::ostream *out) { *out << name_of(s); }

bool in_place(const situation &s) {
  return s.where == place::in_place_shorter || s.where == place::in_place_longer;
}

// The kinds of call that tell the instruction its file failed: of each, a
// failure of one call at least must be reported. A close that is made to
// fail has closed, and a sync made to fail loses nothing, so that a writer
// that did not look at their answers would still leave the new text.
std::vector<call> telling(const situation &s) {
  if (s.where == place::read) return {call::open, call::read};
  std::vector<call> kinds{call::write, call::close};
  // A new name that no file beside can take is made where it is.
  if (s.where != place::fresh || s.adds) kinds.push_back(call::open);
  if (s.adds) return kinds;
  if (s.where == place::mount_point) {
    for (call kind : {call::fsync, call::link, call::pread, call::fdatasync}) kinds.push_back(kind);
    return kinds;
  }
  if (in_place(s)) {
    kinds.push_back(call::pread);
    kinds.push_back(call::fdatasync);
    if (s.where == place::in_place_shorter) kinds.push_back(call::ftruncate);
    return kinds;
  }
  kinds.push_back(call::fsync);
  if (!s.named) kinds.push_back(call::link);
  if (s.named || s.where == place::replaced) kinds.push_back(call::rename);
  return kinds;
}

// The value written, long enough for a long run of writes (shorter under
// the sanitizers, which slow the writing of its text, and still many); the
// old text lies between its length and the short one's.
#ifdef TAMRIN_ASAN
constexpr const char *LARGE = "4000 INTERVAL";
#else
constexpr const char *LARGE = "20000 INTERVAL";
#endif
constexpr const char *SHORT = "(1 2 3)";
const std::string OLD_TEXT = std::string(7999, 'o') + "\n";
// Program text of two values, which takes several reads.
const std::string READ_TEXT = "'" + std::string(30000, 'x') + "' 7 .\n";

// What a run left.
struct seen {
  bool exists = false;
  std::string text;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::set<std::string> names;
  std::string stack, err;
};

bool same_file(const seen &a, const seen &b) {
  return a.mode == b.mode && a.owner == b.owner && a.group == b.group;
}

std::string error_name(int error) {
  const char *name = strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

class EveryCallFails : public FailingCalls, public testing::WithParamInterface<situation> {
 protected:
  // Where the file is written in place, the sweep runs as another user, in
  // a child that sends back what it found.
  void sweep() {
    const situation &s = GetParam();
    if (in_place(s)) {
      make_file(TARGET, OLD_TEXT);
      if (geteuid() == 0) {
        ASSERT_EQ(chown(TARGET, NOBODY, NOBODY), 0);
      }
      sweep_in_a_child(s);
      if (IsSkipped()) return;
    } else {
      sweep_here(s);
    }
    std::size_t shown = 0;
    for (const std::string &p : problems_)
      if (++shown <= 30) ADD_FAILURE() << p;
    EXPECT_EQ(problems_.size(), 0u) << "problems in all";
    std::printf("%ld runs\n", static_cast<long>(runs_));
  }

 private:
  void sweep_in_a_child(const situation &s) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(channel[0]);
      bool lost = geteuid() == 0 ? setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 ||
                                       setuid(NOBODY) != 0
                                 : chmod(".", 0555) != 0;
      // No runs at all: the folder stays one that the writer may write.
      if (lost)
        runs_ = -1;
      else
        sweep_here(s);
      std::string all = std::to_string(runs_) + '\0';
      for (const std::string &p : problems_) all += p + '\0';
      for (std::size_t done = 0; done < all.size();) {
        ssize_t w = ::write(channel[1], all.data() + done, all.size() - done);
        if (w <= 0) _exit(3);
        done += static_cast<std::size_t>(w);
      }
      _exit(0);
    }
    close(channel[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t r; (r = ::read(channel[0], buffer, sizeof buffer)) != 0;)
      if (r > 0) all.append(buffer, static_cast<std::size_t>(r));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    chmod(".", 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    std::size_t at = all.find('\0');
    ASSERT_NE(at, std::string::npos);
    runs_ = std::stoll(all.substr(0, at));
    if (runs_ < 0) GTEST_SKIP() << "the writer cannot be kept from writing the folder here";
    for (std::size_t next; (next = all.find('\0', ++at)) != std::string::npos; at = next)
      problems_.push_back(all.substr(at, next - at));
  }

  // A clean run first, which counts the calls of each kind and gives the
  // new text; then a run for each call to fail and each error.
  void sweep_here(const situation &s) {
    base_ = names();
    base_.erase(TARGET);
    if (s.named) tmpfile_open_ = find_tmpfile_open(s);
    prepare(s);
    before_ = observe();
    int fds = descriptors();
    counts start = calls_now();
    arm(s, call::open, -1, 0);
    run_text(unit(s));
    sys::fail_no_call();
    counts made = calls_now();
    clean_ = observe();
    std::string what = name_of(s) + ", a clean run: ";
    if (!clean_.err.empty()) problems_.push_back(what + "failed: " + clean_.err);
    if (s.where != place::read && clean_.text == before_.text)
      problems_.push_back(what + "wrote nothing new");
    if (s.where != place::fresh && !same_file(clean_, before_))
      problems_.push_back(what + "the file's permissions or owner changed");
    later_unit_runs(what, fds);
    clear_stack();
    blocks_ = live_blocks();
    for (call kind : KINDS) {
      int k = static_cast<int>(kind);
      // Its one rename is the one refused.
      if (s.where == place::mount_point && kind == call::rename) continue;
      for (int64_t n : sampled(made.of[k] - start.of[k])) {
        if (s.named && kind == call::open && n == tmpfile_open_) continue;
        for (int error : errors_of(kind)) one_case(s, kind, n, error, fds);
      }
    }
    for (call kind : telling(s))
      if (!told_[static_cast<int>(kind)])
        problems_.push_back(name_of(s) + ": no failed " + sys::name_of(kind) + " call is reported");
  }

  static std::string unit(const situation &s) { return quoted_target() + " " + s.word + " ."; }
  static std::string quoted_target() { return std::string("'") + TARGET + "'"; }

  // The open of the file with no name: the one whose refusal as not
  // supported leaves a write that succeeds and links nothing.
  int64_t find_tmpfile_open(const situation &s) {
    constexpr int OPEN = static_cast<int>(call::open), LINK = static_cast<int>(call::link);
    prepare(s);
    counts start = calls_now();
    run_text(unit(s));
    int64_t opens = calls_now().of[OPEN] - start.of[OPEN];
    for (int64_t k = 0; k < opens; ++k) {
      prepare(s);
      sys::fail_call_after(call::open, k, EOPNOTSUPP);
      start = calls_now();
      run_text(unit(s));
      sys::fail_no_call();
      if (err.empty() && calls_now().of[LINK] == start.of[LINK]) return k;
    }
    problems_.push_back(name_of(s) + ": no open of a file with no name");
    return -1;
  }

  // The target with its old text (none for a name not taken yet), nothing
  // else new in the folder, and the value on the stack.
  void prepare(const situation &s) {
    std::error_code ignored;
    for (const std::string &n : names())
      if (n != TARGET && base_.count(n) == 0) fs::remove_all(n, ignored);
    if (s.where == place::fresh) {
      ::unlink(TARGET);
    } else {
      make_file(TARGET, s.where == place::read ? READ_TEXT : OLD_TEXT);
      chmod(TARGET, OLD_MODE);
    }
    clear_stack();
    if (s.where == place::read) {
      run_text("'mark' .");
    } else {
      const char *value = s.where == place::in_place_shorter ? SHORT : LARGE;
      run_text(std::string(value) + " @v SET v .");
    }
    at_start_ = picture();
  }

  void arm(const situation &s, call kind, int64_t n, int error) {
    sys::fail_no_call();
    // An interrupted open made again before it is one open more.
    bool again = kind == call::open && error == EINTR && n >= 0 && n < tmpfile_open_;
    if (s.named) sys::fail_call_after(call::open, tmpfile_open_ + (again ? 1 : 0), EOPNOTSUPP);
    if (s.where == place::mount_point) sys::fail_call_after(call::rename, 0, EBUSY);
    if (n < 0) return;
    if (s.named && kind == call::open)
      sys::also_fail_call_after(kind, n, error);
    else
      sys::fail_call_after(kind, n, error);
  }

  seen observe() const {
    seen o;
    struct stat st {};
    o.exists = ::stat(TARGET, &st) == 0;
    if (o.exists) {
      std::ifstream in(TARGET, std::ios::binary);
      o.text.assign(std::istreambuf_iterator<char>(in), {});
      o.mode = st.st_mode & 07777;
      o.owner = st.st_uid;
      o.group = st.st_gid;
    }
    o.names = names();
    o.stack = picture();
    o.err = err;
    return o;
  }

  void one_case(const situation &s, call kind, int64_t n, int error, int fds) {
    ++runs_;
    prepare(s);
    arm(s, kind, n, error);
    run_text(unit(s));
    sys::fail_no_call();
    seen o = observe();
    if (error == EIO && !o.err.empty()) told_[static_cast<int>(kind)] = true;
    std::string what = name_of(s) + ", " + sys::name_of(kind) + " call " + std::to_string(n) +
                       " failing with " + error_name(error) + ": ";
    std::size_t found = problems_.size();
    auto problem = [&](const std::string &p) { problems_.push_back(what + p); };

    if (error == EINTR && !o.err.empty()) problem("an interrupted call was not made again");
    if (o.err.empty()) {
      if (o.exists != clean_.exists || o.text != clean_.text)
        problem(o.exists ? "no error, and not the new text" : "no error, and no file");
      if (o.names != clean_.names) problem("the folder holds other names than a clean run leaves");
      if (o.stack != clean_.stack) problem("the stack is not what a clean run leaves");
      if (o.exists && !same_file(o, clean_))
        problem("the file's permissions or owner are not a clean run's");
    } else {
      if (o.exists != before_.exists || o.text != before_.text)
        problem(o.exists ? "an error, and not the old text" : "an error, and no file");
      if (o.names != before_.names) problem("the folder holds names it did not hold");
      if (o.exists && before_.exists && !same_file(o, before_))
        problem("the file's permissions or owner changed");
      // A failure leaves the name on the stack before the file is open,
      // and takes it off once it is; a writer leaves its value. The unit
      // that READ read whole before the read that failed has run.
      std::string named = at_start_ + (at_start_.empty() ? "" : " ") + quoted_target();
      bool stack_right = o.stack == named;
      if (s.where != place::read) stack_right = stack_right || o.stack == clean_.stack;
      if (std::strcmp(s.word, "READ") == 0)
        stack_right = stack_right || o.stack == at_start_ || o.stack == clean_.stack;
      if (!stack_right) problem("the stack is not as a failure leaves it");
      check_report(s, o.err, kind, error, problem);
    }
    later_unit_runs(what, fds);
    clear_stack();
    if (live_blocks() != blocks_) problem("blocks left behind");
    if (problems_.size() > found && o.err.size() < 400) problems_.back() += "; reported:" + o.err;
  }

  // The number first, then the instruction, and the system's reason where
  // the instruction gives one: the reason the call failed with.
  template <class Problem>
  void check_report(const situation &s, const std::string &text, call kind, int error,
                    Problem problem) {
    static const std::regex report(
        "\n([0-9]+) - [^\n]*\n\nInstruction:\n \\. OPERATOR:\t\t([A-Z]+)(\n([^\n]*))?");
    std::smatch m;
    if (!std::regex_match(text, m, report)) return problem("not one report of an error");
    int number = std::stoi(m[1]);
    // A look that the path rule may not take finds nothing there for this
    // user: the name is refused.
    bool refused = kind == call::stat && error == EACCES && number == 720;
    if (number != s.opened && number != s.lost && !refused) problem("reported as " + m[1].str());
    if (m[2] != s.word) problem("reported for " + m[2].str());
    if (m[3].matched && m[4] != std::strerror(error)) problem("the reason given is " + m[4].str());
  }

  void later_unit_runs(const std::string &what, int fds) {
    if (unfinished_count() != 0) problems_.push_back(what + "a write is left under way");
    if (pending_signal != 0) problems_.push_back(what + "a signal is left pending");
    if (descriptors() != fds) problems_.push_back(what + "descriptors left open");
    run_text("1 2 ADD .");
    if (!err.empty() || top_ == &stack_[0] || stack_text::show(*top_) != "3")
      problems_.push_back(what + "a later unit did not run: " + err);
  }

  std::set<std::string> base_;
  int64_t tmpfile_open_ = -1;
  std::string at_start_;
  seen before_, clean_;
  int64_t blocks_ = 0;
  int64_t runs_ = 0;
  bool told_[sys::CALL_KINDS] = {};
  std::vector<std::string> problems_;
};

TEST_P(EveryCallFails, InTurn) { sweep(); }

std::vector<situation> situations() {
  struct instruction {
    const char *word;
    int opened, lost;
  };
  const instruction writers[] = {{"WRITE", 711, 711},  {"TEXTWRITE", 712, 711}, {"SAVE", 713, 713},
                                 {"REMEMBER", 726, 726}, {"DUMPSTACK", 723, 723}};
  std::vector<situation> all;
  for (const instruction &w : writers) {
    for (place where : {place::replaced, place::fresh})
      for (bool named : {false, true}) all.push_back({w.word, w.opened, w.lost, where, named, false});
    for (place where : {place::in_place_shorter, place::in_place_longer, place::mount_point})
      all.push_back({w.word, w.opened, w.lost, where, false, false});
  }
  for (const char *word : {"APPEND", "TEXTAPPEND"})
    for (place where : {place::replaced, place::fresh}) all.push_back({word, 712, 705, where, false, true});
  for (const char *word : {"READ", "TEXTREAD", "LOAD"})
    all.push_back({word, 710, 710, place::read, false, false});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Sweep, EveryCallFails, testing::ValuesIn(situations()),
                         [](const testing::TestParamInfo<situation> &info) {
                           return name_of(info.param);
                         });

// ---- Interrupted calls -----------------------------------------------------------

// A call that another signal's handler broke into is made again; one broken
// into while the user's interrupt is pending fails, so that an instruction
// that waits on a FIFO stops. A close has closed its descriptor whatever it
// answers, and an interrupted one answers that it did.
TEST_F(FailingCalls, AnInterruptedCallIsMadeAgainUnlessTheUserInterrupted) {
  make_file("f", "text");
  ASSERT_EQ(symlink("f", "ln"), 0);
  int fd = ::open("f", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char byte = 0;
  char path[16];
  struct stat st;
  auto opened = [](int d) {
    int why = errno;
    if (d >= 0) ::close(d);
    errno = why;
    return static_cast<long>(d);
  };
  auto linked = [](int r) {
    if (r == 0) ::unlink("g");
    return static_cast<long>(r);
  };
  const struct {
    const char *what;
    call kind;
    std::function<long()> make;
  } calls[] = {
      {"open", call::open, [&] { return opened(sys::open("f", O_RDONLY | O_CLOEXEC)); }},
      {"openat", call::open, [&] { return opened(sys::openat(AT_FDCWD, "f", O_RDONLY | O_CLOEXEC)); }},
      {"write", call::write, [&] { return static_cast<long>(sys::write(fd, "x", 1)); }},
      {"rename", call::rename, [] { return static_cast<long>(sys::rename("f", "f")); }},
      {"fchmod", call::fchmod, [&] { return static_cast<long>(sys::fchmod(fd, 0644)); }},
      {"fchown", call::fchown, [&] { return static_cast<long>(sys::fchown(fd, geteuid(), getegid())); }},
      {"ftruncate", call::ftruncate, [&] { return static_cast<long>(sys::ftruncate(fd, 4)); }},
      {"fdatasync", call::fdatasync, [&] { return static_cast<long>(sys::fdatasync(fd)); }},
      {"fsync", call::fsync, [&] { return static_cast<long>(sys::fsync(fd)); }},
      {"pread", call::pread, [&] { return static_cast<long>(sys::pread(fd, &byte, 1, 0)); }},
      {"read", call::read, [&] { return static_cast<long>(sys::read(fd, &byte, 1)); }},
      {"readlink", call::read, [&] { return static_cast<long>(sys::readlink("ln", path, sizeof path)); }},
      {"stat", call::stat, [&] { return static_cast<long>(sys::stat("f", &st)); }},
      {"lstat", call::stat, [&] { return static_cast<long>(sys::lstat("ln", &st)); }},
      {"fstat", call::stat, [&] { return static_cast<long>(sys::fstat(fd, &st)); }},
      {"linkat", call::link, [&] { return linked(sys::linkat(AT_FDCWD, "f", AT_FDCWD, "g", 0)); }},
  };
  for (const auto &c : calls) {
    for (int pending : {0, SIGINT}) {
      SCOPED_TRACE(std::string(c.what) + (pending != 0 ? ", the user's interrupt pending" : ""));
      int64_t before = sys::calls_made(c.kind);
      sys::fail_call_after(c.kind, 0, EINTR);
      pending_signal = pending;
      long answer = c.make();
      int why = errno;
      pending_signal = 0;
      sys::fail_no_call();
      if (pending == 0) {
        EXPECT_GE(answer, 0) << std::strerror(why);
        EXPECT_EQ(sys::calls_made(c.kind) - before, 2);
      } else {
        EXPECT_EQ(answer, -1);
        EXPECT_EQ(why, EINTR);
        EXPECT_EQ(sys::calls_made(c.kind) - before, 1);
      }
    }
  }
  for (int pending : {0, SIGINT}) {
    int spare = ::dup(fd);
    ASSERT_GE(spare, 0);
    sys::fail_call_after(call::close, 0, EINTR);
    pending_signal = pending;
    EXPECT_EQ(sys::close(spare), 0);
    pending_signal = 0;
    sys::fail_no_call();
    EXPECT_EQ(fcntl(spare, F_GETFD), -1);
  }
  ::close(fd);
}

// ---- The calls of a write ----------------------------------------------------

// A writer hands the file system its text in large pieces, however many
// lines it holds: SAVE its bindings and then its stack, every other writer
// its whole text at once, a hundred thousand bytes and more.
TEST_F(FailingCalls, AWriterWritesManyLinesInOneCall) {
  std::string bindings, values;
  for (int i = 0; i < 200; ++i) bindings += std::to_string(i) + " @v" + std::to_string(i) + " SET ";
  for (int i = 0; i < 20; ++i) values += std::to_string(i) + " ";
  run_text(bindings + "MONADIC 1 ADD FUNCTIONEND @f SET (12 INTERVAL) (3 4) RESHAPE @m SET .");
  ASSERT_EQ(err, "");
  const struct {
    const char *word;
    std::string unit;
    int64_t calls;
  } writers[] = {
      {"SAVE", values + "'s.tam' SAVE .", 2},
      {"REMEMBER", "'r.tam' REMEMBER .", 1},
      {"DUMPSTACK", values + "'d.tam' DUMPSTACK .", 1},
      {"TEXTWRITE", "m 't.txt' TEXTWRITE .", 1},
      {"TEXTAPPEND", "m 't.txt' TEXTAPPEND .", 1},
      {"WRITE", "f 'w.tam' WRITE .", 1},
      {"WRITE, a long text", "20000 INTERVAL 'w.tam' WRITE .", 1},
      {"APPEND", "f 'w.tam' APPEND .", 1},
  };
  for (const auto &w : writers) {
    SCOPED_TRACE(w.word);
    clear_stack();
    int64_t before = sys::calls_made(call::write);
    run_text(w.unit);
    EXPECT_EQ(err, "");
    EXPECT_EQ(sys::calls_made(call::write) - before, w.calls);
  }
  std::ifstream saved("s.tam");
  std::string text(std::istreambuf_iterator<char>(saved), {});
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 200);
}

// ---- The path rule ---------------------------------------------------------------

// A file system that fails while the path rule looks at a name is no
// refusal of the name: the instruction cannot open its file, and says why.
// A look broken into by a signal is taken again.
TEST_F(FailingCalls, ALookOfThePathRuleThatFailsIsTheOpensFailure) {
  fs::create_directory("sub");
  fs::create_directory_symlink("sub", "ln");
  const char *name = "ln/f";
  struct instruction {
    const char *unit;
    int number;
  };
  const instruction cases[] = {
      {"'ln/f' READ .", 710},         {"'ln/f' TEXTREAD .", 710},   {"'ln/f' LOAD .", 710},
      {"5 'ln/f' WRITE .", 711},      {"'ln/f' SAVE .", 713},       {"'ln/f' REMEMBER .", 726},
      {"5 'ln/f' DUMPSTACK .", 723},  {"5 'ln/f' APPEND .", 712},   {"5 'ln/f' TEXTWRITE .", 712},
      {"5 'ln/f' TEXTAPPEND .", 712}, {"'ln/f' 0 OPEN CLOSE .", 712},
  };
  // The looks the rule takes at the name: each component, the link's text,
  // and each folder up to the starting one.
  counts start = calls_now();
  ASSERT_EQ(checkpath(name), 1);
  counts made = calls_now();
  for (call kind : {call::stat, call::read}) {
    int64_t looks = made.of[static_cast<int>(kind)] - start.of[static_cast<int>(kind)];
    ASSERT_GT(looks, 0) << sys::name_of(kind);
    for (const instruction &c : cases) {
      for (int64_t n = 0; n < looks; ++n) {
        SCOPED_TRACE(std::string(c.unit) + ", " + sys::name_of(kind) + " call " + std::to_string(n));
        make_file("sub/f", "1 .\n");
        clear_stack();
        sys::fail_call_after(kind, n, EIO);
        run_text(c.unit);
        sys::fail_no_call();
        EXPECT_TRUE(reported(c.number)) << err;
        EXPECT_TRUE(err.ends_with("\nInput/output error")) << err;
        EXPECT_EQ(err.find("720"), std::string::npos) << err;
        EXPECT_EQ(names(), (std::set<std::string>{"sub", "ln"}));
        EXPECT_EQ(names("sub"), std::set<std::string>{"f"});

        clear_stack();
        sys::fail_call_after(kind, n, EINTR);
        run_text(c.unit);
        sys::fail_no_call();
        EXPECT_EQ(err, "");
      }
    }
  }
}

// A fault while an instruction reads a file, which skips its reader,
// leaves no descriptor of it open: the recovery point closes the stream.
TEST_F(FailingCalls, AFaultWhileAFileIsReadClosesIt) {
  make_file("r.tam", READ_TEXT);
  for (const char *word : {"READ", "TEXTREAD", "LOAD"}) {
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(FAULT, fault_jump);
      int fds = descriptors();
      std::size_t readers = open_readers();
      sys::signal_at_call_after(call::read, 0, FAULT);
      run_text(std::string("'r.tam' ") + word + " .");
      _exit(descriptors() == fds && open_readers() == readers ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << word << ": status " << status;
  }
}

// OPEN's open is a file call like the others: one that another signal
// broke into is made again, and one that fails is 712.
TEST_F(FailingCalls, OpenMakesAnInterruptedOpenAgain) {
  make_file("f", "1 .\n");
  constexpr int OPEN = static_cast<int>(call::open);
  for (const char *unit : {"'f' 0 OPEN CLOSE .", "'f' 0 OPEN 0 OPEN CLOSE ."}) {
    clear_stack();
    counts start = calls_now();
    run_text(unit);
    ASSERT_EQ(err, "") << unit;
    int64_t opens = calls_now().of[OPEN] - start.of[OPEN];
    ASSERT_GT(opens, 0) << unit;
    for (int64_t n = 0; n < opens; ++n) {
      for (int error : {EINTR, EIO}) {
        SCOPED_TRACE(std::string(unit) + ", open " + std::to_string(n) + " failing with " +
                     error_name(error));
        clear_stack();
        sys::fail_call_after(call::open, n, error);
        run_text(unit);
        sys::fail_no_call();
        if (error == EINTR)
          EXPECT_EQ(err, "");
        else
          EXPECT_TRUE(reported(712)) << err;
      }
    }
  }
}

}  // namespace
