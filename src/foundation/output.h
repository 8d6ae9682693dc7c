// Standard output that cannot be lost unnoticed. Every write to it goes
// through a writer of our own: the first one that fails (a full disk, a
// closed descriptor) is reported on standard error, once, and the program
// ends with a status that says so.
#pragma once

#include <unistd.h>

#include <cstddef>

// Puts standard output behind that writer. Before it, each of the three
// standard descriptors that is closed is taken by a descriptor that reads
// nothing and cannot be written, so that no file opened later takes its
// number and receives the program's output or its messages.
void guard_standard_output();

// Writes the `size` bytes at `buffer` to the descriptor, again after an
// interruption; returns how many were written, and, short of `size`, puts
// why (an errno value, EIO for a write of nothing) in `error`. The files
// of the file instructions are written through their own call `write`,
// and then the user's interrupt stops the writing with EINTR.
using write_call = ssize_t (*)(int, const void *, std::size_t);
std::size_t write_fully(int fd, const char *buffer, std::size_t size, int &error,
                        write_call write = ::write);

// Whether a write to standard output has failed.
bool output_lost();
// Why the latest write to standard output that failed did (an errno value).
int output_error();

// After a read of standard input: a read that failed, rather than found
// the end, is reported on standard error, once, as standard output's loss
// is, since the session then ends as if the input were used up.
void check_standard_input();

// The exit status for `status` once standard output has been flushed: 1
// when anything written to it was lost, or standard input failed.
int exit_status(int status);
