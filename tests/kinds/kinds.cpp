// The kinds test: every kind of value a user can make, through every
// instruction of README.md's tables, held by the stack alone, by a
// variable and twice on the stack, each a short program that applies the
// instruction, shows and drops what it left and reads the variable again.
// The counts of the blocks that rare kinds own are where faults hide:
// a sanitizer report, a leak, a crash, a hang, a block left at exit or a
// variable changed behind its back fails the test. So does a value left
// by a program held once that, written by WRITE and read back by READ,
// is not the one value EXACT MATCH finds the same; readback.tsv names the
// programs whose values are not written, and those whose failure is known
// (its line fails the test once none of them fails any longer).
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
// variable, readback.tsv the programs set apart from the round trip.
//
// Programs run in batches, each batch in a fresh directory, each program
// in units of its own so that an error abandons only its unit. A batch
// that fails is taken apart, by every job at once: a program that was
// running when the interpreter died, hung or lost its input (its marks on
// standard error say which) is run alone, and, should it pass alone, after
// the program before it; a fault found at exit (a leak, a block left)
// splits the batch in halves until each failing program stands alone.
// Each failing program is printed as text to paste into `tamrin -q` in an
// empty directory, grouped by instruction and kind.
//
// Exit status: 0 every program passes, 1 one fails, 2 the tables or the
// command line are unusable.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/texts.h"
#include "programs.h"
#include "tables.h"

extern char **environ;

namespace {

using namespace kinds;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
  if (!asan)
    env.emplace_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1");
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
  Fault(std::string w, std::vector<std::string> d = {}) : what(std::move(w)), details(std::move(d)) {}
  std::string what;
  std::vector<std::string> details;
  std::size_t at = std::string::npos;  // where its report starts on standard error
  std::optional<std::size_t> after;    // the program that must run first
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
      "ERROR: AddressSanitizer",
      "ERROR: LeakSanitizer",
      "Sanitizer:DEADLYSIGNAL",
      "runtime error:",
      "WARNING: ThreadSanitizer",
      first_line(texts::segmentation_violation),
      first_line(texts::serious_internal_error),
      first_line(texts::blocks_left).substr(0, std::string_view("--- Blocks left at exit:").size())};
  auto sign = [&](const std::string &line) {
    return std::any_of(signs.begin(), signs.end(),
                       [&](const std::string &s) { return line.find(s) != line.npos; });
  };
  std::vector<std::string> lines = split(err, "\n");
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); at += lines[i].size() + 1, ++i) {
    if (!sign(lines[i])) continue;
    Fault f(plain_line(lines[i]));
    f.at = at;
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
  std::set<std::size_t> known;            // lines of readback.tsv whose fault was met
};

// A long text cut short for a report.
std::string shortened(const std::string &text) {
  constexpr std::size_t most = 300;
  return text.size() <= most ? text : text.substr(0, most) + " ...";
}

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
    for (std::size_t id : ids)
      s += program_text(programs_[id], tables_.instructions[programs_[id].instruction], id);
    return s;
  }

  Verdict judge(const std::vector<std::size_t> &ids, const Outcome &o) const {
    Verdict v;
    v.fault = report_in(o.err);
    if (!v.fault && o.timed_out) {
      v.fault = Fault("no end after " + std::to_string(static_cast<int>(limit(ids.size()))) + " s");
    } else if (!v.fault && o.signalled) {
      v.fault = Fault(std::string("killed by signal ") + strsignal(o.status));
    } else if (!v.fault && o.status != 0) {
      v.fault = Fault("exit status " + std::to_string(o.status));
    }
    if (v.fault) {
      // A report of the interpreter's own may come before it goes on.
      std::optional<std::size_t> id = running(o.err.substr(0, v.fault->at));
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
        v.fault = Fault(
            "the program's end never ran: the session ended, or its input was taken as part of "
            "the program");
        return v;
      }
      std::size_t back = start;
      if (std::optional<std::string> text = section(o.out, back, marker(id, "readback"),
                                                    marker(id, "readback."));
          text && back <= end + 1) {
        if (p.readback && tables_.readback[*p.readback].known) {
          v.known.insert(*p.readback);
        } else {
          v.programs.emplace(id, Fault("a value it left does not read back as it was written",
                                       {"written: " + shortened(trim(*text))}));
        }
      }
      from = end;
      if (p.held != hold::variable || in.changes_variable) continue;
      // A kind that cannot be made never reaches the variable.
      if (!before) continue;
      if (!after) {
        v.programs.emplace(id,
                           Fault("the variable could not be read again", {"before: " + trim(*before)}));
      } else if (*before != *after) {
        v.programs.emplace(
            id, Fault("the variable changed", {"before: " + trim(*before), "after:  " + trim(*after)}));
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
    {
      std::lock_guard<std::mutex> lock(mutex_);
      known_met_.insert(v.known.begin(), v.known.end());
    }
    return v;
  }

  // Programs to run; for one that a batch died in, run alone, the batch's
  // fault, should it pass alone, and the program before it in the batch.
  struct Task {
    std::vector<std::size_t> ids;
    std::optional<Fault> in_batch;
    std::optional<std::size_t> previous;
  };

  // Runs a task; a batch that fails is taken apart into tasks of its own,
  // until each fault has the program it belongs to.
  void settle(const Task &t) {
    Verdict v = attempt(t.ids);
    if (!v.fault && t.in_batch) {
      // It fails only after others: after the one before it, perhaps.
      std::size_t id = t.ids.back();
      Verdict pair = t.previous ? attempt({*t.previous, id}) : Verdict{};
      Fault f = pair.fault && pair.culprit == id ? *pair.fault : *t.in_batch;
      f.after = pair.fault && pair.culprit == id ? t.previous : std::nullopt;
      f.what += f.after ? " (after the program before it)"
                        : " (only in its batch, after the programs before it)";
      record(id, f);
      return;
    }
    if (!v.fault) return;
    if (t.ids.size() == 1) {
      record(t.ids.front(), *v.fault);
      return;
    }
    if (v.culprit) {
      auto at = std::find(t.ids.begin(), t.ids.end(), *v.culprit);
      give({{*v.culprit},
            v.fault,
            at == t.ids.begin() ? std::nullopt : std::optional<std::size_t>(*(at - 1))});
      // Those before it ran, but what they left at exit was not seen.
      if (at != t.ids.begin()) give({{t.ids.begin(), at}, std::nullopt, std::nullopt});
      if (at + 1 != t.ids.end()) give({{at + 1, t.ids.end()}, std::nullopt, std::nullopt});
      return;
    }
    // A fault at exit: halves, until each part that fails is one program.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      splits_.push_back({t.ids, *v.fault});
    }
    std::size_t half = t.ids.size() / 2;
    give({{t.ids.begin(), t.ids.begin() + half}, std::nullopt, std::nullopt});
    give({{t.ids.begin() + half, t.ids.end()}, std::nullopt, std::nullopt});
  }

  void give(Task t) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(t));
    }
    ready_.notify_one();
  }

  void record(std::size_t id, const Fault &f) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.emplace(id, f);
  }

  void run_all(unsigned jobs) {
    std::vector<std::size_t> batch;
    auto alone = [&](std::size_t id) {
      return tables_.instructions[programs_[id].instruction].mode == how::alone;
    };
    for (std::size_t id = 0; id < programs_.size(); ++id) {
      if (!batch.empty() && (alone(id) || alone(batch.back()) || batch.size() >= options_.batch)) {
        give({batch, std::nullopt, std::nullopt});
        batch.clear();
      }
      batch.push_back(id);
    }
    if (!batch.empty()) give({batch, std::nullopt, std::nullopt});
    batches_ = tasks_.size();

    std::size_t busy = 0;
    std::optional<Unusable> error;
    auto work = [&] {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        ready_.wait(lock, [&] { return !tasks_.empty() || busy == 0 || error; });
        if (error || tasks_.empty()) break;
        Task t = std::move(tasks_.front());
        tasks_.pop_front();
        ++busy;
        lock.unlock();
        try {
          settle(t);
        } catch (const Unusable &u) {
          lock.lock();
          error = u;
          --busy;
          break;
        }
        lock.lock();
        --busy;
      }
      ready_.notify_all();
    };
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);
    for (std::thread &w : workers) w.join();
    if (error) throw *error;

    // A batch whose parts all passed fails only as a whole: the smallest
    // such set is reported, and any larger one holding it is explained.
    std::sort(splits_.begin(), splits_.end(),
              [](const auto &x, const auto &y) { return x.first.size() < y.first.size(); });
    std::set<std::size_t> explained;
    for (const auto &[id, f] : faults_) explained.insert(id);
    for (const auto &[ids, f] : splits_) {
      if (std::none_of(ids.begin(), ids.end(),
                       [&](std::size_t id) { return explained.count(id) != 0; })) {
        together_.push_back({ids, f});
        explained.insert(ids.begin(), ids.end());
      }
    }
  }

  // The faults, by instruction and kind: each group's first program in
  // full, the others a line each.
  void report(std::FILE *out) const {
    std::map<std::pair<std::size_t, std::string>, std::vector<std::size_t>> groups;
    std::map<std::pair<std::size_t, std::string>, std::size_t> sizes;
    for (const Program &p : programs_) ++sizes[{p.instruction, p.kind}];
    for (const auto &[id, f] : faults_)
      groups[{programs_[id].instruction, programs_[id].kind}].push_back(id);
    std::size_t shown = 0;
    for (const auto &[key, ids] : groups) {
      const Instruction &in = tables_.instructions[key.first];
      std::fprintf(out, "\n%s with %s: %zu of %zu programs fail\n", in.word.c_str(), key.second.c_str(),
                   ids.size(), sizes[key]);
      for (std::size_t id : ids) {
        const Program &p = programs_[id];
        const Fault &f = faults_.at(id);
        std::fprintf(out, "  %s, %s: %s\n", p.label.c_str(), hold_names[static_cast<int>(p.held)],
                     f.what.c_str());
        if (id != ids.front()) continue;
        for (const std::string &d : f.details) {
          for (const std::string &line : split(d, "\n")) std::fprintf(out, "      %s\n", line.c_str());
        }
        if (shown++ >= full_reports) continue;
        std::string text = program_text(p, in, std::nullopt);
        if (f.after) {
          const Program &q = programs_[*f.after];
          text = program_text(q, tables_.instructions[q.instruction], std::nullopt) + text;
        }
        std::fprintf(out, "    the program (tamrin -q, in an empty directory):\n");
        for (const std::string &line : split(trim(text), "\n"))
          std::fprintf(out, "      %s\n", line.c_str());
      }
    }
    for (const auto &[ids, f] : together_) {
      std::fprintf(out, "\n%zu programs fail together, and no part of them alone: %s\n", ids.size(),
                   f.what.c_str());
      for (const std::string &d : f.details) std::fprintf(out, "      %s\n", d.c_str());
      for (std::size_t id : ids) {
        const Program &p = programs_[id];
        std::fprintf(out, "  %s, %s\n", p.label.c_str(), hold_names[static_cast<int>(p.held)]);
      }
      std::fprintf(out, "    the batch, in order:\n%s", batch_input(ids).c_str());
    }
  }

  // The lines of readback.tsv that let programs of this run fail for a
  // fault yet to be mended, and that no program failed by: the fault is
  // gone, and so must the line be.
  std::vector<int> stale_lines() const {
    std::set<std::size_t> named;
    for (const Program &p : programs_)
      if (p.round_trip && p.readback && tables_.readback[*p.readback].known) named.insert(*p.readback);
    std::vector<int> lines;
    for (std::size_t r : named)
      if (known_met_.count(r) == 0) lines.push_back(tables_.readback[r].line);
    return lines;
  }

  std::size_t failing() const { return faults_.size(); }
  std::size_t together() const { return together_.size(); }
  std::size_t failures() const { return faults_.size() + together_.size() + stale_lines().size(); }
  std::size_t batches() const { return batches_; }

 private:
  // Groups past this many show their fault's first program as a line.
  static constexpr std::size_t full_reports = 100;

  const Tables &tables_;
  std::vector<Program> programs_;
  const Options &options_;
  Runner &runner_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  std::map<std::size_t, Fault> faults_;
  std::vector<std::pair<std::vector<std::size_t>, Fault>> splits_;
  std::vector<std::pair<std::vector<std::size_t>, Fault>> together_;
  std::set<std::size_t> known_met_;
  std::size_t batches_ = 0;
};

unsigned processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

Options parse(int argc, char **argv) {
  if (argc < 4) {
    throw Unusable{
        "usage: kinds <interpreter> <README.md> <tables dir> [--jobs N] [--batch N] "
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
    if (mkdtemp(pattern.data()) == nullptr)
      throw Unusable{std::string("mkdtemp: ") + std::strerror(errno)};
    fs::path base = pattern;
    auto started = Clock::now();
    Runner runner(o, base);
    Matrix m(t, programs, o, runner);
    m.run_all(o.jobs);
    std::error_code ignored;
    fs::remove_all(base, ignored);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    m.report(stdout);
    for (int line : m.stale_lines()) {
      std::printf(
          "\nreadback.tsv:%d: every program it names now reads back as it was written: the fault it "
          "waits for is mended, and the line is to go\n",
          line);
    }
    std::string verdict = m.failures() == 0 ? "all " + std::to_string(programs.size()) + " programs pass"
                                            : std::to_string(m.failing()) + " of " +
                                                  std::to_string(programs.size()) + " programs fail";
    if (m.together() != 0)
      verdict += ", and " + std::to_string(m.together()) + " sets of them only together";
    if (std::size_t stale = m.stale_lines().size(); stale != 0)
      verdict += ", and " + std::to_string(stale) + (stale == 1 ? " line" : " lines") +
                 " of readback.tsv wait for no fault";
    std::set<std::string> kinds, fixed;
    std::set<std::size_t> instructions;
    for (const Program &p : programs) {
      bool only = t.instructions[p.instruction].mode == how::only;
      (only ? fixed : kinds).insert(p.kind);
      instructions.insert(p.instruction);
    }
    std::printf(
        "\nkinds: %s (%zu kinds, %zu instructions, %zu fixed operands); %zu batches, %zu runs on %u "
        "jobs, %.1f s\n",
        verdict.c_str(), kinds.size(), instructions.size(), fixed.size(), m.batches(), runner.runs(),
        o.jobs, seconds);
    return m.failures() ? 1 : 0;
  } catch (const Unusable &u) {
    std::fprintf(stderr, "kinds: %s\n", u.why.c_str());
    return 2;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "kinds: %s\n", e.what());
    return 2;
  }
}
