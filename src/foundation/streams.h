// The open streams of file values. Copies of a file record may lie in
// different blocks; they share the record's name block, so the stream is
// kept by that name: a stream closed through any copy is closed for all of
// them, and no stream is ever closed twice.
#pragma once

#include <cstdio>

#include "foundation/values.h"

// Records that the record's stream is open.
void stream_opened(const a_file &f);
// The record's stream while it is still open, else none.
FILE *live_stream(const a_file &f);
// Closes the record's stream when it is still open and marks the record
// closed; false when the close reported an error.
bool close_stream(a_file &f);
