// The files that the writing instructions write. A regular file, or a name
// not taken yet, is written as a new file with no name in its folder, which
// takes the name only once every byte is written, on the disk and closed:
// a reader sees the old file or the new one, whole, and a program ended at
// any moment, even by SIGKILL, leaves nothing of its own beside the target.
// Where the file system makes no file without a name, the new file is
// named beside the target until it takes its place. Where no new file can
// take the old one's place (a folder that cannot be written, no inode or
// descriptor to spare, a file whose owner a new one could not keep, a
// sticky folder, a mount point that a rename cannot replace), the old text
// is kept in memory and the file written where it is, cut to its new
// length only at the end; a failure puts the old text back. A file added
// to goes back to its old length when the addition fails. Standard output,
// devices and FIFOs are written where they are; a FIFO whose reader has
// gone fails the write as a full disk does. A signal that ends the program
// undoes a write under way as a failure does, and so does the user's
// interrupt up to the moment the new text takes its place; one that comes
// later is too late, and is let go.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

#include "foundation/unfinished.h"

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
  // end; false, with nothing open and nothing changed, where fopen with
  // "w" or "a" would fail, and where the old text could neither be
  // replaced nor kept. A symbolic link is written through: the file beside
  // is made beside its target, and the link stays.
  bool open(const char *name, bool append);
  // Standard output, which is flushed at the end and never closed.
  void open_standard_output();
  // Flushes and closes the file, and puts the new file in its target's
  // place. Returns 0 when every byte was written, else why not (an errno
  // value, EINTR for the user's interrupt, which is left pending); then the
  // file is as it was before the write.
  int finish();

  // What the stream's writer reads: the descriptor, the first error met,
  // how many bytes have gone out, whether the file is a FIFO, whether the
  // write was given up (what is left in the buffer then goes nowhere), and
  // what undoes the write.
  int fd = -1;
  int error = 0;
  off_t written = 0;
  bool pipe = false;
  bool abandoned = false;
  unfinished_write *undo = nullptr;

 private:
  bool replace(const char *name);
  bool add_to(const char *name);
  bool beside(const char *name, const struct stat &target);
  bool new_beside(const char *name);
  int create_beside(const std::string &in, mode_t mode);
  int name_beside();
  bool make_in_place(const char *name);
  bool keep_old(const struct stat &target);
  void note_made(const char *name, int made);
  int settle();
  void sync_folder();
  int write_where_it_is(int refused);
  void hold(int d);
  int close_held(int d);
  void give_up();

  // Where the new file goes once whole: the target's path, links resolved.
  std::string target;
  // The target's own descriptor while the new file is written beside it.
  int old = -1;
  // The new file has no name yet; its target was a name not taken yet.
  bool unnamed = false;
  bool fresh = false;
  // The old text of a file written in place.
  char *kept = nullptr;
  // The stream's buffer, once the stream is closed freed.
  char *buffer = nullptr;
  enum class how : unsigned char { as_it_is, beside, in_place, adding } way = how::as_it_is;
};
