// Debug dump of a value.
#include "printers/debug.h"

#include <cinttypes>
#include <cstdio>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "printers/disass.h"
#include "printers/ranks.h"

namespace {

struct flag_name {
  uint32_t flag;
  const char *name;
};

// In the order they are written; CONDITIONAL is followed by YES or NO.
constexpr flag_name flag_names[] = {
    {ISVARIABLE, " ISVARIABLE"},     {ISLOCAL, " ISLOCAL"},
    {ISADDRESS, " ISADDRESS"},       {ISFUNCTION, " ISFUNCTION"},
    {INOUT, " INOUT"},               {COMPLEXED, " COMPLEXED"},
    {GLOBAL, " GLOBAL"},             {GLOBALCHANGE, " GLOBALCHANGE"},
    {STRUCTURED, " STRUCTURED"},     {HASASCII, " HASASCII"},
    {HASUNICODE, " HASUNICODE"},     {HASINTEGER, " HASINTEGER"},
    {HASREAL, " HASREAL"},           {HASCOMPLEX, " HASCOMPLEX"},
    {HASQUATERNION, " HASQUATERNION"}, {HASOCTONION, " HASOCTONION"},
    {HASFUNCTION, " HASFUNCTION"},   {ISSCALAR, " ISSCALAR"},
    {ISONEELEMENT, " ISONEELEMENT"}, {ISVECTOR, " ISVECTOR"},
    {ISARRAY, " ISARRAY"},           {ISSTRUCTURE, " ISSTRUCTURE"},
    {ISEMPTY, " ISEMPTY"},           {HASFILE, " HASFILE"},
    {ISPROBABLE, " ISPROBABLE"},     {SAMERANK, " SAMERANK"},
    {LEFTSCALAR, " LEFTSCALAR"},     {CONDITIONAL, " CONDITIONAL"},
    {ISOPERATOR, " ISOPERATOR"},
};

}  // namespace

// The -777 cannot be confused with a real count, so a missing block stands out in the dump.
long refr(const void *mem) { return mem == nullptr ? -777 : static_cast<long>(block_count(mem)); }

// The header starts two 64-bit words before the data: a block at address 4112 gives 4096.
long refer(const void *mem) {
  if (mem == nullptr) return 0;
  return static_cast<long>(reinterpret_cast<intptr_t>(mem) - 2 * static_cast<intptr_t>(sizeof(int64_t)));
}

// With no flag set, " END" is the only word written, since no table entry can match a zero type.
int detail_type(const char *str, unsigned long type) {
  std::printf(" %s", str);
  if (type == 0) std::fputs(" END", stdout);
  for (const flag_name &f : flag_names) {
    if (!(type & f.flag)) continue;
    std::fputs(f.name, stdout);
    // YES is looked at only under CONDITIONAL, so a cell that has YES alone shows neither word.
    if (f.flag == CONDITIONAL) std::fputs(type & YES ? " YES" : " NO", stdout);
  }
  std::fputc('\n', stdout);
  // A write that failed before the flush leaves only the error flag.
  int flushed = std::fflush(stdout);
  // The error flag is sticky: a failure of earlier output to stdout also gives EOF here, until the
  // flag is cleared.
  return flushed == 0 && !std::ferror(stdout) ? 0 : EOF;
}

int type(unsigned long details) { return detail_type("", details); }

void at(const pointer *point) {
  const pointer &p = *point;
  detail_type("", p.type_details);
  // Ranks below 2, among them the negative ones that mark functions and names, are shown as words.
  if (p.rank >= 2)
    std::printf("rank %d", p.rank);
  else
    std::fputs(rank_name(p.rank), stdout);
  // The rank decides which part of `element` is read: the counts for a function, the depth for
  // anything else.
  if (p.rank == FUNCTION)
    std::printf(" arguments %d, locals %d,", p.element.function.arguments, p.element.function.locals);
  else
    std::printf(" depth %d,", p.element.depth);
  std::printf(" elements %" PRIu32 " ", p.elements);
  // Values list one extent per axis, so a 2 by 3 matrix shows "[ 2 3 ]" and a scalar "[ ]". Names,
  // functions and operators show their text instead, if they have one.
  if (!(p.type_details & (ISVARIABLE | ISADDRESS | ISFUNCTION | ISOPERATOR))) {
    std::fputs(" shape: [ ", stdout);
    if (p.shape_pointer != nullptr && p.rank >= 1)
      for (int32_t j = 0; j < p.rank; ++j) std::printf("%" PRId64 " ", p.shape_pointer[j].Integer.number);
    std::fputs("]\n", stdout);
  } else if (const char *name = cell_text(&p)) {
    std::printf("%s\n", name);
  }
  std::printf("refr(data_pointer) %ld, refr(shape_pointer) %ld", refr(p.data_pointer),
              refr(p.shape_pointer));
  // An END cell gets its shape count a second time, with NONE in place of -777.
  if (p.type_details == 0) {
    if (p.shape_pointer == nullptr)
      std::fputs(", refr(shape_pointer) NONE\n", stdout);
    else
      std::printf(", refr(shape_pointer) %ld\n", refr(p.shape_pointer));
  }
  // Set around the printing as in dump(); an interrupt that unwinds out of disass skips the reset
  // below.
  PrintOut = 1;
  // Depth 0 with `structured` set gives program text with 17 digits, not the display text that
  // dump() shows.
  disass(stdout, "\n", p, 0, 1);
  PrintOut = 0;
  std::fputs("\n\n", stdout);
  std::fflush(stdout);
}

int DumpAll(pointer, const char *) { return 0; }
