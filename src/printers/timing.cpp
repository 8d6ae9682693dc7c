// The timing line.
#include "printers/timing.h"

#include <sys/time.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "foundation/tokens.h"
#include "foundation/values.h"

// Reports the wall time between two shared marks, `prevtime` and `tval`, then sets both to the
// present, so that the next call measures from the end of this one's output.
const char Ranks[12][32] = {
    "END",      "LOCAL VARIABLE", "LOCAL ADDRESS", "ADDRESS", "OPERATOR", "FUNCTION",
    "VARIABLE", "LABEL",          "UNUSED",        "INVALID", "SCALAR",   "ARRAY",
};

const char *rank_name(int rank) {
  if (rank > 1) return Ranks[11];
  if (rank < -10) return "";
  return Ranks[rank + 10];
}

double clock_seconds() {
  timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

void writetime(int rank, int operator_) {
  if (!performance) tval = clock_seconds();
  std::fputs("\n--> ", stdout);
  // The wall clock may step back; a negative or huge interval must not
  // reach the conversion to an unsigned count.
  double span = (tval - prevtime) * 1000000.0;
  // A negative, zero or NaN span passes neither test below and prints as 0.
  uint64_t u = 0;
  // The bound is 2^64, the first double too large for uint64_t, whose conversion would be
  // undefined.
  if (span >= 18446744073709551616.0)
    u = UINT64_MAX;
  else if (span > 0)
    u = static_cast<uint64_t>(span);
  // Minutes, seconds, milliseconds and microseconds, zero-padded: a `u` of 61234567 prints as
  // 01.01 234mS 567uS.
  std::printf("\t\xE4t = %.2" PRIu64 ".%.2" PRIu64 " %.3" PRIu64 "mS %.3" PRIu64 "uS",
              u / 60000000, u % 60000000 / 1000000, u % 1000000 / 1000, u % 1000);
  if (operator_ == -1) {
    std::fputs("\n", stdout);
  } else {
    std::printf("\n\n%s:  ", rank_name(rank));
    if (rank == OPERATOR && operator_ >= 0 && static_cast<std::size_t>(operator_) < TOKEN_CODES)
      std::fputs(Instructions[operator_], stdout);
  }
  tval = clock_seconds();
  prevtime = tval;
}
