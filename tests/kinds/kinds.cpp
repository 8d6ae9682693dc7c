// The kinds test: every kind of value a user can make, through every
// instruction of README.md's tables, held by the stack alone, by a
// variable and twice on the stack, each a short program that applies the
// instruction, shows and drops what it left and reads the variable again.
// The counts of the blocks that rare kinds own are where faults hide:
// a sanitizer report, a leak, a crash, a hang, a block left at exit or a
// variable changed behind its back fails the test.
//
//   kinds <interpreter> <README.md> <tables dir> [options]
//
//   --jobs N      interpreters run at once (default: the processors this
//                 process may use, at most 2)
//   --batch N     programs run by one interpreter (default 300)
//   --timeout S   seconds one program may take; a batch gets its share
//   --kind RE     only the kinds whose names match RE (ECMAScript)
//   --word RE     only the instructions whose words match RE
//   --list        print the programs instead of running them
//   --verbose     a line for each run of the interpreter, on standard error
//
// The instructions are the words of README.md's two tables, read at run
// time and resolved through the loader's table of spellings, whose codes
// give their classes and so how many operands each takes. A built code
// that no word of the tables reaches fails the test, unless the exclusion
// table names it: a new instruction joins the matrix by itself. The tables
// of this folder are data: kinds.tsv the kinds, operands.tsv what an
// instruction meets besides the kind, exclusions.tsv what does not run as
// the rest does, changes.tsv the instructions whose job is to change a
// variable.
//
// Programs run in batches, each batch in a fresh directory, each program
// in units of its own so that an error abandons only its unit. A batch
// that fails is taken apart: a program that was running when the
// interpreter died, hung or lost its input is run alone; a fault found at
// exit (a leak, a block left) splits the batch in halves until each
// failing program stands alone. Each failing program is printed as text
// to paste into `tamrin -q` in an empty directory.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "loader/mnemonics.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A table that cannot be read as this program reads it.
struct Unusable {
  std::string why;
};

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Unusable{"cannot read " + path.string()};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> split(std::string_view text, std::string_view by) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t at = text.find(by);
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
    ++number;
    if (trim(line).empty() || line.rfind("# ", 0) == 0 || line == "#") continue;
    Row row{number, split(line, "\t")};
    for (std::string &c : row.columns) c = trim(c);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string where(const fs::path &path, const Row &row) {
  return path.filename().string() + ":" + std::to_string(row.line);
}

// ------------------------------------------------------------ the tables

struct Kind {
  std::string name, text, setup;
};

struct Operand {
  std::vector<std::string> plain;  // the alternatives, the first the default
  bool fixed = false;              // never the kind
};

enum class how { run, skip, alone, only };

struct Instruction {
  std::string word;  // as README.md writes it
  std::string text;  // what a program writes to run it
  std::vector<Operand> operands;
  how mode = how::run;
  std::vector<std::string> only;  // the operands of `how::only`
  bool changes_variable = false;
  bool operator_form = false;
};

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

const spelling *spelling_of(std::string_view text) {
  for (const spelling &s : spellings) {
    if (written(s) == text) return &s;
  }
  return nullptr;
}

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
    if (written(s) == words.back() && s.action == word_action::modified) r.word = &s;
  }
  if (r.word == nullptr) return std::nullopt;
  return r;
}

// How many operands a class takes from the stack; one of the whole stack
// is given two.
int class_operands(uint16_t code) {
  switch (Types[code]) {
    case Niladic: case Niladic_sync: case Niladic_control: case Niladic_control_sync:
    case Niladic_special: case Niladic_special_sync:
      return 0;
    case Monadic_scalar: case Monadic_scalar_sync: case Monadic_non_scalar:
    case Monadic_non_scalar_sync: case Monadic_control: case Monadic_control_sync:
    case Monadic_special: case Monadic_special_sync:
      return 1;
    case Dyadic_scalar: case Dyadic_scalar_sync: case Dyadic_non_scalar:
    case Dyadic_non_scalar_sync: case Dyadic_control: case Dyadic_control_sync:
    case Dyadic_special: case Dyadic_special_sync:
      return 2;
    case Triadic_scalar: case Triadic_scalar_sync: case Triadic_non_scalar:
    case Triadic_non_scalar_sync: case Triadic_control: case Triadic_control_sync:
    case Triadic_special: case Triadic_special_sync:
      return 3;
    case Tetradic_control: case Tetradic_control_sync:
      return 4;
    default:
      return 2;
  }
}

int operands_of(const spelling &s) {
  switch (s.action) {
    case word_action::selector:
    case word_action::power_of:
    case word_action::root_of:
      // The hidden operand is the class's top one.
      return class_operands(s.code) - 1;
    case word_action::second_cell:
      // The second instruction takes the first one's result and the rest.
      return class_operands(s.code) +
             std::max(0, class_operands(static_cast<uint16_t>(s.operand)) - 1);
    default:
      return class_operands(s.code);
  }
}

// One identity for the words that run the same instruction.
std::string key_of(const Resolved &r) {
  std::string key;
  for (const spelling *m : r.modifiers) key += std::to_string(m->code) + "+";
  return key + std::to_string(r.word->code) + ":" + std::to_string(r.word->operand) + ":" +
         std::to_string(static_cast<int>(r.word->action));
}

// The words of README.md's tables of words, each a backquoted text of
// the column "words"; "`A` … `B`" stands for the spellings from A to B.
struct Word {
  std::string text;
  int line;
};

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
    if (in_table && (t.empty() || t[0] != '|')) in_table = false;
    if (!in_table || t.rfind("| ---", 0) == 0) continue;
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
      if (!previous.empty() && between.find("\u2026") != between.npos && from && to && from < to) {
        for (const spelling *s = from + 1; s < to; ++s) words.push_back({written(*s), number});
      }
      words.push_back({text, number});
      previous = text;
      previous_end = end + 1;
      at = end + 1;
    }
  }
  if (tables != 2) {
    throw Unusable{readme.string() + ": found " + std::to_string(tables) +
                   " tables headed \"| family | words |\", where two were expected"};
  }
  return words;
}

struct Tables {
  std::vector<Kind> kinds;
  std::vector<Instruction> instructions;
  std::vector<std::string> notes;  // how the tables were read
};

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

Tables read_tables(const fs::path &readme, const fs::path &dir) {
  Tables t;
  for (const Row &row : table_rows(dir / "kinds.tsv")) {
    if (row.columns.size() < 2 || row.columns.size() > 3 || row.columns[1].empty()) {
      throw Unusable{where(dir / "kinds.tsv", row) + ": a name, a text and maybe a set-up"};
    }
    for (const Kind &k : t.kinds) {
      if (k.name == row.columns[0]) throw Unusable{where(dir / "kinds.tsv", row) + ": named twice"};
    }
    t.kinds.push_back({row.columns[0], row.columns[1], row.columns.size() > 2 ? row.columns[2] : ""});
  }

  struct Exclusion {
    how mode;
    std::vector<std::string> only;
    bool used = false;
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
    std::optional<std::vector<Operand>> operands;
    bool used = false;
  };
  std::map<std::string, Operands> operands;
  for (const Row &row : table_rows(dir / "operands.tsv")) {
    if (row.columns.size() < 2) {
      throw Unusable{where(dir / "operands.tsv", row) + ": a word, a text and the operands"};
    }
    Operands o{row.columns[1] == "-" ? row.columns[0] : row.columns[1], std::nullopt};
    if (row.columns.size() == 3 && row.columns[2] == "-") {
      o.operands.emplace();
    } else if (row.columns.size() > 2) {
      o.operands.emplace();
      for (std::size_t c = 2; c < row.columns.size(); ++c) o.operands->push_back(operand_of(row.columns[c]));
    }
    operands[row.columns[0]] = o;
  }
  std::map<std::string, bool> changes;
  for (const Row &row : table_rows(dir / "changes.tsv")) {
    if (row.columns.size() != 2) throw Unusable{where(dir / "changes.tsv", row) + ": a word and why"};
    changes[row.columns[0]] = false;
  }

  // The words of the tables, then the extra ones, each instruction once.
  std::vector<Word> words = readme_words(readme);
  std::vector<Word> extra;
  for (const auto &entry : exclusions) {
    const std::string &word = entry.first;
    bool listed = std::any_of(words.begin(), words.end(), [&](const Word &w) { return w.text == word; });
    if (!listed && entry.second.mode != how::skip) extra.push_back({word, 0});
  }
  words.insert(words.end(), extra.begin(), extra.end());
  std::set<std::string> keys;
  std::vector<bool> reached(TOKEN_CODES, false);
  for (const Word &w : words) {
    auto e = exclusions.find(w.text);
    std::optional<Resolved> r = resolve(w.text);
    if (r) {
      reached[r->word->code] = true;
      if (r->word->action == word_action::second_cell) reached[r->word->operand] = true;
    }
    if (e != exclusions.end()) {
      e->second.used = true;
      if (e->second.mode == how::skip) continue;
    }
    if (!r) {
      throw Unusable{readme.string() + ":" + std::to_string(w.line) + ": the word `" + w.text +
                     "` is no spelling of the loader; make it one, or give it a line in exclusions.tsv"};
    }
    if (!keys.insert(key_of(*r)).second) continue;
    Instruction in;
    in.word = w.text;
    in.text = w.text;
    in.operator_form = r->word->action == word_action::operator_form;
    int count = operands_of(*r->word);
    for (int i = 0; i < count; ++i) in.operands.push_back(Operand{{"2"}, false});
    if (auto o = operands.find(w.text); o != operands.end()) {
      o->second.used = true;
      in.text = o->second.text;
      if (o->second.operands) in.operands = *o->second.operands;
    } else if (in.operator_form) {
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
    if (s.code >= TOKEN_CODES || reached[s.code] || status_of(s.code) != code_status::built) continue;
    if (Types[s.code] == Modifier) continue;
    throw Unusable{std::string("the code ") + Instructions[s.code] + ", spelt `" + written(s) +
                   "`, is built, but no word of README.md's tables names it; add it to a table, or "
                   "give it a line in exclusions.tsv"};
  }
  for (auto &[word, e] : exclusions) {
    if (!e.used) throw Unusable{"exclusions.tsv: `" + word + "` is neither in README.md's tables nor a spelling"};
  }
  for (auto &[word, o] : operands) {
    if (!o.used) throw Unusable{"operands.tsv: `" + word + "` is no instruction of the matrix"};
  }
  for (auto &[word, used] : changes) {
    if (!used) throw Unusable{"changes.tsv: `" + word + "` is no instruction of the matrix"};
  }
  return t;
}

// ----------------------------------------------------------- the programs

enum class hold { once, variable, twice };
const char *const hold_names[] = {"held once", "held by a variable", "duplicated"};

struct Program {
  std::size_t instruction;
  std::string kind;   // the kind's name, or the fixed operand
  std::string value;  // the text that makes the kind
  std::string label;  // the operands and the instruction, the kind's places marked
  hold held;
  std::string setup;  // a unit before the operands
  std::string push;   // the unit that pushes the operands
};

// The operands of one program: which places take the kind, and which of
// the plain operands each other place takes.
struct Layout {
  std::vector<bool> kind;
  std::vector<std::size_t> choice;
};

std::vector<Layout> layouts(const Instruction &in) {
  std::vector<Layout> out;
  std::size_t n = in.operands.size();
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < n; ++i) {
    if (!in.operands[i].fixed) places.push_back(i);
  }
  Layout none{std::vector<bool>(n, false), std::vector<std::size_t>(n, 0)};
  if (places.empty()) {
    // Nothing to take: the kind lies below what the instruction works on.
    out.push_back(none);
    return out;
  }
  for (std::size_t p : places) {
    // The kind in place p, and each other operand's alternatives in turn.
    Layout base = none;
    base.kind[p] = true;
    out.push_back(base);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t a = 1; i != p && a < in.operands[i].plain.size(); ++a) {
        Layout l = base;
        l.choice[i] = a;
        out.push_back(l);
      }
    }
  }
  if (places.size() > 1) {
    Layout all = none;
    for (std::size_t p : places) all.kind[p] = true;
    out.push_back(all);
  }
  return out;
}

std::string joined(const std::vector<std::string> &parts) {
  std::string s;
  for (const std::string &p : parts) {
    if (p.empty()) continue;
    if (!s.empty()) s += ' ';
    s += p;
  }
  return s;
}

// The unit that pushes the operands of layout `l` for the kind's text
// `k`, held as `h`; none when the layout cannot hold it so.
std::optional<std::string> pushes(const Instruction &in, const Layout &l, const std::string &k, hold h) {
  std::size_t n = l.kind.size();
  auto plain = [&](std::size_t i) { return in.operands[i].plain[l.choice[i]]; };
  const std::string &held = h == hold::variable ? std::string("v") : k;
  std::vector<std::string> parts;
  std::size_t first = std::find(l.kind.begin(), l.kind.end(), true) - l.kind.begin();
  std::size_t count = std::count(l.kind.begin(), l.kind.end(), true);
  if (count == 0) {
    parts.push_back(held);
    if (h == hold::twice) parts.push_back("DUPLICATE");
    for (std::size_t i = 0; i < n; ++i) parts.push_back(plain(i));
  } else if (h != hold::twice) {
    for (std::size_t i = 0; i < n; ++i) parts.push_back(l.kind[i] ? held : plain(i));
  } else if (count == 1) {
    // A copy stays below; each operand before the kind's place goes under
    // the other copy.
    parts.push_back(k);
    parts.push_back("DUPLICATE");
    for (std::size_t i = 0; i < first; ++i) {
      parts.push_back(plain(i));
      parts.push_back("SWAP");
    }
    for (std::size_t i = first + 1; i < n; ++i) parts.push_back(plain(i));
  } else {
    // One value in every place the kind takes: the places must follow
    // each other.
    for (std::size_t i = first; i < first + count; ++i) {
      if (i >= n || !l.kind[i]) return std::nullopt;
    }
    for (std::size_t i = 0; i < first; ++i) parts.push_back(plain(i));
    parts.push_back(k);
    for (std::size_t i = 1; i < count; ++i) parts.push_back("DUPLICATE");
    for (std::size_t i = first + count; i < n; ++i) parts.push_back(plain(i));
  }
  return joined(parts);
}

std::string label_of(const Instruction &in, const Layout &l, const std::string &kind) {
  std::vector<std::string> parts;
  if (std::none_of(l.kind.begin(), l.kind.end(), [](bool b) { return b; })) parts.push_back("[" + kind + "]");
  for (std::size_t i = 0; i < l.kind.size(); ++i) {
    parts.push_back(l.kind[i] ? "[" + kind + "]" : in.operands[i].plain[l.choice[i]]);
  }
  parts.push_back(in.text);
  return joined(parts);
}

std::vector<Program> make_programs(const Tables &t, const std::regex &kind_filter,
                                   const std::regex &word_filter) {
  std::vector<Program> programs;
  auto add = [&](std::size_t i, const std::string &name, const std::string &value, const std::string &setup) {
    const Instruction &in = t.instructions[i];
    for (const Layout &l : layouts(in)) {
      for (hold h : {hold::once, hold::variable, hold::twice}) {
        if (std::optional<std::string> push = pushes(in, l, value, h)) {
          programs.push_back({i, name, value, label_of(in, l, name), h, setup, *push});
        }
      }
    }
  };
  // Kind by kind, so that the faults of one kind fill few batches.
  for (const Kind &k : t.kinds) {
    if (!std::regex_search(k.name, kind_filter)) continue;
    for (std::size_t i = 0; i < t.instructions.size(); ++i) {
      const Instruction &in = t.instructions[i];
      if (in.mode != how::only && std::regex_search(in.word, word_filter)) add(i, k.name, k.text, k.setup);
    }
  }
  for (std::size_t i = 0; i < t.instructions.size(); ++i) {
    const Instruction &in = t.instructions[i];
    if (in.mode != how::only || !std::regex_search(in.word, word_filter)) continue;
    for (const std::string &o : in.only) {
      if (std::regex_search(o, kind_filter)) add(i, o, o, "");
    }
  }
  return programs;
}

// The show loop: every value left, as program text and then as shown,
// from the top down, each taken off the stack once shown.
const char *const show_all =
    "'' DUMPSTACK FUNCTION %top COUNTSTACK CHECK PRINT ?Y @%top ?Y JUMP ?Y FUNCTIONEND EXECUTE";
// The files that the file kinds open. No program writes them, so a batch
// writes them once.
const char *const write_files = "'x' 'f' WRITE 'g' WRITE DISCARD .\n";

// The names by which a program marks its start and its end on standard
// error: a name never bound, whose error 23 names it. Standard error is
// written at once, so the marks and a sanitizer's report come in order,
// and they say which program was running when an interpreter stopped.
const char *const begin_mark = "_kindsbegin";
const char *const end_mark = "_kindsend";

std::string marker(std::size_t id, const char *what) { return "@@" + std::to_string(id) + ":" + what; }

// The units of a program; with an id, the marks of a batch around them.
// The kind is made in the unit that applies the instruction, as a user
// writes it, so that the unit's cells hold it too.
std::string program_text(const Program &p, const Instruction &in, std::optional<std::size_t> id) {
  auto read_variable = [&](const char *at) {
    if (!id) return std::string("v PRINT");
    std::string m = marker(*id, at);
    return "'" + m + "' PRINT v PRINT '" + m + ".' PRINT";
  };
  std::string s = id ? "RUNALL CLEAR .\n" + std::string(begin_mark) + std::to_string(*id) + " .\n"
                     : std::string(write_files);
  if (!p.setup.empty()) s += p.setup + " .\n";
  if (p.held == hold::variable) s += p.value + " @v SET " + read_variable("v0") + " ";
  s += p.push + " " + in.text + " .\n" + show_all + " .\n";
  // A trace that the program left on would show between the marks.
  if (p.held == hold::variable) s += (id ? "RUNALL " : "") + read_variable("v1") + " .\n";
  if (id) {
    s += "CLEAR @v FORGET @w FORGET '" + marker(*id, "end") + "' PRINT .\n" + end_mark +
         std::to_string(*id) + " .\n";
  }
  return s;
}

// The program whose start is the last mark on standard error, if it has
// not marked its end.
std::optional<std::size_t> running(const std::string &err) {
  std::size_t b = err.rfind(begin_mark), e = err.rfind(end_mark);
  if (b == err.npos || (e != err.npos && e > b)) return std::nullopt;
  return std::strtoul(err.c_str() + b + std::strlen(begin_mark), nullptr, 10);
}

// -------------------------------------------------------------- running

struct Options {
  std::string interpreter;
  fs::path readme, tables;
  unsigned jobs = 0;
  std::size_t batch = 300;
  double timeout = 10;
  std::string kind = "", word = "";
  bool list = false;
  bool verbose = false;
};

struct Outcome {
  bool timed_out = false;
  bool signalled = false;
  int status = 0;  // the exit status, or the signal
  std::string out, err;
};

std::vector<std::string> environment() {
  std::vector<std::string> env;
  bool asan = false, ubsan = false;
  for (char **e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    if (v.rfind("EDITOR=", 0) == 0) continue;
    asan = asan || v.rfind("ASAN_OPTIONS=", 0) == 0;
    ubsan = ubsan || v.rfind("UBSAN_OPTIONS=", 0) == 0;
    env.emplace_back(v);
  }
  // An editor that leaves the file as it was lets EDIT run in a batch.
  env.emplace_back("EDITOR=true");
  // As CI runs the sanitizers, for a run of this test alone.
  if (!asan) env.emplace_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1");
  if (!ubsan) env.emplace_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1");
  return env;
}

class Runner {
 public:
  Runner(const Options &o, fs::path base) : options_(o), base_(std::move(base)), env_(environment()) {}

  Outcome run(const std::string &input, double seconds) {
    std::size_t n = counter_++;
    fs::path dir = base_ / ("b" + std::to_string(n));
    fs::create_directory(dir);
    fs::path in = base_ / ("b" + std::to_string(n) + ".in");
    fs::path out = base_ / ("b" + std::to_string(n) + ".out");
    fs::path err = base_ / ("b" + std::to_string(n) + ".err");
    {
      std::ofstream f(in, std::ios::binary);
      f << input;
    }
    std::vector<char *> argv{const_cast<char *>(options_.interpreter.c_str()), const_cast<char *>("-q"),
                             nullptr};
    std::vector<char *> envp;
    for (const std::string &e : env_) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    std::string dir_s = dir.string(), in_s = in.string(), out_s = out.string(), err_s = err.string();

    Outcome o;
    pid_t pid = fork();
    if (pid < 0) throw Unusable{std::string("fork: ") + std::strerror(errno)};
    if (pid == 0) {
      // Its own group, so that the clock's kill reaches an editor too.
      setpgid(0, 0);
      int i = open(in_s.c_str(), O_RDONLY);
      int w = open(out_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (i < 0 || w < 0 || e < 0 || chdir(dir_s.c_str()) != 0) _exit(126);
      dup2(i, 0);
      dup2(w, 1);
      dup2(e, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(pid, pid);
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (auto pause = std::chrono::microseconds(200);;) {
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) throw Unusable{std::string("waitpid: ") + std::strerror(errno)};
      if (Clock::now() > deadline) {
        o.timed_out = true;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    if (WIFSIGNALED(status)) {
      o.signalled = true;
      o.status = WTERMSIG(status);
    } else {
      o.status = WEXITSTATUS(status);
    }
    o.out = read_file(out);
    o.err = read_file(err);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::remove(in, ignored);
    fs::remove(out, ignored);
    fs::remove(err, ignored);
    return o;
  }

  std::size_t runs() const { return counter_; }

 private:
  const Options &options_;
  fs::path base_;
  std::vector<std::string> env_;
  std::atomic<std::size_t> counter_{0};
};

// ------------------------------------------------------------- judging

struct Fault {
  std::string what;
  std::vector<std::string> details;
};

std::string first_line(const char *text) {
  std::string t = trim(text);
  return t.substr(0, t.find('\n'));
}

// A report's line without what differs from run to run: the process
// number, and the addresses after the kind of fault.
std::string plain_line(std::string line) {
  if (line.rfind("==", 0) == 0) {
    std::size_t end = line.find("==", 2);
    if (end != line.npos) line = line.substr(end + 2);
  }
  std::size_t address = line.find(" on address ");
  if (address == line.npos) address = line.find(" on unknown address");
  if (address != line.npos) line = line.substr(0, address);
  return trim(line);
}

// A frame of the interpreter's own code, "#3 in function src/file:line";
// none for the runtime's frames and for the allocator's, which every leak
// shares.
std::optional<std::string> own_frame(const std::string &line) {
  std::size_t src = line.find("/src/");
  std::size_t in = line.find(" in ");
  if (src == line.npos || in == line.npos || in > src) return std::nullopt;
  std::size_t path = line.rfind(' ', src);
  std::string function = line.substr(in + 4, path - in - 4);
  for (const char *allocator : {"new_storage", "or_after_giving_back", "made_block", "allocate_block"}) {
    if (function.find(allocator) != function.npos) return std::nullopt;
  }
  return line.substr(0, line.find(' ')) + " in " + function + " " + line.substr(src + 1);
}

// The first report of a sanitizer, or of the interpreter's own fault
// handler or block count, with the next report's first line and the
// interpreter's frames that follow.
std::optional<Fault> report_in(const std::string &err) {
  static const std::vector<std::string> signs = {
      "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "Sanitizer:DEADLYSIGNAL",
      "runtime error:",          "WARNING: ThreadSanitizer",
      first_line(texts::segmentation_violation), first_line(texts::serious_internal_error),
      first_line(texts::blocks_left).substr(0, std::string_view("--- Blocks left at exit:").size())};
  auto sign = [&](const std::string &line) {
    return std::any_of(signs.begin(), signs.end(), [&](const std::string &s) { return line.find(s) != line.npos; });
  };
  std::vector<std::string> lines = split(err, "\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!sign(lines[i])) continue;
    Fault f{plain_line(lines[i]), {}};
    int frames = 0;
    for (std::size_t j = i + 1; j < lines.size() && frames < 5; ++j) {
      std::string l = trim(lines[j]);
      if (sign(l) && f.details.empty()) {
        f.details.push_back(plain_line(l));
      } else if (l.rfind("#", 0) == 0) {
        if (std::optional<std::string> frame = own_frame(l)) {
          f.details.push_back(*frame);
          ++frames;
        }
      } else if (frames > 0 && l.empty()) {
        break;
      }
    }
    return f;
  }
  return std::nullopt;
}

struct Verdict {
  std::optional<Fault> fault;             // of the batch as a whole
  std::optional<std::size_t> culprit;     // the program it befell
  std::map<std::size_t, Fault> programs;  // faults of single programs
};

std::optional<std::string> section(const std::string &out, std::size_t &from, const std::string &open,
                                   const std::string &close) {
  std::size_t a = out.find(open + "\n", from);
  if (a == out.npos) return std::nullopt;
  a += open.size() + 1;
  std::size_t b = out.find(close + "\n", a);
  if (b == out.npos) return std::nullopt;
  from = b + close.size() + 1;
  return out.substr(a, b - a);
}

class Matrix {
 public:
  Matrix(const Tables &t, std::vector<Program> programs, const Options &o, Runner &r)
      : tables_(t), programs_(std::move(programs)), options_(o), runner_(r) {}

  std::string batch_input(const std::vector<std::size_t> &ids) const {
    std::string s = write_files;
    for (std::size_t id : ids) s += program_text(programs_[id], tables_.instructions[programs_[id].instruction], id);
    return s;
  }

  Verdict judge(const std::vector<std::size_t> &ids, const Outcome &o) const {
    Verdict v;
    v.fault = report_in(o.err);
    if (!v.fault && o.timed_out) {
      v.fault = Fault{"no end after " + std::to_string(static_cast<int>(limit(ids.size()))) + " s", {}};
    } else if (!v.fault && o.signalled) {
      v.fault = Fault{std::string("killed by signal ") + strsignal(o.status), {}};
    } else if (!v.fault && o.status != 0) {
      v.fault = Fault{"exit status " + std::to_string(o.status), {}};
    }
    if (v.fault) {
      std::optional<std::size_t> id = running(o.err);
      if (id && std::find(ids.begin(), ids.end(), *id) != ids.end()) v.culprit = id;
      return v;
    }
    std::size_t from = 0;
    for (std::size_t id : ids) {
      const Program &p = programs_[id];
      const Instruction &in = tables_.instructions[p.instruction];
      if (in.mode == how::alone) continue;
      std::size_t start = from;
      std::optional<std::string> before, after;
      if (p.held == hold::variable) {
        before = section(o.out, from, marker(id, "v0"), marker(id, "v0."));
        if (!before) from = start;
        std::size_t middle = from;
        after = section(o.out, from, marker(id, "v1"), marker(id, "v1."));
        if (!after) from = middle;
      }
      std::size_t end = o.out.find(marker(id, "end") + "\n", from);
      if (end == o.out.npos) {
        v.culprit = id;
        v.fault = Fault{"the program's end never ran: the session ended, or its input was taken as part "
                        "of the program",
                        {}};
        return v;
      }
      from = end;
      if (p.held != hold::variable || in.changes_variable) continue;
      // A kind that cannot be made never reaches the variable.
      if (!before) continue;
      if (!after) {
        v.programs[id] = Fault{"the variable could not be read again", {"before: " + trim(*before)}};
      } else if (*before != *after) {
        v.programs[id] = Fault{"the variable changed", {"before: " + trim(*before), "after:  " + trim(*after)}};
      }
    }
    return v;
  }

  double limit(std::size_t programs) const { return options_.timeout * (1 + 0.05 * programs); }

  Verdict attempt(const std::vector<std::size_t> &ids) {
    auto started = Clock::now();
    Outcome o = runner_.run(batch_input(ids), limit(ids.size()));
    Verdict v = judge(ids, o);
    if (options_.verbose) {
      std::fprintf(stderr, "kinds: programs %zu.., %zu of them: %.3f s%s%s\n", ids.front(), ids.size(),
                   std::chrono::duration<double>(Clock::now() - started).count(), v.fault ? ", " : "",
                   v.fault ? v.fault->what.c_str() : "");
    }
    for (auto &[id, f] : v.programs) record(id, f);
    return v;
  }

  // Runs the programs and takes a failing batch apart until each fault
  // has the program it belongs to.
  void settle(const std::vector<std::size_t> &ids) {
    Verdict v = attempt(ids);
    if (!v.fault) return;
    if (v.culprit) {
      std::size_t k = *v.culprit;
      if (ids.size() == 1) {
        record(k, *v.fault);
        return;
      }
      Verdict alone = attempt({k});
      if (alone.fault) {
        record(k, *alone.fault);
      } else {
        Fault f = *v.fault;
        f.what += " (in a batch only, after the programs before it)";
        record(k, f);
      }
      auto at = std::find(ids.begin(), ids.end(), k);
      std::vector<std::size_t> before(ids.begin(), at), after(at + 1, ids.end());
      if (!before.empty()) settle(before);
      if (!after.empty()) settle(after);
      return;
    }
    if (ids.size() == 1) {
      record(ids[0], *v.fault);
      return;
    }
    std::size_t found = recorded();
    std::vector<std::size_t> a(ids.begin(), ids.begin() + ids.size() / 2), b(ids.begin() + ids.size() / 2, ids.end());
    settle(a);
    settle(b);
    if (recorded() == found) {
      // Neither half fails alone: the programs fail only together.
      std::lock_guard<std::mutex> lock(mutex_);
      together_.push_back({ids, *v.fault});
    }
  }

  void record(std::size_t id, const Fault &f) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.emplace(id, f);
  }

  std::size_t recorded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_.size() + together_.size();
  }

  void run_all(unsigned jobs) {
    std::vector<std::vector<std::size_t>> batches;
    for (std::size_t id = 0; id < programs_.size(); ++id) {
      bool alone = tables_.instructions[programs_[id].instruction].mode == how::alone;
      if (alone || batches.empty() || batches.back().size() >= options_.batch ||
          tables_.instructions[programs_[batches.back().back()].instruction].mode == how::alone) {
        batches.emplace_back();
      }
      batches.back().push_back(id);
    }
    batches_ = batches.size();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    std::mutex error_mutex;
    std::optional<Unusable> error;
    for (unsigned j = 0; j < jobs; ++j) {
      workers.emplace_back([&] {
        try {
          for (std::size_t b; (b = next++) < batches.size();) settle(batches[b]);
        } catch (const Unusable &u) {
          std::lock_guard<std::mutex> lock(error_mutex);
          error = u;
          next = batches.size();
        }
      });
    }
    for (std::thread &w : workers) w.join();
    if (error) throw *error;
  }

  // The faults, by instruction and kind: each group's first program in
  // full, the others a line each.
  void report(std::FILE *out) const {
    std::map<std::pair<std::size_t, std::string>, std::vector<std::size_t>> groups;
    std::map<std::pair<std::size_t, std::string>, std::size_t> sizes;
    for (const Program &p : programs_) ++sizes[{p.instruction, p.kind}];
    for (const auto &[id, f] : faults_) groups[{programs_[id].instruction, programs_[id].kind}].push_back(id);
    std::size_t shown = 0;
    for (const auto &[key, ids] : groups) {
      const Instruction &in = tables_.instructions[key.first];
      std::fprintf(out, "\n%s with %s: %zu of %zu programs fail\n", in.word.c_str(), key.second.c_str(),
                   ids.size(), sizes[key]);
      for (std::size_t id : ids) {
        const Program &p = programs_[id];
        const Fault &f = faults_.at(id);
        std::fprintf(out, "  %s, %s: %s\n", p.label.c_str(), hold_names[static_cast<int>(p.held)], f.what.c_str());
        if (id != ids.front()) continue;
        for (const std::string &d : f.details) {
          for (const std::string &line : split(d, "\n")) std::fprintf(out, "      %s\n", line.c_str());
        }
        if (shown++ >= full_reports) continue;
        std::fprintf(out, "    the program (tamrin -q, in an empty directory):\n");
        for (const std::string &line : split(trim(program_text(p, in, std::nullopt)), "\n")) {
          std::fprintf(out, "      %s\n", line.c_str());
        }
      }
    }
    for (const auto &[ids, f] : together_) {
      std::fprintf(out, "\n%zu programs fail together, and no part of them alone: %s\n", ids.size(), f.what.c_str());
      for (const std::string &d : f.details) std::fprintf(out, "      %s\n", d.c_str());
      for (std::size_t id : ids) {
        const Program &p = programs_[id];
        std::fprintf(out, "  %s, %s\n", p.label.c_str(), hold_names[static_cast<int>(p.held)]);
      }
      std::fprintf(out, "    the batch, in order:\n%s", batch_input(ids).c_str());
    }
  }

  std::size_t failures() const { return faults_.size() + together_.size(); }
  std::size_t batches() const { return batches_; }

 private:
  // Groups past this many show their fault's first program as a line.
  static constexpr std::size_t full_reports = 60;

  const Tables &tables_;
  std::vector<Program> programs_;
  const Options &options_;
  Runner &runner_;
  std::mutex mutex_;
  std::map<std::size_t, Fault> faults_;
  std::vector<std::pair<std::vector<std::size_t>, Fault>> together_;
  std::size_t batches_ = 0;
};

unsigned processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

Options parse(int argc, char **argv) {
  if (argc < 4) {
    throw Unusable{"usage: kinds <interpreter> <README.md> <tables dir> [--jobs N] [--batch N] "
                   "[--timeout S] [--kind RE] [--word RE] [--list]"};
  }
  Options o;
  // Absolute: the interpreter starts in a directory of its batch.
  o.interpreter = fs::absolute(argv[1]).string();
  o.readme = argv[2];
  o.tables = argv[3];
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw Unusable{a + " wants a value"};
      return argv[++i];
    };
    if (a == "--jobs") {
      o.jobs = static_cast<unsigned>(std::stoul(value()));
    } else if (a == "--batch") {
      o.batch = std::max<std::size_t>(1, std::stoul(value()));
    } else if (a == "--timeout") {
      o.timeout = std::stod(value());
    } else if (a == "--kind") {
      o.kind = value();
    } else if (a == "--word") {
      o.word = value();
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      throw Unusable{"unknown option " + a};
    }
  }
  // CI gives the test two processors; a run of its own may take more.
  if (o.jobs == 0) o.jobs = std::min(2u, processors());
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    Options o = parse(argc, argv);
    Tables t = read_tables(o.readme, o.tables);
    std::vector<Program> programs = make_programs(t, std::regex(o.kind), std::regex(o.word));
    if (o.list) {
      for (std::size_t id = 0; id < programs.size(); ++id) {
        const Program &p = programs[id];
        std::printf("=== %zu: %s, %s\n%s", id, p.label.c_str(), hold_names[static_cast<int>(p.held)],
                    program_text(p, t.instructions[p.instruction], std::nullopt).c_str());
      }
      return 0;
    }
    // Every program writes files afresh: in memory where the machine has
    // a file system there, since a disk's renames cost more than the rest.
    std::error_code no_shm;
    fs::path temporary = fs::is_directory("/dev/shm", no_shm) && access("/dev/shm", W_OK) == 0
                             ? fs::path("/dev/shm")
                             : fs::temp_directory_path();
    std::string pattern = (temporary / "kinds.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw Unusable{std::string("mkdtemp: ") + std::strerror(errno)};
    fs::path base = pattern;
    auto started = Clock::now();
    Runner runner(o, base);
    Matrix m(t, programs, o, runner);
    m.run_all(o.jobs);
    std::error_code ignored;
    fs::remove_all(base, ignored);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    m.report(stdout);
    std::printf("\nkinds: %s%zu programs (%zu kinds, %zu instructions), %zu batches and %zu runs on %u jobs, %.1f s\n",
                m.failures() ? (std::to_string(m.failures()) + " faults in ").c_str() : "all pass: ",
                programs.size(), t.kinds.size(), t.instructions.size(), m.batches(), runner.runs(), o.jobs,
                seconds);
    return m.failures() ? 1 : 0;
  } catch (const Unusable &u) {
    std::fprintf(stderr, "kinds: %s\n", u.why.c_str());
    return 2;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "kinds: %s\n", e.what());
    return 2;
  }
}
