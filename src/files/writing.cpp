// Files written whole or not at all.
#include "files/writing.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/exception.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/syscalls.h"

namespace {

std::size_t write_file_fully(int fd, const char *buffer, std::size_t size, int &error) {
  return write_fully(fd, buffer, size, error, sys::write);
}

// A FIFO whose reader has gone answers a write with EPIPE and a SIGPIPE;
// the signal is held back and taken away, so that the write fails as a
// full disk fails it and the session goes on.
std::size_t write_to_pipe(int fd, const char *buffer, std::size_t size, int &error) {
  sigset_t broken, before;
  sigemptyset(&broken);
  sigaddset(&broken, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &broken, &before);
  std::size_t done = write_file_fully(fd, buffer, size, error);
  sigset_t pending;
  if (done < size && error == EPIPE && sigpending(&pending) == 0 &&
      sigismember(&pending, SIGPIPE) == 1) {
    timespec none{};
    sigtimedwait(&broken, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return done;
}

// The stream's writer: what the descriptor takes, and the first error, as
// a stream on the descriptor would meet it.
ssize_t write_to(void *cookie, const char *buffer, std::size_t size) {
  auto *f = static_cast<written_file *>(cookie);
  if (f->abandoned) return static_cast<ssize_t>(size);
  // Moved before the bytes go, so that an undoing never puts back less
  // than was overwritten.
  if (f->undo != nullptr)
    f->undo->reach.store(f->written + static_cast<off_t>(size), std::memory_order_relaxed);
  int error = 0;
  std::size_t done = f->pipe ? write_to_pipe(f->fd, buffer, size, error)
                             : write_file_fully(f->fd, buffer, size, error);
  f->written += static_cast<off_t>(done);
  if (done < size && f->error == 0) f->error = error;
  return static_cast<ssize_t>(done);
}

// The descriptor is the writer's to close: an undoing needs it after the
// stream has gone.
int close_of(void *) { return 0; }

// The name of a new file beside its target: the X's are filled at random,
// and a name that exists is never taken, so no other file can be put there
// first.
constexpr char TEMPORARY_NAME[] = "/.tamrin-XXXXXX";
constexpr std::size_t RANDOM_LETTERS = 6;
constexpr int MOST_NAMES = 100;

void fill_at_random(char *letters) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[RANDOM_LETTERS];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    static unsigned long counter = 0;
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) * 2654435761u ^
                        static_cast<unsigned long>(getpid()) << 20 ^ ++counter;
    for (auto &b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  for (std::size_t i = 0; i < RANDOM_LETTERS; ++i) letters[i] = alphabet[bytes[i] % 62];
}

// A name beside the target in `folder`, which fits the record; empty, with
// errno, when it would not.
std::string temporary_name(const std::string &folder) {
  std::string path = (folder == "/" ? std::string() : folder) + TEMPORARY_NAME;
  if (path.size() >= sizeof unfinished_write::beside) {
    errno = ENAMETOOLONG;
    return {};
  }
  return path;
}

// Makes a file at a name drawn at random beside the target, `make(path)`
// answering a descriptor or 0 for a file made, else -1 with errno. The
// name is in the record before it is made, so that an undoing removes it,
// and a name that is taken is never touched. -1, with errno, when none
// could be made. Called while the ending signals are held back.
template <class Make>
int at_a_free_name(unfinished_write &undo, const std::string &folder, Make make) {
  std::string path = temporary_name(folder);
  if (path.empty()) return -1;
  char *letters = path.data() + path.size() - RANDOM_LETTERS;
  for (int attempt = 0; attempt < MOST_NAMES; ++attempt) {
    fill_at_random(letters);
    std::memcpy(undo.beside, path.c_str(), path.size() + 1);
    int made = make(path.c_str());
    if (made >= 0) return made;
    int why = errno;
    undo.beside[0] = 0;
    errno = why;
    if (why != EEXIST) return -1;
  }
  return -1;
}

// The folder the last component of a path lies in.
std::string folder_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether a name's text ends in the name of a file: "", "x/", "." and ".."
// name a folder or nothing, and opening them to write fails.
bool ends_in_a_file_name(const char *name) {
  const char *last = std::strrchr(name, '/');
  last = last == nullptr ? name : last + 1;
  return *last != 0 && std::strcmp(last, ".") != 0 && std::strcmp(last, "..") != 0;
}

// A file with no name is given one through its link in /proc, which every
// user may follow to a file of their own.
bool names_can_be_given() {
  static const bool proc = ::access("/proc/self/fd", F_OK) == 0;
  return proc;
}

// The answers by which a file system says it makes no file without a
// name, rather than that no file can be made at all.
bool no_unnamed_files(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

std::string link_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the writes to `fd` all reached the file: a close of a second
// descriptor tells of a lost write as the last close would, and leaves
// the first to an undoing. Where no second can be had, a sync of the file
// tells, unless `synced` says one has told already. 0, or why not.
int lost_on_close(int fd, bool synced) {
  int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (spare >= 0) return sys::close(spare) == 0 ? 0 : errno;
  if (synced || sys::fdatasync(fd) == 0 || errno == EINVAL) return 0;
  return errno;
}

constexpr int MOST_TRIES = 3;

// The piece a copy moves at a time where the stream's buffer is not there.
constexpr std::size_t COPY_BYTES = std::size_t{1} << 16;

// The stream's buffer: large pieces cost the file system fewer calls. One
// that cannot be had leaves the stream the library's own.
constexpr std::size_t BUFFER_BYTES = std::size_t{1} << 20;

}  // namespace

bool written_file::open(const char *name, bool append) {
  {
    holding_endings held;
    undo = begin_unfinished();
  }
  if (undo == nullptr) return false;
  bool opened = append ? add_to(name) : replace(name);
  if (opened) {
    stream = fopencookie(this, "w", cookie_io_functions_t{nullptr, write_to, nullptr, close_of});
    if (stream != nullptr) {
      undo->stream = stream;
      buffer = static_cast<char *>(std::malloc(BUFFER_BYTES));
      undo->buffer = buffer;
      if (buffer != nullptr) std::setvbuf(stream, buffer, _IOFBF, BUFFER_BYTES);
      return true;
    }
  }
  give_up();
  return false;
}

// The name is taken from its start. A name may come or go between the
// look and the open; each is tried again a few times.
bool written_file::replace(const char *name) {
  for (int tries = 0; tries < MOST_TRIES; ++tries) {
    struct stat st;
    if (sys::stat(name, &st) != 0) {
      if (errno != ENOENT) return false;
      if (new_beside(name)) return true;
      if (make_in_place(name)) return true;
      if (errno == EEXIST) continue;
      return false;
    }
    bool regular = S_ISREG(st.st_mode);
    // The old text is read through the same descriptor, should it be kept.
    int f = sys::open(name, (regular ? O_RDWR : O_WRONLY) | O_CLOEXEC);
    if (f < 0 && errno == EACCES && regular) f = sys::open(name, O_WRONLY | O_CLOEXEC);
    if (f < 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    hold(f);
    struct stat now;
    if (sys::fstat(f, &now) != 0) {
      close_held(f);
      return false;
    }
    if (S_ISREG(now.st_mode) != regular) {
      close_held(f);
      continue;
    }
    fd = f;
    if (!regular) {
      pipe = S_ISFIFO(now.st_mode);
      return true;
    }
    if (beside(name, now)) return true;
    return keep_old(now);
  }
  return false;
}

// A name not taken yet, made once its text is whole. A name that is a
// dangling link is made at the link's target.
bool written_file::new_beside(const char *name) {
  if (!ends_in_a_file_name(name)) return false;
  std::string where = name;
  struct stat link;
  if (sys::lstat(name, &link) == 0 && S_ISLNK(link.st_mode) && !resolved_path(name, where))
    return false;
  int t = create_beside(folder_of(where), 0666);
  if (t < 0) return false;
  fd = t;
  target = std::move(where);
  fresh = true;
  way = how::beside;
  return true;
}

// Where nothing can be put beside it, the name is made and written in
// place, and removed again should the write fail.
bool written_file::make_in_place(const char *name) {
  holding_endings held;
  int made = sys::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (made < 0) return false;
  hold(made);
  note_made(name, made);
  fd = made;
  undo->fd = made;
  undo->length = 0;
  way = how::in_place;
  return true;
}

void written_file::note_made(const char *name, int made) {
  struct stat st;
  std::size_t n = std::strlen(name);
  if (::fstat(made, &st) != 0 || n >= sizeof undo->made) return;
  std::memcpy(undo->made, name, n + 1);
  undo->made_device = st.st_dev;
  undo->made_inode = st.st_ino;
}

// A new file of mode `mode` (less the umask) in `folder`: a file with no
// name, which nothing need remove whenever the program ends, or where the
// file system makes none, one named in the record first, so that it is
// never made without being known. -1, with errno, when none can be made.
int written_file::create_beside(const std::string &in, mode_t mode) {
  if (temporary_name(in).empty()) return -1;
  if (names_can_be_given()) {
    int t = sys::open(in.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (t >= 0) {
      hold(t);
      unnamed = true;
      return t;
    }
    if (!no_unnamed_files(errno)) return -1;
  }
  holding_endings held;
  int t = at_a_free_name(*undo, in, [mode](const char *path) {
    return sys::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  });
  if (t >= 0) hold(t);
  return t;
}

// Puts a new file beside the regular file the descriptor holds, and takes
// it for the descriptor; the old file stays open, should it have to be
// written in place after all. False when no new file could take the old
// one's place whole: no room for one (a folder that cannot be written, no
// inode or descriptor to spare, a path too long), an owner or group it
// could not be given, or a sticky folder in which only the owners may
// replace a file.
bool written_file::beside(const char *name, const struct stat &st) {
  std::string where;
  struct stat now, in_folder;
  // The name is resolved as the path rule resolved it; the file found
  // there must be the one that was opened.
  if (!resolved_path(name, where) || sys::stat(where.c_str(), &now) != 0 ||
      now.st_dev != st.st_dev || now.st_ino != st.st_ino)
    return false;
  std::string in = folder_of(where);
  if (sys::stat(in.c_str(), &in_folder) != 0) return false;
  uid_t me = geteuid();
  if ((in_folder.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me && in_folder.st_uid != me)
    return false;
  int t = create_beside(in, 0600);
  if (t < 0) return false;
  // The new file keeps the old one's owner, group and permissions (but the
  // set-user, set-group and sticky bits).
  bool same =
      (st.st_uid == me && st.st_gid == getegid()) || sys::fchown(t, st.st_uid, st.st_gid) == 0;
  if (!same || sys::fchmod(t, st.st_mode & 0777) != 0) {
    close_held(t);
    unnamed = false;
    if (undo->beside[0] != 0) {
      holding_endings held;
      ::unlink(undo->beside);
      undo->beside[0] = 0;
    }
    return false;
  }
  old = fd;
  fd = t;
  target = std::move(where);
  way = how::beside;
  return true;
}

// The old text is read whole before a byte of it is overwritten; a file
// that cannot be read back, or that memory cannot hold, is not written.
bool written_file::keep_old(const struct stat &st) {
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return false;
  std::size_t size = static_cast<std::size_t>(st.st_size);
  if (size > 0) {
    kept = static_cast<char *>(std::malloc(size));
    if (kept == nullptr) return false;
    // Freed by a fault's recovery, which puts nothing back before `fd`
    // is set below.
    undo->kept = kept;
  }
  for (std::size_t done = 0; done < size;) {
    ssize_t r = sys::pread(fd, kept + done, size - done, static_cast<off_t>(done));
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  holding_endings held;
  undo->fd = fd;
  undo->kept = kept;
  undo->length = st.st_size;
  way = how::in_place;
  return true;
}

bool written_file::add_to(const char *name) {
  for (int tries = 0; tries < MOST_TRIES; ++tries) {
    struct stat st;
    bool existed = sys::stat(name, &st) == 0;
    if (!existed && errno != ENOENT) return false;
    struct stat link;
    bool dangling = !existed && sys::lstat(name, &link) == 0 && S_ISLNK(link.st_mode);
    int f;
    {
      holding_endings held;
      f = sys::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (existed || dangling ? 0 : O_EXCL),
                    0666);
      if (f >= 0) hold(f);
      if (f >= 0 && !existed && !dangling) note_made(name, f);
    }
    if (f < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    fd = f;
    struct stat now;
    if (sys::fstat(f, &now) != 0) return false;
    if (S_ISREG(now.st_mode)) {
      holding_endings held;
      undo->fd = f;
      undo->length = now.st_size;
      way = how::adding;
    }
    pipe = S_ISFIFO(now.st_mode);
    return true;
  }
  return false;
}

void written_file::open_standard_output() {
  // The verdict is on this write alone: a loss before it has been reported
  // already.
  std::fflush(stdout);
  std::clearerr(stdout);
  stream = stdout;
}

// Gives the new file beside its target a name: straight the target's, for
// a name not taken yet, else one beside it that the rename then moves.
// The name is in the record before it is made, so that an undoing removes
// it. 0, or why not.
int written_file::name_beside() {
  std::string from = link_of(fd);
  holding_endings held;
  if (fresh) {
    struct stat st;
    if (sys::fstat(fd, &st) != 0) return errno;
    if (target.size() < sizeof undo->made) {
      std::memcpy(undo->made, target.c_str(), target.size() + 1);
      undo->made_device = st.st_dev;
      undo->made_inode = st.st_ino;
      if (sys::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
      int why = errno;
      undo->made[0] = 0;
      if (why != EEXIST) return why;
    }
    // Taken meanwhile: the rename replaces it, as it would have replaced
    // the file found at the start.
  }
  int linked = at_a_free_name(*undo, folder_of(target), [&from](const char *path) {
    return sys::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
  });
  return linked < 0 ? errno : 0;
}

// The folder's entries reach the disk, the new name among them. A folder
// that cannot be opened or synced has the new text under its name
// already, and no undoing could bring the old one back: best effort.
void written_file::sync_folder() {
  int d = sys::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  hold(d);
  sys::fsync(d);
  close_held(d);
}

// A file that no new one can replace, such as a mount point, which a
// rename over it refuses, is written where it is after all: the new text,
// whole beside it, is copied over the old one with the guarantees of a
// write in place, and the file beside goes. 0, or why not: the rename's
// answer, `refused`, where the target has gone or is no file.
int written_file::write_where_it_is(int refused) {
  int to = old;
  old = -1;
  // The old text is read through the descriptor that writes the new.
  if (to >= 0 && (::fcntl(to, F_GETFL) & O_ACCMODE) != O_RDWR) {
    close_held(to);
    to = -1;
  }
  if (to < 0) {
    to = sys::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (to < 0) return errno == ENOENT ? refused : errno;
    hold(to);
  }
  fd = to;
  struct stat st;
  if (sys::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return refused;
  errno = 0;
  if (!keep_old(st)) return errno != 0 ? errno : EIO;
  int from = sys::open(undo->beside, O_RDONLY | O_CLOEXEC);
  if (from < 0) return errno;
  hold(from);
  char small[COPY_BYTES];
  char *piece = buffer != nullptr ? buffer : small;
  std::size_t size = buffer != nullptr ? BUFFER_BYTES : COPY_BYTES;
  written = 0;
  int why = 0;
  for (;;) {
    ssize_t r = sys::pread(from, piece, size, written);
    if (r <= 0) {
      if (r < 0) why = errno;
      break;
    }
    std::size_t n = static_cast<std::size_t>(r);
    undo->reach.store(written + r, std::memory_order_relaxed);
    std::size_t done = write_file_fully(fd, piece, n, why);
    written += static_cast<off_t>(done);
    if (done < n) break;
  }
  close_held(from);
  if (why != 0) return why;
  {
    holding_endings held;
    ::unlink(undo->beside);
    undo->beside[0] = 0;
  }
  return settle();
}

// Once every byte is out: the file takes its final place and length, and
// its text is on the disk before it does. The user's interrupt is looked at
// once more before that place is taken, and gives the write up there.
int written_file::settle() {
  switch (way) {
    case how::beside: {
      // A power cut after the rename must not find a name whose text never
      // reached the disk.
      if (sys::fsync(fd) != 0) return errno;
      // An interrupt that came while the text went to the disk gives the
      // write up before the new file has a name.
      if (pending_signal) return EINTR;
      if (unnamed) {
        if (int why = name_beside()) return why;
        unnamed = false;
      }
      // Some file systems tell of a lost write only when the file is closed.
      int t = fd;
      fd = -1;
      if (close_held(t) != 0) return errno;
      // The last look before the new text takes the file's place.
      if (pending_signal) return EINTR;
      int why = 0;
      {
        holding_endings held;
        if (undo->beside[0] != 0) {
          if (sys::rename(undo->beside, target.c_str()) == 0)
            undo->beside[0] = 0;
          else
            why = errno;
        }
        if (why == 0) undo->made[0] = 0;
      }
      if (why == EBUSY) return write_where_it_is(why);
      if (why != 0) return why;
      if (old >= 0) close_held(old);
      old = -1;
      sync_folder();
      return 0;
    }
    case how::in_place:
      // The old text is let go only once the new one is on the disk.
      if (sys::fdatasync(fd) != 0 && errno != EINVAL) return errno;
      if (written < undo->length) {
        // From the cut on, the old text's tail is gone from the file: an
        // undoing puts back all of it.
        undo->reach.store(undo->length, std::memory_order_relaxed);
        if (sys::ftruncate(fd, written) != 0) return errno;
        if (sys::fdatasync(fd) != 0 && errno != EINVAL) return errno;
      }
      if (int why = lost_on_close(fd, true)) return why;
      return pending_signal ? EINTR : 0;
    case how::adding:
      if (int why = lost_on_close(fd, false)) return why;
      return pending_signal ? EINTR : 0;
    case how::as_it_is: {
      int t = fd;
      fd = -1;
      return close_held(t) == 0 ? 0 : errno;
    }
  }
  return 0;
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
  abandoned = true;
  undo->stream = nullptr;
  std::fclose(s);
  if (lost && error == 0) error = EIO;
  if (error == 0) error = settle();
  if (error == 0) {
    holding_endings held;
    end_unfinished(undo);
    undo = nullptr;
  }
  int why = error;
  give_up();
  // The write has happened: an interrupt that came after its last look is
  // too late to stop it, and is not reported as if it had.
  if (why == 0) pending_signal = 0;
  return why;
}

void written_file::hold(int d) {
  if (undo != nullptr) hold_descriptor(*undo, d);
}

int written_file::close_held(int d) {
  int closed = sys::close(d);
  int why = errno;
  if (undo != nullptr) release_descriptor(*undo, d);
  errno = why;
  return closed;
}

void written_file::give_up() {
  abandoned = true;
  if (stream != nullptr && stream != stdout) {
    if (undo != nullptr) undo->stream = nullptr;
    std::fclose(stream);
  }
  stream = nullptr;
  if (undo != nullptr) {
    holding_endings held;
    undo_unfinished(*undo);
    end_unfinished(undo);
    undo = nullptr;
  }
  if (fd >= 0) sys::close(fd);
  fd = -1;
  if (old >= 0) sys::close(old);
  old = -1;
  std::free(kept);
  kept = nullptr;
  std::free(buffer);
  buffer = nullptr;
}

written_file::~written_file() { give_up(); }
