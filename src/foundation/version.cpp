#include "foundation/version.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "build_texts.h"
#include "foundation/exception.h"
#include "foundation/texts.h"
#include "foundation/values.h"

namespace {

__attribute__((format(printf, 1, 2))) char *format(const char *form, ...) {
  va_list args;
  va_start(args, form);
  char *text = nullptr;
  int n = vasprintf(&text, form, args);
  va_end(args);
  if (n < 0) exceptionjump(errors::out_of_storage);
  return text;
}

}  // namespace

char *version() {
  return format(texts::banner, texts::product, texts::release, 4, texts::word_size, texts::notice);
}

char *system_architecture() {
  return format(texts::build_text, TAMRIN_BUILD_HOST, TAMRIN_BUILD_TIME, TAMRIN_BUILD_COMMAND);
}

void internals() {
  std::printf(texts::internals,
              // the records of the value model
              static_cast<int>(sizeof(data)), static_cast<int>(sizeof(ascii)),
              static_cast<int>(sizeof(unicode)), static_cast<int>(sizeof(integr)),
              static_cast<int>(sizeof(real)), static_cast<int>(sizeof(complex)),
              static_cast<int>(sizeof(quaternion)), static_cast<int>(sizeof(subarray)),
              static_cast<int>(sizeof(a_file)), static_cast<int>(sizeof(continuation)),
              static_cast<int>(sizeof(subarray)), static_cast<int>(sizeof(filler)),
              // one element of each kind: character, integer, real, complex,
              // quaternion, octonion
              1, 8, 8, 16, 32, 64,
              // the machine's integers: char, short, int, long
              1, 2, 4, 8L,
              // the greatest integer, the greatest integer real, the
              // precision, its decimal digits, eps and omega
              9223372036854775807L, 9007199254740991L, 1e-15, 15.59, 1.110223025e-16,
              1.7976931348623157e308);
}
