#include "foundation/input.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>

#include "foundation/exception.h"

#if defined(__GLIBC__)
std::string_view held_bytes(FILE *stream) {
  return {stream->_IO_read_ptr, static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr)};
}
void take_held(FILE *stream, std::size_t n) { stream->_IO_read_ptr += n; }
#else
std::string_view held_bytes(FILE *) { return {}; }
void take_held(FILE *, std::size_t) {}
#endif

bool would_wait(FILE *stream) {
  pollfd f{fileno(stream), POLLIN, 0};
  return f.fd >= 0 && poll(&f, 1, 0) == 0;
}

bool interrupted_before_input(FILE *stream) {
  int fd = fileno(stream);
  if (fd < 0 || !held_bytes(stream).empty() || !would_wait(stream)) return false;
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
