// Standard input fed from a text for the time of a test, a look for a
// thread's wait for input, and a signal sent into that wait.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// Standard input for the time of a test: a pipe holding `text`, then its
// end. Whatever the test left unread is drained before the real input
// comes back.
class piped_stdin {
 public:
  explicit piped_stdin(const std::string &text) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    auto n = static_cast<ssize_t>(text.size());
    if (::write(fds[1], text.data(), text.size()) != n) std::abort();
    close(fds[1]);
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    std::clearerr(stdin);
  }
  ~piped_stdin() {
    while (std::getchar() != EOF) {
    }
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    std::clearerr(stdin);
  }
  piped_stdin(const piped_stdin &) = delete;
  piped_stdin &operator=(const piped_stdin &) = delete;

 private:
  int saved_ = -1;
};

// Standard input read from `fd` (a pipe or a terminal that the test goes on
// writing to) for the time of a test; the real input comes back after.
class stdin_from {
 public:
  explicit stdin_from(int fd) : saved_(dup(STDIN_FILENO)) {
    dup2(fd, STDIN_FILENO);
    std::clearerr(stdin);
  }
  ~stdin_from() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    std::clearerr(stdin);
  }
  stdin_from(const stdin_from &) = delete;
  stdin_from &operator=(const stdin_from &) = delete;

 private:
  int saved_;
};

inline pid_t this_thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Returns once the thread `tid` of this process waits in a read or a poll,
// however long it takes to get there. A thread that a write has just woken
// shows as running, not as still in its wait, so a look after a write
// finds the wait that comes after it.
inline void await_wait_for_input(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  for (;;) {
    std::string first;
    std::ifstream(path) >> first;
    char *end = nullptr;
    long call = std::strtol(first.c_str(), &end, 10);
    if (!first.empty() && *end == 0 && (call == SYS_read || call == SYS_ppoll)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Sends `signal` to the thread that makes it once that thread waits in a
// read or a poll, so that the signal breaks into that wait and into nothing
// before it; then runs `afterwards` on the sending thread (which may give
// the wait what it waits for).
class signal_in_wait {
 public:
  explicit signal_in_wait(int signal, std::function<void()> afterwards = {})
      : target_(pthread_self()), tid_(this_thread_id()), afterwards_(std::move(afterwards)),
        sender_([this, signal] {
          await_wait_for_input(tid_);
          pthread_kill(target_, signal);
          if (afterwards_) afterwards_();
        }) {}
  ~signal_in_wait() { sender_.join(); }
  signal_in_wait(const signal_in_wait &) = delete;
  signal_in_wait &operator=(const signal_in_wait &) = delete;

 private:
  pthread_t target_;
  pid_t tid_;
  std::function<void()> afterwards_;
  std::thread sender_;
};
