// File names, the path rule, and CLOSE and REWIND.
#include "files/files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/streams.h"

uint8_t constraindirectories = 1;

namespace {

// The canonical starting directory; empty when it could not be found, and
// then every name is refused.
std::string starting_tree;
bool tree_recorded = false;

const std::string &tree() {
  if (!tree_recorded) record_starting_directory();
  return starting_tree;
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

// Where the system would take `name`: every component that exists is
// resolved, symbolic links included (a dangling one too, since opening it
// for writing creates its target); from the first that does not, the rest
// is taken as written, and then no open can succeed beyond it anyway.
// False when the name cannot be resolved (a loop of links, an unreadable
// link, no current directory).
bool resolve(const char *name, std::string &resolved) {
  std::string cur;  // canonical, "" for the root
  if (name[0] != '/') {
    char *here = realpath(".", nullptr);
    if (here == nullptr) return false;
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
    if (!exists || lstat(next.c_str(), &st) != 0) {
      exists = false;
      cur = std::move(next);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      cur = std::move(next);
      continue;
    }
    if (++links > 40) return false;
    char target[PATH_MAX];
    ssize_t n = readlink(next.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return false;
    std::string link(target, static_cast<std::size_t>(n));
    if (link[0] == '/') cur.clear();
    push_components(todo, link);
  }
  resolved = cur.empty() ? "/" : cur;
  return true;
}

bool within(const std::string &path, const std::string &top) {
  if (top.empty()) return false;
  if (top == "/") return true;
  return path.compare(0, top.size(), top) == 0 &&
         (path.size() == top.size() || path[top.size()] == '/');
}

[[noreturn]] void refuse(int number, pointer **spp, pointer *pc) {
  exception(number, spp, pc);
  unwind_to_recovery(-1, number);
}

enum class action { close, rewind };

// Copies of one record share its stream, which closes once for all of them.
void walk(pointer *cell, action what, int number, pointer **spp, pointer *pc) {
  if ((cell->type_details & HASFILE) == 0) refuse(number, spp, pc);
  data *d = static_cast<data *>(cell->data_pointer);
  for (uint32_t i = cell->elements; i-- > 0;) {
    switch (record_type(&d[i])) {
      case SUBARRAY: {
        pointer *member = static_cast<pointer *>(d[i].Subarray.pointer);
        if (member == nullptr) refuse(number, spp, pc);
        walk(member, what, number, spp, pc);
        break;
      }
      case HANDLE: {
        a_file &f = d[i].File;
        if (what == action::rewind) {
          FILE *stream = live_stream(f);
          if (stream == nullptr) refuse(number, spp, pc);
          std::rewind(stream);
          break;
        }
        close_stream(f);
        break;
      }
      default:
        // Never handed to the stream library.
        refuse(number, spp, pc);
    }
  }
}

}  // namespace

void record_starting_directory() {
  char *here = realpath(".", nullptr);
  starting_tree = here != nullptr ? here : "";
  std::free(here);
  tree_recorded = true;
}

int checkpath(const char *name) {
  if (!stays_in_text(name)) return 0;
  std::string resolved;
  if (!resolve(name, resolved)) return 0;
  return within(resolved, tree()) ? 1 : 0;
}

FILE *openfile(pointer *pc, pointer **spp, const char *mode, char **filename) {
  pointer *v = *spp;
  if ((v->type_details & HASASCII) == 0 || (v->type_details & COMPLEXED) != 0)
    refuse(errors::name_not_character, spp, pc);
  if (v->rank != SCALAR && v->rank != VECTOR) refuse(errors::name_structured, spp, pc);
  // The flags can hide a nested member or another kind among the
  // characters; each record is read only as the kind it holds.
  const data *d = static_cast<const data *>(v->data_pointer);
  for (uint32_t i = 0; i < v->elements; ++i) {
    int32_t t = record_type(&d[i]);
    if (t != ASCII)
      refuse(t == SUBARRAY ? errors::name_structured : errors::name_not_character, spp, pc);
  }
  char *name = static_cast<char *>(allocate_block(std::size_t{v->elements} + 1));
  for (uint32_t i = 0; i < v->elements; ++i) name[i] = static_cast<char>(d[i].Ascii.character);
  if (constraindirectories && !checkpath(name)) {
    drop_block(name);
    refuse(errors::directory_not_allowed, spp, pc);
  }
  FILE *stream = std::fopen(name, mode);
  if (stream == nullptr) {
    drop_block(name);
    refuse(errors::file_request_not_opened, spp, pc);
  }
  if (filename != nullptr)
    *filename = name;
  else
    drop_block(name);
  return stream;
}

void closefile(pointer **spp, pointer *pc) {
  walk(*spp, action::close, errors::close_not_file, spp, pc);
}

void rewindfile(pointer **spp, pointer *pc) {
  walk(*spp, action::rewind, errors::rewind_not_file, spp, pc);
}
