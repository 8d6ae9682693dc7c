// Counted blocks: every shape, data block, text, nested value, octonion,
// symbol table, scope, function body and continuation is one of these.
// Callers hold the payload address; a signed count sits in the header
// before it (1 when made, negative for a permanent block). While workers
// may run, every count changes under the one process-wide mutex `mp1`;
// between jobs the main thread alone changes them, without it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "foundation/values.h"

extern pthread_mutex_t mp1;

// After a fault jumped out of a count change on this thread.
void release_mp1_after_fault();

// Whether other threads may change counts: set by the main thread before it
// starts workers on a job, cleared once it has collected every one of them.
void share_counts(bool shared);

// Allocation. Every failure raises error 27 and unwinds; nothing returns null.
// A block of MAPPED_BLOCK bytes or more, its header included, is a mapping
// of its own, given back to the kernel when it is freed.
constexpr std::size_t MAPPED_BLOCK = std::size_t{32} << 20;
// Whether a fresh mapping has its pages put in place as it is made, each
// part on huge or small pages by what they cost at that moment: the choice
// while one thread writes every block and would fault each page anyway
// (the default). Cleared while workers take part in parallel work: each
// slice then first touches the pages it fills, so that they share the
// cost, on huge pages where the kernel has them.
void place_pages_when_mapped(bool place);
void *allocate_block(std::size_t bytes);                // count 1, zeroed
pointer *allocate_cells(std::size_t n);                 // n zeroed cells
data *allocate_records(std::size_t n);                  // n zeroed records
void make_permanent(void *payload);                     // count -1, never freed
void free_permanent(void *payload);                     // but by its maker, at exit

// Count of one block (for inspection and for the pinned system variables).
int64_t block_count(const void *payload);
void set_block_count(void *payload, int64_t count);
std::size_t block_size(const void *payload);

// One count more or less on one block. drop_block frees at 0 and returns
// true when it did; the caller then clears its pointer.
void take_block(void *payload);
bool drop_block(void *payload);

// Cells that live in a static table rather than in blocks of their own (the
// system variables) still take and drop counts: their headers are kept aside
// and they are never freed.
void register_static_cells(pointer *first, std::size_t n);

// The walkers. Take borrows the cell; drop releases what the cell owns and
// sets its pointers to freed blocks to none.
void referencepoint(pointer *cell);
void dereferencepoint(pointer *cell);
void referencedataelems(data *records, uint32_t count);
void dereferencedataelems(data *records, uint32_t count);
void referencefun(pointer *body);
void dereferencefun(pointer *body);
void referencestructa(pointer *cell);
void referencestruct(pointer *cell);

// Before the last count on a function's local scope goes: its own small
// table goes with it. Nothing for a global scope or a shared one.
void release_local_table(symtabs *scope);

// A block released when its holder goes out of scope, unwinds included;
// setting `block` to none hands the count on.
struct owned_block {
  void *block;
  ~owned_block() {
    if (block != nullptr) drop_block(block);
  }
};

// Drops every cell of an instruction array up to its END cell.
void cleanup(pointer *first);

// A new body block (count 1) holding a copy of the FUNCTION cell's body, with
// a reference taken for everything the copy holds.
pointer *copyfun(const pointer *function);

// A block of `size` payload bytes holding the old contents. A block held
// once is resized in place or moved; a shared or permanent block is copied
// and keeps its count: the caller still owns its count on the old block.
void *Reallocate(void *payload, int64_t size);

// The same for a holder about to change the block: the result is held once
// by the caller, who gives up its count on a shared original.
void *resized(void *payload, std::size_t size);

// Counted texts (count 1); the arguments keep their counts.
char *stringdup(const char *text);
char *stringcat(const char *a, const char *b);

// Whether a cell's elements own out-of-line blocks that the walkers visit.
inline bool walks_elements(const pointer *cell) {
  return (cell->type_details & (STRUCTURED | HASOCTONION | HASFILE)) != 0;
}

// Accounting of test builds: blocks made and not yet freed (permanent and
// static ones excluded), and a countdown that makes an allocation fail.
int64_t live_blocks();
void fail_allocation_after(int64_t allocations);  // -1: never
// Blocks larger than this fail as if memory had run out (the fuzzer keeps
// within its memory this way).
void limit_block_size(std::size_t bytes);
// Writes the leak report to standard error when blocks are left; test
// builds only. Returns the number left.
int64_t report_leaks();
