// Files written whole or not at all.
#include "files/writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "foundation/output.h"
#include "foundation/paths.h"

namespace {

// The stream's writer: what the descriptor takes, and the first error, as
// a stream on the descriptor would meet it.
ssize_t write_to(void *cookie, const char *buffer, std::size_t size) {
  auto *f = static_cast<written_file *>(cookie);
  int error = 0;
  std::size_t done = write_fully(f->fd, buffer, size, error);
  if (done < size && f->error == 0) f->error = error;
  return static_cast<ssize_t>(done);
}

// Some file systems tell of a lost write only when the file is closed.
int close_of(void *cookie) {
  auto *f = static_cast<written_file *>(cookie);
  int closed = ::close(f->fd);
  if (closed != 0 && f->error == 0) f->error = errno;
  f->fd = -1;
  return closed;
}

// The name of a new file beside its target: mkostemp fills the X's at
// random and takes no name that exists, so no other can be put there first.
constexpr char TEMPORARY_NAME[] = "/.tamrin-XXXXXX";

}  // namespace

bool written_file::open(const char *name, bool append) {
  if (append) {
    fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } else {
    struct stat before;
    bool existed = ::stat(name, &before) == 0;
    // The open that fopen's "w" makes, but the truncation: what may not be
    // written fails here, and a name not taken yet gets the permissions
    // it always got.
    fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0) give_up();
    // A regular file with no room beside it is written in place, emptied
    // first as "w" empties it.
    if (fd >= 0 && S_ISREG(st.st_mode) && !beside(name, st, existed) && ::ftruncate(fd, 0) != 0)
      give_up();
  }
  if (fd < 0) return false;
  stream = fopencookie(this, "w", cookie_io_functions_t{nullptr, write_to, nullptr, close_of});
  if (stream != nullptr) return true;
  give_up();
  return false;
}

// Puts a new file beside the regular file the descriptor holds, and takes
// it for the descriptor. False when there is no room for one (a directory
// that cannot be written, a path too long), and then the file is written
// where it is, as it always was.
bool written_file::beside(const char *name, const struct stat &st, bool existed) {
  std::string where;
  struct stat now;
  // The name is resolved as the path rule resolved it; the file found
  // there must be the one that was opened.
  if (!resolved_path(name, where) || ::stat(where.c_str(), &now) != 0 ||
      now.st_dev != st.st_dev || now.st_ino != st.st_ino)
    return false;
  std::string made = where.substr(0, where.rfind('/')) + TEMPORARY_NAME;
  int t = mkostemp(made.data(), O_CLOEXEC);
  if (t < 0) return false;
  // The new file keeps what the old one had: its owner and group where the
  // system lets them be given (else it is the writer's own, as any new
  // file is), then its permissions.
  if (st.st_uid != geteuid() || st.st_gid != getegid()) {
    [[maybe_unused]] bool given = ::fchown(t, st.st_uid, st.st_gid) == 0 ||
                                  ::fchown(t, static_cast<uid_t>(-1), st.st_gid) == 0;
  }
  if (::fchmod(t, st.st_mode & 0777) != 0) {
    ::close(t);
    ::unlink(made.c_str());
    return false;
  }
  ::close(fd);
  fd = t;
  temporary = std::move(made);
  target = std::move(where);
  created = !existed;
  created_device = st.st_dev;
  created_inode = st.st_ino;
  return true;
}

void written_file::open_standard_output() {
  // The verdict is on this write alone: a loss before it has been reported
  // already.
  std::fflush(stdout);
  std::clearerr(stdout);
  stream = stdout;
}

int written_file::finish() {
  FILE *s = stream;
  stream = nullptr;
  if (s == nullptr) return EBADF;
  if (s == stdout) {
    bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    return lost ? output_error() : 0;
  }
  bool lost = std::fflush(s) != 0 || std::ferror(s) != 0;
  lost = std::fclose(s) != 0 || lost;
  if (lost && error == 0) error = EIO;
  if (error == 0 && !temporary.empty() && std::rename(temporary.c_str(), target.c_str()) != 0)
    error = errno;
  if (error == 0) {
    temporary.clear();
    created = false;
  }
  int why = error;
  give_up();
  return why;
}

void written_file::give_up() {
  if (stream != nullptr && stream != stdout) std::fclose(stream);
  stream = nullptr;
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (!temporary.empty()) ::unlink(temporary.c_str());
  temporary.clear();
  // A target this write made is removed only while it is still that file.
  struct stat now;
  if (created && ::stat(target.c_str(), &now) == 0 && now.st_dev == created_device &&
      now.st_ino == created_inode)
    ::unlink(target.c_str());
  created = false;
}

written_file::~written_file() { give_up(); }
