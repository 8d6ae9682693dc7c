// The calls the file instructions make of the file system. Each is the
// system's own call, made again after an interruption that is not the
// user's: a call broken into by another signal's handler is no failure of
// the file. An interruption while the user's interrupt is pending fails the
// call with EINTR, so that the instruction stops. Test builds can make any
// one of them fail, as the allocation countdown makes an allocation fail.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace sys {

// The kinds of call a test can make fail, each counted apart: `open`
// counts open and openat, `stat` every stat, lstat and fstat, `link`
// linkat, `read` read and readlink. The first CALL_KINDS are the calls
// whose failure an instruction reports; `poll` only asks whether a read
// would wait, and a failed one is waited past.
enum class call : uint8_t {
  open,
  write,
  close,
  rename,
  fchmod,
  fchown,
  ftruncate,
  fdatasync,
  fsync,
  pread,
  read,
  stat,
  link,
  poll,
};
inline constexpr int CALL_KINDS = 13;
inline constexpr int ALL_CALL_KINDS = CALL_KINDS + 1;
// The call's name, as a test prints it.
const char *name_of(call kind);

int open(const char *path, int flags, mode_t mode = 0);
int openat(int folder, const char *path, int flags, mode_t mode = 0);
// One write, which may be short; write_fully loops.
ssize_t write(int fd, const void *buffer, std::size_t size);
// The descriptor is closed whatever the answer: an interrupted close has
// closed it, and answers 0. Otherwise -1 is a write that was lost.
int close(int fd);
int rename(const char *from, const char *to);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
int ftruncate(int fd, off_t length);
int fdatasync(int fd);
int fsync(int fd);
ssize_t pread(int fd, void *buffer, std::size_t size, off_t at);
ssize_t read(int fd, void *buffer, std::size_t size);
ssize_t readlink(const char *path, char *buffer, std::size_t size);
int stat(const char *path, struct stat *st);
int lstat(const char *path, struct stat *st);
int fstat(int fd, struct stat *st);
int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags);
int poll(struct pollfd *fds, nfds_t n, int timeout);

// Test builds: the call of `kind` after `calls` more of it fails with
// `error` (-1: none), once, before it is made (but a close, which closes
// the descriptor first, as a close that fails does). Every kind counts the
// calls made, failed ones included.
void fail_call_after(call kind, int64_t calls, int error);
// A second failure of the kind, as fail_call_after sets one, beside the
// one that fail_call_after set.
void also_fail_call_after(call kind, int64_t calls, int error);
int64_t calls_made(call kind);
// Test builds: the call of `kind` after `calls` more of it meets the
// signal `signal` first, as if it had come from outside at that moment;
// the call is then made, should the program live on. Once.
void signal_at_call_after(call kind, int64_t calls, int signal);
// No call is set to fail, nor a signal to come.
void fail_no_call();
// Test builds: arms the countdown from the environment, so that a whole
// session can meet a failing call: TAMRIN_FAIL_CALL=kind:n:error, such as
// "fdatasync:0:EIO" (the error by name or number), or a signal at a call,
// with a signal's name for the error ("ftruncate:0:SIGTERM"). SIGSTOP
// stops the program there, for a test that sends its own signal from
// outside at that point and lets it go on. Nothing elsewhere.
void fail_call_from_environment();
// The number of the signal named as in "SIGTERM"; 0 where the name is no
// signal's.
int signal_named(const char *name);

}  // namespace sys
