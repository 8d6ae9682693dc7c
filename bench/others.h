// What the benchmarks that measure another system beside Tamrin share:
// running that system's script and reading the time it reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

// Runs a fixed command whose last line of output must be one number: the
// seconds one operation took by the other system's own clock. Anything
// else counts as not measured.
inline std::optional<double> last_number(const std::string &command) {
  FILE *out = popen(command.c_str(), "r");
  if (out == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, got);
  if (pclose(out) != 0) return std::nullopt;
  std::size_t end = text.find_last_not_of(" \n");
  if (end == std::string::npos) return std::nullopt;
  std::size_t line = text.find_last_of('\n', end);
  std::string last = text.substr(line == std::string::npos ? 0 : line + 1);
  last = last.substr(0, last.find_last_not_of(" \n") + 1);
  last = last.substr(last.find_first_not_of(' '));
  char *stop = nullptr;
  double seconds = std::strtod(last.c_str(), &stop);
  if (stop == last.c_str() || *stop != '\0') return std::nullopt;
  return seconds;
}
