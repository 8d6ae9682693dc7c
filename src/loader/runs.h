// Long runs inside a word. Every rule of the scanner matches a bounded
// number of bytes, so that no byte is scanned more than a bounded number of
// times whatever the input. A run of digits, binary digits, identifier
// bytes or blanks longer than a rule admits is read on in pieces; then,
// while the rules decide the word it belongs to, a short run of the same
// class stands for it (a fold), which no rule tells apart from the run it
// stands for. The word's action is given the bytes as they were read, and
// bytes that end up in no such word are read again as they came.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The longest run of one class that a rule matches in one piece: digits,
// binary digits and identifier bytes; and blanks between two parts of one
// word (the words of a spelling, a header, a literal and its shape list).
constexpr int LONG_RUN = 32;
constexpr int LONG_GAP = 8;

enum class run_class {
  digits,      // 0-9
  binary,      // 0, 1 and '|'
  identifier,  // a letter or '_', then letters, digits and '_'
  blanks,      // space, tab, carriage return, newline
  gap,         // blanks, '"' and '|', between FIRST and ELEMENT and the like
};

// The short run that stands for `run`, a run of class `kind` of one byte or
// more: a digit that begins no other word, its first byte, or each of its
// bytes once, so that every rule that loops over the class takes it alike.
std::string folded(run_class kind, const std::string &run);

// `length` bytes at byte `at` of a text standing for `original`.
struct fold {
  std::size_t at;
  std::size_t length;
  std::string original;
};

// `text` with each fold of `folds` (in increasing order, within the text)
// given back the bytes it stands for.
std::string unfolded(const std::string &text, const std::vector<fold> &folds);
