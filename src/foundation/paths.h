// The path rule, which confines the names of files to the tree the
// program started in.
#pragma once

#include <cstdint>

// Whether file names are confined to the starting tree: set unless a
// start-up option lifts the rule.
extern uint8_t constraindirectories;

// Takes the current working directory as the tree that file names are
// confined to. Start-up calls it once, before anything opens a file; until
// then the first check takes it.
void record_starting_directory();

// The path rule: 1 when `name` may be used, 0 when it is refused. A name is
// refused when its text leaves the tree (a leading '/', or more ".." than
// components before them), and when the file system resolves it, symbolic
// links included, to a place outside the starting tree. Callers consult it
// only while `constraindirectories` is set.
int checkpath(const char *name);
