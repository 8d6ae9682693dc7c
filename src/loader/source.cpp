// The source of a unit's text and what the scanner is given of it.
//
// A unit ends only at a byte the scanner has looked at: a full stop, the D
// of END, a newline at the prompts that read one line, or the end of the
// input. The bytes up to the next such byte come in one piece while the
// word being matched holds none, and one at a time after, so that the
// scanner takes exactly the bytes, look-ahead included, that it would take
// at a byte a request. Inside a string, vector, shape list, comment or
// quoted name no unit ends before the construct closes, and the byte that
// may close it stands in for those.
#include "loader/source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/exception.h"
#include "foundation/input.h"
#include "foundation/pages.h"
#include "loader/state.h"

namespace {

// ---- Bytes that stop a piece ----------------------------------------------

namespace stop {
constexpr uint8_t text = 1, string = 2, shape = 4, vector = 8, comment = 16, quoted_name = 32;
constexpr uint8_t line = 64;    // the newline, at the prompts that read one line
constexpr uint8_t input = 128;  // a NUL ends the input and is never given
}  // namespace stop

constexpr std::array<uint8_t, 256> STOPS = [] {
  std::array<uint8_t, 256> s{};
  s['.'] = stop::text;
  s['D'] = stop::text;
  s['\''] = stop::string;
  s[']'] = stop::shape;
  s[')'] = stop::vector;
  s['"'] = stop::comment;
  s[0x03] = stop::quoted_name;
  s['\n'] = stop::line;
  s[0] = stop::input;
  return s;
}();

uint8_t stops_in(reading where) {
  switch (where) {
    case reading::text:
      return stop::text;
    case reading::string:
      return stop::string;
    case reading::shape:
      return stop::shape;
    case reading::vector:
      return stop::vector;
    case reading::comment:
      return stop::comment;
    case reading::quoted_name:
      return stop::quoted_name;
    case reading::run:
      break;
  }
  // A run may stand after the closing byte of a construct, or in it.
  return stop::text | stop::string | stop::shape | stop::vector | stop::comment | stop::quoted_name;
}

bool stops(char byte, uint8_t which) { return (STOPS[static_cast<unsigned char>(byte)] & which) != 0; }

// How many of the `size` bytes at `bytes`, and at most `room`, may be given:
// up to the first that stops a piece, that one included, but never a NUL.
std::size_t piece(const char *bytes, std::size_t size, std::size_t room, uint8_t which) {
  std::size_t limit = std::min(size, room), n = 0;
  while (n < limit) {
    char c = bytes[n];
    if (c == 0) break;
    ++n;
    if (stops(c, which)) break;
  }
  return n;
}

// ---- The source ---------------------------------------------------------------

FILE *source_stream = nullptr;
bool passed_end = false;  // the source has ended within this unit
// At the prompts that read one line, nothing after the line's newline is
// read: a construct still open there ends with the input instead of
// waiting for, and then dropping, the next line.
bool one_line = false;
bool line_read = false;
// Standard input is the user's typing, read with interrupts ignored; any
// other reading is of text a running program asked for, which an
// interrupt stops.
bool interruptible = false;

// Bytes the scanner has taken once and reads again before the source: a
// stack of texts, the top one read first, each with how much of it is
// given.
struct reread {
  std::string text;
  std::size_t at;
};
std::vector<reread> rereads;

bool by_the_byte = false;

// Bytes read again come in small pieces, so that what the scanner holds
// unread, and hands back when it reads a run again, stays small.
constexpr std::size_t REREAD_PIECE = 64;

std::size_t from_text(char *buffer, std::size_t room, uint8_t which) {
  if (passed_end) return 0;
  if (*string == 0) {
    // The cursor passes the terminating zero once, so that a caller
    // looping over a text sees that it is used up; it never reads on.
    ++string;
    passed_end = true;
    return 0;
  }
  std::size_t n = piece(string, room, room, which);
  std::memcpy(buffer, string, n);
  string += n;
  return n;
}

std::size_t from_stream(char *buffer, std::size_t room, uint8_t which) {
  // A terminal's end of input is not asked for twice in one unit.
  if (source_stream == nullptr || passed_end) return 0;
  std::size_t n = 0;
  std::string_view held = held_bytes(source_stream);
  if (held.empty()) {
    // One read of the file, pipe or terminal, waited for; whatever else it
    // brings is held in the buffer. An interpreter that waits for its input
    // holds no memory kept for blocks to come.
    if (would_wait(source_stream)) give_back_before_waiting();
    // A file that keeps the reading waiting (a pipe, a terminal) is let go
    // at an interrupt, however close before the wait it came.
    if (interruptible && interrupted_before_input(source_stream))
      abandon_unit(READING_INTERRUPTED);
    int c = next_byte(source_stream);
    if (c == EOF || c == 0) {
      passed_end = true;
      return 0;
    }
    buffer[n++] = static_cast<char>(c);
    if (n == room || stops(buffer[0], which)) return n;
    held = held_bytes(source_stream);
  } else if (held[0] == 0) {
    take_held(source_stream, 1);
    passed_end = true;
    return 0;
  }
  // Never a second wait: an interactive unit is acted on as soon as its
  // last byte has come.
  std::size_t more = piece(held.data(), held.size(), room - n, which);
  std::memcpy(buffer + n, held.data(), more);
  take_held(source_stream, more);
  return n + more;
}

}  // namespace

void source_begins(FILE *stream, bool one_line_only, bool can_be_interrupted) {
  source_stream = stream;
  passed_end = false;
  one_line = one_line_only;
  line_read = false;
  interruptible = can_be_interrupted;
  rereads.clear();
}

int loader_input(char *buffer, int room, const char *held, reading where) {
  if (interruptible && pending_signal) abandon_unit(READING_INTERRUPTED);
  while (!rereads.empty()) {
    reread &top = rereads.back();
    std::size_t n = std::min({top.text.size() - top.at, static_cast<std::size_t>(room), REREAD_PIECE});
    if (n == 0) {
      rereads.pop_back();
      continue;
    }
    std::memcpy(buffer, top.text.data() + top.at, n);
    top.at += n;
    return static_cast<int>(n);
  }
  if (line_read) return 0;
  uint8_t which = stops_in(where) | stop::input | (one_line ? stop::line : 0);
  // A word that holds a byte which may end the unit may end it with the
  // next byte: it is given one at a time.
  auto most = static_cast<std::size_t>(room);
  const char *end = buffer;
  if (by_the_byte || std::any_of(held, end, [which](char c) { return stops(c, which); }))
    most = 1;
  std::size_t n = string != nullptr ? from_text(buffer, most, which) : from_stream(buffer, most, which);
  line_read = one_line && n > 0 && buffer[n - 1] == '\n';
  return static_cast<int>(n);
}

bool source_failed() {
  return string == nullptr && source_stream != nullptr && std::ferror(source_stream) != 0;
}

void read_again(std::string text) {
  if (text.empty()) return;
  rereads.push_back(reread{std::move(text), 0});
}

void source_by_the_byte(bool on) { by_the_byte = on; }

building_elements::building_elements() {
  if (interruptible) {
    if (pending_signal) abandon_unit(READING_INTERRUPTED);
    return;
  }
  noting_ = true;
  kept_ = pending_signal;
  pending_signal = 0;
  struct sigaction noted {};
  noted.sa_handler = note_interrupt;
  sigemptyset(&noted.sa_mask);
  sigaction(SIGINT, &noted, &reading_[0]);
  sigaction(SIGQUIT, &noted, &reading_[1]);
}

void building_elements::reading_again() {
  if (!noting_) return;
  noting_ = false;
  sigaction(SIGINT, &reading_[0], nullptr);
  sigaction(SIGQUIT, &reading_[1], nullptr);
}

building_elements::~building_elements() {
  reading_again();
  // The one kept goes back to the program, unless another is pending.
  if (kept_ != 0 && pending_signal == 0) pending_signal = kept_;
}

void building_elements::done() {
  reading_again();
  // Whatever is pending now came during the building.
  int came = pending_signal;
  pending_signal = kept_;
  kept_ = 0;
  if (came != 0) signalexception(came);
}
