// Runs units through the loader and the machine, as a nested run, on a small
// stack of the test's own, and writes the stack as text.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "foundation/values.h"
#include "loader_support.h"
#include "machine/machine.h"

// A value on the stack as the tests of the machine's instructions write
// it: U an unset cell, F a function, M a mark, op another instruction,
// @name an address; an integer bare, a real by its first three
// characters, 'a' a character, a character vector as 'text' ('' empty),
// () another empty value, (..) the elements of any other, nested ones in
// brackets, an array's axes after them as (..)[2 3]; ? anything else.
namespace stack_text {

inline std::string show(const pointer &p);

inline std::string element(const data &d) {
  switch (record_type(&d)) {
    case INTEGER: return std::to_string(d.Integer.number);
    case REAL: return std::to_string(d.Real.number).substr(0, 3);
    case ASCII: return std::string("'") + static_cast<char>(d.Ascii.character) + "'";
    case SUBARRAY: return show(*static_cast<const pointer *>(d.Subarray.pointer));
    default: return "?";
  }
}

inline std::string show(const pointer &p) {
  if (p.type_details == 0) return "U";
  if (p.rank == FUNCTION) return "F";
  if (p.rank == OPERATOR) return p.element.operator_.verb == MARK ? "M" : "op";
  if (p.rank == ADDRESS) return "@" + std::string(cell_text(&p));
  if (p.rank < 0) return "?";
  if (p.type_details & ISEMPTY) return (p.type_details & HASASCII) ? "''" : "()";
  const auto *d = static_cast<const data *>(p.data_pointer);
  if (p.rank == SCALAR) return element(*d);
  std::string s;
  if ((p.type_details & (HASASCII | STRUCTURED | COMPLEXED)) == HASASCII) {
    for (uint32_t i = 0; i < p.elements; ++i) s += static_cast<char>(d[i].Ascii.character);
    s = "'" + s + "'";
  } else {
    for (uint32_t i = 0; i < p.elements; ++i) s += (i ? " " : "") + element(d[i]);
    s = "(" + s + ")";
  }
  if (p.rank >= 2) {
    s += "[";
    for (int32_t k = 0; k < p.rank; ++k)
      s += (k ? " " : "") + std::to_string(p.shape_pointer[k].Integer.number);
    s += "]";
  }
  return s;
}

}  // namespace stack_text

class Running : public Loading {
 protected:
  void SetUp() override {
    Loading::SetUp();
    stack_.assign(24, pointer{});
    stacktop = &stack_[stack_.size() - 2];
    top_ = &stack_[0];
  }
  void TearDown() override {
    clear_stack();
    Loading::TearDown();
  }
  void clear_stack() {
    while (top_ > &stack_[0]) dereferencepoint(top_--);
  }
  // Pushes a value the language has no literal for; the stack takes it over.
  void push(pointer value) { *++top_ = value; }

  // Runs one unit with the subframe at cell `base` (1: the top level). With
  // `allocations` 0 or more, the allocation after that many fails. A nested
  // run has no recovery point of its own: an unwind lands here, and the
  // live top tells where the stack ends.
  void run_at(const std::string &text, int64_t base, int64_t allocations) {
    ASSERT_GT(assemble(text), 0) << err;
    run_assembled(base, allocations);
  }
  // Runs one unit at the top level, on what earlier units left.
  virtual void run_text(const std::string &text, int64_t allocations = -1) {
    run_at(text, 1, allocations);
  }
  // Runs one unit at the top level on an empty stack.
  void run_fresh(const std::string &text) {
    clear_stack();
    run_at(text, 1, -1);
  }
  // Runs what assemble() left in cells().
  void run_assembled(int64_t base, int64_t allocations = -1) {
    fail_allocation_after(allocations);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pointer *sub = &stack_[static_cast<std::size_t>(base)];
    if (recover([&] { top_ = machine(cells(), scope(), sub, sub, top_, &quads[0][0], 1, 0); }) != 0)
      top_ = live_top;
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    fail_allocation_after(-1);
    stepping = 0;
  }

  // Makes the first NOOP cell of the assembled unit an instruction of
  // `code`, as a cell of that code with no word of its own: the codes no
  // word is spelled with are reached so.
  void make_instruction(int code) {
    pointer *cell = cells();
    while (cell->rank != OPERATOR || cell->element.operator_.verb != NOOP) ++cell;
    cell->element.operator_.verb = static_cast<uint16_t>(code);
    if (cell->shape_pointer != nullptr) drop_block(cell->shape_pointer);
    cell->shape_pointer = nullptr;
  }

  // The stack bottom-up, one value per word, each as `show` writes it.
  template <class Show>
  std::string picture_of(Show show) const {
    std::string s;
    for (const pointer *p = &stack_[1]; p <= top_; ++p) s += (s.empty() ? "" : " ") + show(*p);
    return s;
  }
  // The stack bottom-up as stack_text writes it.
  virtual std::string picture() const { return picture_of(stack_text::show); }

  // Whether the last run's first report was error `number`; 0: no report.
  bool reported(int number) const {
    if (number == 0) return err.empty();
    return err.rfind("\n" + std::to_string(number) + " - ", 0) == 0;
  }

  // A unit, the error it reports first (0: none) and the stack it leaves.
  struct stack_case {
    const char *text;
    int error;
    const char *stack;
  };
  // Runs each case on an empty stack.
  void expect_stacks(std::span<const stack_case> cases) {
    for (const stack_case &c : cases) {
      run_fresh(c.text);
      EXPECT_EQ(picture(), c.stack) << c.text;
      EXPECT_TRUE(reported(c.error)) << c.text << ": " << err;
    }
  }

  // A unit that runs without a report, the stack it leaves, and the flags
  // and depth of the value on top.
  struct result_case {
    const char *text, *stack;
    uint32_t flags;
    int16_t depth;
  };
  // Runs each case on an empty stack, as the fixture runs a text.
  void expect_results(std::span<const result_case> cases) {
    for (const result_case &c : cases) {
      clear_stack();
      run_text(c.text);
      EXPECT_EQ(err, "") << c.text;
      EXPECT_EQ(picture(), c.stack) << c.text;
      if (top_ > &stack_[0]) {
        EXPECT_EQ(top_->type_details, c.flags) << c.text << std::hex << " " << top_->type_details;
        EXPECT_EQ(top_->element.depth, c.depth) << c.text;
      }
    }
    clear_stack();
  }

  std::vector<pointer> stack_;
  pointer *top_ = nullptr;
};
