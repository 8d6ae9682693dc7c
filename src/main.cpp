// Start-up and the main loop. Until the loader and the machine stand, the
// interpreter greets, reads its input through and says good bye.
#include <cstdio>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"

int main(int argc, char **argv) {
  bool quiet = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-q") == 0) quiet = true;
  if (!quiet) exception(0, nullptr, nullptr);
  char buffer[4096];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  if (!quiet) std::printf("\n%s\n", errors(999));
  std::fflush(stdout);
  report_leaks();
  return 0;
}
