// The unnumbered texts by name, as the text table gives them, beside the
// numbered messages of exception.h: texts::user_interrupt. Each is a
// constant array, there before the program starts, so that a signal
// handler may write one.
#pragma once

#include <string>

namespace texts {
#define TEXT(name, text) inline constexpr char name[] = text;
#include "foundation/texts.def"
#undef TEXT
}  // namespace texts

// The text a format makes with its figures, whatever its length.
__attribute__((format(printf, 1, 2))) std::string formatted(const char *form, ...);
