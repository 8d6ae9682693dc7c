// Runs an interpreter on one end-to-end case and compares what it prints
// with what the case expects.
//
//   e2e_runner <interpreter> <case-dir> [argument ...]
//
// Arguments after the case directory follow the case's own.
//
// The case directory holds plain files, each optional:
//   input    fed to standard input, which is then closed
//   args     command-line arguments, one per line (blank lines skipped)
//   stdout   expected standard output, exactly
//   stderr   expected standard error, exactly
//   status   expected exit status (default 0; death by signal N counts as
//            128+N, as in the shell)
//   signal   pairs of lines: a text, then a signal name (INT, QUIT, TERM,
//            ...); the signal is sent once the text has appeared on
//            standard output or standard error, pairs taken in order; a
//            text "files: N" instead waits until the files of the working
//            directory hold N bytes or more between them (what a FIFO's
//            reader has saved, say), and a text "opening: NAME" until the
//            interpreter waits inside an open of the file NAME (a FIFO
//            that nobody has opened at its other end), and a text
//            "stopped" until the interpreter has stopped itself (a SIGSTOP
//            that the test build sends it at a chosen point, see
//            tests/README.md), when the signal is sent and then SIGCONT,
//            so that the signal meets it at that point however late it
//            is sent
//   ignore   signal names, one a line (HUP, TERM, ...): the interpreter
//            starts with them ignored, as under `nohup`
//   timeout  seconds before the interpreter is killed and the case fails
//            (default 60, or $E2E_TIMEOUT)
//   env      environment variables for the interpreter, one NAME=VALUE a
//            line
//   limits   resource limits for the interpreter, one NAME VALUE a line:
//            AS, DATA, STACK, NOFILE or FSIZE, with the soft and hard limit
//            (bytes, or descriptors for NOFILE); a case with AS, DATA or
//            NOFILE is not registered in a sanitizer build, whose shadow
//            memory no small limit leaves room for
//   bulk     files too large to keep in the repository, made in the case
//            directory before the run and removed after it, one a line: a
//            name, then the parts of the file in order, each a number of
//            zero bytes (a hole, which takes no disk) or the name of a file
//            of the case, whose bytes are copied
//   mask     regular expressions (ECMAScript), one a line, for figures that
//            vary: every match within a line of the expected and the actual
//            stdout and stderr becomes "#" before they are compared, and
//            a run of lines that the masks made alike counts as one
//   stdout-to  a path (such as /dev/full) that the interpreter's standard
//            output goes to instead of the runner, or the word "closed"
//            for none at all; the expected stdout is then empty
//   stdin-from  a path that the interpreter's standard input is read from
//            instead of `input` (a directory, say, whose reads fail)
//   feed     a number of bytes: `input` is written that many bytes at a
//            time, each piece only once the interpreter has taken the one
//            before and waits for more (its main thread blocked in a read or
//            a poll, as /proc shows it), so that its reads of the input end
//            at every piece
//   hold     pairs of lines: a place in `input` (a number of bytes from
//            its start), then a text; `input` is written up to the first
//            place, and on past each place once its text has appeared on
//            standard output or standard error, pairs taken in order, each
//            text looked for after where the one before was found; a place
//            at the end of `input` holds back its end, the closing of
//            standard input. In each look at the output the signals of
//            `signal` are sent first, so that input held for a signal's
//            own text comes after that signal
//   fresh    "dir": the interpreter runs in a new empty folder `start`
//            (mode 0755, in a new folder of the temporary directory, both
//            removed after the run) instead of the case directory, with the
//            umask 022 for it and for `setup`;
//            "tmpfs OPTIONS": `start` is a tmpfs mounted with those options
//            (size=16k,nr_inodes=3, say) in a mount namespace of the
//            runner's own, so that nothing of it outlives the run; the case
//            is skipped where no tmpfs can be mounted
//   setup    shell commands that /bin/sh runs in the working directory
//            before the interpreter starts, as the runner's user; they must
//            end with status 0, and whatever they leave running is killed
//            once the interpreter has ended
//   user     a user number: the interpreter runs as that user, in the group
//            of the same number and no other; the case is skipped where the
//            runner cannot change its user
//   after    what the working directory holds after the run, one entry a
//            line, sorted by name: a file as "name mode size", a folder as
//            "name/ mode", a FIFO as "name| mode", a link as "name@", the
//            mode in octal (best with `fresh`)
// The interpreter runs with the case directory as working directory.
//
// Exit status: 0 pass, 1 fail, 2 the case or the command line is unusable,
// 77 the case cannot run here (ctest counts it skipped, with the reason).

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kDefaultTimeoutSeconds = 60;

// A problem with the case itself rather than with the interpreter.
struct Unusable {
  std::string why;
};

// A case that cannot run here (no root to mount or to change user).
struct Skipped {
  std::string why;
};
constexpr int kSkipped = 77;
// The status of a child that, as another user, may not run the interpreter.
constexpr int kUnreachable = 126;

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
  }
  return lines;
}

std::string trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == s.npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(blanks) - b + 1));
}

double parse_seconds(const std::string& text, const std::string& where) {
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(s > 0)) {
    throw Unusable{where + ": not a positive number of seconds: '" + text + "'"};
  }
  return s;
}

// ---------------------------------------------------------------- masking

struct Mask {
  // Plain text a line must contain before the regex is tried: keeps the
  // many ordinary lines, some very long, away from std::regex.
  const char* anchor;
  std::regex pattern;
  const char* replacement;
};

// Figures that differ from run to run.  Both sides pass through these, so
// an expected file may hold a real run's figures or the masked form.
const std::vector<Mask>& masks() {
  static const std::vector<Mask> table = {
      // "--- Spent: %.2d:%.2d:%.2d.%.06d ---"
      {"--- Spent: ", std::regex(R"(--- Spent: \d+:\d+:\d+\.\d+ ---)"),
       "--- Spent: ##:##:##.###### ---"},
      {" Compiled on: ", std::regex(R"(^ Compiled on: .*)"), " Compiled on: ####"},
      // the compiler's command line, the second line of the build text
      {"-std=c++20", std::regex(R"(^ .*-std=c\+\+20.*)"), " ####"},
      // "Available memory: %lg MiB"
      {"Available memory: ", std::regex(R"(Available memory: \S+ MiB)"), "Available memory: #### MiB"},
      // "t = %.2ld.%.2ld %.3ldmS %.3lduS"
      {"mS ", std::regex(R"(t = \d+\.\d+ \d+mS \d+uS)"), "t = ##.## ###mS ###uS"},
  };
  return table;
}

std::vector<std::regex> parse_masks(const std::string& file) {
  std::vector<std::regex> own;
  for (const auto& line : split_lines(file)) {
    if (line.empty()) continue;
    try {
      own.emplace_back(line);
    } catch (const std::regex_error& e) {
      throw Unusable{"mask: not a regular expression: '" + line + "': " + e.what()};
    }
  }
  return own;
}

std::string mask(std::string_view text, const std::vector<std::regex>& own) {
  std::string out;
  std::string previous = "\n";  // no line is that
  out.reserve(text.size());
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    for (const Mask& m : masks()) {
      if (line.find(m.anchor) != line.npos) line = std::regex_replace(line, m.pattern, m.replacement);
    }
    std::string before = own.empty() ? std::string() : line;
    for (const std::regex& r : own) line = std::regex_replace(line, r, "#");
    // A run of lines that a case's masks made alike counts as one line:
    // how many lines an interrupted display got out may vary.
    bool repeat = !own.empty() && line != before && line == previous;
    previous = line != before ? line : std::string("\n");
    if (!repeat) {
      out += line;
      if (end != text.npos) out += '\n';
    }
    if (end == text.npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// ------------------------------------------------------------------- diff

struct Line {
  std::string_view text;
  bool newline;  // only the last line of a text can lack one
  bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == text.npos) {
      lines.push_back({text, false});
      break;
    }
    lines.push_back({text.substr(0, end), true});
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Control characters would hide the very difference being shown.
std::string visible(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Edit {
  char op;  // ' ' both, '-' expected only, '+' actual only
  size_t a, b;  // index of the next line in expected and in actual
};

std::vector<Edit> edit_script(const std::vector<Line>& x, const std::vector<Line>& y) {
  size_t head = 0;
  while (head < x.size() && head < y.size() && x[head] == y[head]) ++head;
  size_t tail = 0;
  while (tail < x.size() - head && tail < y.size() - head &&
         x[x.size() - 1 - tail] == y[y.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = x.size() - head - tail, m = y.size() - head - tail;

  std::vector<Edit> edits;
  for (size_t i = 0; i < head; ++i) edits.push_back({' ', i, i});

  // Longest common subsequence of the differing middle; past a size where
  // the table would be costly, the middle is shown as replaced wholesale.
  constexpr size_t kMaxCells = size_t{1} << 22;
  size_t i = 0, j = 0;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMaxCells) {
    std::vector<unsigned> len((n + 1) * (m + 1), 0);  // len[i][j]: LCS of x[i..], y[j..]
    auto at = [&](size_t r, size_t c) -> unsigned& { return len[r * (m + 1) + c]; };
    for (size_t r = n; r-- > 0;) {
      for (size_t c = m; c-- > 0;) {
        at(r, c) = x[head + r] == y[head + c] ? at(r + 1, c + 1) + 1
                                              : std::max(at(r + 1, c), at(r, c + 1));
      }
    }
    while (i < n && j < m) {
      if (x[head + i] == y[head + j]) {
        edits.push_back({' ', head + i++, head + j++});
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        edits.push_back({'-', head + i++, head + j});
      } else {
        edits.push_back({'+', head + i, head + j++});
      }
    }
  }
  while (i < n) edits.push_back({'-', head + i++, head + j});
  while (j < m) edits.push_back({'+', head + i, head + j++});
  for (size_t k = 0; k < tail; ++k) edits.push_back({' ', head + n + k, head + m + k});
  return edits;
}

// Hunks with three lines of context, each line numbered on both sides:
//   @@ -3,2 +3,2 @@
//       3     3 | same
//   -   4       | expected
//   +         4 | actual
std::string unified_diff(std::string_view expected, std::string_view actual) {
  constexpr size_t kContext = 3, kMaxShown = 300;
  const auto x = lines_of(expected), y = lines_of(actual);
  const auto edits = edit_script(x, y);

  std::ostringstream out;
  size_t shown = 0;
  size_t k = 0;
  while (k < edits.size()) {
    while (k < edits.size() && edits[k].op == ' ') ++k;
    if (k == edits.size()) break;
    size_t begin = k >= kContext ? k - kContext : 0;
    size_t end = k;  // one past the last change of this hunk
    for (size_t gap = 0; k < edits.size() && gap <= 2 * kContext; ++k) {
      if (edits[k].op == ' ') {
        ++gap;
      } else {
        gap = 0;
        end = k + 1;
      }
    }
    end = std::min(edits.size(), end + kContext);
    k = end;

    size_t a_count = 0, b_count = 0;
    for (size_t e = begin; e < end; ++e) {
      a_count += edits[e].op != '+';
      b_count += edits[e].op != '-';
    }
    out << "@@ -" << edits[begin].a + (a_count > 0) << ',' << a_count << " +"
        << edits[begin].b + (b_count > 0) << ',' << b_count << " @@\n";
    for (size_t e = begin; e < end; ++e) {
      if (shown++ == kMaxShown) {
        out << "... diff cut short\n";
        return out.str();
      }
      const Edit& d = edits[e];
      const Line& line = d.op == '+' ? y[d.b] : x[d.a];
      out << d.op << std::setw(5) << (d.op == '+' ? "" : std::to_string(d.a + 1)) << ' ' << std::setw(5)
          << (d.op == '-' ? "" : std::to_string(d.b + 1)) << " | " << visible(line.text)
          << (line.newline ? "" : "  (no newline at end)") << '\n';
    }
  }
  return out.str();
}

// ------------------------------------------------------------ signals

const struct {
  const char* name;
  int number;
} kSignals[] = {
    {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"ILL", SIGILL},
    {"ABRT", SIGABRT}, {"FPE", SIGFPE},   {"KILL", SIGKILL}, {"SEGV", SIGSEGV},
    {"PIPE", SIGPIPE}, {"ALRM", SIGALRM}, {"TERM", SIGTERM}, {"USR1", SIGUSR1},
    {"USR2", SIGUSR2}, {"CHLD", SIGCHLD}, {"CONT", SIGCONT}, {"STOP", SIGSTOP},
    {"TSTP", SIGTSTP}, {"TTIN", SIGTTIN}, {"TTOU", SIGTTOU}, {"WINCH", SIGWINCH},
};

std::string signal_name(int number) {
  for (const auto& s : kSignals) {
    if (s.number == number) return std::string("SIG") + s.name;
  }
  return "signal " + std::to_string(number);
}

struct Trigger {
  std::string text;
  int signal;
  std::optional<std::uintmax_t> bytes;  // "files: N"
  std::optional<std::string> opening;   // "opening: NAME"
  bool stopped = false;                 // "stopped"
  // Whether the trigger waits on the process rather than on its output.
  bool watches() const { return bytes || opening || stopped; }
};

// The state of the process's main thread, by the letter /proc gives it
// after its name in parentheses (which may hold any character): 'S' or
// 'D' asleep, 'T' stopped, 'R' running or woken and not yet run; 0 where
// that cannot be read.
char state_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  const size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : 0;
}

// Whether the main thread sleeps in a call: /proc can still show the call
// of a thread that a write or a signal has just woken, until it runs,
// where its state already says it is no longer asleep.
bool asleep(pid_t pid) {
  const char state = state_of(pid);
  return state == 'S' || state == 'D';
}

// Whether the process waits inside an open of `file`, by what /proc says
// of its main thread: a thread that runs shows no call, one that waits
// shows its call and the call's arguments, and the path is read from the
// process's memory, where the call found it, a page at a time, since the
// page after it may not be there.
bool waits_to_open(pid_t pid, const fs::path& file) {
  if (!asleep(pid)) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/syscall");
  long call = -1;
  unsigned long long folder = 0, path = 0;
  if (!(in >> call >> std::hex >> folder >> path)) return false;
  if (call != SYS_openat && call != SYS_open) return false;
  // open takes the path first, openat after the folder.
  if (call == SYS_open) {
    path = folder;
    folder = static_cast<unsigned>(AT_FDCWD);
  }
  const int mem = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  constexpr unsigned long long kPage = 4096;
  std::string name;
  for (unsigned long long at = path; name.size() < PATH_MAX;) {
    char piece[kPage];
    const ssize_t got = pread(mem, piece, kPage - at % kPage, static_cast<off_t>(at));
    if (got <= 0) break;
    const size_t n = strnlen(piece, static_cast<size_t>(got));
    name.append(piece, n);
    if (n < static_cast<size_t>(got)) break;
    at += static_cast<unsigned long long>(got);
  }
  close(mem);
  if (name.empty()) return false;
  const fs::path named(name);
  std::error_code ec;
  const std::string base = static_cast<int>(folder) == AT_FDCWD ? "/cwd" : "/fd/" + std::to_string(folder);
  const fs::path from = named.is_absolute() ? fs::path("/") : fs::read_symlink(proc + base, ec);
  return fs::weakly_canonical(from / named, ec) == file;
}

// What the files of `dir` hold between them, links and folders not
// followed.
std::uintmax_t bytes_in(const fs::path& dir) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<std::uintmax_t>(st.st_size);
  }
  return total;
}

// The number of a signal named with or without its "SIG"; `file` names
// the case's file that named it.
int signal_number(const std::string& line, const char* file) {
  std::string name = trim(line);
  if (name.starts_with("SIG")) name.erase(0, 3);
  auto it = std::find_if(std::begin(kSignals), std::end(kSignals),
                         [&](const auto& s) { return name == s.name; });
  if (it == std::end(kSignals)) throw Unusable{std::string(file) + ": unknown signal name '" + line + "'"};
  return it->number;
}

std::vector<int> parse_ignored(const std::string& file) {
  std::vector<int> ignored;
  for (const auto& line : split_lines(file))
    if (!trim(line).empty()) ignored.push_back(signal_number(line, "ignore"));
  return ignored;
}

std::vector<Trigger> parse_triggers(const std::string& file) {
  const auto lines = split_lines(file);
  if (lines.size() % 2 != 0) throw Unusable{"signal: expected pairs of lines, a text and a signal name"};
  std::vector<Trigger> triggers;
  for (size_t i = 0; i < lines.size(); i += 2) {
    const int number = signal_number(lines[i + 1], "signal");
    if (lines[i].empty()) throw Unusable{"signal: empty text to wait for"};
    std::optional<std::uintmax_t> bytes;
    std::optional<std::string> opening;
    if (lines[i].starts_with("opening: ")) {
      opening = trim(lines[i].substr(9));
      if (opening->empty()) throw Unusable{"signal: expected a file name: '" + lines[i] + "'"};
    }
    if (lines[i].starts_with("files: ")) {
      const std::string n = trim(lines[i].substr(7));
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) {
        throw Unusable{"signal: expected a number of bytes: '" + lines[i] + "'"};
      }
      bytes = std::stoull(n);
    }
    triggers.push_back({lines[i], number, bytes, opening, lines[i] == "stopped"});
  }
  return triggers;
}

// ------------------------------------------------------------ running

struct Outcome {
  std::string out, err;
  int status = 0;  // exit status, or 128 + signal number
  int killed_by = 0;
  bool timed_out = false;
  size_t triggers_fired = 0;
  size_t holds_passed = 0;
};

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

using Environment = std::vector<std::pair<std::string, std::string>>;

Environment parse_environment(const std::string& text) {
  Environment env;
  for (const auto& line : split_lines(text)) {
    if (line.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) throw Unusable{"env: expected NAME=VALUE: '" + line + "'"};
    env.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return env;
}

// A place in the input that is not written past until a text appears.
struct Hold {
  size_t place;
  std::string text;
};

// How the input is written: all it can at once, or in small pieces, each
// once the interpreter waits for it; and held where `hold` says.
struct Feed {
  size_t bytes = 1 << 16;
  bool paced = false;
  std::vector<Hold> holds;
};

Feed parse_feed(const std::string& text) {
  Feed f;
  if (trim(text).empty()) return f;
  std::istringstream words(text);
  std::string rest;
  long long bytes = 0;
  if (!(words >> bytes) || (words >> rest) || bytes <= 0) {
    throw Unusable{"feed: expected a number of bytes: '" + trim(text) + "'"};
  }
  f.bytes = static_cast<size_t>(bytes);
  f.paced = true;
  return f;
}

// Whether a pipe holds no bytes that its reader has yet to take.
bool drained(int pipe_end) {
  int held = 0;
  return ioctl(pipe_end, FIONREAD, &held) == 0 && held == 0;
}

// Whether the main thread of the process waits in a read or a poll, by its
// own lines in /proc. A pipe not yet drained says the reader has still to
// take what it was given, whatever /proc shows.
bool waits_for_input(pid_t pid) {
  if (!asleep(pid)) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long call = -1;
  if (!(in >> call)) return false;
  for (long waiting : {long{SYS_read}, long{SYS_readv}, long{SYS_ppoll}, long{SYS_pselect6}
#ifdef SYS_poll
                       , long{SYS_poll}, long{SYS_select}
#endif
       }) {
    if (call == waiting) return true;
  }
  return false;
}

std::vector<Hold> parse_holds(const std::string& file, size_t input_size) {
  const auto lines = split_lines(file);
  if (lines.size() % 2 != 0) throw Unusable{"hold: expected pairs of lines, a place in the input and a text"};
  std::vector<Hold> holds;
  for (size_t i = 0; i < lines.size(); i += 2) {
    const std::string n = trim(lines[i]);
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) {
      throw Unusable{"hold: expected a number of bytes: '" + lines[i] + "'"};
    }
    const size_t place = std::stoull(n);
    if (place > input_size || (!holds.empty() && place < holds.back().place)) {
      throw Unusable{"hold: " + n + " is not a place in the input after the one before"};
    }
    if (lines[i + 1].empty()) throw Unusable{"hold: empty text to wait for"};
    holds.push_back({place, lines[i + 1]});
  }
  return holds;
}

struct Limit {
  int resource;
  rlim_t value;
};

std::vector<Limit> parse_limits(const std::string& text) {
  static const struct {
    const char* name;
    int resource;
  } names[] = {
      {"AS", RLIMIT_AS},         {"DATA", RLIMIT_DATA},   {"STACK", RLIMIT_STACK},
      {"NOFILE", RLIMIT_NOFILE}, {"FSIZE", RLIMIT_FSIZE}};
  std::vector<Limit> limits;
  for (const auto& line : split_lines(text)) {
    if (trim(line).empty()) continue;
    std::istringstream words(line);
    std::string name, rest;
    unsigned long long value = 0;
    if (!(words >> name >> value) || (words >> rest)) {
      throw Unusable{"limits: expected NAME VALUE: '" + line + "'"};
    }
    const auto* it =
        std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return name == n.name; });
    if (it == std::end(names)) throw Unusable{"limits: unknown limit '" + name + "'"};
    limits.push_back({it->resource, static_cast<rlim_t>(value)});
  }
  return limits;
}

// The files of `bulk`, there for as long as this lives.
class Bulk {
 public:
  Bulk(const fs::path& dir, const std::string& text) {
    for (const auto& line : split_lines(text)) {
      std::istringstream words(line);
      std::string name, part;
      if (!(words >> name)) continue;
      const fs::path path = dir / name;
      made_.push_back(path);
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) throw Unusable{"bulk: cannot make " + name + ": " + std::strerror(errno)};
      bool ok = true;
      while (ok && words >> part) {
        if (part.find_first_not_of("0123456789") == std::string::npos) {
          ok = lseek(fd, static_cast<off_t>(std::stoll(part)), SEEK_CUR) >= 0;
          continue;
        }
        const auto bytes = read_file(dir / part);
        if (!bytes) {
          close(fd);
          throw Unusable{"bulk: no file " + part + " in the case"};
        }
        ok = write(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size());
      }
      // A hole at the end counts only once the length says so.
      const off_t length = lseek(fd, 0, SEEK_CUR);
      ok = ok && length >= 0 && ftruncate(fd, length) == 0;
      close(fd);
      if (!ok) throw Unusable{"bulk: cannot write " + name + ": " + std::strerror(errno)};
    }
  }
  ~Bulk() {
    std::error_code ignored;
    for (const auto& path : made_) fs::remove(path, ignored);
  }
  Bulk(const Bulk&) = delete;
  Bulk& operator=(const Bulk&) = delete;

 private:
  std::vector<fs::path> made_;
};

// The working directory of `fresh`, there for as long as this lives.
class Fresh {
 public:
  explicit Fresh(const std::string& how) {
    std::string pattern = (fs::temp_directory_path() / "e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw Unusable{std::string("fresh: mkdtemp: ") + std::strerror(errno)};
    top_ = pattern;
    start_ = top_ / "start";
    // Another user reaches the folder through the one above it.
    bool made = chmod(top_.c_str(), 0755) == 0 && mkdir(start_.c_str(), 0755) == 0 &&
                chmod(start_.c_str(), 0755) == 0;
    if (!made) fail(Unusable{std::string("fresh: cannot make the folder: ") + std::strerror(errno)});
    if (how == "dir") return;
    if (!how.starts_with("tmpfs ")) fail(Unusable{"fresh: expected \"dir\" or \"tmpfs OPTIONS\": '" + how + "'"});
    const std::string options = trim(how.substr(6));
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      fail(Skipped{std::string("no mount namespace of its own: ") + std::strerror(errno)});
    }
    if (mount("tmpfs", start_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      int why = errno;
      if (why == EINVAL) fail(Unusable{"fresh: tmpfs refuses the options '" + options + "'"});
      fail(Skipped{std::string("cannot mount a tmpfs: ") + std::strerror(why)});
    }
    mounted_ = true;
  }
  ~Fresh() { clean(); }
  Fresh(const Fresh&) = delete;
  Fresh& operator=(const Fresh&) = delete;
  const fs::path& path() const { return start_; }

 private:
  template <class Why>
  [[noreturn]] void fail(const Why& why) {
    clean();
    throw why;
  }
  void clean() {
    if (mounted_) umount2(start_.c_str(), MNT_DETACH);
    mounted_ = false;
    std::error_code ignored;
    if (!top_.empty()) fs::remove_all(top_, ignored);
    top_.clear();
  }
  fs::path top_, start_;
  bool mounted_ = false;
};

// Runs `setup` in `dir` and waits for it; returns its process group, which
// holds whatever it left running.
pid_t run_setup(const std::string& commands, const fs::path& dir) {
  const pid_t pid = fork();
  if (pid < 0) throw Unusable{std::string("fork: ") + std::strerror(errno)};
  if (pid == 0) {
    setpgid(0, 0);
    umask(022);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.c_str()) == 0) execl("/bin/sh", "sh", "-ec", commands.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "e2e_runner: cannot run the setup: %s\n", std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
    killpg(pid, SIGKILL);
    throw Unusable{"setup: the commands failed"};
  }
  return pid;
}

// What `after` compares: the entries of `dir`, as its top comment says.
std::string listing(const fs::path& dir) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISLNK(st.st_mode)) {
      lines.push_back(name + "@");
    } else if (S_ISDIR(st.st_mode)) {
      lines.push_back(name + "/ " + mode);
    } else if (S_ISFIFO(st.st_mode)) {
      lines.push_back(name + "| " + mode);
    } else {
      lines.push_back(name + " " + mode + " " + std::to_string(st.st_size));
    }
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

Outcome run(const std::string& binary, const std::vector<std::string>& args, const fs::path& dir,
            const std::string& input, const std::vector<Trigger>& triggers, double timeout,
            const Environment& env, const std::vector<Limit>& limits, const std::string& stdout_to,
            const std::string& stdin_from, const Feed& feed, std::optional<uid_t> user, bool fresh,
            const std::vector<int>& ignored) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw Unusable{std::string("pipe: ") + std::strerror(errno)};
  }
  // The program's own name shows in its usage text: the same in every build.
  const std::string name = fs::path(binary).filename().string();
  std::vector<char*> argv{const_cast<char*>(name.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw Unusable{std::string("fork: ") + std::strerror(errno)};
  if (pid == 0) {
    // Own process group, so that a timeout takes down anything it started.
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Only the three standard descriptors, whatever the runner was given:
    // a limit on descriptors then counts from them.
    close_range(3, ~0U, 0);
    // Ignored signals survive exec; the interpreter must start with defaults.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : ignored) signal(s, SIG_IGN);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (fresh) umask(022);
    bool ready = chdir(dir.c_str()) == 0;
    for (const Limit& l : limits) {
      const struct rlimit both = {l.value, l.value};
      ready = ready && setrlimit(l.resource, &both) == 0;
    }
    if (ready && !stdin_from.empty()) {
      int fd = open(stdin_from.c_str(), O_RDONLY);
      ready = fd >= 0 && dup2(fd, 0) == 0;
      if (fd > 0) close(fd);
    }
    if (ready && stdout_to == "closed") {
      close(1);
    } else if (ready && !stdout_to.empty()) {
      // Opened after the chdir: a relative path names a file of the case.
      int fd = open(stdout_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ready = fd >= 0 && dup2(fd, 1) == 1;
      if (fd > 1) close(fd);
    }
    if (ready && user) {
      const gid_t group = static_cast<gid_t>(*user);
      ready = setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(*user) == 0;
    }
    if (ready) execv(binary.c_str(), argv.data());
    const int why = errno;
    std::fprintf(stderr, "e2e_runner: cannot run %s: %s\n", binary.c_str(), std::strerror(why));
    // Another user may find the interpreter out of reach: no fault of it.
    _exit(user && why == EACCES ? kUnreachable : 127);
  }
  setpgid(pid, pid);  // also here: the child may not have got that far
  close(in[0]);
  close(out[1]);
  close(err[1]);

  int to_child = in[1];
  set_nonblocking(to_child);
  set_nonblocking(out[0]);
  set_nonblocking(err[0]);
  size_t fed = 0;

  Outcome r;
  int from[2] = {out[0], err[0]};
  std::string* into[2] = {&r.out, &r.err};
  size_t scan[2] = {0, 0};       // where the next trigger text may start
  size_t hold_scan[2] = {0, 0};  // where the next held input's text may start

  // Whether `text` has appeared on either stream at `at` or after; if so
  // `at` moves past it, else to where it may still begin.
  auto appeared = [&](const std::string& text, size_t at[2]) {
    size_t found[2];
    for (int s = 0; s < 2; ++s) found[s] = into[s]->find(text, at[s]);
    if (found[0] == std::string::npos && found[1] == std::string::npos) {
      // A text may arrive split across reads: keep its possible start.
      for (int s = 0; s < 2; ++s) {
        at[s] = std::max(at[s], into[s]->size() - std::min(into[s]->size(), text.size() - 1));
      }
      return false;
    }
    for (int s = 0; s < 2; ++s) at[s] = found[s] != std::string::npos ? found[s] + text.size() : into[s]->size();
    return true;
  };
  // How far the input may be written now.
  auto input_limit = [&] {
    return r.holds_passed < feed.holds.size() ? feed.holds[r.holds_passed].place : input.size();
  };
  auto close_finished_input = [&] {
    if (to_child >= 0 && fed == input.size() && r.holds_passed == feed.holds.size()) {
      close(std::exchange(to_child, -1));
    }
  };
  auto release_input = [&] {
    while (r.holds_passed < feed.holds.size() && appeared(feed.holds[r.holds_passed].text, hold_scan)) {
      ++r.holds_passed;
    }
    close_finished_input();
  };
  close_finished_input();

  auto fire_triggers = [&] {
    while (r.triggers_fired < triggers.size()) {
      if (const auto& bytes = triggers[r.triggers_fired].bytes) {
        if (bytes_in(dir) < *bytes) return;
        kill(pid, triggers[r.triggers_fired++].signal);
        continue;
      }
      if (triggers[r.triggers_fired].stopped) {
        if (state_of(pid) != 'T') return;
        kill(pid, triggers[r.triggers_fired++].signal);
        kill(pid, SIGCONT);
        continue;
      }
      if (const auto& opening = triggers[r.triggers_fired].opening) {
        std::error_code ec;
        if (!waits_to_open(pid, fs::weakly_canonical(dir / *opening, ec))) return;
        kill(pid, triggers[r.triggers_fired++].signal);
        continue;
      }
      if (!appeared(triggers[r.triggers_fired].text, scan)) return;
      kill(pid, triggers[r.triggers_fired++].signal);
    }
  };

  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  auto ms_left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  };

  // Reading and writing wait on one poll, so a child that is slow to read
  // its input can never leave both sides blocked on a full pipe.
  while (from[0] >= 0 || from[1] >= 0) {
    long long left = ms_left();
    if (left <= 0) {
      r.timed_out = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    for (int s = 0; s < 2; ++s) {
      if (from[s] >= 0) fds[n++] = {from[s], POLLIN, 0};
    }
    long long wait = std::min(left, 1000LL);
    // The files are looked at often while a trigger waits on them.
    if (r.triggers_fired < triggers.size() && triggers[r.triggers_fired].watches()) wait = std::min(wait, 5LL);
    if (to_child >= 0 && fed < input_limit()) {
      // A paced feed writes its next piece only into a wait for it, and
      // looks often for that wait.
      if (!feed.paced || (drained(to_child) && waits_for_input(pid))) {
        fds[n++] = {to_child, POLLOUT, 0};
      } else {
        wait = std::min(wait, 1LL);
      }
    }
    if (poll(fds, n, static_cast<int>(wait)) < 0) {
      if (errno == EINTR) continue;
      throw Unusable{std::string("poll: ") + std::strerror(errno)};
    }
    for (int k = 0; k < n; ++k) {
      if (!fds[k].revents) continue;
      if (fds[k].fd == to_child) {
        ssize_t w = write(to_child, input.data() + fed, std::min(input_limit() - fed, feed.bytes));
        if (w > 0) fed += static_cast<size_t>(w);
        // A child that stops reading (EPIPE) simply gets no more input.
        if (w < 0 && errno != EAGAIN && errno != EINTR) close(std::exchange(to_child, -1));
        close_finished_input();
        continue;
      }
      int s = fds[k].fd == from[0] ? 0 : 1;
      char buf[1 << 16];
      ssize_t got = read(from[s], buf, sizeof buf);
      if (got > 0) {
        into[s]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(std::exchange(from[s], -1));
      }
    }
    fire_triggers();
    release_input();
  }
  for (int fd : {to_child, from[0], from[1]}) {
    if (fd >= 0) close(fd);
  }

  // The output pipes may close before the process ends; the deadline holds.
  int wstatus = 0;
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (r.timed_out || ms_left() <= 0) {
      r.timed_out = true;
      killpg(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    usleep(2000);
  }
  if (WIFSIGNALED(wstatus)) {
    r.killed_by = WTERMSIG(wstatus);
    r.status = 128 + r.killed_by;
  } else {
    r.status = WEXITSTATUS(wstatus);
  }
  return r;
}

int run_case(const std::string& binary, const fs::path& dir,
             const std::vector<std::string>& more_args) {
  if (!fs::is_directory(dir)) throw Unusable{"no such case directory: " + dir.string()};
  if (access(binary.c_str(), X_OK) != 0) throw Unusable{"cannot execute " + binary};
  auto file = [&](const char* name) { return read_file(dir / name); };

  std::vector<std::string> args;
  for (auto& line : split_lines(file("args").value_or(""))) {
    if (!line.empty()) args.push_back(line);
  }
  for (const auto& a : more_args) {
    args.push_back(a);
  }
  const auto triggers = parse_triggers(file("signal").value_or(""));
  double timeout = kDefaultTimeoutSeconds;
  if (const char* env = std::getenv("E2E_TIMEOUT")) timeout = parse_seconds(trim(env), "E2E_TIMEOUT");
  if (auto t = file("timeout")) timeout = parse_seconds(trim(*t), "timeout");
  int want_status = 0;
  if (auto s = file("status")) {
    std::string text = trim(*s);
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 255) {
      throw Unusable{"status: not an exit status: '" + text + "'"};
    }
    want_status = static_cast<int>(v);
  }

  const Environment env = parse_environment(file("env").value_or(""));
  const auto own_masks = parse_masks(file("mask").value_or(""));
  const std::string stdout_to = trim(file("stdout-to").value_or(""));
  const std::string stdin_from = trim(file("stdin-from").value_or(""));
  const auto limits = parse_limits(file("limits").value_or(""));
  const std::string input = file("input").value_or("");
  Feed feed = parse_feed(file("feed").value_or(""));
  feed.holds = parse_holds(file("hold").value_or(""), input.size());
  const auto ignored = parse_ignored(file("ignore").value_or(""));
  std::optional<uid_t> user;
  if (auto u = file("user")) {
    const std::string text = trim(*u);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
      throw Unusable{"user: not a user number: '" + text + "'"};
    }
    if (geteuid() != 0) throw Skipped{"only root can run the interpreter as another user"};
    user = static_cast<uid_t>(std::stoul(text));
  }
  std::optional<Fresh> fresh;
  if (auto f = file("fresh")) fresh.emplace(trim(*f));
  const fs::path where = fresh ? fresh->path() : dir;
  const Bulk bulk(dir, file("bulk").value_or(""));
  std::optional<pid_t> setup;
  if (auto s = file("setup")) setup = run_setup(*s, where);
  const Outcome r = run(fs::absolute(binary).string(), args, where, input, triggers,
                        timeout, env, limits, stdout_to, stdin_from, feed, user, fresh.has_value(),
                        ignored);
  if (setup) killpg(*setup, SIGKILL);
  if (user && r.status == kUnreachable && r.err.starts_with("e2e_runner: cannot run")) {
    throw Skipped{"user " + std::to_string(*user) + " may not run " + binary};
  }

  std::ostringstream report;
  if (r.timed_out) report << "timed out after " << timeout << " s; killed\n";
  if (r.triggers_fired < triggers.size()) {
    const Trigger& t = triggers[r.triggers_fired];
    report << signal_name(t.signal) << " never sent: \"" << visible(t.text)
           << (t.watches() ? "\" was never reached\n" : "\" did not appear on stdout or stderr\n");
  }
  if (r.holds_passed < feed.holds.size()) {
    const Hold& h = feed.holds[r.holds_passed];
    report << "input held at byte " << h.place << ": \"" << visible(h.text)
           << "\" did not appear on stdout or stderr\n";
  }
  const struct {
    const char* name;
    const std::string& actual;
  } streams[] = {{"stdout", r.out}, {"stderr", r.err}};
  for (const auto& s : streams) {
    const std::string want = mask(file(s.name).value_or(""), own_masks), got = mask(s.actual, own_masks);
    if (want != got) {
      report << s.name << " differs (- expected, + actual):\n" << unified_diff(want, got);
    }
  }
  if (auto want = file("after")) {
    const std::string got = listing(where);
    if (*want != got) report << "after the run, the folder differs (- expected, + actual):\n" << unified_diff(*want, got);
  }
  if (!r.timed_out && r.status != want_status) {
    report << "status: expected " << want_status << ", got " << r.status;
    if (r.killed_by) report << " (killed by " << signal_name(r.killed_by) << ")";
    report << '\n';
  }

  const fs::path named = dir.filename().empty() ? dir.parent_path() : dir;
  const std::string name = named.filename().string();
  if (report.str().empty()) {
    std::printf("%s: pass\n", name.c_str());
    return 0;
  }
  std::printf("%s: FAIL\n%s", name.c_str(), report.str().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <interpreter> <case-dir> [argument ...]\n", argv[0]);
    return 2;
  }
  // A child that dies before reading all its input must not kill us.
  signal(SIGPIPE, SIG_IGN);
  try {
    return run_case(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
  } catch (const Skipped& s) {
    std::printf("skipped: %s\n", s.why.c_str());
    return kSkipped;
  } catch (const Unusable& u) {
    std::fprintf(stderr, "e2e_runner: %s\n", u.why.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "e2e_runner: %s\n", e.what());
  }
  return 2;
}
