// Every instruction code run as an instruction cell. The codes the
// instruction set leaves without a function report 993 and leave their
// operands; the codes that do nothing consume nothing; every other code
// runs its function, whatever else it may report about the operands it is
// given. The sets come from the token table's status column, not from the
// handler table, which is what is checked.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "running_support.h"
#include "scalar/members.h"
#include "stdin_support.h"

namespace {

std::set<uint16_t> codes_of(code_status status) {
  std::set<uint16_t> s;
  for (int c = 0; c < CODES; ++c)
    if (Code_status[c] == status) s.insert(static_cast<uint16_t>(c));
  return s;
}

// Not implemented: 993, the operands stay, the rest of the level is
// abandoned.
const std::set<uint16_t> reserved_993 = codes_of(code_status::reserved);

// Nothing at all, once the class has found its operands.
const std::set<uint16_t> no_ops = codes_of(code_status::noop);

// The values a class requires at or above the subframe.
int required(uint16_t c) {
  if (c >= Monadic_scalar && c <= Monadic_special_sync) return c >= Monadic_special ? 0 : 1;
  if (c >= Dyadic_scalar && c <= Dyadic_special_sync) return c >= Dyadic_special ? 0 : 2;
  if (c >= Triadic_non_scalar && c <= Triadic_control_sync) return 3;
  return 0;
}

const char *const ignored = "\n993 - instruction ignored -- not implemented yet.\n";
const char *const too_few = "\n800 - not enough arguments on stack for the reqested operation.\n";

class Codes : public Running {
 protected:
  void SetUp() override {
    Running::SetUp();
    processors_ = processors;
    cpus_ = cpus;
    min_parallel_ = MIN_PARALLEL;
    seed_ = prngs_seed;
    processors = cpus = 1;
    // Files and the editor stay in a folder of the test's own.
    home_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() / ("codes_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
    const char *editor = std::getenv("EDITOR");
    editor_ = editor != nullptr ? std::string("=") + editor : "";
    setenv("EDITOR", "true", 1);
  }
  void TearDown() override {
    if (editor_.empty()) unsetenv("EDITOR");
    else setenv("EDITOR", editor_.c_str() + 1, 1);
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(folder_);
    processors = processors_;
    cpus = cpus_;
    MIN_PARALLEL = min_parallel_;
    prngs_seed = seed_;
    Running::TearDown();
  }

  // Runs `operands` and then one cell of `code` at level 1, followed by the
  // constant 9, on an empty stack; an unwind lands here.
  void run_code(int code, const std::string &operands) {
    clear_stack();
    ASSERT_GT(assemble(operands + " NOOP 9 ."), 0) << err;
    make_instruction(code);
    run_assembled(1);
    endprocess = 0;
    processors = cpus = 1;
  }

  // The report and the instruction; an operator form shows its verb
  // after its function.
  bool reported_993(int code) const {
    std::string head = std::string(ignored) + "\nInstruction:\n . OPERATOR:\t\t";
    std::string word = code < CODES ? Instructions[code] : "";
    return err.rfind(head, 0) == 0 && err.size() >= head.size() + word.size() &&
           err.compare(err.size() - word.size(), word.size(), word) == 0 &&
           err.find('\n', head.size()) == std::string::npos;
  }

 private:
  uint32_t processors_ = 1, cpus_ = 1;
  int64_t min_parallel_ = 0, seed_ = 0;
  std::filesystem::path home_, folder_;
  std::string editor_;
};

// Three small integers are enough operands for every class; the top one is
// 0, so that SLEEP does not wait and JUMP ends the run.
TEST_F(Codes, EveryCodeRunsItsFunctionOrIsReservedAsTheInstructionSetSays) {
  piped_stdin input("");
  for (int code = 0; code < CODES; ++code) {
    SCOPED_TRACE(std::to_string(code) + " " + Instructions[code]);
    bool reserved = reserved_993.count(static_cast<uint16_t>(code)) != 0;
    run_code(code, "2 1 0");
    if (reserved) {
      EXPECT_TRUE(reported_993(code)) << err;
      EXPECT_EQ(out, "");
      EXPECT_EQ(picture(), "2 1 0");
    } else if (no_ops.count(static_cast<uint16_t>(code))) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(out, "");
      EXPECT_EQ(picture(), "2 1 0 9");
    } else {
      EXPECT_EQ(err.find(ignored), std::string::npos) << err;
    }
  }
}

// The class comes first: a reserved or empty code short of the values its
// class requires reports 800, not 993, and leaves what there is.
TEST_F(Codes, ReservedAndEmptyCodesStillCheckTheirOperands) {
  const std::string values[] = {"", "2", "2 1"};
  for (const auto *set : {&reserved_993, &no_ops}) {
    for (uint16_t code : *set) {
      int k = required(Types[code]);
      SCOPED_TRACE(std::to_string(code) + " " + Instructions[code]);
      if (k == 0) {
        // Nothing is required: with an empty stack the code does what it
        // does with values.
        run_code(code, "");
        if (set == &no_ops) EXPECT_EQ(err, "");
        else EXPECT_TRUE(reported_993(code)) << err;
        EXPECT_EQ(picture(), set == &no_ops ? "9" : "");
        continue;
      }
      run_code(code, values[k - 1]);
      EXPECT_EQ(err.rfind(too_few, 0), 0u) << err;
      EXPECT_EQ(picture(), values[k - 1]);
    }
  }
}

// Codes past the last one are reserved too, and a cell can carry any.
TEST_F(Codes, CodesPastTheTableAre993) {
  for (int code : {CODES, 300, 65535}) {
    run_code(code, "2 1 0");
    EXPECT_EQ(err.rfind(ignored, 0), 0u) << code << ": " << err;
    EXPECT_EQ(picture(), "2 1 0") << code;
  }
}

// A scalar code is built exactly when the table of scalar members lists
// its function; POSITION, of the monadic scalar class, is a file
// instruction and not among them.
TEST(CodeStatus, TheScalarMembersAreTheBuiltScalarCodes) {
  for (int code = 0; code < CODES; ++code) {
    SCOPED_TRACE(std::to_string(code) + " " + Instructions[code]);
    bool scalar_class = Types[code] == Monadic_scalar || Types[code] == Dyadic_scalar;
    bool listed = scalar_built(static_cast<uint16_t>(code));
    if (listed) {
      EXPECT_TRUE(scalar_class);
    }
    if (scalar_class && code != POSITION) {
      EXPECT_EQ(listed, Code_status[code] == code_status::built);
    }
  }
}

}  // namespace
