// The same work measured by other systems in the same run: a script that
// times itself and prints, as its last line, one number (seconds). Anything
// else, or a system that is not installed, counts as not measured.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

// Runs a fixed command and reads the number on its last line of output.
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

// A Python script (no single quotes in it) run by the system's python3.
inline std::optional<double> python_seconds(const std::string &script) {
  const std::string python = "/usr/bin/python3";
  if (access(python.c_str(), X_OK) != 0) return std::nullopt;
  return last_number(python + " -c '" + script + "' 2>/dev/null");
}

// An A+ script, from a temporary file. A+ offers sys.ts, the time of day,
// as its clock: `aplus_clock` defines `ms`, the milliseconds of the day.
inline const char *aplus_clock() {
  return "$mode ascii\n"
         "ms x : x[6] + 1000 * x[5] + 60 * x[4] + 60 * x[3]\n";
}
inline std::optional<double> aplus_seconds(const std::string &script) {
  char path[] = "/tmp/tamrin_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return std::nullopt;
  bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(fd);
  std::optional<double> seconds;
  if (written && std::system("command -v a+ >/dev/null 2>&1") == 0)
    seconds = last_number(std::string("a+ ") + path + " </dev/null 2>/dev/null");
  unlink(path);
  return seconds;
}
