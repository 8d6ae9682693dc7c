// The programs of the kinds test: for each instruction, kind and way of
// holding it, the units that apply the instruction and show what it left.
#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tables.h"

namespace kinds {

// How the program holds the kind: the stack alone, a variable too, or the
// stack twice.
enum class hold { once, variable, twice };
extern const char *const hold_names[];

struct Program {
  std::size_t instruction;  // in Tables::instructions
  std::string kind;         // the kind's name, or the fixed operand
  std::string value;        // the text that makes the kind
  std::string label;        // the operands and the instruction, the kind's places marked
  hold held;
  std::string setup;  // a unit before the one that applies the instruction
  std::string push;   // the operands, before the instruction in its unit
  // The line of readback.tsv that names the program, if one does; the
  // values it leaves are written and read back unless that line skips it.
  std::optional<std::size_t> readback;
  bool round_trip = true;
};

// Kind by kind, every instruction's programs, for the kinds and words that
// the filters find.
std::vector<Program> make_programs(const Tables &t, const std::regex &kind_filter,
                                   const std::regex &word_filter);

// The files that the file kinds open, written at the start of a batch.
extern const char *const write_files;

// The units of a program, to paste into an interpreter; with an id, as a
// batch runs it, with the marks that find its output.
std::string program_text(const Program &p, const Instruction &in, std::optional<std::size_t> id);

// The marks on standard output: program `id`'s variable as read before
// ("v0") and after ("v1"), each closed by the mark with a full stop, a
// value that did not read back ("readback", closed likewise, around the
// value's program text), and its end ("end").
std::string marker(std::size_t id, const char *what);

// The program that was running when standard error `err` stopped: the
// last that marked its start there and not its end.
std::optional<std::size_t> running(const std::string &err);

}  // namespace kinds
