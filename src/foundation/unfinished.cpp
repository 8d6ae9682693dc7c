// The writes under way, and their undoing.
#include "foundation/unfinished.h"

#include <pthread.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/output.h"

namespace {

// One instruction writes one file at a time, and writes nest no deeper
// than the instructions that make them: a few records do.
constexpr std::size_t MOST_UNFINISHED = 8;
unfinished_write records[MOST_UNFINISHED];

// Writes the old text again from the start of the file. Before the file is
// cut its blocks are there still, and this needs no room the file did not
// have; after, it takes again those the cut gave up.
void put_back(int fd, const char *text, off_t size) {
  if (lseek(fd, 0, SEEK_SET) != 0) return;
  int ignored = 0;
  write_fully(fd, text, static_cast<std::size_t>(size), ignored);
}

void end_as_the_signal_would(int s) {
  int saved = errno;
  undo_every_unfinished();
  struct sigaction plain;
  std::memset(&plain, 0, sizeof plain);
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(s, &plain, nullptr);
  // Held back while the handler runs, the signal ends the program as soon
  // as it is let through.
  raise(s);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, s);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  errno = saved;
}

void install_ending_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction ending;
  std::memset(&ending, 0, sizeof ending);
  ending.sa_handler = end_as_the_signal_would;
  ending.sa_mask = ending_signal_set();
  for (int s : ending_signals) {
    struct sigaction now;
    if (sigaction(s, nullptr, &now) != 0) continue;
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) continue;
    sigaction(s, &ending, nullptr);
  }
}

}  // namespace

// Records are taken and let go last first.
std::atomic<std::size_t> unfinished_used{0};

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : ending_signals) sigaddset(&set, s);
  return set;
}

holding_endings::holding_endings() {
  sigset_t set = ending_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, &before);
}

holding_endings::~holding_endings() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

unfinished_write *begin_unfinished() {
  install_ending_handlers();
  std::size_t n = unfinished_used.load(std::memory_order_relaxed);
  if (n == MOST_UNFINISHED) return nullptr;
  unfinished_write &w = records[n];
  w.fd = -1;
  w.length = -1;
  w.kept = nullptr;
  w.reach.store(0, std::memory_order_relaxed);
  for (int &d : w.held) d = -1;
  w.stream = nullptr;
  w.buffer = nullptr;
  w.beside[0] = 0;
  w.made[0] = 0;
  w.made_device = 0;
  w.made_inode = 0;
  w.live = true;
  unfinished_used.store(n + 1, std::memory_order_relaxed);
  return &w;
}

void undo_unfinished(const unfinished_write &w) {
  int saved = errno;
  if (w.beside[0] != 0) unlink(w.beside);
  if (w.fd >= 0 && w.length >= 0) {
    if (w.kept != nullptr) {
      off_t reach = w.reach.load(std::memory_order_relaxed);
      put_back(w.fd, w.kept, reach < w.length ? reach : w.length);
    }
    [[maybe_unused]] int cut = ftruncate(w.fd, w.length);
  }
  struct stat now;
  if (w.made[0] != 0 && stat(w.made, &now) == 0 && now.st_dev == w.made_device &&
      now.st_ino == w.made_inode)
    unlink(w.made);
  errno = saved;
}

void end_unfinished(unfinished_write *w) {
  if (w == nullptr) return;
  w->live = false;
  std::size_t n = unfinished_used.load(std::memory_order_relaxed);
  while (n > 0 && !records[n - 1].live) --n;
  unfinished_used.store(n, std::memory_order_relaxed);
}

void hold_descriptor(unfinished_write &w, int fd) {
  for (int &d : w.held)
    if (d < 0) {
      d = fd;
      return;
    }
}

void release_descriptor(unfinished_write &w, int fd) {
  for (int &d : w.held)
    if (d == fd) d = -1;
}

void abandon_unfinished_since(std::size_t count) {
  holding_endings held;
  for (std::size_t n = unfinished_used.load(std::memory_order_relaxed); n > count; --n) {
    unfinished_write &w = records[n - 1];
    if (!w.live) continue;
    undo_unfinished(w);
    for (int d : w.held)
      if (d >= 0) close(d);
    // The writer's frame is gone, and its stream must not write through
    // it: what the stream holds is dropped before it is closed.
    if (w.stream != nullptr) {
      __fpurge(w.stream);
      std::fclose(w.stream);
    }
    std::free(w.buffer);
    std::free(w.kept);
    end_unfinished(&w);
  }
}

void undo_every_unfinished() {
  std::size_t n = unfinished_used.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < n && i < MOST_UNFINISHED; ++i)
    if (records[i].live) undo_unfinished(records[i]);
}
