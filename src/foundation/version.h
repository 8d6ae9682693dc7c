// The texts that identify the interpreter and how it was built.
#pragma once

// The banner; a new text the caller frees with std::free.
char *version();
// Where, when and how the interpreter was built; a new text the caller
// frees with std::free.
char *system_architecture();
// Writes the sizes, limits and precisions of the value model to stdout.
void internals();
