// The tables fix where every name lands and so the order of listings; the
// counts of names, cells and chain nodes decide whether a binding leaks or
// is freed twice; the scope counts decide when a function's names go.
#include "foundation/symtab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "machine/contexts.h"
#include "support.h"

namespace {

// Drives the symbol tables directly: binding, lookup, removal, nested scopes, the fixed system
// names and the listing of names. Most table tests go through bind_new, which leaves the table as
// the only holder of a name, and end in release_table. The fixtures derive from Counted, which
// compares the live blocks before and after a test, so a test has to give back every table, scope,
// cell and name it took. Tests that reach the fixed symbols also make the system variables of
// context 0 first and release them before that comparison.
const char CT_WARNING[] =
    "WARNING/ERROR: The #CT value is not numerically specified, unspecified "
    "results can be expected from verbs depending on the Comparison Tolerance";

// Picks the binder that fits the table's kind. A new name gains a count for the table and the
// caller keeps its own; for a name already bound in the table, the caller's count is consumed, so
// the caller must not drop the text again.
symbols *bind_name(symbols *table, char *name) {
  return table_is_small(table) ? smallhashtab(table, name) : hashtab(table, name);
}

// Binds a name that is not bound yet; the table keeps a count of its own, so
// the caller's goes.
symbols *bind_new(symbols *table, const std::string &name) {
  // The name must be unbound: for a bound one the binder would already release the text, and the
  // drop below would release it a second time.
  EXPECT_EQ(checkhash(table, name.c_str()), nullptr) << name;
  char *text = stringdup(name.c_str());
  symbols *slot = bind_name(table, text);
  drop_block(text);
  return slot;
}

// Gives back a table and all it binds. The wipe comes first because it walks the slots that
// drop_block then frees.
void release_table(symbols *table) {
  hashwipe(table);
  drop_block(table);
}

// True for the node that closes a chain: it exists, but has an empty name, no value cell and no
// successor. A null pointer does not count, so a bound slot whose right is null fails the check.
bool is_free_end(const symbols *node) {
  return node != nullptr && node->name[0] == 0 && node->address == nullptr &&
         node->right == nullptr;
}

// Two names sharing a small-table slot: 257 candidates cannot all differ.
std::pair<std::string, std::string> small_collision(const std::string &prefix) {
  // Holds, per slot, the first candidate that hashed there. Candidates end in a number and so are
  // never empty, which lets an empty string mean that the slot has not been met yet.
  std::vector<std::string> seen(SMALL_TABLE_SLOTS);
  for (int i = 0;; ++i) {
    std::string name = prefix + std::to_string(i);
    // A reference, so that the assignment below records the candidate in the vector. The loop has
    // no bound of its own and ends through the return, with the earlier candidate first in the
    // pair.
    std::string &first = seen[small_hash(name.c_str())];
    if (!first.empty()) return {first, name};
    first = name;
  }
}

// One row per kind of table, so that a test can run the same checks on both.
struct table_kind {
  const char *what;
  symbols *(*make)();
  // The type expected in the table's slots and chain nodes, 4 for a small table and 0 for a large
  // one; it must outlast binding, forgetting and wiping.
  uint16_t type;
};
const table_kind KINDS[] = {
    {"large", makehashtab, 0},
    {"small", makesmallhashtab, 4},
};

// These fixtures add nothing to Counted; they group the tests by subject and bring in its check
// for blocks left behind.
class SymtabHash : public Counted {};
class SymtabBinding : public Counted {};
class SymtabChains : public Counted {};
class SymtabScopes : public Counted {};
class SymtabList : public Counted {};

// The fixed symbols need the context-0 system variables; the names handed to
// the fixed slots are released so that no block is left.
class SymtabFixed : public Counted {
 protected:
  // The base takes its block count before the system variables are made, so TearDown must release
  // them before the base compares.
  void SetUp() override {
    Counted::SetUp();
    make_system_variables(0);
  }
  void TearDown() override {
    // The fixed slots are global and outlive the test. Each keeps a count on the name last bound
    // to it, so that count is dropped and the slot set back to empty_name; otherwise the next test
    // would find a freed name.
    for (int slot : {QUADIO, QUADCT}) {
      char *&name = fixedsyms[slot].name;
      if (name != empty_name) drop_block(name);
      name = empty_name;
    }
    release_system_variables(0);
    Counted::TearDown();
  }
  // Replaces the value of #CT in place: the old value's blocks are released and the new value's
  // pass to the cell. The cell itself stays where it is, because the fixed symbol's address points
  // at it.
  static void set_ct(pointer value) {
    dereferencepoint(&quads[0][QUADCT]);
    quads[0][QUADCT] = value;
  }
};

TEST_F(SymtabHash, NamesLandInTheirSlots) {
  struct row {
    const char *name;
    uint32_t large;
    // In these rows the small slot is the large one divided by 256: 36846 / 256 gives 143, and
    // 7361 / 256 gives 28.
    uint8_t small;
  };
  // Bytes of 128 and more count as 128 to 255: a signed reading indexes
  // outside the permutation.
  const row rows[] = {
      {"ab", 36846, 143},
      {"\xc8", 20003, 78},
      {"a\xc8", 29451, 115},
      {"\xff\xfe\x80", 7361, 28},
  };
  symbols *large = makehashtab(), *small = makesmallhashtab();
  for (const row &r : rows) {
    EXPECT_EQ(large_hash(r.name), r.large) << r.name;
    EXPECT_EQ(small_hash(r.name), r.small) << r.name;
    // The four slots differ in either table, so each name lands in the slot itself and not in a
    // node chained behind it.
    EXPECT_EQ(bind_new(large, r.name), &large[r.large]) << r.name;
    EXPECT_EQ(bind_new(small, r.name), &small[r.small]) << r.name;
    EXPECT_EQ(checkhash(large, r.name), &large[r.large]) << r.name;
    EXPECT_EQ(checksmallhash(small, r.name), &small[r.small]) << r.name;
  }
  release_table(large);
  release_table(small);
}

TEST_F(SymtabBinding, NameCountsAndTheFreshCell) {
  for (const table_kind &k : KINDS) {
    SCOPED_TRACE(k.what);
    symbols *t = k.make();
    EXPECT_EQ(table_is_small(t), k.type == 4);

    char *name = stringdup("x");
    symbols *s = bind_name(t, name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, name);
    EXPECT_EQ(block_count(name), 2);  // the table's and the caller's
    EXPECT_EQ(s->type, k.type);
    // A fresh cell reads as unset: rank ADDRESS, the flag END and no blocks. Binding also hangs a
    // new free end behind the slot, ready for the next colliding name.
    const pointer *cell = s->address;
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rank, ADDRESS);
    EXPECT_EQ(cell->type_details, uint32_t{END});
    EXPECT_EQ(cell->shape_pointer, nullptr);
    EXPECT_EQ(cell->data_pointer, nullptr);
    EXPECT_EQ(block_count(cell), 1);
    ASSERT_TRUE(is_free_end(s->right));
    EXPECT_EQ(s->right->type, k.type);
    drop_block(name);

    // Found: the text passed in goes, the table keeps its own equal text.
    int64_t before = live_blocks();
    // The count of live blocks stays level because stringdup adds one block and the binder,
    // finding the name, frees it.
    EXPECT_EQ(bind_name(t, stringdup("x")), s);
    EXPECT_EQ(live_blocks(), before);
    EXPECT_EQ(s->name, name);
    EXPECT_EQ(block_count(name), 1);

    // An empty name marks a free node, so it can be neither bound nor found.
    EXPECT_EQ(bind_name(t, empty_name), nullptr);
    EXPECT_EQ(checkhash(t, ""), nullptr);
    release_table(t);
  }
}

TEST_F(SymtabBinding, FailedBindingBindsNothing) {
  for (const table_kind &k : KINDS) {
    // The node and the value cell: either failing must leave the slot free.
    for (int64_t n : {0, 1}) {
      SCOPED_TRACE(testing::Message() << k.what << ", failing allocation " << n);
      symbols *t = k.make();
      // The name is made before the failure is armed, so that the counted allocations are those of
      // the binding alone: 0 fails its first, 1 its second.
      char *name = stringdup("x");
      int64_t before = live_blocks();
      int number = 0;
      testing::internal::CaptureStderr();
      fail_allocation_after(n);
      int rc = recover([&] { bind_name(t, name); }, &number);
      // Passing -1 disarms the failure before any later step allocates.
      fail_allocation_after(-1);
      testing::internal::GetCapturedStderr();
      // Cleared by hand, so that nothing the error left in it carries over into the next round.
      A_Problem = 0;
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(number, 27);
      // Whatever was allocated before the failure must be gone, and the name must be back to the
      // caller's single count.
      EXPECT_EQ(live_blocks(), before);
      EXPECT_EQ(block_count(name), 1);
      EXPECT_EQ(checkhash(t, "x"), nullptr);
      symbols *slot = table_is_small(t) ? &t[small_hash("x")] : &t[large_hash("x")];
      EXPECT_TRUE(is_free_end(slot));
      EXPECT_EQ(bind_name(t, name), slot);  // the table is still usable
      drop_block(name);
      release_table(t);
    }
  }
}

TEST_F(SymtabChains, CollidingNamesChainAndForgetMovesTheNextUp) {
  auto [first, second] = small_collision("v");
  symbols *t = makesmallhashtab();
  // Taken with the table already made, so a return to this number means that no node, cell, name
  // or value of the bindings is left.
  int64_t empty = live_blocks();
  symbols *slot = &t[small_hash(first.c_str())];
  EXPECT_EQ(bind_new(t, first), slot);
  // The second name fills the free end that the first binding left behind the slot, so slot->right
  // is the same node before and after; a new free end is then added behind it.
  EXPECT_EQ(bind_new(t, second), slot->right);
  EXPECT_EQ(checksmallhash(t, first.c_str()), slot);
  EXPECT_EQ(checksmallhash(t, second.c_str()), slot->right);
  EXPECT_EQ(slot->right->type, 4);
  ASSERT_TRUE(is_free_end(slot->right->right));
  *slot->address = integer_scalar(1);
  *slot->right->address = integer_scalar(2);
  // Kept aside because forgetting the slot moves the next node's binding into it, after which
  // slot->right no longer leads to this cell.
  pointer *second_cell = slot->right->address;

  forgethash(slot);
  EXPECT_STREQ(slot->name, second.c_str());
  // The cell is moved and not copied, so a pointer to a value cell survives the forgetting of
  // another name in its chain; a pointer to the second name's old node does not stand for that
  // name any more.
  EXPECT_EQ(slot->address, second_cell);
  EXPECT_EQ(static_cast<data *>(second_cell->data_pointer)->Integer.number, 2);
  EXPECT_EQ(checksmallhash(t, second.c_str()), slot);
  EXPECT_EQ(checksmallhash(t, first.c_str()), nullptr);
  EXPECT_TRUE(is_free_end(slot->right));

  // The last binding goes the same way; every node, cell and name with it.
  forgethash(slot);
  EXPECT_TRUE(is_free_end(slot));
  EXPECT_EQ(slot->type, 4);
  EXPECT_EQ(live_blocks(), empty);
  forgethash(slot);  // a free slot is left alone
  EXPECT_TRUE(is_free_end(slot));
  release_table(t);
}

// A name cell loaded earlier may still hold the value cell; it must read as
// unset afterwards, not point at blocks it no longer owns.
TEST_F(SymtabChains, SurvivingValueCellIsLeftUnset) {
  // Both ways of removing a binding share one signature; forgethash needs only the slot and
  // hashwipe only the table.
  const std::pair<const char *, std::function<void(symbols *, symbols *)>> removals[] = {
      {"forgethash", [](symbols *, symbols *slot) { forgethash(slot); }},
      {"hashwipe", [](symbols *table, symbols *) { hashwipe(table); }},
  };
  for (const auto &[what, remove] : removals) {
    SCOPED_TRACE(what);
    symbols *t = makehashtab();
    int64_t empty = live_blocks();
    symbols *s = bind_new(t, "x");
    *s->address = integer_vector({1, 2, 3});
    pointer *cell = s->address;
    // Stands for the other holder. Without this count the removal would free the cell and the
    // reads below would touch freed memory.
    take_block(cell);
    remove(t, s);
    EXPECT_EQ(checkhash(t, "x"), nullptr);
    EXPECT_EQ(cell->rank, ADDRESS);
    EXPECT_EQ(cell->type_details, uint32_t{END});
    EXPECT_EQ(cell->shape_pointer, nullptr);
    EXPECT_EQ(cell->data_pointer, nullptr);
    // The name, the chain node and the vector's shape and records are all gone, although the cell
    // that held the vector lives on.
    EXPECT_EQ(live_blocks(), empty + 1);  // only the held cell is left
    EXPECT_TRUE(drop_block(cell));
    release_table(t);
  }
}

TEST_F(SymtabChains, WipeFreesEverySlotAndNode) {
  auto [first, second] = small_collision("v");
  for (const table_kind &k : KINDS) {
    SCOPED_TRACE(k.what);
    symbols *t = k.make();
    int64_t empty = live_blocks();
    // The first two names share a small-table slot, so the wipe has to follow a chain there; the
    // last one has a byte above 127.
    const std::string names[] = {first, second, "ab", "\xc8"};
    for (const std::string &n : names) {
      symbols *s = bind_new(t, n);
      *s->address = char_vector(n.c_str());
    }
    hashwipe(t);
    EXPECT_EQ(live_blocks(), empty);
    // The wipe must reset every slot and not only free the blocks, and must keep the type, by
    // which the table's kind is told. Counting the bad slots gives one failure instead of one per
    // slot.
    uint32_t bad = 0;
    for (uint32_t i = 0; i < table_slots(t); ++i)
      if (!is_free_end(&t[i]) || t[i].type != k.type) ++bad;
    EXPECT_EQ(bad, 0u);
    for (const std::string &n : names) EXPECT_EQ(checkhash(t, n.c_str()), nullptr) << n;
    drop_block(t);
  }
}

TEST_F(SymtabScopes, LookupsSearchOutwardToTheLimit) {
  symbols *global = makehashtab(), *local = makesmallhashtab();
  symtabs *g = makemeaning(global);
  EXPECT_EQ(g->symbol_table, global);
  // -1 marks the global scope, which is not counted; a scope made by pushtable starts at 1. At
  // first the global scope is also its own next_table.
  EXPECT_EQ(g->refcounter, -1);
  EXPECT_EQ(g->previous_table, nullptr);
  EXPECT_EQ(g->next_table, g);
  EXPECT_EQ(g->basic_symtab, g);
  symtabs *in = pushtable(g, local);
  symbols *inner_x = bind_new(local, "x");
  bind_new(global, "x");
  symbols *outer_y = bind_new(global, "y");

  struct row {
    const char *name;
    // `limit` is the last table searched, itself included, and null sets no limit. `table` is
    // where the name was found or, on a miss, the last table searched: y up to local gives null
    // and local.
    symbols *limit, *found, *table;
  };
  const row rows[] = {
      {"x", global, inner_x, local},  // the inner binding shadows
      {"y", global, outer_y, global},
      {"y", local, nullptr, local},   // the limit ends the search
      {"z", global, nullptr, global},
      {"y", nullptr, outer_y, global},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.name << (r.limit == local ? " to local" : ""));
    symbols *table = nullptr;
    EXPECT_EQ(getsymandtab(in, r.name, &table, r.limit), r.found);
    EXPECT_EQ(table, r.table);
    // checksym_until must give the same answer as getsymandtab, only without telling the table.
    EXPECT_EQ(checksym_until(in, r.name, r.limit), r.found);
  }
  EXPECT_EQ(checkmeaning(in, "x"), inner_x);
  EXPECT_EQ(checkmeaning(in, "y"), outer_y);
  EXPECT_EQ(checkmeaning(in, "z"), nullptr);

  // Found anywhere, meaning binds nothing and leaves the caller's count.
  symbols *table = nullptr;
  char *y = stringdup("y");
  EXPECT_EQ(meaning(in, y, &table), outer_y);
  EXPECT_EQ(table, global);
  EXPECT_EQ(block_count(y), 1);
  drop_block(y);
  // Absent, it binds in the scope's own table.
  char *z = stringdup("z");
  // An absent name goes into the table of the scope it was asked from, not into the global one;
  // the count of 2 is the table's and the caller's.
  symbols *bound = meaning(in, z, &table);
  EXPECT_EQ(table, local);
  EXPECT_EQ(bound, checksmallhash(local, "z"));
  EXPECT_EQ(checkhash(global, "z"), nullptr);
  EXPECT_EQ(block_count(z), 2);
  drop_block(z);
  char *w = stringdup("w");
  bound = meaning(g, w, &table);
  EXPECT_EQ(table, global);
  EXPECT_EQ(bound, checkhash(global, "w"));
  drop_block(w);

  // The scope was entered once, so the first pop still returns it and the second leaves it and
  // returns the global scope.
  EXPECT_EQ(popsymtabs(popsymtabs(in)), g);
  release_table(local);
  release_table(global);
  drop_block(g);
}

TEST_F(SymtabScopes, EachEntryNeedsItsExit) {
  symbols *global = makehashtab(), *local = makesmallhashtab();
  symtabs *g = makemeaning(global);
  // A new scope starts at 1, so entered n times it is left by pop n + 1.
  for (int entries = 1; entries <= 3; ++entries) {
    SCOPED_TRACE(testing::Message() << entries << " entries");
    symtabs *in = pushtable(g, local);
    EXPECT_EQ(in->symbol_table, local);
    EXPECT_EQ(in->refcounter, 1);
    EXPECT_EQ(in->previous_table, g);
    EXPECT_EQ(in->next_table, nullptr);
    EXPECT_EQ(in->basic_symtab, g);
    EXPECT_EQ(g->next_table, in);
    EXPECT_EQ(block_count(local), 2);  // the scope holds its table
    // Pushing the table that the current scope already has gives back that scope and counts one
    // more entry. With 3 entries, pops 1 to 3 return it and the fourth returns the global scope.
    for (int k = 1; k < entries; ++k) EXPECT_EQ(pushtable(in, local), in);
    bind_new(local, "x");
    for (int k = 0; k < entries; ++k) {
      EXPECT_EQ(popsymtabs(in), in);
      EXPECT_NE(checksmallhash(local, "x"), nullptr);
    }
    EXPECT_EQ(popsymtabs(in), g);
    EXPECT_EQ(g->next_table, nullptr);
    // The table has another holder: it keeps its bindings.
    EXPECT_EQ(block_count(local), 1);
    EXPECT_NE(checksmallhash(local, "x"), nullptr);
    // x must be unbound before the next round, because bind_new requires a name that is not bound
    // yet.
    hashwipe(local);
  }

  // The last holder of a table wipes and frees it (the fixture counts the
  // blocks left).
  symbols *own = makesmallhashtab();
  symtabs *in = pushtable(g, own);
  // The scope is now the table's only holder, so own stays valid up to the second pop, which must
  // wipe x and free the table.
  drop_block(own);
  bind_new(own, "x");
  EXPECT_EQ(popsymtabs(popsymtabs(in)), g);

  // A scope still held elsewhere keeps its table when left.
  in = pushtable(g, local);
  bind_new(local, "x");
  // The extra count keeps the scope alive after it is left, and with it the scope's count on the
  // table; drop_scope gives both back.
  take_block(in);
  EXPECT_EQ(popsymtabs(popsymtabs(in)), g);
  EXPECT_NE(checksmallhash(local, "x"), nullptr);
  drop_scope(in);

  // A scope of the global table, entered from an inner one, never wipes it.
  symtabs *inner = pushtable(g, local);
  bind_new(global, "w");
  // The current scope has another table, so this makes a new scope instead of counting an entry.
  symtabs *basic = pushtable(inner, global);
  EXPECT_NE(basic, inner);
  EXPECT_EQ(popsymtabs(popsymtabs(basic)), inner);
  EXPECT_NE(checkhash(global, "w"), nullptr);
  EXPECT_EQ(popsymtabs(popsymtabs(inner)), g);

  // The global scope is never left, nor counted.
  bind_new(global, "y");
  // Pushing the global table from the global scope makes no new scope and leaves the counter at
  // -1, and a pop there returns the same scope however often it is called.
  EXPECT_EQ(pushtable(g, global), g);
  EXPECT_EQ(g->refcounter, -1);
  EXPECT_EQ(popsymtabs(g), g);
  EXPECT_EQ(g->refcounter, -1);
  EXPECT_NE(checkhash(global, "y"), nullptr);
  EXPECT_EQ(block_count(g), 1);

  release_table(local);
  release_table(global);
  drop_block(g);
}

TEST_F(SymtabFixed, FoundByEveryLookupAndPinned) {
  symbols *global = makehashtab(), *local = makesmallhashtab();
  symtabs *g = makemeaning(global);
  symtabs *in = pushtable(g, local);
  // Turns a binder into a lookup by plain name, so that it fits the table below. The inner lambda
  // captures by value because bind and table are gone once the outer one returns.
  auto binding = [](symbols *(*bind)(symbols *, char *), symbols *table) {
    return [=](const char *n) {
      char *text = stringdup(n);
      symbols *s = bind(table, text);
      drop_block(text);  // the fixed slot took its own count
      return s;
    };
  };
  const std::pair<const char *, std::function<symbols *(const char *)>> lookups[] = {
      {"checkhash", [&](const char *n) { return checkhash(global, n); }},
      {"checksmallhash", [&](const char *n) { return checksmallhash(local, n); }},
      {"getsymandtab",
       [&](const char *n) {
         // The table is asked for but not checked: a fixed name belongs to no table. With local as
         // the limit, the name must still be found.
         symbols *t;
         return getsymandtab(in, n, &t, local);
       }},
      {"checkmeaning", [&](const char *n) { return checkmeaning(in, n); }},
      {"checksym_until", [&](const char *n) { return checksym_until(in, n, local); }},
      {"meaning",
       [&](const char *n) {
         symbols *t;
         char *text = stringdup(n);
         symbols *s = meaning(in, text, &t);
         drop_block(text);
         return s;
       }},
      {"hashtab", binding(hashtab, global)},
      {"smallhashtab", binding(smallhashtab, local)},
  };
  for (int slot : {QUADIO, QUADCT}) {
    const char *name = slot == QUADIO ? "#IO" : "#CT";
    pointer *cell = &quads[0][slot];
    const void *value = cell->data_pointer;
    for (const auto &[what, find] : lookups) {
      SCOPED_TRACE(testing::Message() << what << " " << name);
      // Any lookup, binding or not, must set the cell's count back to 999999999; starting from 3
      // shows that each one does it anew and does not rely on an earlier lookup.
      set_block_count(cell, 3);  // as if released down
      EXPECT_EQ(find(name), &fixedsyms[slot]);
      EXPECT_EQ(fixedsyms[slot].address, cell);
      EXPECT_EQ(block_count(cell), 999999999);
      EXPECT_EQ(block_count(value), 1);  // the value's own blocks gain nothing
    }
    // Not even the binding lookups may put a fixed name into a table, so the slots it hashes to
    // are still free.
    EXPECT_TRUE(is_free_end(&global[large_hash(name)]));
    EXPECT_TRUE(is_free_end(&local[small_hash(name)]));
  }
  // Only the exact names are fixed.
  symbols *near = bind_new(global, "#IOX");
  EXPECT_EQ(near, &global[large_hash("#IOX")]);
  EXPECT_EQ(checkhash(global, "#I"), nullptr);

  EXPECT_EQ(popsymtabs(popsymtabs(in)), g);
  release_table(local);
  release_table(global);
  drop_block(g);
}

TEST_F(SymtabFixed, BindingHandsTheSlotItsName) {
  symbols *large = makehashtab(), *small = makesmallhashtab();
  char *first = stringdup("#IO");
  EXPECT_EQ(hashtab(large, first), &fixedsyms[QUADIO]);
  EXPECT_EQ(fixedsyms[QUADIO].name, first);
  EXPECT_EQ(block_count(first), 2);
  // Leaves the fixed slot as the name's only holder, so that the next binding must free the block.
  drop_block(first);

  // A new binding lookup replaces the name; the one held before goes.
  char *second = stringdup("#IO");
  // Counted with the second text already made: replacing the name adds no block and frees the
  // first text, hence one block fewer.
  int64_t before = live_blocks();
  EXPECT_EQ(smallhashtab(small, second), &fixedsyms[QUADIO]);
  EXPECT_EQ(fixedsyms[QUADIO].name, second);
  EXPECT_EQ(block_count(second), 2);
  EXPECT_EQ(live_blocks(), before - 1);

  // Lookups that do not bind leave the name as it is.
  EXPECT_EQ(checkhash(large, "#IO"), &fixedsyms[QUADIO]);
  EXPECT_EQ(fixedsyms[QUADIO].name, second);
  EXPECT_EQ(block_count(second), 2);
  // The slot keeps its own count on this name until the fixture's TearDown drops it.
  drop_block(second);
  release_table(large);
  release_table(small);
}

// A scalar has no shape block, so the value owns just its one record block, which passes to
// whoever takes the value.
pointer char_scalar(char c) {
  pointer p{};
  p.rank = SCALAR;
  p.type_details = ISSCALAR | HASASCII;
  p.elements = 1;
  data *d = allocate_records(1);
  d->Ascii.type = ASCII;
  d->Ascii.character = static_cast<uint8_t>(c);
  p.data_pointer = d;
  return p;
}

pointer real_scalar(double x) {
  pointer p{};
  p.rank = SCALAR;
  p.type_details = ISSCALAR | HASREAL;
  p.elements = 1;
  data *d = allocate_records(1);
  d->Real.type = REAL;
  d->Real.number = x;
  p.data_pointer = d;
  return p;
}

TEST_F(SymtabFixed, CtValueIsChecked) {
  struct row {
    const char *what;
    pointer (*make)();
    // The exact text expected on standard error; an empty string means that the lookup must stay
    // silent.
    const char *written;
    // Whether the lookup itself adds COMPLEXED to the value's flags. Of these rows only the vector
    // of two integers gets it; the vector of one does not.
    bool complexed;
  };
  const row rows[] = {
      {"octonion scalar", [] { return octonion_scalar(1e-13); }, CT_WARNING, false},
      {"no data block", [] { return pointer{}; }, CT_WARNING, false},
      {"character scalar", [] { return char_scalar('a'); }, "", false},
      {"real scalar", [] { return real_scalar(1e-13); }, "", false},
      {"integer scalar", [] { return integer_scalar(0); }, "", false},
      {"one-element integer vector", [] { return integer_vector({0}); }, "", false},
      {"two-element integer vector", [] { return integer_vector({0, 1}); }, "", true},
  };
  symbols *large = makehashtab(), *small = makesmallhashtab();
  const std::pair<const char *, std::function<symbols *()>> lookups[] = {
      {"checkhash", [&] { return checkhash(large, "#CT"); }},
      {"smallhashtab",
       [&] {
         char *text = stringdup("#CT");
         symbols *s = smallhashtab(small, text);
         drop_block(text);
         return s;
       }},
  };
  for (const row &r : rows) {
    for (const auto &[what, find] : lookups) {
      SCOPED_TRACE(testing::Message() << r.what << ", " << what);
      // Made anew for each lookup, since a lookup may change the flags and the next one would then
      // start from the changed value.
      set_ct(r.make());
      // Read before the lookup, so that the check below sees exactly what the lookup added.
      uint32_t flags = quads[0][QUADCT].type_details;
      testing::internal::CaptureStderr();
      EXPECT_EQ(find(), &fixedsyms[QUADCT]);  // a warning only: still found
      EXPECT_EQ(testing::internal::GetCapturedStderr(), r.written);
      EXPECT_EQ(quads[0][QUADCT].type_details, flags | (r.complexed ? COMPLEXED : 0u));
    }
  }
  release_table(large);
  release_table(small);
}

// The vector VARIABLES and FUNCTIONS push before listing.
pointer empty_listing() {
  pointer v{};
  v.rank = VECTOR;
  v.type_details = ISVECTOR | ISEMPTY;
  v.element.depth = 1;
  v.shape_pointer = shape_of({0});
  v.data_pointer = allocate_records(1);
  return v;
}

// Checks one listed name: a nested character vector in a cell of its own, held once. For "_a" that
// means 2 elements, shape 2 and depth 1; a single-character name such as "%" is also flagged
// ISONEELEMENT.
void expect_listed(const data &record, const std::string &text) {
  SCOPED_TRACE(text);
  EXPECT_EQ(record_type(&record), SUBARRAY);
  EXPECT_EQ(record.Subarray.subtype, 0);
  EXPECT_EQ(record.Subarray.subdetail, 0);
  EXPECT_EQ(record.Subarray.name_pointer, nullptr);
  const pointer *m = static_cast<const pointer *>(record.Subarray.pointer);
  // A failed ASSERT leaves only this helper, not the test that called it; here it keeps the reads
  // below from a null pointer.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(block_count(m), 1);
  EXPECT_EQ(m->rank, VECTOR);
  EXPECT_EQ(m->type_details, ISVECTOR | HASASCII | (text.size() == 1 ? ISONEELEMENT : 0u));
  EXPECT_EQ(m->element.depth, 1);
  ASSERT_EQ(m->elements, text.size());
  ASSERT_NE(m->shape_pointer, nullptr);
  EXPECT_EQ(record_type(m->shape_pointer), INTEGER);
  EXPECT_EQ(m->shape_pointer[0].Integer.number, static_cast<int64_t>(text.size()));
  const data *chars = static_cast<const data *>(m->data_pointer);
  ASSERT_NE(chars, nullptr);
  std::string got;
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(record_type(&chars[i]), ASCII);
    got += static_cast<char>(chars[i].Ascii.character);
  }
  EXPECT_EQ(got, text);
}

// Compares a whole listing, order included. With no names the vector must look as it did before
// the call; with names it becomes STRUCTURED and its depth is 2, one more than that of the names
// it holds.
void expect_listing(const pointer &v, const std::vector<std::string> &names) {
  std::size_t n = names.size();
  ASSERT_EQ(v.elements, n);
  EXPECT_EQ(v.shape_pointer[0].Integer.number, static_cast<int64_t>(n));
  if (n == 0) {
    EXPECT_EQ(v.type_details, ISVECTOR | ISEMPTY);
    EXPECT_EQ(v.element.depth, 1);
    return;
  }
  // HAS flags stay as they were: none.
  EXPECT_EQ(v.type_details, ISVECTOR | STRUCTURED | (n == 1 ? ISONEELEMENT : 0u));
  EXPECT_EQ(v.element.depth, 2);
  const data *d = static_cast<const data *>(v.data_pointer);
  for (std::size_t i = 0; i < n; ++i) expect_listed(d[i], names[i]);
}

TEST_F(SymtabList, ListsNamesWithTheByteInSlotOrder) {
  symbols *t = makehashtab();
  for (const char *n : {"_b", ".f", "%", "_a"}) bind_new(t, n);  // not in slot order
  std::vector<std::string> underscored = {"_b", "_a"};
  // The expected order is worked out from the slots. Two names in one slot would be listed in
  // binding order, which the sort below could not predict.
  ASSERT_NE(large_hash("_a"), large_hash("_b"));
  std::sort(underscored.begin(), underscored.end(), [](const std::string &a, const std::string &b) {
    return large_hash(a.c_str()) < large_hash(b.c_str());
  });
  struct row {
    char c;
    std::vector<std::string> names;
  };
  const row rows[] = {{'_', underscored}, {'.', {".f"}}, {'%', {"%"}}, {'$', {}}};
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "byte " << r.c);
    pointer v = empty_listing();
    const void *records = v.data_pointer;
    pointer *top = &v;
    list_symbols(&top, t, r.c);
    EXPECT_EQ(top, &v);
    expect_listing(v, r.names);
    // With nothing to list, the vector must keep the record block it came with.
    if (r.names.empty()) {
      EXPECT_EQ(v.data_pointer, records);
    }
    dereferencepoint(&v);
  }
  release_table(t);
}

TEST_F(SymtabList, WalksAChainInBindingOrder) {
  auto [first, second] = small_collision("_");
  symbols *t = makesmallhashtab();
  // Bound first, so it takes the slot itself and the other name is chained behind it, whichever of
  // them was generated first.
  bind_new(t, second);
  bind_new(t, first);
  pointer v = empty_listing();
  pointer *top = &v;
  list_symbols(&top, t, '_');
  expect_listing(v, {second, first});
  dereferencepoint(&v);
  release_table(t);
}

TEST_F(SymtabList, SharedRecordsAreCopied) {
  symbols *t = makehashtab();
  bind_new(t, "_a");
  pointer v = empty_listing();
  void *old = v.data_pointer;
  // The block now has two holders. The listing must write its records elsewhere and drop the
  // vector's count on this block, leaving the test's count of 1.
  take_block(old);  // another holder
  pointer *top = &v;
  list_symbols(&top, t, '_');
  EXPECT_NE(v.data_pointer, old);
  EXPECT_EQ(block_count(old), 1);
  expect_listing(v, {"_a"});
  drop_block(old);
  dereferencepoint(&v);
  release_table(t);
}

TEST_F(SymtabList, FailedAllocationLeavesAConsistentVector) {
  symbols *t = makehashtab();
  for (const char *n : {"_a", ".f", "_b"}) bind_new(t, n);
  std::vector<std::string> names = {"_a", "_b"};
  // Fail each allocation in turn until the listing completes.
  for (int64_t n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "failing allocation " << n);
    // Keeps the loop from running on without end if the listing never completes.
    ASSERT_LT(n, 40);
    pointer v = empty_listing();
    pointer *top = &v;
    int64_t before = live_blocks();
    int number = 0;
    testing::internal::CaptureStderr();
    fail_allocation_after(n);
    int rc = recover([&] { list_symbols(&top, t, '_'); }, &number);
    fail_allocation_after(-1);
    testing::internal::GetCapturedStderr();
    A_Problem = 0;
    // A failure may come after some names are already in. They must form a complete listing of the
    // first names in order, with no half-built entry counted.
    uint32_t listed = v.elements;
    ASSERT_LE(listed, names.size());
    expect_listing(v, std::vector<std::string>(names.begin(), names.begin() + listed));
    // Exactly what the vector holds: a cell, a shape and characters each.
    EXPECT_EQ(live_blocks(), before + 3 * static_cast<int64_t>(listed));
    dereferencepoint(&v);
    // The release also frees what the listed names hold, so the result is the same however far the
    // listing got.
    EXPECT_EQ(live_blocks(), before - 2);  // the listing's own shape and records
    if (rc == 0) {
      EXPECT_EQ(listed, names.size());
      break;
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(number, 27);
  }
  release_table(t);
}

TEST(SymtabText, Comparisons) {
  struct row {
    const char *a, *b;
    // stringcmp gives 1 for equal texts, the reverse of strcmp, while strcomp gives 0 for them and
    // otherwise the difference at the first unequal byte.
    int equal;
    int32_t difference;
  };
  // strcomp reads a's byte as signed and b's as unsigned.
  const row rows[] = {
      {"#IO", "#IO", 1, 0},    {"", "", 1, 0},          {"#IO", "#IOX", 0, -'X'},
      {"abc", "abd", 0, -1},   {"ab", "a", 0, 'b'},     {"\x80", "a", 0, -128 - 97},
      {"a", "\x80", 0, 97 - 128},
  };
  for (const row &r : rows) {
    EXPECT_EQ(stringcmp(r.a, r.b), r.equal) << r.a << " " << r.b;
    EXPECT_EQ(strcomp(r.a, r.b), r.difference) << r.a << " " << r.b;
  }
}

}  // namespace

namespace {

class SymtabFixedName : public Counted {};

// A lookup that binds nothing must still leave "#IO" in the slot as a block that can be counted,
// because a cell that refers to the symbol takes and drops a count on its name.
TEST_F(SymtabFixedName, FoundBeforeAnyBindingStillHasACountableName) {
  make_system_variables(0);
  symbols *table = makesmallhashtab();
  symbols *io = checksmallhash(table, "#IO");
  ASSERT_NE(io, nullptr);
  EXPECT_STREQ(io->name, "#IO");
  take_block(io->name);  // what a cell referring to it does
  drop_block(io->name);
  hashwipe(table);
  drop_block(table);
  // Released within the test, because this fixture has no TearDown of its own and the base
  // compares the blocks right after.
  release_system_variables(0);
}

}  // namespace
