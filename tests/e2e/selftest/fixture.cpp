// Stands in for the interpreter when the end-to-end runner tests itself.
// It copies standard input to standard output and, on request, does the
// things the runner has to cope with:
//   --banner        start-up lines with figures that vary: a build text
//                   and a measured timing
//   --wait-signal   announce, then block until INT, QUIT or TERM arrives
//                   and say which (before reading any input)
//   --stop          the same, but stop itself (SIGSTOP) instead of
//                   announcing, and say which came once it goes on
//   --hang          never finish
//   --reads         copy standard input read by read, each shown as soon
//                   as it comes as "read: " and its bytes (and a line end
//                   where they have none), with a "caught INT" before the
//                   bytes that came after an INT
//   --ignored       say which of HUP, INT, QUIT and TERM it started with
//                   ignored
//   --stderr=TEXT   write TEXT and a newline to standard error
//   --spent         end with the elapsed-time line
//   --status=N      exit with status N

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

volatile sig_atomic_t caught = 0;

void on_signal(int sig) { caught = sig; }

const char* name_of(int sig) {
  switch (sig) {
    case SIGHUP: return "HUP";
    case SIGINT: return "INT";
    case SIGQUIT: return "QUIT";
    case SIGTERM: return "TERM";
    default: return "?";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  const auto start = steady_clock::now();
  bool banner = false, wait_signal = false, stop = false, hang = false, spent = false, ignored = false,
       reads = false;
  const char* err_text = nullptr;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--banner") banner = true;
    else if (a == "--wait-signal") wait_signal = true;
    else if (a == "--stop") wait_signal = stop = true;
    else if (a == "--hang") hang = true;
    else if (a == "--reads") reads = true;
    else if (a == "--ignored") ignored = true;
    else if (a == "--spent") spent = true;
    else if (a.starts_with("--stderr=")) err_text = argv[i] + 9;
    else if (a.starts_with("--status=")) status = std::atoi(argv[i] + 9);
    else {
      std::fprintf(stderr, "fixture: unknown option %s\n", argv[i]);
      return 64;
    }
  }

  if (banner) {
    char when[64];
    std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%b %e %Y %H:%M:%S", std::localtime(&now));
    std::printf(" Compiled on: %s\n", when);
    long us = duration_cast<microseconds>(steady_clock::now() - start).count();
    std::printf("t = %.2ld.%.2ld %.3ldmS %.3lduS\n", us / 1000000, us / 10000 % 100, us / 1000 % 1000, us % 1000);
  }

  if (ignored) {
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
      struct sigaction now {};
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) std::printf("%s ignored\n", name_of(s));
    }
  }

  if (wait_signal) {
    // Blocked until sigsuspend, so a signal sent right after the
    // announcement cannot slip in before the wait.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigset_t those, old;
    sigemptyset(&those);
    for (int s : {SIGINT, SIGQUIT, SIGTERM}) {
      sigaction(s, &sa, nullptr);
      sigaddset(&those, s);
    }
    sigprocmask(SIG_BLOCK, &those, &old);
    if (stop) {
      raise(SIGSTOP);
    } else {
      std::printf("waiting for a signal\n");
      std::fflush(stdout);
    }
    while (!caught) sigsuspend(&old);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    std::printf("caught %s\n", name_of(caught));
  }

  if (hang) {
    std::fflush(stdout);
    for (;;) pause();
  }

  char buf[4096];
  if (reads) {
    // The INT stays blocked and is taken before each read: one sent before
    // the bytes were written is always shown before them.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    const timespec now{};
    for (;;) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (poll(&in, 1, -1) < 0) continue;
      if (sigtimedwait(&interrupt, nullptr, &now) == SIGINT) std::printf("caught INT\n");
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;
      std::printf("read: %.*s%s", static_cast<int>(n), buf, buf[n - 1] == '\n' ? "" : "\n");
      std::fflush(stdout);
    }
  } else {
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) std::fwrite(buf, 1, n, stdout);
  }

  if (err_text) std::fprintf(stderr, "%s\n", err_text);
  if (spent) {
    long us = duration_cast<microseconds>(steady_clock::now() - start).count();
    int s = static_cast<int>(us / 1000000);
    std::printf("--- Spent: %.2d:%.2d:%.2d.%.06d ---\n", s / 3600, s / 60 % 60, s % 60, static_cast<int>(us % 1000000));
  }
  return status;
}
