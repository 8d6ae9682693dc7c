#include "loader/mnemonics.h"

#include "foundation/blocks.h"
#include "loader/loader.h"

char oper(pointer **at, symtabs *, const char *source, uint16_t op) {
  pointer *cell = *at;
  *cell = pointer{};
  cell->rank = OPERATOR;
  cell->type_details = ISOPERATOR;
  cell->shape_pointer = reinterpret_cast<data *>(stringdup(source));
  cell->element.operator_.verb = op;
  tamrin_op = 0;
  advance_pc();
  *at = pc;
  return 1;
}
