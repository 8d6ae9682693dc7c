// The files that the writing instructions write. A regular file, or a name
// not taken yet, is written as a new file beside it, which takes its place
// only once every byte is written and closed: a write that fails leaves the
// old file as it was. Standard output, devices and FIFOs are written where
// they are, and so is a file that is added to.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

// One file being written. Its stream keeps the first error of its writes,
// so that a failure can say why.
struct written_file {
  FILE *stream = nullptr;

  written_file() = default;
  written_file(const written_file &) = delete;
  written_file &operator=(const written_file &) = delete;
  // A file never finished (an unwind) is given up as a failed one is.
  ~written_file();

  // Opens `name` to be written from its start, or with `append` at its
  // end; false, with nothing open, where fopen with "w" or "a" would fail.
  // A symbolic link is written through: the file beside is made beside
  // its target, and the link stays.
  bool open(const char *name, bool append);
  // Standard output, which is flushed at the end and never closed.
  void open_standard_output();
  // Flushes and closes the file, and puts the new file in its target's
  // place. Returns 0 when every byte was written, else why not (an errno
  // value); then the new file is gone and the old one is as it was.
  int finish();

  // The descriptor the stream writes to, and the first error met.
  int fd = -1;
  int error = 0;

 private:
  bool beside(const char *name, const struct stat &target, bool existed);
  void give_up();

  // While a new file is written beside the target: its name, and the
  // target's path with links resolved.
  std::string temporary, target;
  // A target that this write made, to be removed again when it fails:
  // which file it is.
  bool created = false;
  dev_t created_device = 0;
  ino_t created_inode = 0;
};
