// Runs units through the loader and the machine, as a nested run, on a small
// stack of the test's own.
#pragma once

#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "loader_support.h"
#include "machine/machine.h"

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

  // Runs one unit with the subframe at cell `base` (1: the top level). With
  // `allocations` 0 or more, the allocation after that many fails. A nested
  // run has no recovery point of its own: an unwind lands here, and the
  // live top tells where the stack ends.
  void run_at(const std::string &text, int64_t base, int64_t allocations) {
    ASSERT_GT(assemble(text), 0) << err;
    run_assembled(base, allocations);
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

  std::vector<pointer> stack_;
  pointer *top_ = nullptr;
};
