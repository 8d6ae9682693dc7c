#include "loader/runs.h"

std::string folded(run_class kind, const std::string &run) {
  switch (kind) {
    case run_class::digits:
      // Not the first digit: "#1_PI" and "#2PI" are words, and "0#" begins
      // a binary number; no word holds a 5.
      return "5";
    case run_class::binary:
      return "1";
    case run_class::identifier:
      return run.substr(0, 1);
    case run_class::blanks:
    case run_class::gap:
      break;
  }
  // The rules tell blanks apart only by class (some headers admit spaces
  // and newlines alone), and the first byte may be a word's boundary.
  std::string kinds;
  for (char c : run)
    if (kinds.find(c) == std::string::npos) kinds += c;
  return kinds;
}

std::string unfolded(const std::string &text, const std::vector<fold> &folds) {
  std::string out;
  std::size_t from = 0;
  for (const fold &f : folds) {
    out.append(text, from, f.at - from);
    out += f.original;
    from = f.at + f.length;
  }
  out.append(text, from, std::string::npos);
  return out;
}
