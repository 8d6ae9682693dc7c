// The wait for input that an interrupt ends: it never waits past an
// interrupt that is pending as it begins, and never holds up a read that
// would not wait (bytes the stream holds or its file has, its end).
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/exception.h"
#include "foundation/input.h"
#include "foundation/syscalls.h"
#include "support.h"

namespace {

TEST(Input, TheWaitEndsAtAPendingInterruptAndNeverHoldsUpARead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE *stream = fdopen(fds[0], "r");
  ASSERT_NE(stream, nullptr);
  // Each call below would wait for ever if it waited: the pipe's writer
  // stays open and writes nothing more.
  pending_signal = SIGINT;
  EXPECT_TRUE(interrupted_before_input(stream));
  EXPECT_EQ(pending_signal, SIGINT);
  // A read that would not wait goes ahead, whatever is pending.
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  EXPECT_FALSE(interrupted_before_input(stream));
  EXPECT_EQ(std::fgetc(stream), 'a');
  EXPECT_EQ(held_bytes(stream), "b");
  EXPECT_FALSE(interrupted_before_input(stream));
  pending_signal = 0;
  EXPECT_EQ(std::fgetc(stream), 'b');
  close(fds[1]);
  EXPECT_FALSE(interrupted_before_input(stream));
  EXPECT_EQ(std::fgetc(stream), EOF);
  std::fclose(stream);
}

// The interrupt that comes while the look at the pipe is made: its handler
// has run, the look fails, and the wait must not begin as if none came.
TEST(Input, AnInterruptDuringTheLookBeforeTheWaitEndsIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE *stream = fdopen(fds[0], "r");
  ASSERT_NE(stream, nullptr);
  struct sigaction noted {}, before {};
  noted.sa_handler = [](int s) { pending_signal = s; };
  sigemptyset(&noted.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &noted, &before), 0);
  pending_signal = 0;
  sys::signal_at_call_after(sys::call::poll, 0, SIGINT);
  sys::fail_call_after(sys::call::poll, 0, EINTR);
  EXPECT_TRUE(interrupted_before_input(stream));
  EXPECT_EQ(pending_signal, SIGINT);
  sys::fail_no_call();
  pending_signal = 0;
  sigaction(SIGINT, &before, nullptr);
  close(fds[1]);
  std::fclose(stream);
}

}  // namespace
