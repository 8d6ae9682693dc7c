// An interrupt stops the long copies and walks of the array instructions
// part way, as it stops every other long instruction: what they were
// building goes, and the operands stay as they were, for the discarding
// rule of the top level to deal with.
#include <csignal>
#include <functional>
#include <string>

#include "arrays_support.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"

namespace {

using arrays::Arrays;

class ArrayInterrupts : public Arrays {
 protected:
  // Runs the unit with an interrupt that comes as `code` begins.
  void run_interrupted(const std::string &text, uint16_t code) {
    saved_ = handlers[code];
    handlers[code] = [](run &r) {
      pending_signal = SIGINT;
      return saved_(r);
    };
    run_text(text);
    handlers[code] = saved_;
  }
  // The stack bottom-up, each value as its rank, element count, flags and
  // a digest of its elements: long values make long pictures.
  std::string summary() const {
    return picture_of([](const pointer &p) {
      return std::to_string(p.rank) + "/" + std::to_string(p.elements) + "/" +
             std::to_string(p.type_details) + "/" +
             std::to_string(std::hash<std::string>{}(arrays::plain(p)));
    });
  }
  static handler saved_;
};
handler ArrayInterrupts::saved_ = nullptr;

TEST_F(ArrayInterrupts, LongCopiesStopAndLeaveTheOperands) {
  // Each copies or visits more records than lie between two looks at the
  // signals, in the way its comment names.
  const struct {
    const char *operands;
    const char *instruction;
    uint16_t code;
  } cases[] = {
      // The left held once grows in place, and shrinks back.
      {"200000 INTERVAL 70000 INTERVAL", "CATENATE", CATENATE},
      // A block of its own for the result.
      {"200000 INTERVAL @x SET x x", "CATENATE", CATENATE},
      {"70000 INTERVAL ENCLOSE 3 RESHAPE", "ENLIST", ENLIST},
      // In runs: copied from a shared block, of a scalar, grown in place.
      {"70000 INTERVAL @y SET y 200000", "RESHAPE", RESHAPE},
      {"7 200000", "RESHAPE", RESHAPE},
      {"70000 INTERVAL 200000", "RESHAPE", RESHAPE},
      {"70000 INTERVAL 3", "REPLICATE", REPLICATE},
      // The mask looked at, then whole rows and single elements copied.
      {"200000 INTERVAL 200000 INTERVAL 2 RESIDUE", "COMPRESS", COMPRESS},
      {"200000 INTERVAL (100000 2) RESHAPE (1 1)", "COMPRESSLASTAXIS", COMPRESSLASTAXIS},
      {"200000 INTERVAL (2 100000) RESHAPE (1 1)", "COMPRESS", COMPRESS},
      // The records kept move to a block of their own.
      {"200000 INTERVAL", "REST", REST},
      // A shared block is copied before it is converted.
      {"200000 INTERVAL @z SET z", "ENASCII", ENASCII},
      {"200000 INTERVAL DUP", "MATCH", MATCH},
      {"200000 INTERVAL DUP", "EXACT MATCH", MATCH},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.operands) + " " + c.instruction);
    run_text(c.operands);
    ASSERT_EQ(err, "");
    const std::string before = summary();
    run_interrupted(c.instruction, c.code);
    EXPECT_EQ(out, "\n** User interrupt. **\n");
    EXPECT_EQ(pending_signal, 0);
    EXPECT_EQ(A_Problem, 1);
    A_Problem = 0;
    EXPECT_EQ(summary(), before);
    clear_stack();
  }
}

}  // namespace
