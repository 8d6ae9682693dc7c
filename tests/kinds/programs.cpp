#include "programs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kinds {

const char *const hold_names[] = {"held once", "held by a variable", "duplicated"};

namespace {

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
  if (std::none_of(l.kind.begin(), l.kind.end(), [](bool b) { return b; }))
    parts.push_back("[" + kind + "]");
  for (std::size_t i = 0; i < l.kind.size(); ++i) {
    parts.push_back(l.kind[i] ? "[" + kind + "]" : in.operands[i].plain[l.choice[i]]);
  }
  parts.push_back(in.text);
  return joined(parts);
}

}  // namespace

std::vector<Program> make_programs(const Tables &t, const std::regex &kind_filter,
                                   const std::regex &word_filter) {
  std::vector<Program> programs;
  auto add = [&](std::size_t i, const std::string &name, const std::string &value,
                 const std::string &setup) {
    const Instruction &in = t.instructions[i];
    std::optional<std::size_t> readback;
    for (std::size_t r = 0; r < t.readback.size() && !readback; ++r) {
      if (t.readback[r].names(name, in.word)) readback = r;
    }
    // The values a program leaves are those of the kind held once, shared
    // or not: the round trip of the others would write them again.
    bool round_trip = !readback || t.readback[*readback].known;
    for (const Layout &l : layouts(in)) {
      for (hold h : {hold::once, hold::variable, hold::twice}) {
        if (std::optional<std::string> push = pushes(in, l, value, h)) {
          programs.push_back({i, name, value, label_of(in, l, name), h, setup, *push, readback,
                              round_trip && h == hold::once});
        }
      }
    }
  };
  // Kind by kind, so that the faults of one kind fill few batches.
  for (const Kind &k : t.kinds) {
    if (!std::regex_search(k.name, kind_filter)) continue;
    for (std::size_t i = 0; i < t.instructions.size(); ++i) {
      const Instruction &in = t.instructions[i];
      if (in.mode != how::only && std::regex_search(in.word, word_filter))
        add(i, k.name, k.text, k.setup);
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

namespace {

// The show loop: every value left, as program text and then as shown,
// from the top down, each taken off the stack once shown.
const char *const show_all =
    "'' DUMPSTACK FUNCTION %top COUNTSTACK CHECK PRINT ?Y @%top ?Y JUMP ?Y FUNCTIONEND EXECUTE";

// The show loop that also writes each value standing alone (of rank 0 or
// more: a function or an address is no value to compare) with WRITE and
// reads it back with READ, which must leave one value, the same by EXACT
// MATCH; a value that does not read back is shown as program text between
// the marks `mark` and `mark.`. COUNTTOMARK counts what READ left above
// the mark, CLEARTOMARK takes that off, and two DISCARDs the mark and the
// copy written.
std::string show_all_read_back(const std::string &mark) {
  const std::string report =
      "'" + mark + "' PRINT DUPLICATE DISASSEMBLE PRINT '" + mark + ".' PRINT";
  return "'' DUMPSTACK FUNCTION %top COUNTSTACK CHECK 0 ?N JUMP ?N "
         "DUPLICATE RANK 0 LESS CHECK @%shown ?Y JUMP ?Y "
         "DUPLICATE 'kinds.r' WRITE MARK 'kinds.r' READ COUNTTOMARK 1 EQUIVALENT CHECK "
         "@%odd ?N JUMP ?N SWAP DISCARD EXACT MATCH CHECK @%shown ?Y JUMP ?Y " +
         report + " @%shown JUMP %odd CLEARTOMARK DISCARD DISCARD " + report +
         " %shown PRINT @%top JUMP FUNCTIONEND EXECUTE";
}

// The names by which a program marks its start and its end on standard
// error: a name never bound, whose error 23 names it. Standard error is
// written at once, so the marks and a sanitizer's report come in order,
// and they say which program was running when an interpreter stopped.
const char *const begin_mark = "_kindsbegin";
const char *const end_mark = "_kindsend";

}  // namespace

// No program writes them, so a batch writes them once.
const char *const write_files = "'x' 'f' WRITE 'g' WRITE DISCARD .\n";

std::string marker(std::size_t id, const char *what) {
  return "@@" + std::to_string(id) + ":" + what;
}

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
  std::string shown = p.round_trip ? show_all_read_back(id ? marker(*id, "readback") : "readback")
                                    : std::string(show_all);
  s += p.push + " " + in.text + " .\n" + shown + " .\n";
  // A trace that the program left on would show between the marks.
  if (p.held == hold::variable) s += (id ? "RUNALL " : "") + read_variable("v1") + " .\n";
  if (id) {
    s += "CLEAR @v FORGET @w FORGET '" + marker(*id, "end") + "' PRINT .\n" + end_mark +
         std::to_string(*id) + " .\n";
  }
  return s;
}

std::optional<std::size_t> running(const std::string &err) {
  std::size_t b = err.rfind(begin_mark), e = err.rfind(end_mark);
  if (b == err.npos || (e != err.npos && e > b)) return std::nullopt;
  return std::strtoul(err.c_str() + b + std::strlen(begin_mark), nullptr, 10);
}

}  // namespace kinds
