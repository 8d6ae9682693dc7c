// The saved bindings: the exact text for each kind of binding and name, the
// unit breaks, the order of scopes, and that LOAD's reading of the text
// binds the same names to the same values again.
#include <map>
#include <string>
#include <vector>

#include "printers/remember.h"
#include "printer_support.h"
#include "running_support.h"

namespace {

class Remember : public Running {
 protected:
  void TearDown() override {
    if (inner_ != nullptr) {
      scope()->next_table = nullptr;
      drop_scope(inner_);
    }
    hashwipe(scope()->symbol_table);
    Running::TearDown();
  }

  // Binds `name` in `table` to `value`, which the binding takes over; an
  // unset value leaves the binding made and never given a value.
  static void bind(symbols *table, const std::string &name, pointer value) {
    char *n = stringdup(name.c_str());
    symbols *b = hashtab(table, n);
    if (b->name == n) drop_block(n);
    dereferencepoint(b->address);
    *b->address = value;
  }
  symbols *global() { return scope()->symbol_table; }
  symbols *inner() {
    if (inner_ == nullptr) {
      symbols *table = makesmallhashtab();
      inner_ = pushtable(scope(), table);
      drop_block(table);
    }
    return inner_->symbol_table;
  }
  std::string saved() {
    return written([&](FILE *f) { EXPECT_TRUE(remember(f, inner_ ? inner_ : scope())); });
  }

  // Every binding of the global table with a value, as its program text.
  std::map<std::string, std::string> globals() {
    std::map<std::string, std::string> m;
    for (uint32_t i = 0; i < table_slots(global()); ++i)
      for (symbols *s = &global()[i]; s != nullptr && s->name[0] != 0; s = s->right)
        if (s->address->type_details != 0) m[s->name] = program_text(*s->address);
    return m;
  }

  // Runs the text unit by unit at the top level, as LOAD does.
  void load(const std::string &text) {
    for (std::size_t at = 0; at < text.size();) {
      run_at(text.substr(at), 1, -1);
      ASSERT_EQ(err, "") << text.substr(at, 200);
      ASSERT_GT(consumed, 0u);
      at += consumed;
    }
  }

  symtabs *inner_ = nullptr;
};

pointer unset() { return pointer{}; }

TEST_F(Remember, OneBindingText) {
  struct {
    const char *what;
    std::string name;
    pointer (*value)();
    std::string text;
  } cases[] = {
      {"integer", "x", [] { return integer_scalar(5); }, " 5 @\x02x\x03 SET\n.\n"},
      {"empty value", "e", [] { return integer_vector({}); }, "( )\n @\x02" "e\x03 SET\n.\n"},
      {"quote in a text", "t", [] { return char_vector("it's"); }, " 'it''s' @\x02t\x03 SET\n.\n"},
      {"key text", " +", [] { return integer_scalar(1); }, " 1 @\x02 +\x03 SET\n.\n"},
      {"prefix byte kept", "_v", [] { return integer_scalar(2); }, " 2 @\x02__v\x03 SET\n.\n"},
      {"label-like name", "%L", [] { return integer_scalar(3); }, " 3 @\x02_%L\x03 SET\n.\n"},
      {"closing byte in the name", "a\x03" "b", [] { return integer_scalar(4); },
       " 4 'a\x03" "b' AT SET\n.\n"},
      {"instruction's name", "SET", [] { return integer_scalar(5); }, " 5 @\x02SET\x03 ::SET\n.\n"},
      {"never given a value", "u", unset, ".\n"},
  };
  EXPECT_EQ(saved(), ".\n") << "empty table";
  for (auto &c : cases) {
    bind(global(), c.name, c.value());
    EXPECT_EQ(saved(), c.text) << c.what;
    hashwipe(global());
  }
}

// The bindings written before each "." line of a saved text.
std::vector<int> breaks_in(const std::string &text) {
  std::vector<int> breaks;
  int written_so_far = 0;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (line == ".") breaks.push_back(written_so_far);
    else if (line.ends_with(" SET")) ++written_so_far;
  }
  return breaks;
}

// A "." line follows every 257th binding of a scope, and one ends the text.
TEST_F(Remember, UnitBreaks) {
  struct {
    int bindings;
    std::vector<int> breaks;  // bindings written before each "." line
  } cases[] = {{256, {256}}, {257, {257, 257}}, {514, {257, 514, 514}}};
  for (auto &c : cases) {
    for (int i = 0; i < c.bindings; ++i) bind(global(), "n" + std::to_string(i), integer_scalar(i));
    bind(global(), "unset", unset());  // not written, not counted
    EXPECT_EQ(breaks_in(saved()), c.breaks) << c.bindings;
    hashwipe(global());
  }
}

// A value of two cells and its name line take four: 255 fill a unit, and
// the 256th starts the next, before the 257th binding.
TEST_F(Remember, UnitEndsBeforeItsCellsRunOut) {
  // Odd integers above 2^53, which no double holds: written in binary, then NUMBER.
  const int64_t wide = (int64_t{1} << 53) + 1;
  for (int i = 0; i < 300; ++i)
    bind(global(), "w" + std::to_string(i), integer_scalar(wide + 2 * i));
  std::map<std::string, std::string> expected = globals();
  std::string text = saved();
  EXPECT_EQ(breaks_in(text), (std::vector<int>{255, 300}));
  hashwipe(global());
  load(text);
  EXPECT_EQ(globals(), expected);
}

TEST_F(Remember, InnerScopeFirstWithItsOwnCount) {
  bind(global(), "g", integer_scalar(1));
  bind(inner(), "i", integer_scalar(2));
  EXPECT_EQ(saved(), " 2 @\x02i\x03 SET\n 1 @\x02g\x03 SET\n.\n");
  // 200 and 100 bindings: a count shared between the scopes would break.
  for (int i = 0; i < 199; ++i) bind(inner(), "i" + std::to_string(i), integer_scalar(i));
  for (int i = 0; i < 99; ++i) bind(global(), "g" + std::to_string(i), integer_scalar(i));
  std::string text = saved();
  EXPECT_EQ(text.find("\n.\n"), text.size() - 3);
}

// Written from an inner scope and read back at the top level: every name
// is bound globally, a name in both scopes to the outer value.
TEST_F(Remember, ReadsBackToTheSameBindings) {
  run_at("MONADIC 1 ADD FUNCTIONEND @f SET .", 1, -1);
  ASSERT_EQ(err, "");
  bind(global(), "x", integer_scalar(-7));
  bind(global(), "t", char_vector("it's \"odd\"\nthen"));
  bind(global(), "e", integer_vector({}));
  bind(global(), "s", char_vector(""));
  bind(global(), "n", nested_vector({integer_vector({1, 2}), char_vector("ab"), integer_scalar(3)}));
  bind(global(), " +", integer_scalar(8));
  bind(global(), "_v", integer_scalar(9));
  bind(global(), "$w", integer_scalar(10));
  bind(global(), ".f", integer_scalar(11));
  bind(global(), "%L", integer_scalar(12));
  bind(global(), "a\x03" "b", integer_scalar(13));
  bind(global(), "SET", integer_scalar(14));
  bind(global(), "both", integer_scalar(15));
  for (int i = 0; i < 300; ++i) bind(global(), "m" + std::to_string(i), integer_scalar(i));
  bind(inner(), "both", integer_scalar(16));
  bind(inner(), "own", integer_scalar(17));
  bind(global(), "never", unset());

  std::map<std::string, std::string> expected = globals();
  expected["own"] = program_text(*checkhash(inner(), "own")->address);
  std::string text = saved();
  scope()->next_table = nullptr;
  drop_scope(inner_);
  inner_ = nullptr;
  hashwipe(global());

  load(text);
  EXPECT_EQ(globals(), expected);
}

}  // namespace
