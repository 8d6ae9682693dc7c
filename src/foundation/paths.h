// The path rule, which confines the names of files to the tree the
// program started in.
#pragma once

#include <cstdint>
#include <string>

// Whether file names are confined to the starting tree: set unless a
// start-up option lifts the rule.
extern uint8_t constraindirectories;

// Takes the current working directory as the tree that file names are
// confined to: the folder itself, which the rule follows wherever it is
// renamed or moved. Start-up calls it once, before anything opens a file;
// until then the first check takes it.
void record_starting_directory();

// The path rule: 1 when `name` may be used, 0 when it is refused, -1 (with
// errno) when the file system failed while the name was looked at, which
// is no refusal. A name is refused when its text leaves the tree (a
// leading '/', or more ".." than components before them), and when the
// file system resolves it, symbolic links included, to a place outside the
// starting tree: a place that the starting folder is not, nor lies above.
// Callers consult it only while `constraindirectories` is set.
int checkpath(const char *name);

// Where the path rule takes `name` to lie: the canonical path of its longest
// existing part, symbolic links resolved, with the rest as written. False
// when the name cannot be resolved (errno 0) or the file system failed.
bool resolved_path(const char *name, std::string &where);
