#include "foundation/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/exception.h"
#include "foundation/texts.h"

namespace {

std::atomic<bool> lost{false};
std::atomic<bool> input_lost{false};
std::atomic<int> last_error{0};

// The line of a lost stream, `form`, with the reason. Written with the
// descriptor itself: the report must not go through the stream that
// failed, nor ever report a failure of its own.
void report(const char *form, int error) {
  char reason[128];
  const char *text = strerror_r(error, reason, sizeof reason);
  char line[256];
  int n = std::snprintf(line, sizeof line, form, text);
  if (n <= 0) return;
  std::size_t length = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                                 : sizeof line - 1;
  int ignored = 0;
  write_fully(STDERR_FILENO, line, length, ignored);
}

// The stream's writer. Returns how much was written; short of `size` the
// stream takes an error, as a stream on the descriptor would.
ssize_t write_out(void *, const char *buffer, std::size_t size) {
  int error = 0;
  std::size_t done = write_fully(STDOUT_FILENO, buffer, size, error);
  if (done < size) {
    last_error.store(error);
    if (!lost.exchange(true)) report(texts::standard_output_lost, error);
  }
  return static_cast<ssize_t>(done);
}

void take_if_closed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  // The lowest free number: `fd` itself, as the lower ones are taken.
  int taken = open("/dev/null", O_RDONLY);
  if (taken >= 0 && taken != fd) close(taken);
}

}  // namespace

std::size_t write_fully(int fd, const char *buffer, std::size_t size, int &error,
                        write_call write) {
  // The file instructions' own call makes a write that another signal
  // broke into again itself, and stops at the user's interrupt, which must
  // end a write that waits on a FIFO nobody reads; what undoes a write and
  // standard output go on whatever comes.
  bool stops = write != ::write;
  std::size_t done = 0;
  while (done < size) {
    if (stops && pending_signal != 0) {
      error = EINTR;
      break;
    }
    ssize_t w = write(fd, buffer + done, size - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR && !stops) continue;
    error = w < 0 ? errno : EIO;
    break;
  }
  return done;
}

void guard_standard_output() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) take_if_closed(fd);
  FILE *guarded = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_out, nullptr,
                                                                  nullptr});
  if (guarded == nullptr) return;
  // As the library buffers standard output: by lines for a terminal. The
  // buffer is there from the start, so that the first thing written, which
  // may be the report of memory running out, needs no memory.
  static char buffer[BUFSIZ];
  setvbuf(guarded, buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof buffer);
  std::fflush(stdout);
  stdout = guarded;
}

bool output_lost() { return lost.load(); }

int output_error() {
  int error = last_error.load();
  return error != 0 ? error : EIO;
}

void check_standard_input() {
  if (!std::ferror(stdin) || input_lost.exchange(true)) return;
  report(texts::standard_input_lost, errno != 0 ? errno : EIO);
}

int exit_status(int status) {
  std::fflush(stdout);
  return output_lost() || input_lost.load() ? 1 : status;
}
