/*
 * Formats into a 128-byte stack buffer first, and only when the text does not fit, again into a
 * string of the measured length.
 */
#include "foundation/texts.h"

#include <cstdarg>
#include <cstdio>

std::string formatted(const char *form, ...) {
  char buf[128];
  va_list args;
  va_start(args, form);
  int n = std::vsnprintf(buf, sizeof buf, form, args);
  va_end(args);
  if (n < 0) return {};
  auto length = static_cast<std::size_t>(n);
  if (length < sizeof buf) return std::string(buf, length);
  // Only a long figure or name gets this far.
  std::string out(length + 1, '\0');
  // The first pass used up the arguments.
  va_start(args, form);
  std::vsnprintf(out.data(), out.size(), form, args);
  va_end(args);
  out.resize(length);
  return out;
}
