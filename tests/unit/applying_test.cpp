// The function-applying instructions as they run: RESULT and REEVALUATE
// with their cache, LOOP and REPEAT, DIP and DEEP, and the checks of EACH
// and MASK; errors at the instruction and inside the applied function.
#include <cstring>
#include <iterator>
#include <string>

#include "foundation/keytext.h"
#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "machine/applying.h"
#include "machine/machine.h"
#include "running_support.h"
#include "scalar/dyadic.h"
#include "threads_support.h"

namespace {

using stack_text::show;

class Applying : public Running {
 protected:
  // How many times error `number` was reported.
  int reports(int number) const {
    std::string head = "\n" + std::to_string(number) + " - ";
    int n = 0;
    for (std::size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1))
      ++n;
    return n;
  }

  // The global integer `name`, or -1.
  int64_t global(const char *name) {
    symbols *s = checkhash(scope()->symbol_table, name);
    if (s == nullptr || s->address->rank != SCALAR) return -1;
    return static_cast<data *>(s->address->data_pointer)->Integer.number;
  }
};

// A function that counts its runs in the global `runs` and doubles.
const char *const COUNTED =
    "'dbl' AT MONADIC runs 1 ADD 'runs' AT SET DUPLICATE ADD FUNCTIONEND SWAP SET "
    "0 'runs' AT SET .";

TEST_F(Applying, EachInstructionLeavesItsStack) {
  const stack_case cases[] = {
      {"3 MONADIC DUPLICATE ADD FUNCTIONEND RESULT .", 0, "6"},
      {"3 MONADIC DUPLICATE ADD FUNCTIONEND REEVALUATE .", 0, "6"},
      {"1 2 NILADIC 7 FUNCTIONEND RESULT .", 0, "1 2 7"},
      {"1 2 : DISCARD ; RESULT .", 0, "1"},
      // The index runs 1, 2, 3: each step doubles and adds it.
      {"0 3 DYADIC SWAP DUPLICATE ADD ADD FUNCTIONEND LOOP .", 0, "11"},
      {"10 3 DYADIC ADD FUNCTIONEND LOOP .", 0, "16"},
      {"3 MONADIC DISCARD FUNCTIONEND LOOP .", 0, ""},
      {"3 NILADIC FUNCTIONEND LOOP .", 0, ""},
      {"9 0 MONADIC FUNCTIONEND LOOP .", 0, "9"},
      // REPEAT runs in the caller's frame and pushes nothing.
      {"1 3 MONADIC DUPLICATE ADD FUNCTIONEND REPEAT .", 0, "8"},
      {"1 2 3 1 NEADIC ADD FUNCTIONEND REPEAT .", 0, "1 5"},
      {"5 2 : CLEAR ; REPEAT 7 .", 0, "7"},
      {"2 5 MONADIC DUPLICATE ADD FUNCTIONEND DIP .", 0, "4 5"},
      {"1 2 5 DYADIC ADD FUNCTIONEND DEEP .", 0, "3 5"},
      {"1 2 5 : DISCARD ; DIP .", 0, "1 5"},
      {"(1 2 3) MONADIC DUPLICATE ADD FUNCTIONEND EACH .", 0, "(2 4 6)"},
      {"(1 2 3) DYADIC ADD FUNCTIONEND EACH .", 0, "(1 2 3)"},
      {"#NIL MONADIC 1 FUNCTIONEND EACH .", 0, "()"},
      {"(1 2) #NIL EACH .", 0, "(1 2)"},
  };
  expect_stacks(cases);
}

TEST_F(Applying, BadOperandsAreRefused) {
  const stack_case cases[] = {
      {"5 RESULT .", 975, "5"},
      {"5 REEVALUATE .", 975, "5"},
      {"3 5 LOOP .", 976, "3 5"},
      {"-1 MONADIC FUNCTIONEND LOOP .", 977, "-1 F"},
      {"2.5 MONADIC FUNCTIONEND LOOP .", 977, "2.5 F"},
      // Whole as a real, or one element as a vector: still no scalar integer.
      {"2.0 MONADIC FUNCTIONEND LOOP .", 977, "2.0 F"},
      {"(2) MONADIC FUNCTIONEND LOOP .", 977, "(2) F"},
      {"(1 2) MONADIC FUNCTIONEND LOOP .", 977, "(1 2) F"},
      {"'a' MONADIC FUNCTIONEND LOOP .", 977, "'a' F"},
      {"2 MONADIC 1 FUNCTIONEND LOOP .", 978, "1 1"},
      {"2 NILADIC 7 FUNCTIONEND LOOP .", 978, "7"},
      {"2 : FUNCTIONEND LOOP .", 979, ""},
      {"2 VARS 1 MONADIC FUNCTIONEND LOOP .", 988, ""},
      {"2 VARS 1 MONADIC FUNCTIONEND REPEAT .", 988, ""},
      {"2 DYADIC ADD FUNCTIONEND LOOP .", 800, ""},
      // DIP and DEEP let go of the value they set aside, unless the call
      // itself refused.
      {"1 2 DIP .", 995, "2"},
      {"5 6 7 DEEP .", 995, "5 7"},
      {"5 9 DYADIC ADD FUNCTIONEND DIP .", 800, "5 9"},
      {"(1 2) 3 EACH .", 990, "(1 2) 3"},
      {"(1 2) TRIADIC FUNCTIONEND EACH .", 989, "(1 2) F"},
      {"(1 2) : FUNCTIONEND EACH .", 989, "(1 2) F"},
      {"(1 2 3) (1 1 1) 5 MASK .", 986, "(1 2 3) (1 1 1) 5"},
      {"(1 2 3) (1 1 1) DYADIC FUNCTIONEND MASK .", 987, "(1 2 3) (1 1 1) F"},
      {"(1 2 3) 1 MONADIC FUNCTIONEND MASK .", 985, "(1 2 3) 1 F"},
      // The function has been taken when the extents are checked.
      {"(1 2 3) (1 1) MONADIC FUNCTIONEND MASK .", 984, "(1 2 3) (1 1)"},
      {"(1 2 3 4)[2 2] (1 1 1 1 1 1)[3 2] MONADIC FUNCTIONEND MASK .", 984,
       "(1 2 3 4)[2 2] (1 1 1 1 1 1)[3 2]"},
  };
  expect_stacks(cases);
}

TEST_F(Applying, UnsetCellsAreNoOperands) {
  const struct {
    const char *before, *after;
  } cases[] = {{"", "RESULT ."},
               {"", "MONADIC FUNCTIONEND LOOP ."},
               {"1", "DIP ."},
               {"", "MONADIC FUNCTIONEND EACH ."},
               {"(1 2 3) (1 1 1)", "MASK ."}};
  for (const auto &c : cases) {
    run_fresh(c.before);
    *++top_ = pointer{};  // an unset local, as a failed call leaves one
    run_text(c.after);
    EXPECT_TRUE(reported(23)) << c.after << ": " << err;
  }
}

// An error inside the applied function ends only that run; the instruction
// goes on as its rules say, and nothing is leaked (the fixture counts).
TEST_F(Applying, AFunctionFailingOnItsThirdRunEndsOnlyThatRun) {
  // From 3 on, `nosuch` fails before the element is doubled.
  const std::string fails_from_3 = "DUPLICATE 2 SUBTRACT CHECK nosuch ?Y ";
  run_fresh("(1 2 3 4) MONADIC " + fails_from_3 + "DUPLICATE ADD FUNCTIONEND EACH .");
  EXPECT_EQ(picture(), "(2 4 3 4)");
  EXPECT_EQ(reports(23), 2) << err;

  // LOOP goes on while a failing run leaves the height as it was, and ends
  // with 978 when it does not.
  run_fresh("4 MONADIC " + fails_from_3 + "DISCARD FUNCTIONEND LOOP 9 .");
  EXPECT_EQ(picture(), "3");
  EXPECT_EQ(reports(23), 1) << err;
  EXPECT_EQ(reports(978), 1) << err;
  run_fresh("4 MONADIC DUPLICATE 2 SUBTRACT CHECK DISCARD nosuch ?Y FUNCTIONEND LOOP 9 .");
  EXPECT_EQ(picture(), "9");
  EXPECT_EQ(reports(23), 2) << err;

  // REPEAT: 1 becomes 2 and then 3, where every later run fails.
  run_fresh("1 4 MONADIC " + fails_from_3 + "1 ADD FUNCTIONEND REPEAT .");
  EXPECT_EQ(picture(), "3");
  EXPECT_EQ(reports(23), 2) << err;
  // MASK: each window's middle element, doubled, failing from 3 on.
  run_fresh("'mid' AT MONADIC 0 'acc' AT SET MONADIC acc ADD DUPLICATE 'acc' AT SET "
            "FUNCTIONEND EACH DISCARD acc FUNCTIONEND SWAP SET .");
  run_fresh("(1 2 3 4) (0 1 0) MONADIC mid EXECUTE " + fails_from_3 +
            "DUPLICATE ADD FUNCTIONEND MASK .");
  EXPECT_EQ(picture(), "(1 2 3 4) (2 4 3 4)");
  EXPECT_EQ(reports(23), 2) << err;

  for (const char *text : {"2 5 MONADIC nosuch FUNCTIONEND DIP .",
                           "1 2 5 DYADIC nosuch FUNCTIONEND DEEP ."}) {
    run_fresh(text);
    EXPECT_EQ(picture(), text[0] == '2' ? "2 5" : "1 2 5") << text;
    EXPECT_TRUE(reported(23)) << text << ": " << err;
  }
  for (const char *text : {"2 MONADIC nosuch FUNCTIONEND RESULT .",
                           "2 MONADIC nosuch FUNCTIONEND REEVALUATE ."}) {
    run_fresh(text);
    EXPECT_EQ(picture(), "2") << text;
    EXPECT_TRUE(reported(23)) << text << ": " << err;
  }
}

TEST_F(Applying, ResultRunsTheBodyOncePerArgumentList) {
  run_fresh(COUNTED);
  run_text("3 dbl RESULT 3 dbl RESULT .");
  EXPECT_EQ(picture(), "6 6");
  EXPECT_EQ(global("runs"), 1);
  run_text("4 dbl RESULT .");
  EXPECT_EQ(global("runs"), 2);
  // REEVALUATE runs it again and renews the value kept.
  run_fresh("3 dbl REEVALUATE 3 dbl RESULT .");
  EXPECT_EQ(picture(), "6 6");
  EXPECT_EQ(global("runs"), 3);
  // The kept results are ordinary global bindings: WIPE forgets them.
  run_fresh("WIPE 0 'runs' AT SET .");
  run_text(COUNTED);
  run_fresh("3 dbl RESULT .");
  EXPECT_EQ(global("runs"), 1);
}

TEST_F(Applying, ArgumentListsThatConcatenateAlikeAreKeptApart) {
  run_fresh("'cat' AT DYADIC DISCARD n 1 ADD 'n' AT SET FUNCTIONEND SWAP SET 0 'n' AT SET .");
  run_text("'ab' 'c' cat RESULT DISCARD 'a' 'bc' cat RESULT DISCARD 'ab' 'c' cat RESULT .");
  EXPECT_EQ(picture(), "'ab'");
  EXPECT_EQ(global("n"), 2);
}

// A character vector of exactly the bytes of `text`, zero bytes included.
pointer bytes(const std::string &text) {
  pointer p = char_vector(std::string(text.size(), 'x').c_str());
  auto *d = static_cast<data *>(p.data_pointer);
  for (std::size_t i = 0; i < text.size(); ++i)
    d[i].Ascii.character = static_cast<uint8_t>(text[i]);
  return p;
}

TEST_F(Applying, KeysHoldNoZeroByteAndFrameEachArgument) {
  run_fresh("DYADIC FUNCTIONEND .");
  pointer f = *top_;
  *top_-- = pointer{};
  auto key = [&](const std::string &a, const std::string &b) {
    *++top_ = bytes(a);
    *++top_ = bytes(b);
    *++top_ = f;
    std::string k = result_key(top_);
    *top_-- = pointer{};
    clear_stack();
    return k;
  };
  using namespace std::string_literals;
  std::string k1 = key("a\0b"s, "c"), k2 = key("a\0c"s, "c");
  EXPECT_NE(k1, k2);
  EXPECT_EQ(k1.find('\0'), std::string::npos);
  EXPECT_NE(key("a\1\2"s, "c"), key("a\0"s, "\2c"s));
  EXPECT_NE(key("ab", "c"), key("a", "bc"));
  EXPECT_EQ(key("ab", "c"), key("ab", "c"));
  dereferencepoint(&f);
}

TEST_F(Applying, TheFunctionKeyIsKeptInTheEndCell) {
  run_fresh("3 MONADIC DUPLICATE ADD FUNCTIONEND DUPLICATE 'g' AT SET RESULT .");
  symbols *g = checkhash(scope()->symbol_table, "g");
  ASSERT_NE(g, nullptr);
  const pointer &f = *g->address;
  const auto *body = static_cast<const pointer *>(f.data_pointer);
  const auto *kept = reinterpret_cast<const char *>(body[f.elements].shape_pointer);
  ASSERT_NE(kept, nullptr);
  uint64_t words[2];
  std::memcpy(words, kept, sizeof words);
  std::string text;
  TOAddr1(f, 0, text, 0);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(std::string(kept + 16, words[1]), text);
  EXPECT_EQ(kept[16 + words[1]], 0);
  // A copy of the body (OPERATOR makes one of a shared body) makes its own
  // key; each goes with its body, once (the fixture counts the blocks).
  run_fresh("'g' GET OPERATOR 4 SWAP RESULT .");
  EXPECT_EQ(picture(), "8");
  run_fresh("3 g RESULT WIPE .");
  EXPECT_EQ(picture(), "6");
}

TEST_F(Applying, ResultsThatCannotStandForACallAreNotKept) {
  run_fresh(COUNTED);
  // More than one value, none, a failed run: each runs every time.
  const char *bodies[] = {"DUPLICATE", "DISCARD", "nosuch"};
  for (const char *body : bodies) {
    run_fresh(std::string("'h' AT MONADIC runs 1 ADD 'runs' AT SET ") + body +
              " FUNCTIONEND SWAP SET 0 'runs' AT SET .");
    run_text("5 h RESULT 5 h RESULT .");
    EXPECT_EQ(global("runs"), 2) << body;
  }
  // A function holding a random instruction, or one whose run made a
  // graded decision, is never cached.
  run_fresh("'h' AT MONADIC runs 1 ADD 'runs' AT SET 0 CHECK ROLL ?Y FUNCTIONEND SWAP SET "
            "0 'runs' AT SET .");
  run_text("5 h RESULT 5 h RESULT .");
  EXPECT_EQ(global("runs"), 2);
  run_fresh("'h' AT MONADIC runs 1 ADD 'runs' AT SET 0.5 CHECK FUNCTIONEND SWAP SET "
            "0 'runs' AT SET .");
  run_text("5 h RESULT 5 h RESULT .");
  EXPECT_EQ(global("runs"), 2);
}

TEST_F(Applying, ResultReadsNoArgumentBelowTheFrame) {
  run_fresh("'cat' AT DYADIC DISCARD FUNCTIONEND SWAP SET 1 2 cat RESULT DISCARD .");
  // Inside a function of one argument, a cached pair must not reach the
  // caller's 1.
  run_text("1 2 MONADIC cat RESULT FUNCTIONEND EXECUTE .");
  EXPECT_TRUE(reported(800)) << err;
  EXPECT_EQ(picture(), "1 2");
}

TEST_F(Applying, AFailedRunIsNotKeptForTheNextCall) {
  // Fails while `ok` is 0, leaving its argument; doubles once `ok` is 1.
  run_fresh("'h' AT MONADIC ok CHECK nosuch ?N DUPLICATE ADD FUNCTIONEND SWAP SET "
            "0 'ok' AT SET .");
  run_text("5 h RESULT .");
  EXPECT_TRUE(reported(23)) << err;
  EXPECT_EQ(picture(), "5");
  run_fresh("1 'ok' AT SET 5 h RESULT .");
  EXPECT_EQ(picture(), "10");
}

TEST_F(Applying, LoopHandsTheIndexInABlockOfItsOwnWhenTheFunctionKeepsIt) {
  // Each index is kept under its own key: a block written in place would
  // show the last index under every one of them.
  run_fresh("3 MONADIC DUPLICATE AT SET FUNCTIONEND LOOP 1 GET 2 GET 3 GET .");
  EXPECT_TRUE(reported(0)) << err;
  EXPECT_EQ(picture(), "1 2 3");
}

TEST_F(Applying, AFailedAllocationLeavesOnlyValues) {
  const char *texts[] = {
      "3 dbl RESULT 3 dbl RESULT 4 dbl REEVALUATE .",
      "0 3 DYADIC SWAP DUPLICATE COLLECT SWAP DISCARD SWAP DISCARD FUNCTIONEND LOOP .",
      "1 2 MONADIC DUPLICATE COLLECT FUNCTIONEND DIP .",
      "(1 2) 2 MONADIC DUPLICATE COLLECT FUNCTIONEND EACH DIP .",
  };
  for (const char *text : texts) {
    int failures = 0;
    for (int64_t k = 0; k < 40; ++k) {
      run_fresh(COUNTED);
      clear_stack();
      run_at(text, 1, k);
      for (const pointer *p = &stack_[1]; p <= top_; ++p)
        EXPECT_NE(p->type_details, 0u) << text << " " << k;
      if (err.find("27 - out of main storage.") == std::string::npos) break;
      ++failures;
    }
    EXPECT_GE(failures, 2) << text;
  }
}

TEST_F(Applying, DipLetsGoOfItsValueWhenTheStackIsFull) {
  run_fresh("7 .");
  std::string fill;
  for (long i = 1; i < stacktop - top_; ++i) fill += "1 ";
  // The function leaves its result on the last cell a push may fill.
  run_text(fill + "5 MONADIC 1 1 FUNCTIONEND DIP .");
  EXPECT_TRUE(reported(806)) << err;
  EXPECT_EQ(top_, stacktop + 1);
  EXPECT_EQ(show(*top_), "1");
}

TEST_F(Applying, FunctionsRunInTheirOwnScopeWhateverAppliesThem) {
  // $v is the function's own; no instruction binds it in the caller's table.
  const std::string keep =
      "'keep' AT MONADIC @$v SET 4 FUNCTIONEND SWAP SET "
      "'keep2' AT DYADIC @$v SET FUNCTIONEND SWAP SET .";
  for (const char *text : {"8 keep RESULT .", "8 keep REEVALUATE .", "1 8 keep DIP .",
                           "0 2 keep2 LOOP .", "8 1 keep REPEAT .", "(8 9) keep EACH .",
                           "(8 9) (1) keep MASK ."}) {
    run_fresh(keep);
    run_fresh(text);
    EXPECT_TRUE(reported(0)) << text << ": " << err;
    EXPECT_EQ(checkhash(scope()->symbol_table, "v"), nullptr) << text;
  }
}

// Every instruction here reads its operands only once a pending job that
// writes them is collected: each follows a parallel ADD of the vector it
// reads (ThreadSanitizer runs these).
class ApplyingParallel : public Applying {
 protected:
  void SetUp() override {
    Applying::SetUp();
    ASSERT_EQ(threads_.start(4), 4u);
    install_slice(ADD, vec_add);
    MIN_PARALLEL = 100;
  }
  void TearDown() override {
    threads_.stop();
    Applying::TearDown();
  }
  worker_threads threads_;
};

TEST_F(ApplyingParallel, OperandsAreCompleteBeforeTheyAreRead) {
  const struct {
    const char *text, *stack;
  } cases[] = {
      {"2000 INTERVAL DUPLICATE ADD MONADIC DISCARD 1 FUNCTIONEND RESULT .", "1"},
      {"2000 INTERVAL DUPLICATE ADD MONADIC DISCARD 1 FUNCTIONEND REEVALUATE .", "1"},
      {"2000 INTERVAL DUPLICATE ADD 7 MONADIC DISCARD 1 FUNCTIONEND DIP .", "1 7"},
      {"5 2000 INTERVAL DUPLICATE ADD 7 DYADIC DISCARD FUNCTIONEND DEEP .", "5 7"},
      {"2000 INTERVAL DUPLICATE ADD 1 DYADIC DISCARD FUNCTIONEND LOOP DISCARD 1 .", "1"},
  };
  for (const auto &c : cases) {
    run_fresh(c.text);
    EXPECT_TRUE(reported(0)) << c.text << ": " << err;
    EXPECT_EQ(picture(), c.stack) << c.text;
  }
  // EACH and MASK read every element: the last one is a worker's.
  run_fresh("2000 INTERVAL DUPLICATE ADD MONADIC 1 ADD FUNCTIONEND EACH .");
  ASSERT_EQ(top_->elements, 2000u);
  EXPECT_EQ(static_cast<data *>(top_->data_pointer)[1999].Integer.number, 4001);
  EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | HASINTEGER});
  run_fresh("'total' AT MONADIC 0 'acc' AT SET MONADIC acc ADD DUPLICATE 'acc' AT SET "
            "FUNCTIONEND EACH DISCARD acc FUNCTIONEND SWAP SET .");
  run_fresh("2000 INTERVAL DUPLICATE ADD (1 1 1) total MASK .");
  ASSERT_EQ(top_->elements, 2000u);
  EXPECT_EQ(static_cast<data *>(top_->data_pointer)[1999].Integer.number, 3998 + 4000);
  // A result kept by RESULT is the complete one too.
  run_fresh("1000 MONADIC INTERVAL DUPLICATE ADD FUNCTIONEND DUPLICATE 'big' AT SET RESULT "
            "DISCARD 1000 big RESULT .");
  ASSERT_EQ(top_->elements, 1000u);
  EXPECT_EQ(static_cast<data *>(top_->data_pointer)[999].Integer.number, 2000);
}

}  // namespace
