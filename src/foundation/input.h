// Reading a stream that the loader and the instructions share, standard
// input above all: the bytes a stream holds read ahead, and a wait for
// input that an interrupt ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string_view>

// What `stream` holds read from its file and not yet given out. Every reader
// of a stream reads through this one buffer, so a byte one reader leaves in
// it is the next reader's, whoever that is. Where it cannot be seen, it
// looks empty, and the stream is read a byte at a time.
std::string_view held_bytes(FILE *stream);
// Gives out `n` of the bytes held_bytes(stream) shows.
void take_held(FILE *stream, std::size_t n);

// A stream that reads `fd` through the file system calls of the file
// instructions, and closes it when the stream is closed; none, with the
// descriptor still open, when no stream can be made.
FILE *reading_stream(int fd);
// The descriptor a stream reads: its own, or a reading stream's.
int descriptor_of(FILE *stream);
// How many reading streams are open, which a recovery point notes when it
// is armed (on any thread, so atomic; read inline, since every recovery
// point notes it); after a fault skipped their readers, those opened since
// are closed, last first.
extern std::atomic<std::size_t> reader_count;
inline std::size_t open_readers() { return reader_count.load(std::memory_order_relaxed); }
void close_readers_since(std::size_t count);

// The next byte of the stream, or EOF, as getc gives it, but read again
// after an interruption that is not the user's interrupt.
int next_byte(FILE *stream);

// Whether a read of the stream would wait for its bytes to come: a pipe or
// a terminal with nothing to read yet; a file never waits.
bool would_wait(FILE *stream);

// Waits, while instructions run, until a read of `stream` would not wait:
// it holds bytes, or its file has some, or is at its end or in error. True,
// without waiting on, when an interrupt is pending as the wait begins or
// comes during it, however close before the wait it came; the interrupt
// stays pending for the caller to take. A read that would not wait is
// never held up, whatever is pending.
bool interrupted_before_input(FILE *stream);
