#include "foundation/version.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "build_texts.h"
#include "foundation/exception.h"
#include "foundation/values.h"

namespace {

char *format(const char *form, ...) {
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
  return format("\n\n-- %s version %s [build %d] %s --\n\n%s\n\n", "Tamrin 0.8", "n0.0 smp0.7", 4,
                "64-bit",
                "An array language with graded truth, in postfix notation for a stack machine.");
}

char *system_architecture() {
  return format("%s at %s with\n %s", TAMRIN_BUILD_HOST, TAMRIN_BUILD_TIME, TAMRIN_BUILD_COMMAND);
}

void internals() {
  std::printf("Structure sizes:\n\n");
  std::printf("\t data element (common size): %d\n", static_cast<int>(sizeof(data)));
  std::printf("\t ascii: %d\n", static_cast<int>(sizeof(ascii)));
  std::printf("\t unicode: %d\n", static_cast<int>(sizeof(unicode)));
  std::printf("\t integer: %d\n", static_cast<int>(sizeof(integr)));
  std::printf("\t real: %d\n", static_cast<int>(sizeof(real)));
  std::printf("\t complex: %d\n", static_cast<int>(sizeof(complex)));
  std::printf("\t quaternion: %d\n", static_cast<int>(sizeof(quaternion)));
  std::printf("\t octonion: %d\n", static_cast<int>(sizeof(subarray)));
  std::printf("\t file: %d\n", static_cast<int>(sizeof(a_file)));
  std::printf("\t continuation: %d\n", static_cast<int>(sizeof(continuation)));
  std::printf("\t subarray: %d\n", static_cast<int>(sizeof(subarray)));
  std::printf("\t filler: %d\n", static_cast<int>(sizeof(filler)));
  std::printf("\nIndividual element sizes (precisions):\n\n");
  std::printf("\t character: %d\n", 1);
  std::printf("\t integer: %d\n", 8);
  std::printf("\t real: %d\n", 8);
  std::printf("\t complex: %d\n", 16);
  std::printf("\t quaternion: %d\n", 32);
  std::printf("\t octonion: %d\n", 64);
  std::printf("\n");
  std::printf("Computer internal integer sizes:\n\n");
  std::printf("\t unsigned char: %d\n", 1);
  std::printf("\t unsigned short int: %d\n", 2);
  std::printf("\t unsigned int: %d\n", 4);
  std::printf("\t unsigned long int: %ld\n", 8L);
  std::printf("\n(All sizes are in bytes.)\n\n");
  std::printf("Computer implementation precision data:\n\n");
  std::printf("\tGreatest INTEGER value = %ld\n\n", 9223372036854775807L);
  std::printf("\tGreatest integer REAL value = %ld\n", 9007199254740991L);
  std::printf("\tREAL value precision = %.16lg\n", 1e-15);
  std::printf("\t\tprecision in decimal numbers = %lg digits\n", 15.59);
  std::printf("\t\teps = %lg\n", 1.110223025e-16);
  std::printf("\t\tomega = %lg\n", 1.7976931348623157e308);
  std::printf("\n\n");
}
