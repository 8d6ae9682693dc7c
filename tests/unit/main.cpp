#include <gtest/gtest.h>

#include "foundation/exception.h"
#include "printers/dump.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  // As start-up does: reports show their cells through the printers.
  show_cell = dump;
  return RUN_ALL_TESTS();
}
