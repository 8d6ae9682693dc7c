// Opening a file by a character value, and CLOSE and REWIND.
#include "files/files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/paths.h"
#include "foundation/streams.h"
#include "foundation/syscalls.h"
#include "foundation/texts.h"

namespace {

// Reports first, then unwinds. It never returns, so callers need no return after it, but must
// release any block they own before the call.
[[noreturn]] void refuse(int number, pointer **spp, pointer *pc) {
  exception(number, spp, pc);
  unwind_to_recovery(-1, number);
}

enum class action { close, rewind };

// Copies of one record share its stream, which closes once for all of them.
void walk(pointer *cell, action what, int number, pointer **spp, pointer *pc) {
  if ((cell->type_details & HASFILE) == 0) refuse(number, spp, pc);
  data *d = static_cast<data *>(cell->data_pointer);
  // The test comes before the decrement, so the unsigned index cannot wrap: three elements are
  // visited as 2, 1, 0, and an empty value not at all.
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
          // Besides moving to the start, this clears the stream's end-of-file and error marks.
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

char *checked_file_name(pointer *pc, pointer **spp) {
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
  // A positive result lets the name through, 0 means the path rule forbids it, and a negative one
  // means the look itself failed with its reason in errno. With the rule off, 1 stands in for a
  // pass.
  int allowed = constraindirectories ? checkpath(name) : 1;
  if (allowed <= 0) {
    // Saved first, because releasing the block may change errno.
    int why = errno;
    drop_block(name);
    if (allowed == 0) refuse(errors::directory_not_allowed, spp, pc);
    // The file system failed as the name was looked at: the open failed.
    exception(errors::file_request_not_opened, spp, pc);
    // The reason has to be printed between the report and the unwind, which is why refuse, doing
    // both at once, is not used here.
    report_reason(why);
    unwind_to_recovery(-1, errors::file_request_not_opened);
  }
  return name;
}

void report_reason(int error) {
  std::fprintf(stderr, texts::write_failed_because, std::strerror(error));
}

void file_not_opened(pointer *pc, pointer **spp) {
  refuse(errors::file_request_not_opened, spp, pc);
}

// Only the first letter and a '+' choose the flags: "r+b" gives O_RDWR without O_CREAT, so a
// missing file fails instead of being made.
FILE *open_stream(const char *name, const char *mode) {
  bool both = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (mode[0]) {
    case 'r':
      flags = both ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  // The process's umask still takes bits away from 0666 when a file is created.
  int fd = sys::open(name, flags, 0666);
  if (fd < 0) return nullptr;
  FILE *stream = fdopen(fd, mode);
  // On success the stream owns the descriptor and closes it; on failure it is still held here and
  // would leak. errno is kept across the close for the caller.
  if (stream == nullptr) {
    int why = errno;
    sys::close(fd);
    errno = why;
  }
  return stream;
}

FILE *openfile(pointer *pc, pointer **spp, const char *mode, char **filename) {
  char *name = checked_file_name(pc, spp);
  FILE *stream = open_stream(name, mode);
  if (stream == nullptr) {
    // Must come before file_not_opened, which unwinds past this frame.
    drop_block(name);
    file_not_opened(pc, spp);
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
