// Runs the loader on a text, as EXECUTE and READ do, and keeps what it
// assembled for a test to look at.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/symtab.h"
#include "loader/loader.h"
#include "machine/contexts.h"
#include "support.h"

class Loading : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    make_system_variables(0);
    table_ = makehashtab();
    scope_ = makemeaning(table_);
    cells_ = allocate_cells(MAXINSTRUCTIONS);
  }
  void TearDown() override {
    cleanup(cells_);
    drop_block(cells_);
    hashwipe(table_);
    drop_block(table_);
    drop_block(scope_);
    release_system_variables(0);
    stepping = 0;
    A_Problem = 0;
    reset_loader();
    Counted::TearDown();
  }

  // Assembles the first unit of `text` and returns fill's count; the cells
  // are then in cells(). stderr and stdout are captured into err and out.
  int64_t assemble(const std::string &text, int flags = NORMAL) {
    cleanup(cells_);
    source_ = text;
    char *cursor = source_.data();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int64_t n = fill(cells_, scope_, &quads[0][0], nullptr, &cursor, flags);
    err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    consumed = static_cast<std::size_t>(cursor - source_.data());
    return n;
  }

  pointer *cells() { return cells_; }
  symtabs *scope() { return scope_; }

  std::string err, out;
  std::size_t consumed = 0;

 private:
  symbols *table_ = nullptr;
  symtabs *scope_ = nullptr;
  pointer *cells_ = nullptr;
  std::string source_;
};
