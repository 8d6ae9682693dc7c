// Input, output and files. Program text read from a file or from standard
// input runs one level deeper on the caller's stack, unit by unit, through
// an instruction array of its own. Every write is checked: a full disk or a
// failed close is reported, never taken as success.
#include "files/inout.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "files/files.h"
#include "files/writing.h"
#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/input.h"
#include "foundation/pages.h"
#include "foundation/records.h"
#include "foundation/paths.h"
#include "foundation/streams.h"
#include "foundation/syscalls.h"
#include "foundation/symtab.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "loader/loader.h"
#include "machine/calls.h"
#include "machine/startup.h"
#include "machine/statistics.h"
#include "printers/disass.h"
#include "printers/dump.h"
#include "printers/remember.h"

namespace {

// ---- Names -----------------------------------------------------------------

// The numbers one instruction reports for a name it opens itself.
struct name_errors {
  int characters;  // not character data
  int structured;  // rank above 1, or a nested member
  int open;        // the open failed
};

// Checks the name on top and copies its text; 0 when it passes. Each record
// is read only as the kind it holds, whatever the flags say. A file system
// that fails while the path rule looks is the open's failure, with its
// reason in `why`.
int check_name(const pointer *v, const name_errors &e, std::string &text, int &why) {
  if ((v->type_details & HASASCII) == 0 || (v->type_details & COMPLEXED) != 0)
    return e.characters;
  if (v->rank != SCALAR && v->rank != VECTOR) return e.structured;
  const data *d = static_cast<const data *>(v->data_pointer);
  uint32_t n = d != nullptr ? v->elements : 0;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t t = record_type(&d[i]);
    if (t != ASCII) return t == SUBARRAY ? e.structured : e.characters;
    text += static_cast<char>(d[i].Ascii.character);
  }
  if (!constraindirectories) return 0;
  int allowed = checkpath(text.c_str());
  if (allowed < 0) {
    why = errno;
    return e.open;
  }
  return allowed == 0 ? errors::directory_not_allowed : 0;
}

// A stream read from, closed when its holder goes, unwinds included.
struct open_file {
  FILE *stream = nullptr;
  ~open_file() {
    if (stream != nullptr) std::fclose(stream);
  }
};

// A directory opens for reading and then reads as nothing at all.
bool is_directory(int fd) {
  struct stat st;
  return sys::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's stream, or none when it cannot be opened to be read.
FILE *open_reading(const char *name) {
  int fd = sys::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE *stream = is_directory(fd) ? nullptr : reading_stream(fd);
  if (stream == nullptr) sys::close(fd);
  return stream;
}

// Checks the name on top; reports and returns false when it cannot be used.
bool usable_name(run &r, const name_errors &e, std::string &text) {
  int why = 0;
  if (int number = check_name(live_top, e, text, why)) {
    fail(r, number);
    if (why != 0) report_reason(why);
    return false;
  }
  return true;
}

// Opens the name on top to be read. Reports and returns false when it
// cannot.
bool open_to_read(run &r, const name_errors &e, open_file &f) {
  std::string text;
  if (!usable_name(r, e, text)) return false;
  f.stream = open_reading(text.c_str());
  if (f.stream == nullptr) {
    fail(r, e.open);
    return false;
  }
  return true;
}

// Opens the name on top to be written from its start; an empty name means
// standard output when `empty_is_stdout`. Reports and returns false when
// it cannot.
bool open_to_write(run &r, const name_errors &e, bool empty_is_stdout, written_file &f) {
  std::string text;
  if (!usable_name(r, e, text)) return false;
  if (empty_is_stdout && (live_top->type_details & ISEMPTY)) {
    f.open_standard_output();
    return true;
  }
  if (!f.open(text.c_str(), false)) {
    fail(r, e.open);
    return false;
  }
  return true;
}

// The end of a write: the file is finished, and a failure is reported with
// its number, then with the system's reason.
outcome written(run &r, written_file &f, bool ok, int number) {
  int why = f.finish();
  if (why == 0 && ok) return outcome::timed;
  // A write that the user's interrupt stopped is given up as the
  // interrupt gives up any instruction.
  if (why == EINTR) poll_signals();
  fail(r, number);
  report_reason(why != 0 ? why : EIO);
  return outcome::failed;
}

// ---- Character values --------------------------------------------------------

// The character value of `bytes`: a scalar for one byte, else a vector,
// empty for none. Made whole before anything else changes.
pointer text_value(const std::string &bytes) {
  pointer v{};
  std::size_t n = bytes.size();
  if (n == 1) {
    data e{};
    e.Ascii.type = ASCII;
    e.Ascii.character = static_cast<uint8_t>(bytes[0]);
    return make_scalar(e);
  }
  data *shape = vector_shape(static_cast<int64_t>(n));
  data *d = nullptr;
  if (n > 0) {
    try {
      d = allocate_records(n);
    } catch (...) {
      drop_block(shape);
      throw;
    }
    for (std::size_t i = 0; i < n; ++i) {
      d[i].Ascii.type = ASCII;
      d[i].Ascii.character = static_cast<uint8_t>(bytes[i]);
    }
  }
  v.rank = VECTOR;
  v.type_details = ISVECTOR | HASASCII | (n == 0 ? ISEMPTY : 0u);
  v.shape_pointer = shape;
  v.element.depth = 1;
  v.elements = static_cast<uint32_t>(n);
  v.Named_Union.Processor_Domain = {0, n == 0 ? 0u : static_cast<uint32_t>(n - 1)};
  v.data_pointer = d;
  return v;
}

// A text read holds fewer bytes than the most elements a value can hold.
constexpr std::size_t MOST_BYTES = MOST_ELEMENTS - 1;

// ---- Program text ------------------------------------------------------------

// An instruction array of the instruction's own; whatever of a unit is
// still in it is released when the instruction ends, unwinds included.
struct private_array : unit_array {
  int64_t fill_from(run &r, FILE *file, int flags) {
    // The user's typing ignores interrupts; a file's reading stops at one.
    if (file == stdin)
      signals_for_loading();
    else
      signals_for_reading();
    int64_t written = fill(cells, r.variables, r.quads, file, nullptr, flags);
    signals_for_running();
    return written;
  }
};

bool is_endprocess(const pointer *c) {
  return c->rank == OPERATOR && c->element.operator_.verb == ENDPROCESS;
}

// Runs the units of `file` one by one on the caller's stack, up to the
// loader's mark for the end of the file. An error inside a unit ends that
// unit only; an abandoned unit runs not at all. False when the file could
// not be read to its end: the unit cut short by the failure does not run.
bool run_units(run &r, FILE *file) {
  private_array array;
  for (;;) {
    long before = std::ftell(file);
    int64_t written = array.fill_from(r, file, NORMAL);
    if (std::ferror(file)) {
      // A read that an interrupt broke into failed for the user's
      // interrupt, taken now, and not for the file.
      poll_signals();
      return false;
    }
    if (written == 0) {
      if (pending_signal || std::feof(file) || std::ftell(file) == before) break;
      continue;
    }
    if (is_endprocess(array.cells)) break;
    machine(array.cells, r.variables, r.frame, r.subframe, live_top, r.quads, r.level + 1,
            r.this_processor, body_run{r.header, nullptr, false, 0});
    array.release();
  }
  return true;
}

outcome read_(run &r) {
  open_file f;
  if (!open_to_read(r, {errors::read_name_not_character, errors::read_name_shape,
                        errors::read_not_opened}, f))
    return outcome::failed;
  pop_top();
  if (!run_units(r, f.stream)) return fail(r, errors::read_not_opened);
  return outcome::timed;
}

enum class reading { whole, failed, too_long };

// The whole of a file, so that a read that fails part way is known before
// anything has changed; a file longer than `most` bytes is read no further.
// Storage that runs out is 27, unwound.
reading read_whole(FILE *file, std::string &bytes, std::size_t most) {
  try {
    for (;;) {
      // A file that keeps the reading waiting (a pipe, a terminal) is let
      // go at an interrupt, however close before the wait it came.
      if (interrupted_before_input(file)) poll_signals();
      int c = next_byte(file);
      if (c == EOF) break;
      bytes += static_cast<char>(c);
      std::string_view held = held_bytes(file);
      bytes.append(held);
      take_held(file, held.size());
      if (bytes.size() > most) return reading::too_long;
    }
  } catch (const std::bad_alloc &) {
    exceptionjump(errors::out_of_storage);
  }
  if (std::ferror(file) == 0) return reading::whole;
  // As for the units of a file: an interrupt, not a failed read.
  poll_signals();
  return reading::failed;
}

// Program text held in memory, read as a stream.
struct text_stream {
  FILE *stream;
  explicit text_stream(std::string &bytes)
      : stream(fmemopen(bytes.data(), bytes.size(), "r")) {}
  ~text_stream() {
    if (stream != nullptr) std::fclose(stream);
  }
};

// The stack and the bindings are given up only for a file that was read
// whole: a file that cannot be read leaves them as they were.
outcome load(run &r) {
  std::string bytes;
  {
    open_file f;
    if (!open_to_read(r, {errors::load_name_not_character, errors::load_name_structured,
                          errors::read_not_opened}, f))
      return outcome::failed;
    if (read_whole(f.stream, bytes, bytes.max_size()) != reading::whole)
      return fail(r, errors::read_not_opened);
  }
  text_stream text(bytes);
  if (text.stream == nullptr) return fail(r, errors::read_not_opened);
  while (live_top >= r.subframe) pop_top();
  // Name cells that still cache a wiped binding see it unset and look the
  // name up again.
  hashwipe(own_table(r.variables));
  if (!run_units(r, text.stream)) return fail(r, errors::read_not_opened);
  return outcome::timed;
}

outcome input(run &r) {
  if (!push_room(r)) return outcome::failed;
  pointer *old_top = live_top;
  private_array array;
  if (array.fill_from(r, stdin, END_AT_EOL) > 0) {
    // The line starts on an empty argument area: it cannot take the
    // caller's values.
    pointer *first = live_top + 1;
    machine(array.cells, r.variables, first, first, live_top, r.quads, r.level + 1,
            r.this_processor);
    array.release();
  }
  if (live_top == old_top) {
    data *shape = vector_shape(0);
    ++live_top;
    *live_top = pointer{};
    live_top->rank = VECTOR;
    live_top->type_details = ISVECTOR | ISEMPTY;
    live_top->shape_pointer = shape;
  }
  return outcome::timed;
}

// The next byte of standard input, or EOF. While instructions run, an
// interrupt that comes while the read waits is the user stopping the unit,
// not a stream that failed: EOF comes back with `interrupted` set and the
// interrupt still pending, and the stream is left as it was, so that later
// input is read as ever.
int standard_input_byte(bool &interrupted) {
  for (;;) {
    if (interrupted_before_input(stdin)) {
      interrupted = true;
      return EOF;
    }
    int c = next_byte(stdin);
    if (c != EOF || !std::ferror(stdin) || errno != EINTR) return c;
    // Another reader took what the wait saw, and the read that waited on
    // was broken into by the interrupt, which the wait takes.
    std::clearerr(stdin);
  }
}

// What is left of a line that QUOTEDIN cannot hold is passed over, so that
// none of it is read as program text.
void skip_line() {
  bool interrupted = false;
  for (int c = 0; c != EOF && c != '\n';) c = standard_input_byte(interrupted);
}

outcome quotedin(run &r) {
  if (!push_room(r)) return outcome::failed;
  std::string bytes;
  bool interrupted = false;
  give_back_before_waiting();
  try {
    for (int c = standard_input_byte(interrupted); c != EOF && c != '\n';
         c = standard_input_byte(interrupted)) {
      bytes += static_cast<char>(c);
      if (bytes.size() > MOST_BYTES) {
        skip_line();
        return fail(r, errors::implementation_restriction);
      }
    }
  } catch (const std::bad_alloc &) {
    skip_line();
    exceptionjump(errors::out_of_storage);
  }
  pointer v = text_value(bytes);
  ++live_top;
  *live_top = v;
  // The value was on top while its line came in, so it is what the
  // interrupt caught half made.
  if (interrupted) poll_signals();
  return outcome::timed;
}

outcome textread(run &r) {
  open_file f;
  if (!open_to_read(r, {errors::read_name_not_character, errors::read_name_shape,
                        errors::read_not_opened}, f))
    return outcome::failed;
  std::string bytes;
  switch (read_whole(f.stream, bytes, MOST_BYTES)) {
    case reading::whole:
      break;
    case reading::failed:
      return fail(r, errors::read_not_opened);
    case reading::too_long:
      return fail(r, errors::implementation_restriction);
  }
  pointer v = text_value(bytes);
  dereferencepoint(live_top);
  *live_top = v;
  return outcome::timed;
}

// ---- Writing values ------------------------------------------------------------

// Writes one value, program text when `structured`, else display text.
// False when the stream took an error.
bool write_value(FILE *stream, const pointer &v, char structured) {
  PrintOut = 1;
  disass(stream, "", v, 0, structured);
  PrintOut = 0;
  operations += v.elements;
  return std::ferror(stream) == 0;
}

outcome write_(run &r) {
  if (live_top[-1].type_details == 0) return fail(r, errors::no_meaning_yet);
  written_file f;
  if (!open_to_write(r, {errors::write_name_not_character, errors::write_name_structured,
                         errors::write_not_opened}, true, f))
    return outcome::failed;
  pop_top();
  bool ok = write_value(f.stream, *live_top, 1);
  ok = std::fputc('\n', f.stream) != EOF && ok;
  return written(r, f, ok, errors::write_not_opened);
}

// APPEND, TEXTWRITE and TEXTAPPEND check and open their name as openfile
// does, and their errors unwind. A failed write is reported with the
// message nearest to it.
outcome write_through_openfile(run &r, bool append, char structured, int lost) {
  if (live_top[-1].type_details == 0) return fail(r, errors::no_meaning_yet);
  written_file f;
  {
    owned_block name{checked_file_name(r.cell, &live_top)};
    if (!f.open(static_cast<const char *>(name.block), append))
      file_not_opened(r.cell, &live_top);
  }
  pop_top();
  bool ok = write_value(f.stream, *live_top, structured);
  return written(r, f, ok, lost);
}

outcome append(run &r) { return write_through_openfile(r, true, 1, errors::append_not_opened); }
outcome textwrite(run &r) {
  return write_through_openfile(r, false, 0, errors::write_not_opened);
}
outcome textappend(run &r) {
  return write_through_openfile(r, true, 0, errors::append_not_opened);
}

outcome dumpstack_(run &r) {
  written_file f;
  if (!open_to_write(r, {errors::dumpstack_name_not_character, errors::dumpstack_name_structured,
                         errors::dumpstack_not_opened}, true, f))
    return outcome::failed;
  pop_top();
  bool ok = dumpstack(f.stream, r.frame, live_top);
  return written(r, f, ok, errors::dumpstack_not_opened);
}

outcome save(run &r) {
  written_file f;
  if (!open_to_write(r, {errors::save_name_not_character, errors::save_name_structured,
                         errors::save_not_opened}, false, f))
    return outcome::failed;
  pop_top();
  bool ok = remember(f.stream, r.variables);
  ok = dumpstack(f.stream, r.frame, live_top) && ok;
  return written(r, f, ok, errors::save_not_opened);
}

outcome remember_(run &r) {
  written_file f;
  if (!open_to_write(r, {errors::remember_name_not_character, errors::remember_name_structured,
                         errors::remember_not_opened}, false, f))
    return outcome::failed;
  pop_top();
  bool ok = remember(f.stream, r.variables);
  return written(r, f, ok, errors::remember_not_opened);
}

outcome output(run &r) {
  const pointer &v = *live_top;
  if (v.type_details == 0) return fail(r, errors::no_meaning_yet);
  bool line_end = r.cell->element.operator_.adverb == PRINT;
  if (!(line_end && (v.type_details & ISEMPTY))) dump(stdout, "", v);
  if (line_end) std::fputc('\n', stdout);
  return outcome::timed;
}

outcome print(run &r) {
  outcome o = output(r);
  if (o == outcome::timed) pop_top();
  return o;
}

outcome wait_(run &) {
  std::fflush(stdout);
  std::fputs(texts::waiting, stderr);
  std::fflush(stderr);
  give_back_before_waiting();
  bool interrupted = false;
  standard_input_byte(interrupted);
  poll_signals();
  return outcome::timed;
}

// ---- File values ---------------------------------------------------------------

// A cell held for the handler, released when the handler ends unless it was
// handed on.
struct held_cell {
  pointer cell;
  ~held_cell() {
    recover([this] { dereferencepoint(&cell); });
  }
  pointer hand_on() {
    pointer c = cell;
    cell = pointer{};
    return c;
  }
};

// OPEN of a file value opens its file again by the name it keeps.
outcome reopen(run &r, pointer *file) {
  data *d = static_cast<data *>(file->data_pointer);
  if (d == nullptr || file->elements == 0 || record_type(d) != HANDLE)
    return fail(r, errors::file_request_not_opened);
  a_file &f = d->File;
  // A record never keeps a closed stream.
  close_stream(f);
  if (f.name_pointer != nullptr) f.pointer = open_stream(f.name_pointer, "r+b");
  if (f.pointer == nullptr) return fail(r, errors::file_request_not_opened);
  stream_opened(f);
  return outcome::timed;
}

outcome open_(run &r) {
  if (live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  held_cell structure{*live_top};
  *live_top = pointer{};
  --live_top;
  pointer *name = live_top;
  if (name->type_details & HASFILE) return reopen(r, name);
  // The file keeps the structure a level down.
  int levels = levels_of(structure.cell) + 1;
  if (levels > MAX_DEPTH) {
    // The structure goes back on top, as for the other refusals.
    ++live_top;
    *live_top = structure.hand_on();
    return fail(r, errors::implementation_restriction);
  }
  // What the file value needs is made before the open, so that nothing can
  // fail once the stream is open.
  owned_block record{allocate_records(1)};
  owned_block kept{allocate_cells(1)};
  char *text = nullptr;
  FILE *stream = openfile(r.cell, &live_top, "r+b", &text);
  auto *sub = static_cast<pointer *>(kept.block);
  *sub = structure.hand_on();
  data *d = static_cast<data *>(record.block);
  a_file &f = d->File;
  f.type = HANDLE;
  f.subtype = BINARY_;
  f.subdetail = NAMED;
  if (r.cell->element.operator_.adverb == SMALL) f.subdetail |= _r_;
  // A scalar holds its element's name once as a named scalar and once as a
  // file element: one count for each.
  take_block(text);
  f.name_pointer = text;
  f.pointer = stream;
  stream_opened(f);
  f.scanformat = nullptr;
  f.substructure = sub;
  record.block = nullptr;
  kept.block = nullptr;
  dereferencepoint(name);
  *name = pointer{};
  name->rank = SCALAR;
  name->type_details = HASFILE | ISSCALAR;
  name->element.levels = static_cast<int16_t>(levels);
  name->elements = 1;
  name->data_pointer = d;
  return outcome::timed;
}

outcome close_(run &r) {
  closefile(&live_top, r.cell);
  pop_top();
  return outcome::timed;
}

outcome rewind_(run &r) {
  rewindfile(&live_top, r.cell);
  pop_top();
  return outcome::timed;
}

// ---- The clock -------------------------------------------------------------------

// TIME gives the Julian date: days since noon of 1 January 4713 BC, the
// clock's seconds since 1970 counted from that day's Julian date.
constexpr double SECONDS_A_DAY = 86400;
constexpr double UNIX_EPOCH_JULIAN_DATE = 2440587.5;

outcome time_(run &r) {
  if (!push_room(r)) return outcome::failed;
  tval = clock_seconds();
  data e{};
  e.Real.type = REAL;
  e.Real.subtype = JULIANDATE_;
  e.Real.number = tval / SECONDS_A_DAY + UNIX_EPOCH_JULIAN_DATE;
  live_top[1] = make_scalar(e);
  ++live_top;
  return outcome::timed;
}

}  // namespace

// Waits, waking for signals so that an interrupt ends the wait. The
// signals are held back while the flag is read and let through only inside
// the wait, so that one that comes between the two is not missed.
void pause_for(double seconds) {
  // Far beyond any useful wait, and still a safe conversion.
  if (!(seconds < 2e9)) seconds = 2e9;
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += static_cast<time_t>(seconds);
  end.tv_nsec += static_cast<long>((seconds - std::floor(seconds)) * 1e6) * 1000;
  if (end.tv_nsec >= 1000000000) {
    end.tv_nsec -= 1000000000;
    ++end.tv_sec;
  }
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGQUIT);
  for (;;) {
    sigset_t open;
    pthread_sigmask(SIG_BLOCK, &held, &open);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1000000000;
      --left.tv_sec;
    }
    bool over = left.tv_sec < 0;
    if (!over && !pending_signal) over = ppoll(nullptr, 0, &left, &open) == 0;
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
    poll_signals();
    if (over) return;
  }
}

namespace {

outcome sleep_(run &r) {
  const pointer *v = live_top;
  if ((v->type_details & (ISSCALAR | ISONEELEMENT)) == 0 ||
      (v->type_details & (HASINTEGER | HASREAL)) == 0 || v->data_pointer == nullptr)
    return outcome::timed;
  const data *d = static_cast<const data *>(v->data_pointer);
  switch (record_type(d)) {
    case REAL: {
      double x = d->Real.number;
      if (x < 0) return fail(r, errors::time_reversed);
      if (x > 0) pause_for(x);
      break;
    }
    case INTEGER: {
      int64_t n = d->Integer.number;
      if (n < 0) return fail(r, errors::time_reversed);
      if (n > 0) pause_for(static_cast<double>(n));
      break;
    }
    default:
      return outcome::timed;
  }
  pop_top();
  return outcome::timed;
}

outcome position(run &r) { return fail(r, errors::implementation_restriction); }

}  // namespace

void install_inout_handlers(handler *table) {
  table[INPUT] = input;
  table[QUOTEDIN] = quotedin;
  table[TIME] = time_;
  table[POSITION] = position;
  table[OUTPUT] = output;
  table[PRINT] = print;
  table[READ] = read_;
  table[TEXTREAD] = textread;
  table[LOAD] = load;
  table[DUMPSTACK] = dumpstack_;
  table[SAVE] = save;
  table[REMEMBER] = remember_;
  table[SLEEP] = sleep_;
  table[WAIT] = wait_;
  table[WRITE] = write_;
  table[APPEND] = append;
  table[TEXTWRITE] = textwrite;
  table[TEXTAPPEND] = textappend;
  table[OPEN] = open_;
  table[CLOSE] = close_;
  table[REWIND] = rewind_;
}
