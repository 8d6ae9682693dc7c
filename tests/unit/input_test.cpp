// The wait for input that an interrupt ends: it never waits past an
// interrupt that is pending as it begins, and never holds up a read that
// would not wait (bytes the stream holds or its file has, its end).
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/exception.h"
#include "foundation/input.h"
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

}  // namespace
