// The tables of the kinds test: the kinds of value, and the instructions
// of README.md's tables of words with the operands each meets, as the
// loader's spellings and the token table give them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kinds {

// A problem with the tables or the machine rather than with the
// interpreter.
struct Unusable {
  std::string why;
};

std::string read_file(const std::filesystem::path &path);
std::vector<std::string> split(std::string_view text, std::string_view by);
std::string trim(std::string_view s);

struct Kind {
  std::string name, text, setup;
};

struct Operand {
  std::vector<std::string> plain;  // the alternatives, the first the default
  bool fixed = false;              // never the kind
};

// How the matrix runs an instruction: as the rest, not at all, each
// program in an interpreter of its own, or with fixed operands only.
enum class how { run, skip, alone, only };

struct Instruction {
  std::string word;  // as README.md writes it
  std::string text;  // what a program writes to run it
  std::vector<Operand> operands;
  how mode = how::run;
  std::vector<std::string> only;  // the operands of `how::only`
  bool changes_variable = false;
};

// A line of readback.tsv: the programs whose round trip it sets apart.
struct Readback {
  int line;                        // of readback.tsv
  std::string kind;                // a kind's name or a fixed operand, "*" for any
  std::vector<std::string> words;  // the instructions' words, none for any
  bool known = false;              // run, and let fail: a fault yet to be mended
  // Whether the line names the program of this kind and instruction word.
  bool names(const std::string &kind_name, const std::string &word) const;
};

struct Tables {
  std::vector<Kind> kinds;
  std::vector<Instruction> instructions;
  std::vector<Readback> readback;
};

// Reads the tables of folder `dir` and the words of `readme`; throws
// Unusable, naming the line, where they disagree with each other or with
// the token table.
Tables read_tables(const std::filesystem::path &readme, const std::filesystem::path &dir);

}  // namespace kinds
