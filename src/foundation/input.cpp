#include "foundation/input.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "foundation/exception.h"
#include "foundation/syscalls.h"

namespace {

// The reading streams' descriptors, kept where descriptor_of finds them:
// a stream of our own has none of the library's.
struct reader {
  int fd;
  FILE *stream;
  reader *next;
};
reader *readers = nullptr;

ssize_t read_from(void *cookie, char *buffer, std::size_t size) {
  return sys::read(static_cast<reader *>(cookie)->fd, buffer, size);
}

int seek_in(void *cookie, off64_t *at, int whence) {
  off64_t to = lseek64(static_cast<reader *>(cookie)->fd, *at, whence);
  if (to < 0) return -1;
  *at = to;
  return 0;
}

int close_reader(void *cookie) {
  auto *r = static_cast<reader *>(cookie);
  for (reader **link = &readers; *link != nullptr; link = &(*link)->next)
    if (*link == r) {
      *link = r->next;
      reader_count.fetch_sub(1, std::memory_order_relaxed);
      break;
    }
  int closed = sys::close(r->fd);
  delete r;
  return closed;
}

}  // namespace

std::atomic<std::size_t> reader_count{0};

FILE *reading_stream(int fd) {
  auto *r = new (std::nothrow) reader{fd, nullptr, readers};
  if (r == nullptr) return nullptr;
  r->stream = fopencookie(r, "r", cookie_io_functions_t{read_from, nullptr, seek_in, close_reader});
  if (r->stream == nullptr) {
    delete r;
    return nullptr;
  }
  readers = r;
  reader_count.fetch_add(1, std::memory_order_relaxed);
  return r->stream;
}

void close_readers_since(std::size_t count) {
  // Each reader is closed before its caller closes an older one, so the
  // newest are first in the list.
  while (open_readers() > count && readers != nullptr) std::fclose(readers->stream);
}

int descriptor_of(FILE *stream) {
  for (const reader *r = readers; r != nullptr; r = r->next)
    if (r->stream == stream) return r->fd;
  return fileno(stream);
}

int next_byte(FILE *stream) {
  for (;;) {
    errno = 0;
    int c = std::getc(stream);
    if (c != EOF || !std::ferror(stream) || errno != EINTR || pending_signal != 0) return c;
    std::clearerr(stream);
  }
}

#if defined(__GLIBC__)
std::string_view held_bytes(FILE *stream) {
  return {stream->_IO_read_ptr, static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr)};
}
void take_held(FILE *stream, std::size_t n) { stream->_IO_read_ptr += n; }
#else
std::string_view held_bytes(FILE *) { return {}; }
void take_held(FILE *, std::size_t) {}
#endif

namespace {
// Whether a read of `fd` would find bytes, its end or an error now. A look
// that the user's interrupt broke into is not known to be ready, so that
// the interrupt, already taken by its handler, is not waited past.
bool ready(int fd) {
  pollfd f{fd, POLLIN, 0};
  return sys::poll(&f, 1, 0) > 0;
}
}  // namespace

bool would_wait(FILE *stream) {
  int fd = descriptor_of(stream);
  return fd >= 0 && !ready(fd);
}

bool interrupted_before_input(FILE *stream) {
  int fd = descriptor_of(stream);
  if (fd < 0 || !held_bytes(stream).empty() || ready(fd)) return false;
  // The interrupts are held back while the flag is looked at and let
  // through only inside the wait, so that none falls between the look and
  // the wait and leaves the wait to go on.
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  bool interrupted = pending_signal != 0;
  while (!interrupted) {
    pollfd f{fd, POLLIN, 0};
    int n = ppoll(&f, 1, nullptr, &before);
    // Bytes, the end or an error: the read that follows tells which.
    if (n > 0 || (n < 0 && errno != EINTR)) break;
    interrupted = pending_signal != 0;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return interrupted;
}
