// The file system's calls, made again after an interruption.
#include "foundation/syscalls.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/exception.h"

namespace sys {

namespace {

#ifdef TAMRIN_TEST_BUILD
// Read and changed by a signal handler's undoing too, so atomic. A kind
// holds two failures, so that a test can send a write down the way one
// failure opens and make a later call on that way fail too.
constexpr int FAILURES = 2;
// Calls are held as absolute numbers of the kind: with 5 made, a failure armed for 2 more is kept
// as 7, so calls 5 and 6 pass first.
struct countdown {
  std::atomic<int64_t> made{0};
  // The calls to fail, by their number among the kind's (the first is 0),
  // or -1 for none.
  std::atomic<int64_t> failing[FAILURES] = {-1, -1};
  std::atomic<int> error[FAILURES] = {0, 0};
  // The call before which a signal comes, or -1 for none.
  std::atomic<int64_t> signalled{-1};
  std::atomic<int> signal{0};
};
countdown counts[ALL_CALL_KINDS];
static_assert(std::atomic<int64_t>::is_always_lock_free, "read by a signal handler");

// Counts the call; true, with errno set, when it is one to fail.
bool fails(call kind) {
  countdown &c = counts[static_cast<int>(kind)];
  // The old count is this call's own number, so the first call is 0.
  int64_t n = c.made.fetch_add(1, std::memory_order_relaxed);
  int64_t at = n;
  // The exchange succeeds only for the call whose number is stored, and leaves -1 behind, so the
  // signal comes once. A mismatch overwrites `at` with the stored value, hence the copy of `n`.
  if (c.signalled.compare_exchange_strong(at, -1)) {
    // The handler runs inside raise and may change errno, which close, for one, still needs
    // afterwards.
    int saved = errno;
    ::raise(c.signal.load());
    errno = saved;
  }
  for (int i = 0; i < FAILURES; ++i) {
    int64_t at = n;
    if (c.failing[i].compare_exchange_strong(at, -1)) {
      errno = c.error[i].load();
      return true;
    }
  }
  return false;
}
#else
constexpr bool fails(call) { return false; }
#endif

// The user's interrupt stops a call; any other signal's handler only broke
// into it.
bool again() { return errno == EINTR && pending_signal == 0; }

// Runs one call until it succeeds or fails for good. An armed failure takes the place of the call,
// which is then not made. Each turn counts as a call: with EINTR armed at call 0 and no interrupt
// pending, turn 0 fails, and turn 1 is call 1 and reaches the system.
template <class Result, class Call>
Result made(call kind, Call c) {
  for (;;) {
    Result r = fails(kind) ? Result(-1) : c();
    if (r < 0 && again()) continue;
    return r;
  }
}

}  // namespace

// The names stand in the order of the enumeration, which indexes them; a new kind needs its name
// at the same place.
const char *name_of(call kind) {
  static const char *const names[ALL_CALL_KINDS] = {
      "open",      "write",     "close", "rename", "fchmod", "fchown", "ftruncate",
      "fdatasync", "fsync",     "pread", "read",   "stat",   "link",  "poll"};
  return names[static_cast<int>(kind)];
}

// The leading :: matters in these wrappers: a plain `open` here would find sys::open and call
// itself.
int open(const char *path, int flags, mode_t mode) {
  return made<int>(call::open, [&] { return ::open(path, flags, mode); });
}
int openat(int folder, const char *path, int flags, mode_t mode) {
  return made<int>(call::open, [&] { return ::openat(folder, path, flags, mode); });
}
// An interrupted write that answers -1 has sent nothing, so the same buffer and size can go again;
// a short count is returned as it is.
ssize_t write(int fd, const void *buffer, std::size_t size) {
  return made<ssize_t>(call::write, [&] { return ::write(fd, buffer, size); });
}
// Does not go through `made`: a second close could hit a number that another open has since been
// given. The real close comes before the count, so an armed failure still leaves the descriptor
// closed.
int close(int fd) {
  int r = ::close(fd);
  int why = errno;
  if (fails(call::close)) {
    r = -1;
    why = errno;
  }
  errno = why;
  // EINTR becomes 0 here even while the user's interrupt is pending, unlike in the other calls.
  return r < 0 && why == EINTR ? 0 : r;
}
int rename(const char *from, const char *to) {
  return made<int>(call::rename, [&] { return std::rename(from, to); });
}
int fchmod(int fd, mode_t mode) {
  return made<int>(call::fchmod, [&] { return ::fchmod(fd, mode); });
}
int fchown(int fd, uid_t owner, gid_t group) {
  return made<int>(call::fchown, [&] { return ::fchown(fd, owner, group); });
}
int ftruncate(int fd, off_t length) {
  return made<int>(call::ftruncate, [&] { return ::ftruncate(fd, length); });
}
int fdatasync(int fd) {
  return made<int>(call::fdatasync, [&] { return ::fdatasync(fd); });
}
int fsync(int fd) {
  return made<int>(call::fsync, [&] { return ::fsync(fd); });
}
ssize_t pread(int fd, void *buffer, std::size_t size, off_t at) {
  return made<ssize_t>(call::pread, [&] { return ::pread(fd, buffer, size, at); });
}
ssize_t read(int fd, void *buffer, std::size_t size) {
  return made<ssize_t>(call::read, [&] { return ::read(fd, buffer, size); });
}
ssize_t readlink(const char *path, char *buffer, std::size_t size) {
  return made<ssize_t>(call::read, [&] { return ::readlink(path, buffer, size); });
}
int stat(const char *path, struct stat *st) {
  return made<int>(call::stat, [&] { return ::stat(path, st); });
}
int lstat(const char *path, struct stat *st) {
  return made<int>(call::stat, [&] { return ::lstat(path, st); });
}
int fstat(int fd, struct stat *st) {
  return made<int>(call::stat, [&] { return ::fstat(fd, st); });
}
int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags) {
  return made<int>(call::link, [&] { return ::linkat(from_folder, from, to_folder, to, flags); });
}
// A repeated poll starts with the whole timeout again: 1000 ms broken into after 400 may wait 1400
// in all.
int poll(struct pollfd *fds, nfds_t n, int timeout) {
  return made<int>(call::poll, [&] { return ::poll(fds, n, timeout); });
}

// Compares what follows "SIG" with each signal's abbreviation: "SIGTERM" leaves "TERM" and gives
// SIGTERM's number. Numbers without an abbreviation answer null and are passed over.
int signal_named(const char *name) {
  if (std::strncmp(name, "SIG", 3) != 0) return 0;
  for (int s = 1; s < NSIG; ++s) {
    const char *abbreviation = sigabbrev_np(s);
    if (abbreviation != nullptr && std::strcmp(abbreviation, name + 3) == 0) return s;
  }
  return 0;
}

#ifdef TAMRIN_TEST_BUILD
namespace {
// Disarms the slot before changing its error and stores the call number last, so that a call never
// meets a new number with an old error. A negative `calls` leaves the slot disarmed.
void arm(call kind, int which, int64_t calls, int error) {
  countdown &c = counts[static_cast<int>(kind)];
  c.failing[which] = -1;
  c.error[which] = error;
  if (calls >= 0) c.failing[which] = c.made.load() + calls;
}
}  // namespace
// Clears the second slot too, so also_fail_call_after has to come after this call.
void fail_call_after(call kind, int64_t calls, int error) {
  arm(kind, 1, -1, 0);
  arm(kind, 0, calls, error);
}
void also_fail_call_after(call kind, int64_t calls, int error) { arm(kind, 1, calls, error); }
int64_t calls_made(call kind) { return counts[static_cast<int>(kind)].made.load(); }
void signal_at_call_after(call kind, int64_t calls, int signal) {
  countdown &c = counts[static_cast<int>(kind)];
  c.signalled = -1;
  c.signal = signal;
  if (calls >= 0) c.signalled = c.made.load() + calls;
}
// The counts of calls made stay as they are; later arming is relative to them.
void fail_no_call() {
  for (countdown &c : counts) {
    for (auto &f : c.failing) f = -1;
    c.signalled = -1;
  }
}
void fail_call_from_environment() {
  const char *set = std::getenv("TAMRIN_FAIL_CALL");
  if (set == nullptr) return;
  static const struct {
    const char *name;
    int error;
  } named[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
               {"EACCES", EACCES}, {"EPERM", EPERM},   {"EMFILE", EMFILE},
               {"EINTR", EINTR},   {"EROFS", EROFS},   {"EOPNOTSUPP", EOPNOTSUPP},
               {"EBUSY", EBUSY}};
  std::string text = set;
  // For "fdatasync:0:EIO" the colons are at 9 and 11. Without a first colon, npos + 1 wraps to 0
  // and the second search fails as well.
  std::size_t first = text.find(':'), second = text.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return;
  std::string kind = text.substr(0, first), error = text.substr(second + 1);
  // The conversion stops at the second colon.
  int64_t n = std::strtoll(text.c_str() + first + 1, nullptr, 10);
  // A number is taken directly; a name gives 0 here and is looked up in the table.
  int number = std::atoi(error.c_str());
  for (const auto &e : named)
    if (error == e.name) number = e.error;
  int signal = signal_named(error.c_str());
  // A kind that matches no name arms nothing.
  for (int k = 0; k < ALL_CALL_KINDS; ++k) {
    if (kind != name_of(static_cast<call>(k))) continue;
    if (signal != 0)
      signal_at_call_after(static_cast<call>(k), n, signal);
    else
      fail_call_after(static_cast<call>(k), n, number);
  }
}
#else
// Empty forms let callers build the same way outside test builds.
void fail_call_from_environment() {}
void fail_call_after(call, int64_t, int) {}
void also_fail_call_after(call, int64_t, int) {}
int64_t calls_made(call) { return 0; }
void signal_at_call_after(call, int64_t, int) {}
void fail_no_call() {}
#endif

}  // namespace sys
