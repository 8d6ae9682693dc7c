// The source of a unit's text, a text cursor or a stream, and what the
// scanner is given of it at each request. The scanner is given as much as
// it is sure to look at before the unit ends, in one piece, and otherwise
// one byte, as it asks: so it never takes a byte of the stream that the
// next reader (the next unit, INPUT's line, QUOTEDIN) should have had.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

// What the scanner stands in, for the bytes that may end the unit there
// or take it where other bytes may.
enum class reading : uint8_t {
  text,         // ordinary text: a full stop, or the D of END
  string,       // a string outside any vector: its closing quote
  shape,        // the shape list of a literal outside any vector: its ']'
  vector,       // a vector and everything inside it: a ')'
  comment,      // a double quote
  quoted_name,  // the closing 0x03
  run,          // a long run read on (loader/runs.h): any of the above
};

// Starts the source of a unit: the text at `string` (loader/state.h) when
// that is set, else `stream`. With `one_line`, nothing after the first
// newline is read; when `interruptible`, a pending interrupt abandons the
// unit.
void source_begins(FILE *stream, bool one_line, bool interruptible);

// The input hook: bytes to read again first; else from the source, at most
// `room`, after the `held` bytes of the word the scanner is matching (up to
// `buffer`), read in the state `where`. 0 at a NUL or at the end of the
// source.
int loader_input(char *buffer, int room, const char *held, reading where);

// Whether the source ended because a read of its stream failed, rather
// than at the end of its text.
bool source_failed();

// `text` is given by the input hook again, before anything else.
void read_again(std::string text);

// The building of a literal's elements (a shape list's reshaping, a long
// vector's storage), for its time: an interrupt is seen there, whatever
// the source, and abandons the unit when the building looks for one, or
// at done() at the latest. Where the text is read with interrupts ignored
// (the user's typing) they are noted for the time of the building, and
// one noted before it, which is the running program's, is kept for it;
// where an interrupt stops the reading, one that came before the building
// stops the reading as ever.
class building_elements {
 public:
  building_elements();
  ~building_elements();
  building_elements(const building_elements &) = delete;
  building_elements &operator=(const building_elements &) = delete;
  // The building is over: the reading's signals are back, and an
  // interrupt that came after the building's last look is taken.
  void done();

 private:
  // Back to the reading's handling of SIGINT and SIGQUIT.
  void reading_again();
  bool noting_ = false;
  int kept_ = 0;
  struct sigaction reading_[2];
};

// Runs `build`, and where `long_building` says that it builds so many
// elements that a key could be pressed meanwhile, as building_elements.
template <class Build>
void build_elements(bool long_building, Build &&build) {
  if (!long_building) {
    build();
    return;
  }
  building_elements building;
  build();
  building.done();
}

// For the tests that hold the pieces against it: the scanner is given one
// byte per request, as it asks for them.
void source_by_the_byte(bool on);
