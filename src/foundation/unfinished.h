// The writes under way, each with what undoes it: the file beside its
// target to remove, a target the write made, the old text to put back in
// place, the length to cut a file back to. A signal that ends the program
// undoes them before the program ends as the signal would, and so does a
// fault that abandons a write; a writer that fails or is given up undoes
// its own the same way.
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

// The signals whose default ends the program and which nothing else
// handles: the interrupt, quit and the faults have handlers of their own,
// and a file-size limit passed is a failed write (SIGXFSZ is ignored).
inline constexpr int ending_signals[] = {SIGHUP,  SIGTERM, SIGPIPE, SIGALRM,   SIGUSR1,
                                         SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU,
                                         SIGPWR,  SIGABRT};

// The set of them, for the threads that leave them to the main thread.
sigset_t ending_signal_set();

// The descriptors one write holds open at once: the file it writes, the
// target beside which it writes it, and one more for a moment (its folder,
// the text it copies).
inline constexpr int MOST_HELD = 3;

// One write under way. Its writer fills it while the ending signals are
// held back (`holding_endings`), but for `reach`, which it moves as the
// text goes out, and for what it holds, which only a fault's recovery
// reads.
struct unfinished_write {
  // The file written in place or added to; -1 for none.
  int fd;
  // The length `fd`'s file goes back to, or -1 for none.
  off_t length;
  // Written in place: the old text, `length` bytes, put back as far as
  // the new text may have come.
  char *kept;
  std::atomic<off_t> reach;
  // What the writer holds, which a fault that skips it lets go: every
  // descriptor it has open (`fd` among them), -1 in a free place; its
  // stream, whose unwritten bytes go nowhere; the stream's buffer and
  // `kept`, freed.
  int held[MOST_HELD];
  FILE *stream;
  char *buffer;
  // The new file beside the target, removed; empty for none.
  char beside[PATH_MAX];
  // A target this write made where no file was, removed while it is still
  // that file; empty for none.
  char made[PATH_MAX];
  dev_t made_device;
  ino_t made_inode;
  bool live;
};
static_assert(std::atomic<off_t>::is_always_lock_free, "read by a signal handler");

// Holds the ending signals back for as long as it lives.
struct holding_endings {
  holding_endings();
  ~holding_endings();
  holding_endings(const holding_endings &) = delete;
  holding_endings &operator=(const holding_endings &) = delete;
  sigset_t before;
};

// A record for a new write, empty, or none when too many are under way.
// The first call installs the handler of the ending signals (a signal
// ignored stays ignored, and one another handler took is left to it).
// Called while the ending signals are held back.
unfinished_write *begin_unfinished();
// Puts back, removes and cuts back what the record says, through calls a
// signal handler may make; the record stays as it was.
void undo_unfinished(const unfinished_write &w);
// The write is over: the record is let go (neither undone nor closed).
// Called while the ending signals are held back.
void end_unfinished(unfinished_write *w);

// Notes a descriptor the write holds, or lets the note go once it is
// closed: a fault between the close and the note closes a number that
// nothing has taken again.
void hold_descriptor(unfinished_write &w, int fd);
void release_descriptor(unfinished_write &w, int fd);

// How many writes are under way, which a recovery point notes when it is
// armed; after a fault skipped the writers armed inside it, every write
// begun since is undone, what it holds let go and its record ended.
inline std::size_t unfinished_count();
void abandon_unfinished_since(std::size_t count);
// Undoes every write under way, for a program about to end at once.
void undo_every_unfinished();

// The records [0, unfinished_used) hold every live one; read inline, since
// every recovery point notes it.
extern std::atomic<std::size_t> unfinished_used;
static_assert(std::atomic<std::size_t>::is_always_lock_free, "read by a signal handler");
inline std::size_t unfinished_count() { return unfinished_used.load(std::memory_order_relaxed); }
