// Every instruction code run as an instruction cell. The codes the
// instruction set leaves without a function report 993 and leave their
// operands; the codes that do nothing consume nothing; every other code
// runs its function, whatever else it may report about the operands it is
// given. The reserved sets are written out here, not read from the
// handler table.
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
#include "stdin_support.h"

namespace {

struct code_range {
  uint16_t first, last;
};

std::set<uint16_t> codes_of(std::initializer_list<code_range> ranges) {
  std::set<uint16_t> s;
  for (const code_range &r : ranges)
    for (int c = r.first; c <= r.last; ++c) s.insert(static_cast<uint16_t>(c));
  return s;
}

// Not implemented: 993, the operands stay, the rest of the level is
// abandoned.
const std::set<uint16_t> reserved_993 = codes_of({
    {0, 0},      // NIHIL
    {41, 68},    // SIN .. ACOSECH, SQUARE, CUBE, SQRT, CBRT
    {178, 181},  // FIND, ENCODE, DECODE, MATRIXDIVIDE
    {183, 195},  // FORMATSPECIFIED, the indexing, expansion, product and scan forms
    {197, 197},  // REDUCEAXIS
    {199, 201},  // REDUCENWISE and its axis forms
    {203, 203},  // COMPRESSAXIS
    {206, 211},  // REPLICATEAXIS, REPLICATELASTAXIS, ROTATE*, TRANSPOSEGENERAL
    {212, 213},  // INTRODUCE, EXTRODUCE
    {233, 234},  // PEEK, POKE
    {235, 235},  // GOTO
    {248, 249},  // PREFIX, INFIX
    {256, 258},  // WRAP, REFLECT, EXACT standing as an instruction
    {261, 269},  // BASIC .. LARGE, the scope codes, END_OF_TOKENS
});

// Nothing at all, once the class has found its operands.
const std::set<uint16_t> no_ops = codes_of({
    {87, 88},    // RAVELAXIS, TABLE
    {90, 90},    // ENCLOSEAXIS
    {92, 92},    // DISCLOSEAXIS
    {98, 101},   // GRADEUP, GRADEDOWN, MATRIXINVERSE, FORMAT
    {106, 107},  // REVERSEAXIS, REVERSELASTAXIS
    {155, 157},  // DATAIN, DATAOUT, SEEK
    {162, 176},  // CATENATEAXIS .. GRADEDOWNCOLLATING
    {227, 227},  // DISPERSE
    {246, 246},  // OPTIMISED
    {254, 254},  // CALL
});

// Functions whose families are being built now: 993 until they land.
// Take a family's codes out of here when it does.
const std::set<uint16_t> awaiting_their_step;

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
    bool awaiting = awaiting_their_step.count(static_cast<uint16_t>(code)) != 0;
    ASSERT_FALSE(reserved && awaiting);
    run_code(code, "2 1 0");
    if (reserved || awaiting) {
      EXPECT_TRUE(reported_993(code))
          << (awaiting ? "runs now: take it out of awaiting_their_step\n" : "") << err;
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
  EXPECT_EQ(no_ops.size(), 31u);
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

}  // namespace
