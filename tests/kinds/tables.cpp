/*
 * Joins the tab-separated tables of one folder with the words listed in README.md's tables, and
 * checks both against the loader's spellings and the token table. The kinds, exclusions, operands
 * and changes are loaded first. Each word is then resolved to a spelling and, unless it is skipped
 * or repeats an instruction already taken, becomes an entry of the matrix. The readback lines come
 * after that, because they are checked against the finished kinds and instructions. A disagreement
 * found on the way is thrown as Unusable, with a message that names the table or word to mend.
 */
#include "tables.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "foundation/tokens.h"
#include "loader/mnemonics.h"

namespace kinds {

namespace fs = std::filesystem;

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Unusable{"cannot read " + path.string()};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Empty parts are kept, so columns hold their places: "a", two tabs and "b" give "a", "" and "b",
// and an empty text gives one empty part. The separator must not be empty, or the loop would find
// it at 0 for ever and never move on.
std::vector<std::string> split(std::string_view text, std::string_view by) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t at = text.find(by);
    // When nothing more is found, `at` is npos and substr takes all that is left, so the last part
    // is stored before the return.
    parts.emplace_back(text.substr(0, at));
    if (at == text.npos) return parts;
    text.remove_prefix(at + by.size());
  }
}

std::string trim(std::string_view s) {
  const char *blanks = " \t\r\n";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == s.npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(blanks) - b + 1));
}

namespace {

// The lines of a table: tab-separated columns, with blank lines and
// comments left out, a comment being a line that starts with "# " (a kind
// such as #PI starts with "#" alone); each row keeps its line number for
// the messages.
struct Row {
  int line;
  std::vector<std::string> columns;
};

std::vector<Row> table_rows(const fs::path &path) {
  std::vector<Row> rows;
  int number = 0;
  for (const std::string &line : split(read_file(path), "\n")) {
    // Counted before any line is passed over, so that the number in a message is the line's place
    // in the file.
    ++number;
    if (trim(line).empty() || line.rfind("# ", 0) == 0 || line == "#") continue;
    Row row{number, split(line, "\t")};
    // Trimming comes after the split: a blank column stays as an empty one and still counts, and a
    // carriage return at the line's end is dropped.
    for (std::string &c : row.columns) c = trim(c);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string where(const fs::path &path, const Row &row) {
  return path.filename().string() + ":" + std::to_string(row.line);
}

// What the loader makes of a word: the spelling the README's text matches,
// with the modifiers written before it.
struct Resolved {
  const spelling *word = nullptr;
  std::vector<const spelling *> modifiers;
};

// The spelling's text as a user writes it: a blank or a tab of the table
// stands for a run of blanks.
std::string written(const spelling &s) {
  std::string text = s.text;
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// The first spelling with this text wins. The result points into `spellings` itself, which lets
// readme_words compare two results for their order in that table.
const spelling *spelling_of(std::string_view text) {
  for (const spelling &s : spellings) {
    if (written(s) == text) return &s;
  }
  return nullptr;
}

// The whole text is tried first, so a spelling that itself holds blanks is not taken apart.
// Otherwise each word but the last must be a modifier, and the last must have a spelling whose
// action is `modified`.
std::optional<Resolved> resolve(const std::string &text) {
  if (const spelling *s = spelling_of(text)) return Resolved{s, {}};
  // Words that modify the last one, such as WRAP before MASK.
  std::vector<std::string> words = split(text, " ");
  if (words.size() < 2) return std::nullopt;
  Resolved r;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const spelling *m = spelling_of(words[i]);
    if (m == nullptr || m->action != word_action::modifier) return std::nullopt;
    r.modifiers.push_back(m);
  }
  for (const spelling &s : spellings) {
    // Looks at the action as well as the text, where spelling_of would stop at the first entry
    // with this text whatever its action.
    if (written(s) == words.back() && s.action == word_action::modified) r.word = &s;
  }
  if (r.word == nullptr) return std::nullopt;
  return r;
}

// How many operands a class takes from the stack, by the ranges of the
// classes' numbers; one of the whole stack is given two.
int class_operands(uint16_t code) {
  uint16_t c = Types[code];
  if (c >= Niladic && c < Monadic_scalar) return 0;
  if (c >= Monadic_scalar && c < Dyadic_scalar) return 1;
  if (c >= Dyadic_scalar && c < Triadic_scalar) return 2;
  if (c >= Triadic_scalar && c < Tetradic_control) return 3;
  if (c == Tetradic_control || c == Tetradic_control_sync) return 4;
  return 2;
}

int operands_of(const spelling &s) {
  switch (s.action) {
    case word_action::selector:
    case word_action::power_of:
    case word_action::root_of:
      // The hidden operand is the class's top one.
      return class_operands(s.code) - 1;
    // With two instructions that take 2 each, this gives 2 + (2 - 1) = 3. The max matters when the
    // second takes none: 2 + max(0, -1) stays 2 and does not fall to 1.
    case word_action::second_cell:
      // The second instruction takes the first one's result and the rest.
      return class_operands(s.code) + std::max(0, class_operands(static_cast<uint16_t>(s.operand)) - 1);
    default:
      return class_operands(s.code);
  }
}

// One identity for the words that run the same instruction.
std::string key_of(const Resolved &r) {
  // A modifier of code 5 before a word of code 12, operand 0 and action 1 gives "5+12:0:1". The
  // separators keep neighbouring numbers from running together.
  std::string key;
  for (const spelling *m : r.modifiers) key += std::to_string(m->code) + "+";
  return key + std::to_string(r.word->code) + ":" + std::to_string(r.word->operand) + ":" +
         std::to_string(static_cast<int>(r.word->action));
}

struct Word {
  std::string text;
  int line;  // of README.md
};

// The words of README.md's tables of words, each a backquoted text of
// the column "words"; "`A` … `B`" stands for the spellings from A to B.
std::vector<Word> readme_words(const fs::path &readme) {
  std::vector<Word> words;
  bool in_table = false;
  int number = 0;
  int tables = 0;
  for (const std::string &line : split(read_file(readme), "\n")) {
    ++number;
    std::string t = trim(line);
    if (t == "| family | words |") {
      in_table = true;
      ++tables;
      continue;
    }
    // The first line that does not start with a bar ends the table, and later text is ignored
    // until the heading appears again.
    if (in_table && (t.empty() || t[0] != '|')) in_table = false;
    if (!in_table || t.rfind("| ---", 0) == 0) continue;
    // Skips the family column: the words start after the second bar.
    std::size_t bar = t.find('|', 1);
    std::string cell = t.substr(bar + 1);
    std::size_t at = 0;
    std::string previous;
    std::size_t previous_end = 0;
    while ((at = cell.find('`', at)) != cell.npos) {
      std::size_t end = cell.find('`', at + 1);
      if (end == cell.npos) break;
      std::string text = cell.substr(at + 1, end - at - 1);
      std::string between = cell.substr(previous_end, at - previous_end);
      const spelling *from = spelling_of(previous);
      const spelling *to = spelling_of(text);
      // Only the spellings strictly between the two ends are added here, since each end is pushed
      // on its own turn. With A at 10 and B at 13 in the table, this adds 11 and 12. If an end is
      // no spelling, or B does not come after A, nothing is filled in.
      if (!previous.empty() && between.find("\u2026") != between.npos && from && to && from < to) {
        for (const spelling *s = from + 1; s < to; ++s) words.push_back({written(*s), number});
      }
      words.push_back({text, number});
      previous = text;
      previous_end = end + 1;
      at = end + 1;
    }
  }
  // A heading that was reworded would otherwise just drop its table's words from the matrix
  // without a message.
  if (tables != 2) {
    throw Unusable{readme.string() + ": found " + std::to_string(tables) +
                   " tables headed \"| family | words |\", where two were expected"};
  }
  return words;
}

// The column "=3 ; 4" gives a fixed operand with the alternatives "3" and "4". The separator
// includes its blanks, so a semicolon without them stays part of an alternative.
Operand operand_of(const std::string &column) {
  Operand o;
  std::string text = column;
  if (!text.empty() && text[0] == '=') {
    o.fixed = true;
    text = trim(text.substr(1));
  }
  for (const std::string &p : split(text, " ; ")) o.plain.push_back(trim(p));
  return o;
}

// The lines of readback.tsv, each of which must name programs the matrix
// has: a kind or a fixed operand, and the words of instructions.
void read_readback(Tables &t, const fs::path &path) {
  for (const Row &row : table_rows(path)) {
    if (row.columns.size() != 4 || row.columns[3].empty() ||
        (row.columns[2] != "skip" && row.columns[2] != "known")) {
      throw Unusable{where(path, row) + ": a kind, the words, skip or known, and why"};
    }
    Readback r{row.line, row.columns[0], {}, row.columns[2] == "known"};
    // A "*" leaves the list empty, which Readback::names takes as every instruction.
    if (row.columns[1] != "*") {
      for (const std::string &w : split(row.columns[1], " ; ")) r.words.push_back(trim(w));
    }
    // Besides the kinds, a name may be one of the fixed operands from an "only" line, which the
    // instructions carry by now.
    bool kind_known = r.kind == "*" ||
                      std::any_of(t.kinds.begin(), t.kinds.end(),
                                  [&](const Kind &k) { return k.name == r.kind; }) ||
                      std::any_of(t.instructions.begin(), t.instructions.end(), [&](const Instruction &in) {
                        return std::find(in.only.begin(), in.only.end(), r.kind) != in.only.end();
                      });
    if (!kind_known) throw Unusable{where(path, row) + ": `" + r.kind + "` is no kind and no fixed operand"};
    for (const std::string &w : r.words) {
      // Compares with the word as listed, not with the text that replaces it in a program.
      if (std::none_of(t.instructions.begin(), t.instructions.end(),
                       [&](const Instruction &in) { return in.word == w; }))
        throw Unusable{where(path, row) + ": `" + w + "` is no instruction of the matrix"};
    }
    t.readback.push_back(std::move(r));
  }
}

}  // namespace

bool Readback::names(const std::string &kind_name, const std::string &word) const {
  return (kind == "*" || kind == kind_name) &&
         (words.empty() || std::find(words.begin(), words.end(), word) != words.end());
}

Tables read_tables(const fs::path &readme, const fs::path &dir) {
  Tables t;
  for (const Row &row : table_rows(dir / "kinds.tsv")) {
    if (row.columns.size() < 2 || row.columns.size() > 3 || row.columns[1].empty()) {
      throw Unusable{where(dir / "kinds.tsv", row) + ": a name, a text and maybe a set-up"};
    }
    // Readback lines refer to a kind by its name, so a name must stand for one kind.
    for (const Kind &k : t.kinds) {
      if (k.name == row.columns[0]) throw Unusable{where(dir / "kinds.tsv", row) + ": named twice"};
    }
    t.kinds.push_back({row.columns[0], row.columns[1], row.columns.size() > 2 ? row.columns[2] : ""});
  }

  struct Exclusion {
    how mode;
    std::vector<std::string> only;
  };
  std::map<std::string, Exclusion> exclusions;
  for (const Row &row : table_rows(dir / "exclusions.tsv")) {
    if (row.columns.size() != 3 || row.columns[2].empty()) {
      throw Unusable{where(dir / "exclusions.tsv", row) + ": a word, what is done, and why"};
    }
    const std::string &what = row.columns[1];
    Exclusion e{how::skip, {}};
    if (what == "alone") {
      e.mode = how::alone;
    } else if (what == "extra") {
      // The mode is that of an ordinary instruction. The entry matters by being there: a word
      // README.md lacks is added to the list further down.
      e.mode = how::run;
    } else if (what.rfind("only ", 0) == 0) {
      e.mode = how::only;
      for (const std::string &p : split(what.substr(5), " ; ")) e.only.push_back(trim(p));
    } else if (what != "skip") {
      throw Unusable{where(dir / "exclusions.tsv", row) + ": skip, alone, extra or only, not " + what};
    }
    exclusions[row.columns[0]] = e;
  }

  struct Operands {
    std::string text;
    // Unset means the line gave no operand columns, and the count from the class stands. Set but
    // empty, written "-", means the instruction takes none.
    std::optional<std::vector<Operand>> operands;
    bool used = false;
  };
  std::map<std::string, Operands> operands;
  for (const Row &row : table_rows(dir / "operands.tsv")) {
    if (row.columns.size() < 2) {
      throw Unusable{where(dir / "operands.tsv", row) + ": a word, a text and the operands"};
    }
    // A "-" in the second column means that the program writes the word itself.
    Operands o{row.columns[1] == "-" ? row.columns[0] : row.columns[1], std::nullopt};
    if (row.columns.size() == 3 && row.columns[2] == "-") {
      o.operands.emplace();
    } else if (row.columns.size() > 2) {
      o.operands.emplace();
      for (std::size_t c = 2; c < row.columns.size(); ++c)
        o.operands->push_back(operand_of(row.columns[c]));
    }
    operands[row.columns[0]] = o;
  }
  std::map<std::string, bool> changes;
  for (const Row &row : table_rows(dir / "changes.tsv")) {
    if (row.columns.size() != 2) throw Unusable{where(dir / "changes.tsv", row) + ": a word and why"};
    changes[row.columns[0]] = false;
  }

  // The words of the tables, then those the exclusions add, each
  // instruction once.
  std::vector<Word> words = readme_words(readme);
  std::vector<Word> extra;
  for (const auto &entry : exclusions) {
    const std::string &word = entry.first;
    bool listed = std::any_of(words.begin(), words.end(), [&](const Word &w) { return w.text == word; });
    if (!listed) extra.push_back({word, 0});
  }
  words.insert(words.end(), extra.begin(), extra.end());
  std::set<std::string> keys;
  std::vector<bool> reached(TOKEN_CODES, false);
  for (const Word &w : words) {
    auto e = exclusions.find(w.text);
    std::optional<Resolved> r = resolve(w.text);
    if (!r && w.line == 0) {
      throw Unusable{"exclusions.tsv: `" + w.text + "` is neither in README.md's tables nor a spelling"};
    }
    if (r) {
      // Marked before the skip test below, so that a word excluded by name still accounts for its
      // code in the closing check. A second_cell word accounts for the code in its operand too.
      reached[r->word->code] = true;
      if (r->word->action == word_action::second_cell) reached[r->word->operand] = true;
    }
    // Must come before the test for an unresolved word: this is how README.md may list a word that
    // the loader does not spell.
    if (e != exclusions.end() && e->second.mode == how::skip) continue;
    if (!r) {
      throw Unusable{readme.string() + ":" + std::to_string(w.line) + ": the word `" + w.text +
                     "` is no spelling of the loader; make it one, or give it a line in exclusions.tsv"};
    }
    // Of several words for one instruction the first listed is kept. Lines of operands.tsv,
    // changes.tsv and readback.tsv must use that one, because a word dropped here is never marked
    // as used or added to the matrix.
    if (!keys.insert(key_of(*r)).second) continue;
    Instruction in;
    in.word = w.text;
    in.text = w.text;
    int count = operands_of(*r->word);
    // By default each operand is a plain "2" whose place a kind may take.
    for (int i = 0; i < count; ++i) in.operands.push_back(Operand{{"2"}, false});
    if (auto o = operands.find(w.text); o != operands.end()) {
      o->second.used = true;
      in.text = o->second.text;
      if (o->second.operands) in.operands = *o->second.operands;
    } else if (r->word->action == word_action::operator_form) {
      throw Unusable{"operands.tsv: `" + w.text +
                     "` applies to the instruction before it; give it a text that writes one"};
    }
    if (e != exclusions.end()) {
      in.mode = e->second.mode;
      in.only = e->second.only;
    }
    if (auto c = changes.find(w.text); c != changes.end()) {
      c->second = true;
      in.changes_variable = true;
    }
    t.instructions.push_back(std::move(in));
  }

  // Every instruction that the loader can spell and that does something
  // must be in the matrix, or be excluded by name.
  for (const spelling &s : spellings) {
    // The range test has to come first, since the other two use the code to look things up.
    if (s.code >= TOKEN_CODES || reached[s.code] || status_of(s.code) != code_status::built) continue;
    // A modifier is resolved as part of the word it precedes and its code is not marked as
    // reached, so it would be reported here without this line.
    if (Types[s.code] == Modifier) continue;
    throw Unusable{std::string("the code ") + Instructions[s.code] + ", spelt `" + written(s) +
                   "`, is built, but no word of README.md's tables names it; add it to a table, or "
                   "give it a line in exclusions.tsv"};
  }
  for (auto &[word, o] : operands) {
    if (!o.used) throw Unusable{"operands.tsv: `" + word + "` is no instruction of the matrix"};
  }
  read_readback(t, dir / "readback.tsv");
  for (auto &[word, used] : changes) {
    if (!used) throw Unusable{"changes.tsv: `" + word + "` is no instruction of the matrix"};
  }
  return t;
}

}  // namespace kinds
