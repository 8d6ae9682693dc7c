// The machine loop: the class prelude, the cell kinds it runs now, the
// common exit and the recovery of a level-0 run.
#include "machine/machine.h"

#include <vector>

#include "foundation/tokens.h"
#include "loader_support.h"
#include "machine/classes.h"
#include "machine/coprocessor.h"
#include "scalar/members.h"
#include "threads_support.h"

namespace {

class Machine : public Loading {
 protected:
  void SetUp() override {
    Loading::SetUp();
    stack_.assign(64, pointer{});
    stacktop = &stack_[stack_.size() - 2];
    top_ = &stack_[0];
  }
  void TearDown() override {
    while (top_ > &stack_[0]) dereferencepoint(top_--);
    endprocess = 0;
    Loading::TearDown();
  }

  // Assembles and runs one unit at `level`; out and err hold what it wrote.
  void run_text(const std::string &text, uint32_t level = 0) {
    ASSERT_GT(assemble(text), 0) << err;
    run_assembled(level);
  }
  // Runs the unit assemble() left in cells().
  void run_assembled(uint32_t level = 0) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    top_ = machine(cells(), scope(), &stack_[1], &stack_[1], top_, &quads[0][0], level, 0);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
  int64_t depth() const { return top_ - &stack_[0]; }
  int64_t integer_at(int64_t i) const {
    return static_cast<data *>(stack_[i].data_pointer)->Integer.number;
  }

  std::vector<pointer> stack_;
  pointer *top_ = nullptr;
};

TEST_F(Machine, ConstantsArePushedAndTheTopShown) {
  run_text("1 2 3 .");
  EXPECT_EQ(depth(), 3);
  EXPECT_EQ(integer_at(3), 3);
  EXPECT_EQ(out, "\n\n 3");
  run_text(".");  // nothing new: the old top again
  EXPECT_EQ(out, "\n\n 3");
}

TEST_F(Machine, EmptyStackShowsADash) {
  run_text(".");
  EXPECT_EQ(out, "\n-\n");
}

TEST_F(Machine, TooFewArgumentsIs800AndTheRestIsAbandoned) {
  run_text("5 ROTATE 6 .");
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(err.rfind("\n800 - not enough arguments on stack for the reqested operation.\n", 0), 0u)
      << err;
  EXPECT_EQ(out, "");
}

TEST_F(Machine, UnbuiltInstructionIs993) {
  run_text("1 2 3 INTRODUCE 4 .");
  EXPECT_EQ(depth(), 3);
  EXPECT_EQ(err.rfind("\n993 - instruction ignored -- not implemented yet.\n", 0), 0u) << err;
}

// Every scalar instruction whose function is not built yet reports 993
// and leaves its operands; the built ones run. Both lists follow from the
// class table and the token table's status column.
TEST_F(Machine, ScalarCodesWithoutTheirFunctionAre993) {
  int unbuilt = 0, built = 0;
  for (int code = 0; code < CODES; ++code) {
    if (Types[code] != Monadic_scalar && Types[code] != Dyadic_scalar) continue;
    // A file instruction of the monadic scalar class.
    if (code == POSITION) continue;
    // The cell of a NOOP, made the instruction of this code.
    ASSERT_GT(assemble("2 3 NOOP ."), 0);
    pointer *cell = cells();
    while (cell->rank != OPERATOR || cell->element.operator_.verb != NOOP) ++cell;
    cell->element.operator_.verb = static_cast<uint16_t>(code);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    top_ = machine(cells(), scope(), &stack_[1], &stack_[1], top_, &quads[0][0], 0, 0);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    const char *word = Instructions[code];
    if (Code_status[code] == code_status::built) {
      ++built;
      EXPECT_EQ(err, "") << word;
    } else {
      ++unbuilt;
      EXPECT_EQ(err.rfind("\n993 - instruction ignored -- not implemented yet.\n", 0), 0u)
          << word << ": " << err;
      EXPECT_EQ(depth(), 2) << word;
    }
    while (depth() > 0) dereferencepoint(top_--);
  }
  // Every line of the table is a scalar code that runs.
  int listed = 0;
#define SCALAR(code, f, twin, valence, ...) ++listed;
#include "scalar/members.def"
#undef SCALAR
  EXPECT_EQ(built, listed);
  EXPECT_GT(unbuilt, 0);
}

// Asking for more processors than were started is a warning like any
// other: its text and the instruction are shown, step mode would stop
// there, and the run goes on with every processor started.
TEST_F(Machine, ParallelBeyondTheStartedProcessorsWarnsAndGoesOn) {
  uint32_t saved_cpus = cpus, saved_processors = processors;
  cpus = 1;
  processors = 1;
  run_text("5 PARALLEL 7 .");
  cpus = saved_cpus;
  EXPECT_EQ(err,
            "WARNING: 204 - requested more than started processors (1):\n"
            " PARALLEL will cap the number of processors/threads to this amount\n"
            "\nInstruction:\n . OPERATOR:\t\tPARALLEL");
  EXPECT_EQ(stepping, 1);
  EXPECT_EQ(processors, 1u);
  processors = saved_processors;
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(integer_at(1), 7);
}

TEST_F(Machine, NoOpCodesConsumeNothing) {
  run_text("1 2 TAKE .");
  EXPECT_EQ(depth(), 2);
  EXPECT_EQ(err, "");
}

TEST_F(Machine, EmptyOperandLeavesTheOther) {
  // #NIL is the empty vector; the scalar function is never called, so an
  // unbuilt one reports nothing.
  run_text("7 #NIL ADD .");
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(integer_at(1), 7);
  run_text("#NIL 8 ADD .");
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(integer_at(2), 8);
  EXPECT_EQ(err, "");
}

// The dyadic scalar's prelude, which a loop body meets at every step:
// the arguments are counted from the run's own frame, not the stack's
// bottom, and a value with an empty operand never reaches the function.
TEST_F(Machine, DyadicScalarPreludeCountsTheFrameAndTakesEmpties) {
  const std::string refused = "\n800 - not enough arguments on stack for the reqested operation.\n";
  struct {
    const char *text;
    bool refuses;
    std::vector<int64_t> stack;  // bottom first
  } cases[] = {
      {"3 4 ADD .", false, {7}},
      {"5 ADD .", true, {5}},
      // DIP sets 5 aside and runs the function on 2, whose frame holds 2
      // alone: 1 lies below it.
      {"1 2 5 MONADIC ADD FUNCTIONEND DIP .", true, {1, 2, 5}},
      {"1 2 5 MONADIC 10 ADD FUNCTIONEND DIP .", false, {1, 12, 5}},
      {"7 #NIL ADD .", false, {7}},
      {"#NIL 8 ADD .", false, {8}},
  };
  for (const auto &c : cases) {
    run_text(c.text);
    EXPECT_EQ(err.rfind(refused, 0) == 0, c.refuses) << c.text << ": " << err;
    if (!c.refuses) {
      EXPECT_EQ(err, "") << c.text;
    }
    ASSERT_EQ(depth(), static_cast<int64_t>(c.stack.size())) << c.text;
    for (std::size_t i = 0; i < c.stack.size(); ++i)
      EXPECT_EQ(integer_at(static_cast<int64_t>(i) + 1), c.stack[i]) << c.text;
    while (depth() > 0) dereferencepoint(top_--);
  }
}

TEST_F(Machine, StackFullIs806) {
  std::string many;
  for (std::size_t i = 0; i < stack_.size(); ++i) many += "1 ";
  run_text(many + ".");
  EXPECT_EQ(depth(), static_cast<int64_t>(stack_.size() - 1));
  EXPECT_NE(err.find("\n806 - stack full.\n"), std::string::npos) << err;
}

TEST_F(Machine, NestedRunEndsAtEndprocessWithoutDisplay) {
  run_text("4 ENDPROCESS 5 .", 1);
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(endprocess, 0);
}

TEST_F(Machine, EndprocessAtLevel0EndsTheProgramQuietly) {
  run_text("4 ENDPROCESS 5 .");
  EXPECT_EQ(endprocess, 1);
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST_F(Machine, UnusableCellsEndTheRun) {
  struct {
    int32_t rank;
    const char *text;
  } cases[] = {{UNUSED, " Unused type:"}, {INVALID, " Unusable symbol:"}};
  for (auto &c : cases) {
    std::vector<pointer> array(3);
    array[0].rank = c.rank;
    array[0].type_details = ISSET;
    testing::internal::CaptureStderr();
    top_ = machine(array.data(), scope(), &stack_[1], &stack_[1], top_, &quads[0][0], 1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
  }
}

TEST_F(Machine, ConditionalConstantBeforeAnyCheck) {
  std::vector<pointer> array(2);
  array[0] = integer_scalar(1);
  array[0].type_details |= CONDITIONAL | YES;
  testing::internal::CaptureStderr();
  top_ = machine(array.data(), scope(), &stack_[1], &stack_[1], top_, &quads[0][0], 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("\n147 - no CHECK before IF_YES in the sentence.\n", 0), 0u);
  EXPECT_EQ(depth(), 0);
  array[0].type_details &= ~uint32_t{YES};
  testing::internal::CaptureStderr();
  top_ = machine(array.data(), scope(), &stack_[1], &stack_[1], top_, &quads[0][0], 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("\n148 - no CHECK before IF_NO in the sentence.\n", 0), 0u);
  cleanup(array.data());
  stepping = 0;
}

TEST_F(Machine, InterruptDiscardsTheTop) {
  run_text("'abc' .");
  // Pending while the text is read, it would stop the reading instead.
  ASSERT_GT(assemble("1 2 ."), 0);
  pending_signal = SIGINT;
  run_assembled();
  // The interrupt is taken before the first cell: the top becomes an empty
  // character vector.
  EXPECT_EQ(out, "\n** User interrupt. **\n\nException processing:...\n-- - Discarding the bad TOS value...\n");
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(stack_[1].type_details, uint32_t{ISVECTOR | ISEMPTY | HASASCII});
  EXPECT_EQ(stack_[1].elements, 0u);
  EXPECT_EQ(A_Problem, 0);
}

// An interrupt that comes during the unit's last instruction, after the
// last look between cells, is still this unit's: it is reported before the
// top would be shown, and after an error there too. None is left pending.
TEST_F(Machine, AnInterruptDuringTheLastInstructionIsReportedByItsUnit) {
  handler saved = handlers[NOOP];
  handlers[NOOP] = [](run &) {
    note_interrupt(SIGINT);
    return outcome::timed;
  };
  run_text("1 2 NOOP .");
  EXPECT_EQ(out, "\n** User interrupt. **\n\nException processing:...\n-- - Discarding the bad TOS value...\n");
  EXPECT_EQ(depth(), 2);
  EXPECT_EQ(pending_signal, 0);
  handlers[NOOP] = [](run &r) {
    note_interrupt(SIGINT);
    return fail(r, 993);
  };
  run_text("NOOP .");
  EXPECT_EQ(out, "\n** User interrupt. **\n\n-- - Discarding the bad TOS value...\n");
  EXPECT_EQ(depth(), 2);
  EXPECT_EQ(pending_signal, 0);
  handlers[NOOP] = saved;
  stepping = 0;
}

// Memory that runs out during a parallel product of octonions, on any
// thread and at any allocation, and stays out: the recovery needs none, the
// failure is reported once, and the damaged top is discarded. The failure
// lasts, so that the recovery would fail too if it allocated.
TEST_F(Machine, MemoryRunningOutInAParallelProductIsReportedOnce) {
  for (uint32_t threads : {2u, 4u}) {
    worker_threads workers;
    ASSERT_EQ(workers.start(threads), threads);
    MIN_PARALLEL = 100;
    // Into a block of its own, and over the integers in place.
    for (const char *text : {"300 INTERVAL DUP 1i2j3k4l5m6n7o8 MULTIPLY SHAPE .",
                             "300 INTERVAL 1i2j3k4l5m6n7o8 MULTIPLY SHAPE ."}) {
      SCOPED_TRACE(std::to_string(threads) + " threads: " + text);
      ASSERT_GT(assemble(text), 0);
      int64_t before = live_blocks();
      int64_t k = 0;
      for (;; ++k) {
        fail_allocation_after(k, true);
        run_assembled();
        fail_allocation_after(-1);
        stepping = 0;
        if (err.empty()) break;
        ASSERT_EQ(err, "\n27 - out of main storage.\n") << k;
        ASSERT_EQ(out, "\nException processing:...\n-- - Discarding the bad TOS value...\n") << k;
        ASSERT_GE(depth(), 1);
        EXPECT_EQ(stack_[depth()].type_details, uint32_t{ISVECTOR | ISEMPTY}) << k;
        EXPECT_EQ(stack_[depth()].data_pointer, nullptr) << k;
        EXPECT_EQ(A_Problem, 0);
        EXPECT_FALSE(job_under_way);
        while (top_ > &stack_[0]) dereferencepoint(top_--);
        ASSERT_EQ(live_blocks(), before) << k;
      }
      EXPECT_GT(k, 300);
      EXPECT_EQ(out, "\n\n 300");
      while (top_ > &stack_[0]) dereferencepoint(top_--);
    }
    workers.stop();
  }
}

TEST_F(Machine, ClassesOfSomeCodes) {
  EXPECT_EQ(Types[ADD], Dyadic_scalar);
  EXPECT_EQ(Types[PRINT], Monadic_non_scalar_sync);
  EXPECT_EQ(Types[ENDPROCESS], Neadic_control_sync);
  EXPECT_EQ(Types[OPTIMISED], Tetradic_control_sync);
  EXPECT_EQ(Types[LARGE], Modifier);
  EXPECT_EQ(Types[SLIL], Neadic_control);
}

}  // namespace
