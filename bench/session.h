// A unit of program text assembled once and run, as a nested run, on a
// stack of its own, as often as a benchmark likes: the benchmarks that
// time whole programs, or the part of one after its values are built.
#pragma once

#include <string>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/symtab.h"
#include "loader/loader.h"
#include "machine/contexts.h"
#include "machine/machine.h"

class session {
 public:
  // The threads are the caller's (use_threads) and outlive the session.
  explicit session(const std::string &text) : stack_(MAXSTACK) {
    table_ = makehashtab();
    scope_ = makemeaning(table_);
    cells_ = allocate_cells(MAXINSTRUCTIONS);
    std::string copy = text;
    char *cursor = copy.data();
    fill(cells_, scope_, &quads[0][0], nullptr, &cursor, NORMAL);
    stacktop = &stack_[MAXSTACK - 2];
  }
  ~session() {
    cleanup(cells_);
    drop_block(cells_);
    hashwipe(table_);
    drop_block(table_);
    drop_block(scope_);
  }
  session(const session &) = delete;
  session &operator=(const session &) = delete;
  // The cell below the unit's first value.
  pointer *base() { return &stack_[0]; }
  // Runs the unit over the values from cell 1 to `top`; returns the top.
  pointer *run(pointer *top) {
    return machine(cells_, scope_, &stack_[1], &stack_[1], top, &quads[0][0], 1, 0);
  }
  void release(pointer *top) {
    while (top > base()) dereferencepoint(top--);
  }

 private:
  std::vector<pointer> stack_;
  symbols *table_;
  symtabs *scope_;
  pointer *cells_;
};
