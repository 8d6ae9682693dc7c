#include "printers/remember.h"

#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "printers/disass.h"

namespace {

constexpr int BINDINGS_PER_UNIT = 257;

// The name as a character vector, for the one spelling that holds any byte.
pointer name_text(const char *name) {
  std::size_t n = std::strlen(name);
  pointer p{};
  p.rank = VECTOR;
  p.type_details = ISVECTOR | HASASCII | (n == 1 ? uint32_t{ISONEELEMENT} : 0u);
  p.elements = static_cast<uint32_t>(n);
  p.element.depth = 1;
  p.shape_pointer = vector_shape(static_cast<int64_t>(n));
  try {
    data *d = allocate_records(n);
    for (std::size_t i = 0; i < n; ++i) {
      d[i].Ascii.type = ASCII;
      d[i].Ascii.character = static_cast<uint8_t>(name[i]);
    }
    p.data_pointer = d;
  } catch (...) {
    drop_block(p.shape_pointer);
    throw;
  }
  return p;
}

// The tables hold names without the loader's prefixes, so a name is written
// in the spelling that reads back to exactly its text in the global table:
// framed by 0x02 and 0x03, which the loader takes as a bare name; a name
// that itself begins with a prefix byte gets a `_` in front inside the
// frame, since the loader strips one prefix from a framed name too. A name
// holding 0x03 cannot be framed and is written as a text taken by AT.
//
// A bound name shadows the instruction of the same spelling for the loader;
// when SET or AT is itself among the names, "::" keeps them instructions.
void name_line(FILE *stream, const char *name, bool shadowed) {
  const char *force = shadowed ? "::" : "";
  if (std::strchr(name, '\x03') != nullptr) {
    pointer text = name_text(name);
    try {
      disass(stream, "", text, 0, 1);
    } catch (...) {
      dereferencepoint(&text);
      throw;
    }
    dereferencepoint(&text);
    std::fprintf(stream, " %sAT %sSET\n", force, force);
    return;
  }
  bool prefixed = std::strchr("$%._", name[0]) != nullptr;
  std::fprintf(stream, " @\x02%s%s\x03 %sSET\n", prefixed ? "_" : "", name, force);
}

// The cells a name line makes: the address, or the text and AT; then SET.
uint32_t name_cells(const char *name) { return std::strchr(name, '\x03') != nullptr ? 3 : 2; }

// `cells`: those of the unit being written, which the value may end and
// go on past; the name line follows the value in its last unit.
void binding(FILE *stream, const symbols *node, bool shadowed, uint32_t &cells) {
  uint32_t name = name_cells(node->name);
  PrintOut = 1;
  program_value(stream, *node->address, cells, name);
  PrintOut = 0;
  name_line(stream, node->name, shadowed);
  cells += name;
}

// `cells`: those of the unit being written, which goes on from one scope to
// the next.
void remember_table(FILE *stream, const symbols *table, bool shadowed, uint32_t &cells) {
  int counter = 0;
  uint32_t slots = table_slots(table);
  for (uint32_t i = 0; i < slots; ++i)
    for (const symbols *node = &table[i]; node != nullptr && node->name[0] != 0;
         node = node->right) {
      // A binding never given a value has no value text; leaving it out
      // reads back the same, as any later use of the name binds it again.
      if (node->address == nullptr || node->address->type_details == 0) continue;
      uint32_t need = program_cells(*node->address) + name_cells(node->name);
      if (cells > 0 && cells + need > UNIT_CELLS) {
        std::fputs(".\n", stream);
        cells = 0;
        counter = 0;
      }
      binding(stream, node, shadowed, cells);
      if (++counter == BINDINGS_PER_UNIT) {
        std::fputs(".\n", stream);
        counter = 0;
        cells = 0;
      }
    }
}

}  // namespace

bool remember(FILE *stream, symtabs *scope) {
  bool shadowed = checkmeaning(scope, "SET") != nullptr || checkmeaning(scope, "AT") != nullptr;
  uint32_t cells = 0;
  for (const symtabs *s = scope; s != nullptr; s = s->previous_table)
    if (s->symbol_table != nullptr) remember_table(stream, s->symbol_table, shadowed, cells);
  std::fputs(".\n", stream);
  return std::fflush(stream) == 0 && !std::ferror(stream);
}
