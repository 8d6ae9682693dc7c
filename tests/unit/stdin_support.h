// Standard input fed from a text for the time of a test.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
