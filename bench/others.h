// What the benchmarks set beside the interpreter's own figures: the same
// work measured by other systems in the same run, each a script that times
// itself and prints, as its last line, one number (seconds), anything else
// or a system that is not installed counting as not measured; and the plain
// copy of a buffer, the memory-bandwidth limit.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A+'s own time in seconds for one run of `work`, repeated `r` times
// after `setup` has made its operands (`n` is the length).
inline std::optional<double> aplus_timed(int64_t n, const std::string &setup,
                                         const std::string &work, int64_t r) {
  const std::string script = std::string(aplus_clock()) + "n := " + std::to_string(n) + "\n" +
                             setup + "r := " + std::to_string(r) + "\nt := sys.ts{}\n" +
                             "z := r do " + work + "\nu := sys.ts{}\n" +
                             "((ms u) - ms t) % 1000 * r\n$off\n";
  return aplus_seconds(script);
}

inline const char *const NO_APLUS = "A+ is not installed (aplus-fsf)";

// Python's own time in seconds for one run of `work` (one line), repeated
// `r` times after `setup` has made its operands from `n`; `modules` are
// imported beside time.
inline std::optional<double> python_timed(const std::string &modules, int64_t n,
                                          const std::string &setup, const std::string &work,
                                          int64_t r) {
  return python_seconds("import time, " + modules + "\n" + "n, r = " + std::to_string(n) + ", " +
                        std::to_string(r) + "\n" + setup + "t = time.perf_counter()\n" +
                        "for _ in range(r):\n    " + work + "\n" +
                        "print((time.perf_counter() - t) / r)\n");
}

inline std::optional<double> numpy_timed(int64_t n, const std::string &setup,
                                         const std::string &work, int64_t r) {
  return python_timed("numpy as np", n, setup, work, r);
}

// Enough repetitions of n elements for about `budget` elements in all (a
// fifth of a second at 10^9 elements/s), and never fewer than 5.
inline int64_t repetitions(int64_t n, int64_t budget = 200000000) {
  return std::max<int64_t>(5, budget / n);
}

// One measured run of another system stands for the whole benchmark (one
// iteration of manual time): `items` elements, and `bytes` bytes when not
// 0, in `seconds`. Without a measure the benchmark is skipped, saying
// `missing`.
inline void report_other(benchmark::State &state, std::optional<double> seconds, int64_t items,
                         int64_t bytes, const char *missing) {
  if (!seconds || *seconds <= 0) {
    state.SkipWithError(missing);
    return;
  }
  for (auto _ : state) state.SetIterationTime(*seconds);
  state.SetItemsProcessed(items);
  if (bytes > 0) state.SetBytesProcessed(bytes);
}

inline const char *const NO_NUMPY = "NumPy is not installed (python3-numpy)";

// NumPy beside a benchmark: `work` on n elements that `setup` makes, its
// own time for one run, `bytes` moved by it when not 0.
inline void numpy_benchmark(benchmark::State &state, int64_t n, const std::string &setup,
                            const std::string &work, int64_t r, int64_t bytes) {
  report_other(state, numpy_timed(n, setup, work, r), n, bytes, NO_NUMPY);
}

// A+ beside a benchmark: `work` on n elements that `setup` makes, into a
// fresh result, its own time for one run.
inline void aplus_benchmark(benchmark::State &state, int64_t n, const std::string &setup,
                            const std::string &work, int64_t r = 3) {
  report_other(state, aplus_timed(n, setup, work, r), n, 0, NO_APLUS);
}

// Copies `bytes` bytes once per iteration, into memory already touched (so
// that no page faults are timed), or with `fresh` into memory allocated
// untimed before each copy and freed after it. The caller reports.
inline void plain_copy(benchmark::State &state, std::size_t bytes, bool fresh = false) {
  auto *from = static_cast<char *>(std::malloc(bytes));
  std::memset(from, 1, bytes);
  char *to = nullptr;
  if (!fresh) {
    to = static_cast<char *>(std::malloc(bytes));
    std::memset(to, 2, bytes);
  }
  for (auto _ : state) {
    char *into = fresh ? static_cast<char *>(std::malloc(bytes)) : to;
    std::memcpy(into, from, bytes);
    benchmark::DoNotOptimize(into);
    benchmark::ClobberMemory();
    if (fresh) {
      state.PauseTiming();
      std::free(into);
      state.ResumeTiming();
    }
  }
  std::free(from);
  std::free(to);
}

// The plain copy as a benchmark of its own: `items` elements in `bytes`,
// each byte read once and written once.
inline void copy_benchmark(benchmark::State &state, int64_t items, std::size_t bytes,
                           bool fresh = false) {
  plain_copy(state, bytes, fresh);
  state.SetItemsProcessed(state.iterations() * items);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * bytes));
}
