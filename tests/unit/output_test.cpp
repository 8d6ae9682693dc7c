// Standard output that is lost: reported once on standard error, and the
// program ends with status 1. Each case runs in a process of its own, as
// it changes the process's standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/output.h"

namespace {

// Shows a line `times` times, each flushed, and ends as the program would.
[[noreturn]] void show_and_end(int times) {
  for (int i = 0; i < times; ++i) {
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
  }
  _exit(exit_status(0));
}

void output_to(const char *path) {
  int fd = open(path, O_WRONLY);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(99);
  close(fd);
}

TEST(StandardOutput, AFullDeviceIsReportedOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        output_to("/dev/full");
        guard_standard_output();
        show_and_end(3);
      },
      testing::ExitedWithCode(1), "^\n--- Standard output lost: No space left on device ---\n$");
}

// Without the guard the next file opened would take descriptor 1 and
// receive all that is shown.
TEST(StandardOutput, AClosedDescriptorIsTakenByNoFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        guard_standard_output();
        FILE *file = std::tmpfile();
        if (file == nullptr || fileno(file) == STDOUT_FILENO) _exit(98);
        show_and_end(2);
      },
      testing::ExitedWithCode(1), "^\n--- Standard output lost: Bad file descriptor ---\n$");
}

TEST(StandardOutput, NothingLostEndsWell) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        output_to("/dev/null");
        guard_standard_output();
        show_and_end(2);
      },
      testing::ExitedWithCode(0), "^$");
}

}  // namespace
