// The path rule.
#include "foundation/paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/syscalls.h"

uint8_t constraindirectories = 1;

namespace {

// The starting directory itself, by its device and inode rather than its
// name, so that the rule follows it when it or a folder above it is
// renamed or moved. Unknown when it could not be found, and then every name
// is refused.
struct folder {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};
folder start;
bool start_recorded = false;

const folder &starting_folder() {
  if (!start_recorded) record_starting_directory();
  return start;
}

// The text alone: no leading '/', and the depth never below the start.
bool stays_in_text(const char *name) {
  if (name[0] == '/') return false;
  int64_t depth = 0;
  const char *c = name;
  while (*c != 0) {
    const char *end = c;
    while (*end != 0 && *end != '/') ++end;
    std::size_t n = static_cast<std::size_t>(end - c);
    if (n == 2 && c[0] == '.' && c[1] == '.') {
      if (--depth < 0) return false;
    } else if (n > 0 && !(n == 1 && c[0] == '.')) {
      ++depth;
    }
    c = *end == '/' ? end + 1 : end;
  }
  return true;
}

// Pushes the components of `path` so that the first is taken next.
void push_components(std::vector<std::string> &todo, const std::string &path) {
  std::vector<std::string> parts;
  for (std::size_t begin = 0; begin <= path.size();) {
    std::size_t slash = path.find('/', begin);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(begin, slash - begin));
    begin = slash + 1;
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// Whether a look at a name that failed says only that nothing can be
// found there, for this user; anything else is the file system failing.
bool nothing_there(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ENAMETOOLONG ||
         error == ELOOP;
}

// Where the system would take `name`: every component that exists is
// resolved, symbolic links included (a dangling one too, since opening it
// for writing creates its target); from the first that does not, the rest
// is taken as written, and then no open can succeed beyond it anyway.
// False when the name cannot be resolved (a loop of links, an unreadable
// link, no current directory), with errno 0, or when the file system
// failed, with its errno.
bool resolve(const char *name, std::string &resolved) {
  std::string cur;  // canonical, "" for the root
  errno = 0;
  if (name[0] != '/') {
    char *here = getcwd(nullptr, 0);
    if (here == nullptr) {
      if (nothing_there(errno)) errno = 0;
      return false;
    }
    cur = here;
    std::free(here);
    if (cur == "/") cur.clear();
  }
  std::vector<std::string> todo;
  push_components(todo, name);
  bool exists = true;
  int links = 0;
  while (!todo.empty()) {
    std::string c = std::move(todo.back());
    todo.pop_back();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // The parent of a canonical directory is its text's parent.
      std::size_t slash = cur.rfind('/');
      cur.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    std::string next = cur + "/" + c;
    struct stat st;
    if (!exists || sys::lstat(next.c_str(), &st) != 0) {
      if (exists && !nothing_there(errno)) return false;
      exists = false;
      cur = std::move(next);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      cur = std::move(next);
      continue;
    }
    if (++links > 40) {
      errno = 0;
      return false;
    }
    char target[PATH_MAX];
    ssize_t n = sys::readlink(next.c_str(), target, sizeof target);
    if (n < 0 && !nothing_there(errno)) return false;
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
      errno = 0;
      return false;
    }
    std::string link(target, static_cast<std::size_t>(n));
    if (link[0] == '/') cur.clear();
    push_components(todo, link);
  }
  resolved = cur.empty() ? "/" : cur;
  return true;
}

// 1 when the starting folder is `path` or a folder above it, 0 when it is
// not, -1 with errno when the file system failed. A canonical path names
// no link, so each folder above it is the one it lies in.
int within_start(std::string path) {
  const folder &top = starting_folder();
  if (!top.known) return 0;
  for (;;) {
    struct stat st;
    if (sys::stat(path.empty() ? "/" : path.c_str(), &st) == 0) {
      if (st.st_dev == top.device && st.st_ino == top.inode) return 1;
    } else if (!nothing_there(errno)) {
      return -1;
    }
    if (path.empty()) return 0;
    path.erase(path.rfind('/'));
  }
}

}  // namespace

void record_starting_directory() {
  struct stat st {};
  start.known = sys::stat(".", &st) == 0;
  start.device = st.st_dev;
  start.inode = st.st_ino;
  start_recorded = true;
}

int checkpath(const char *name) {
  if (!stays_in_text(name)) return 0;
  std::string resolved;
  if (!resolve(name, resolved)) return errno != 0 ? -1 : 0;
  return within_start(resolved);
}

bool resolved_path(const char *name, std::string &where) { return resolve(name, where); }
