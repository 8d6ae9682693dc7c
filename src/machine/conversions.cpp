// ASSEMBLE, DISASSEMBLE and EDIT: the loader and the printers made into
// instructions. Every block, stream and temporary file is held by a guard,
// so that an error that unwinds out of a nested run or a printer leaves
// nothing behind.
#include "machine/conversions.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/pages.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "loader/loader.h"
#include "machine/calls.h"
#include "machine/startup.h"
#include "printers/disass.h"
#include "printers/dump.h"

extern char **environ;

namespace {

struct open_stream {
  FILE *file;
  ~open_stream() {
    if (file != nullptr) std::fclose(file);
  }
  bool close() {
    FILE *f = file;
    file = nullptr;
    return std::fclose(f) == 0;
  }
};

// Whatever the editor left under the name goes, a directory included.
struct temporary_file {
  std::string name;
  ~temporary_file() { remove(); }
  void remove() {
    if (name.empty()) return;
    if (unlink(name.c_str()) != 0 && (errno == EISDIR || errno == EPERM)) {
      std::error_code ignored;
      try {
        std::filesystem::remove_all(name, ignored);  // links inside are not followed
      } catch (...) {
      }
    }
    name.clear();
  }
};

// SIGTERM and SIGHUP while EDIT holds its temporary file: the editor is
// asked to end as well and waited for, so that it cannot write the file
// again after it is gone; then the file is removed, the edit reported as
// failed, and the program ends as the signal asks.
volatile sig_atomic_t termination = 0;
volatile sig_atomic_t editor_pid = 0;

void note_termination(int s) {
  termination = s;
  if (editor_pid > 0) kill(editor_pid, s);
}

[[noreturn]] void end_by_signal(int s) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(s, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, s);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(s);
  _exit(128 + s);
}

// Notes the termination signals for as long as it lives; one noted and not
// yet acted on ends the program when it goes. A signal ignored at start
// (nohup) stays ignored.
struct termination_guard {
  static constexpr int signals[] = {SIGTERM, SIGHUP};
  struct sigaction before[2];
  termination_guard() {
    termination = 0;
    for (int i = 0; i < 2; ++i) {
      sigaction(signals[i], nullptr, &before[i]);
      if (before[i].sa_handler == SIG_IGN) continue;
      struct sigaction noting;
      std::memset(&noting, 0, sizeof noting);
      noting.sa_handler = note_termination;
      sigemptyset(&noting.sa_mask);
      sigaction(signals[i], &noting, nullptr);
    }
  }
  ~termination_guard() {
    for (int i = 0; i < 2; ++i) sigaction(signals[i], &before[i], nullptr);
    if (termination != 0) end_by_signal(termination);
  }
};

// A character value of the next `length` bytes of `file`: a vector, or a
// scalar for one byte. False, with nothing made, when the file is short.
bool character_value(FILE *file, std::size_t length, pointer &made) {
  data *shape = nullptr;
  data *d = nullptr;
  try {
    if (length != 1) shape = vector_shape(static_cast<int64_t>(length));
    if (length > 0) d = allocate_records(length);
  } catch (...) {
    if (shape != nullptr) drop_block(shape);
    throw;
  }
  std::size_t done = 0;
  char chunk[4096];
  while (done < length) {
    std::size_t want = length - done < sizeof chunk ? length - done : sizeof chunk;
    std::size_t got = std::fread(chunk, 1, want, file);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      d[done + i].Ascii.type = ASCII;
      d[done + i].Ascii.character = static_cast<uint8_t>(chunk[i]);
    }
    done += got;
  }
  if (done < length) {
    if (shape != nullptr) drop_block(shape);
    drop_block(d);
    return false;
  }
  made = pointer{};
  made.elements = static_cast<uint32_t>(length);
  made.shape_pointer = shape;
  made.data_pointer = d;
  if (length == 1) {
    made.rank = SCALAR;
    made.type_details = ISSCALAR | HASASCII;
  } else {
    made.rank = VECTOR;
    made.type_details = ISVECTOR | HASASCII | (length == 0 ? uint32_t{ISEMPTY} : 0u);
    made.element.depth = 1;
    if (length > 1) made.Named_Union.Processor_Domain = {0, static_cast<uint32_t>(length - 1)};
  }
  return true;
}

// The unit was a definition: its function, which keeps the loader's
// reference on the body. Whatever followed the definition in the unit is
// released.
pointer defined_function(pointer *cells) {
  pointer f = cells[0];
  for (pointer *c = cells + 1; c->type_details != END; ++c) dereferencepoint(c);
  cells[0] = pointer{};
  return f;
}

// A function of the whole stack whose body is the unit's `n` cells, END
// included: header, the cells, FUNCTIONEND at n, END at n + 1. The value's
// `elements` is n + 1, as a defined function's is, so that cell
// `elements` - 1 is the FUNCTIONEND and `elements` + 1 cells the whole block.
pointer anonymous_function(pointer *cells, int64_t n) {
  auto cells_in_body = static_cast<std::size_t>(n) + 2;
  owned_block body{allocate_cells(cells_in_body)};
  owned_block colon{stringdup(":")};
  char *semicolon = stringdup(";");  // the last allocation: nothing fails after it
  auto *b = static_cast<pointer *>(body.block);
  for (int64_t i = 0; i + 1 < n; ++i) b[i + 1] = cells[i];
  cells[0] = pointer{};  // the body holds the unit's references now

  pointer &end = b[n];
  end.rank = OPERATOR;
  end.type_details = ISOPERATOR;
  end.shape_pointer = reinterpret_cast<data *>(semicolon);
  end.element.operator_.verb = FUNCTIONEND;

  pointer &header = b[0];
  header.rank = FUNCTION;
  header.type_details = ISFUNCTION;
  header.shape_pointer = static_cast<data *>(colon.block);  // no count: the value holds it
  header.elements = static_cast<uint32_t>(n);
  header.element.function.arguments = -1;
  header.element.function.locals = 0;
  header.data_pointer = b;

  pointer f = header;
  f.elements = static_cast<uint32_t>(n + 1);
  colon.block = nullptr;
  body.block = nullptr;
  return f;
}

outcome assemble(run &r) {
  const pointer *t = live_top;
  if (t->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (!is_program_text(t)) return fail(r, errors::assemble_not_ascii);
  std::size_t n = 0;
  owned_block text{program_text(t, n)};
  char *buffer = static_cast<char *>(text.block);
  pop_top();

  char *position = buffer;
  do {
    if (!push_room(r)) return outcome::failed;
    unit_array unit;
    signals_for_reading();
    int64_t written = fill(unit.cells, r.variables, r.quads, nullptr, &position, NORMAL);
    signals_for_running();
    // An abandoned unit has been reported by the loader, or an interrupt,
    // taken before the next instruction, stopped the reading; the rest of
    // the text goes with it.
    if (written == 0) break;
    pointer made = unit.cells[0].rank == FUNCTION ? defined_function(unit.cells)
                                                  : anonymous_function(unit.cells, written);
    *++live_top = made;
  } while (position < buffer + n);
  return outcome::timed;
}

outcome disassemble(run &r) {
  if (live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  // Deleted by the system when closed.
  open_stream out{std::tmpfile()};
  if (out.file == nullptr) return fail(r, errors::write_not_opened);
  bool program_text = r.cell->element.operator_.adverb != TEXTWRITE;
  PrintOut = 1;
  bool written = disass(out.file, "", *live_top, 0, program_text ? 1 : 0);
  PrintOut = 0;
  long length = std::ftell(out.file);
  if (!written || std::fflush(out.file) != 0 || length < 0)
    return fail(r, errors::write_not_opened);
  if (static_cast<unsigned long>(length) > MOST_ELEMENTS)
    return fail(r, errors::implementation_restriction);
  std::rewind(out.file);
  pointer text;
  if (!character_value(out.file, static_cast<std::size_t>(length), text))
    return fail(r, errors::write_not_opened);
  dereferencepoint(live_top);
  *live_top = text;
  return outcome::timed;
}

// A new file of our own, so that no other file can be planted under its
// name between making it and writing it.
int make_temporary(std::string &name) {
  const char *dir = std::getenv("TMPDIR");
  name = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/tamrin-edit-XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) name.clear();
  return fd;
}

// Runs $EDITOR (vi when unset or empty) on the file and waits for it. A
// shell splits the editor's words ("emacs -nw") but passes the file name as
// one argument, never read as shell text, and then becomes the editor, so
// that the editor is the child a termination signal is passed on to. The
// editor's shell escapes get this interpreter as SHELL. Returns how the
// editor failed, for the report, or nothing when it ended well.
std::string run_editor(const std::string &file) {
  const char *set = std::getenv("EDITOR");
  const std::string editor = set != nullptr && *set != 0 ? set : "vi";
  std::string command = "exec " + editor + " \"$1\"";
  std::string shell;
  char exe[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length > 0) shell = "SHELL=" + std::string(exe, static_cast<std::size_t>(length));
  std::vector<char *> environment;
  for (char **e = environ; *e != nullptr; ++e)
    if (shell.empty() || std::strncmp(*e, "SHELL=", 6) != 0) environment.push_back(*e);
  if (!shell.empty()) environment.push_back(shell.data());
  environment.push_back(nullptr);

  std::string sh = "sh", dash_c = "-c", name = file;
  char *argv[] = {sh.data(), dash_c.data(), command.data(), sh.data(), name.data(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // What was shown comes before the editor's screen; while the user edits,
  // the interpreter holds no memory kept for blocks to come.
  std::fflush(stdout);
  give_back_before_waiting();
  pid_t child = 0;
  int spawned = posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv, environment.data());
  posix_spawnattr_destroy(&attributes);
  const char *who = editor.c_str();
  if (spawned != 0) return formatted(texts::editor_not_started, who, std::strerror(spawned));
  editor_pid = child;
  // A signal noted before the child was known is passed on now.
  if (termination != 0) kill(child, termination);
  // The terminal's interrupt is the editor's while it runs.
  signals_for_loading();
  int status = 0;
  pid_t waited;
  do waited = waitpid(child, &status, 0);
  while (waited < 0 && errno == EINTR);
  int lost = errno;
  editor_pid = 0;
  signals_for_running();
  if (waited != child) return formatted(texts::editor_not_waited_for, who, std::strerror(lost));
  if (WIFSIGNALED(status)) return formatted(texts::editor_ended_by_signal, who, WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return formatted(texts::editor_exit_status, who, WEXITSTATUS(status));
  return "";
}

// Runs the file's units one level deeper on the caller's stack, as READ
// does, until a unit begins with ENDPROCESS (the end of the file). False
// when the file could not be read to its end.
bool run_units(run &r, FILE *file) {
  unit_array unit;
  body_run shared{r.header, nullptr, false, 0};
  for (;;) {
    long before = std::ftell(file);
    signals_for_reading();
    int64_t written = fill(unit.cells, r.variables, r.quads, file, nullptr, NORMAL);
    signals_for_running();
    // The unit that a read error cut short does not run.
    if (std::ferror(file)) return false;
    if (written == 0) {
      // An abandoned unit is skipped, unless it was the file's last or an
      // interrupt stopped the reading.
      if (pending_signal || std::feof(file) || std::ftell(file) == before) return true;
      continue;
    }
    if (unit.cells[0].rank == OPERATOR && unit.cells[0].element.operator_.verb == ENDPROCESS)
      return true;
    machine(unit.cells, r.variables, r.frame, r.subframe, live_top, r.quads, r.level + 1,
            r.this_processor, shared);
    unit.release();
  }
}

// The edited file as a character value, without the line end the editor
// leaves after the last line.
outcome push_text(run &r, FILE *file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return fail(r, errors::read_not_opened);
  long size = std::ftell(file);
  if (size < 0) return fail(r, errors::read_not_opened);
  auto length = static_cast<std::size_t>(size);
  if (length > 0) {
    std::fseek(file, -1, SEEK_END);
    if (std::fgetc(file) == '\n') --length;
  }
  if (length > MOST_ELEMENTS) return fail(r, errors::implementation_restriction);
  std::rewind(file);
  if (!push_room(r)) return outcome::failed;
  pointer text;
  if (!character_value(file, length, text)) return fail(r, errors::read_not_opened);
  if (length == 0) text.type_details &= ~uint32_t{HASASCII};
  *++live_top = text;
  return outcome::timed;
}

// The file the editor left, while it is still a plain file: a directory, a
// device or a pipe put in its place is not read (and a pipe not waited on).
FILE *open_edited(const std::string &name) {
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE *file = fdopen(fd, "r");
  if (file == nullptr) close(fd);
  return file;
}

// Writes the value to a temporary file, lets the editor change it and opens
// what it left, or reports and returns none. The temporary file is gone
// when this returns, whichever way.
FILE *edited_file(run &r, bool text_form, bool has_value) {
  termination_guard guard;
  temporary_file temporary;
  int fd = make_temporary(temporary.name);
  if (fd < 0) {
    fail(r, errors::write_not_opened);
    return nullptr;
  }
  open_stream out{fdopen(fd, "w")};
  if (out.file == nullptr) {
    close(fd);
    fail(r, errors::write_not_opened);
    return nullptr;
  }
  bool written = true;
  if (has_value) {
    if (text_form) {
      dump(out.file, "", *live_top);
    } else {
      PrintOut = 1;
      written = disass(out.file, "", *live_top, 0, 1);
      PrintOut = 0;
    }
    operations += live_top->elements;
  }
  written = !std::ferror(out.file) && written;
  if (!out.close() || !written) {
    fail(r, errors::write_not_opened);
    return nullptr;
  }

  // An editor that failed leaves the value as it was: what it left is not
  // read back, which 710 reports, after the editor's own end.
  std::string failure = termination == 0 ? run_editor(temporary.name) : std::string();
  if (termination != 0) {
    temporary.remove();
    fail(r, errors::read_not_opened);
    end_by_signal(termination);
  }
  if (!failure.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, texts::edit_failed, failure.c_str());
    fail(r, errors::read_not_opened);
    return nullptr;
  }
  FILE *in = open_edited(temporary.name);
  if (in == nullptr) fail(r, errors::read_not_opened);
  return in;  // the open stream still reads the file once it is removed
}

outcome edit(run &r) {
  bool text_form = r.cell->element.operator_.adverb == TEXTREAD;
  bool has_value = arguments_present(r) >= 1;
  if (has_value && live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  open_stream in{edited_file(r, text_form, has_value)};
  if (in.file == nullptr) return outcome::failed;
  if (has_value) pop_top();
  if (text_form) return push_text(r, in.file);
  if (!run_units(r, in.file)) return fail(r, errors::read_not_opened);
  return outcome::timed;
}

// STREAMEDIT checks its pattern and edits nothing: both operands stay.
outcome streamedit(run &r) {
  const pointer *pattern = live_top;
  if (pattern->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (!(pattern->type_details & HASASCII) || (pattern->type_details & COMPLEXED))
    return fail(r, errors::regex_not_character);
  if (pattern->rank != SCALAR && pattern->rank != VECTOR) return fail(r, errors::regex_shape);
  return outcome::timed;
}

}  // namespace

void install_conversions_handlers(handler *table) {
  table[ASSEMBLE] = assemble;
  table[DISASSEMBLE] = disassemble;
  table[EDIT] = edit;
  table[STREAMEDIT] = streamedit;
}
