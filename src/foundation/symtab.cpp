// Symbol tables, chains of nodes, and the scopes that chain tables.
#include "foundation/symtab.h"

#include <cstdio>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"

const uint8_t rand8[256] = {
    131, 127, 112, 67,  241, 22,  74,  191, 121, 220, 205, 130, 162, 152, 139, 44,
    237, 249, 50,  87,  137, 36,  54,  202, 156, 113, 145, 136, 254, 15,  7,   110,
    82,  132, 184, 134, 128, 27,  31,  11,  72,  12,  5,   122, 99,  142, 159, 154,
    89,  124, 55,  203, 13,  195, 83,  210, 91,  84,  255, 193, 58,  148, 126, 86,
    179, 138, 192, 143, 26,  30,  185, 120, 246, 68,  151, 80,  140, 242, 176, 70,
    114, 201, 173, 232, 71,  4,   155, 209, 163, 92,  97,  189, 129, 119, 64,  248,
    60,  240, 211, 66,  125, 197, 45,  216, 160, 96,  161, 77,  81,  228, 186, 244,
    65,  178, 194, 42,  3,   208, 164, 167, 105, 25,  213, 118, 117, 214, 146, 123,
    20,  9,   188, 238, 230, 10,  190, 111, 247, 23,  175, 38,  206, 174, 59,  0,
    37,  231, 40,  168, 165, 109, 251, 46,  243, 85,  225, 106, 171, 239, 212, 234,
    235, 48,  217, 73,  166, 200, 104, 252, 75,  229, 39,  250, 116, 24,  52,  135,
    57,  88,  62,  215, 150, 157, 8,   33,  226, 69,  182, 29,  141, 183, 227, 187,
    253, 180, 47,  103, 28,  102, 19,  43,  78,  35,  51,  147, 34,  221, 153, 233,
    90,  177, 98,  198, 245, 16,  41,  204, 172, 61,  144, 63,  207, 94,  101, 2,
    17,  158, 6,   18,  32,  115, 133, 49,  224, 21,  170, 169, 76,  1,   108, 236,
    149, 223, 199, 53,  222, 219, 218, 56,  79,  181, 107, 95,  100, 93,  14,  196,
};

pointer quads[MAXCONTEXTS][NUMOFQUADS];

namespace {

// Their counts live beside the blocks' own, so that a value cell pointing
// here is counted like any other, and never freed.
struct registration {
  registration() { register_static_cells(&quads[0][0], sizeof quads / sizeof(pointer)); }
} registered;

}  // namespace

char empty_name[] = "";
symbols fixedsyms[NUMOFQUADS] = {
    {empty_name, nullptr, nullptr, 0}, {empty_name, nullptr, nullptr, 0},
    {empty_name, nullptr, nullptr, 0}, {empty_name, nullptr, nullptr, 0},
    {empty_name, nullptr, nullptr, 0}, {empty_name, nullptr, nullptr, 0},
    {empty_name, nullptr, nullptr, 0}, {empty_name, nullptr, nullptr, 0},
};

namespace {

bool is_free(const symbols *node) { return node->name == empty_name || node->name[0] == 0; }

void drop_name(char *&name) {
  if (name != nullptr && name != empty_name) drop_block(name);
  name = empty_name;
}

// A value cell that outlives its binding (a loaded name cell still holds
// it) is left unset, so that reading it is an unset variable, not a read of
// blocks it no longer owns.
void release_value_cell(pointer *&cell) {
  if (cell == nullptr) return;
  dereferencepoint(cell);
  if (!drop_block(cell)) {
    *cell = pointer{};
    cell->rank = ADDRESS;
    mark_unbound(cell);
  }
  cell = nullptr;
}

int fixed_slot(const char *name) {
  if (stringcmp(name, "#IO")) return QUADIO;
  if (stringcmp(name, "#CT")) return QUADCT;
  return -1;
}

// The fixed symbols are found from every table. A binding lookup hands the
// slot its name; every lookup pins the cell and checks #CT.
symbols *fixed_symbol(int slot, char *counted_name) {
  symbols &f = fixedsyms[slot];
  if (counted_name != nullptr) {
    take_block(counted_name);
    drop_name(f.name);
    f.name = counted_name;
  }
  if (f.name == empty_name) {
    // Found before any binding named it: the slot still shows its name, as
    // a permanent text the cells that refer to it may count.
    static char *spelled[NUMOFQUADS] = {};
    if (spelled[slot] == nullptr) {
      spelled[slot] = stringdup(slot == QUADIO ? "#IO" : "#CT");
      make_permanent(spelled[slot]);
    }
    f.name = spelled[slot];
  }
  pointer *cell = &quads[0][slot];
  f.address = cell;
  set_block_count(cell, PINNED_COUNT);
  if (slot == QUADCT) {
    const data *first = static_cast<const data *>(cell->data_pointer);
    if (first == nullptr || record_type(first) == OCTONION) {
      std::fputs(texts::tolerance_unspecified, stderr);
    } else if (record_type(first) == INTEGER &&
               !(cell->type_details & (ISSCALAR | ISONEELEMENT))) {
      cell->type_details |= COMPLEXED;
    }
  }
  return &f;
}

symbols *find_in_chain(symbols *node, const char *name) {
  for (; node != nullptr && !is_free(node); node = node->right)
    if (std::strcmp(node->name, name) == 0) return node;
  return nullptr;
}

symbols *slot_of(symbols *table, const char *name) {
  return table_is_small(table) ? &table[small_hash(name)] : &table[large_hash(name)];
}

symbols *lookup(symbols *table, const char *name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  int slot = fixed_slot(name);
  if (slot >= 0) return fixed_symbol(slot, nullptr);
  return find_in_chain(slot_of(table, name), name);
}

symbols *bind(symbols *table, char *name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  int slot = fixed_slot(name);
  if (slot >= 0) return fixed_symbol(slot, name);
  symbols *head = slot_of(table, name);
  if (symbols *found = find_in_chain(head, name)) {
    drop_block(name);
    return found;
  }
  symbols *end = head;
  while (!is_free(end)) end = end->right;
  uint16_t type = table_is_small(table) ? 4 : 0;
  // Both blocks are made before the node changes, so a failure binds nothing.
  symbols *node = static_cast<symbols *>(allocate_block(sizeof(symbols)));
  pointer *cell;
  try {
    cell = allocate_cells(1);
  } catch (...) {
    drop_block(node);
    throw;
  }
  node->name = empty_name;
  node->type = type;
  cell->rank = ADDRESS;
  take_block(name);
  end->name = name;
  end->address = cell;
  end->right = node;
  end->type = type;
  return end;
}

symbols *make_table(uint32_t slots, uint16_t type) {
  symbols *t = static_cast<symbols *>(allocate_block(slots * sizeof(symbols)));
  for (uint32_t i = 0; i < slots; ++i) t[i] = symbols{empty_name, nullptr, nullptr, type};
  return t;
}

}  // namespace

uint32_t large_hash(const char *name) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(name);
  unsigned h1 = b[0], h2 = (b[0] + 1u) & 0xffu;
  const unsigned char *p = b + 1;
  for (;; ++p) {
    h1 = rand8[h1 ^ *p];
    h2 = rand8[h2 ^ *p];
    if (*p == 0) break;
  }
  return h1 * 256u + h2;
}

uint8_t small_hash(const char *name) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(name);
  unsigned h = b[0];
  for (const unsigned char *p = b + 1;; ++p) {
    h = rand8[h ^ *p];
    if (*p == 0) break;
  }
  return static_cast<uint8_t>(h);
}

uint32_t table_slots(const symbols *table) {
  return table_is_small(table) ? SMALL_TABLE_SLOTS : LARGE_TABLE_SLOTS;
}

symbols *makehashtab() { return make_table(LARGE_TABLE_SLOTS, 0); }
symbols *makesmallhashtab() { return make_table(SMALL_TABLE_SLOTS, 4); }

symtabs *makemeaning(symbols *table) {
  symtabs *s = static_cast<symtabs *>(allocate_block(2 * sizeof(symtabs)));
  s[0] = symtabs{table, -1, nullptr, &s[0], &s[0]};
  s[1] = symtabs{table, -1, nullptr, nullptr, &s[1]};
  return s;
}

symbols *hashtab(symbols *table, char *name) { return bind(table, name); }
symbols *smallhashtab(symbols *table, char *name) { return bind(table, name); }
symbols *checkhash(symbols *table, const char *name) { return lookup(table, name); }
symbols *checksmallhash(symbols *table, const char *name) { return lookup(table, name); }

symbols *getsymandtab(symtabs *scope, const char *name, symbols **table, symbols *limit) {
  symbols *searched = nullptr;
  for (symtabs *s = scope; s != nullptr; s = s->previous_table) {
    if (s->symbol_table != nullptr) {
      searched = s->symbol_table;
      if (table) *table = searched;
      if (symbols *found = lookup(s->symbol_table, name)) return found;
      if (s->symbol_table == limit) return nullptr;
    }
  }
  if (table) *table = searched;
  return nullptr;
}

symbols *checkmeaning(symtabs *scope, const char *name) {
  symbols *table;
  return getsymandtab(scope, name, &table, scope->basic_symtab->symbol_table);
}

symbols *checksym_until(symtabs *scope, const char *name, symbols *limit) {
  symbols *table;
  return getsymandtab(scope, name, &table, limit);
}

symbols *meaning(symtabs *scope, char *name, symbols **table) {
  *table = nullptr;
  symbols *found = getsymandtab(scope, name, table, scope->basic_symtab->symbol_table);
  if (found != nullptr) return found;
  *table = scope->symbol_table;
  return bind(scope->symbol_table, name);
}

namespace {
bool is_global_table(const symtabs *scope, const symbols *table) {
  return scope->basic_symtab != nullptr && table == scope->basic_symtab->symbol_table;
}
}  // namespace

symtabs *pushtable(symtabs *scope, symbols *table) {
  if (scope->symbol_table == table) {
    if (scope->refcounter >= 0) ++scope->refcounter;
    return scope;
  }
  symtabs *inner = static_cast<symtabs *>(allocate_block(sizeof(symtabs)));
  *inner = symtabs{table, 1, scope, nullptr, scope->basic_symtab};
  // A scope holds its table, so that the table outlives every scope that
  // may still search it.
  if (table != nullptr && !is_global_table(scope, table)) take_block(table);
  scope->next_table = inner;
  return inner;
}

void drop_scope(symtabs *scope) {
  if (scope == nullptr) return;
  if (block_count(scope) == 1 && scope->refcounter >= 0) {
    symbols *table = scope->symbol_table;
    scope->symbol_table = nullptr;
    // The last holder of a table wipes it; a global table is never wiped.
    if (table != nullptr && !is_global_table(scope, table)) {
      if (block_count(table) == 1) hashwipe(table);
      drop_block(table);
    }
  }
  drop_block(scope);
}

// A function's local scope owns its small table: the table goes with the
// scope's last count. A global scope and its table never go here.
void release_local_table(symtabs *scope) {
  if (scope == nullptr || scope->refcounter < 0 || block_count(scope) != 1) return;
  symbols *table = scope->symbol_table;
  if (table == nullptr || !table_is_small(table) ||
      table == scope->basic_symtab->symbol_table)
    return;
  scope->symbol_table = nullptr;
  hashwipe(table);
  drop_block(table);
}

namespace {

// What the walkers release of a name or instruction cell: a function's own
// table goes with every release of its FUNCTIONEND, a global table never
// does; then the cell's count on its scope.
void release_cell_scopes(pointer *cell) {
  if (cell->rank == OPERATOR && cell->element.operator_.verb == FUNCTIONEND &&
      cell->data_pointer != nullptr) {
    symbols *table = static_cast<symbols *>(cell->data_pointer);
    if (table_is_small(table)) hashwipe(table);
  } else if (cell->rank == OPERATOR && cell->element.operator_.verb == FUNCTIONEND) {
    release_local_table(cell->Named_Union.ConText);
  }
  if (symtabs *scope = cell->Named_Union.ConText) {
    bool last = block_count(scope) == 1;
    drop_scope(scope);
    if (last) cell->Named_Union.ConText = nullptr;
  }
}

// Installed while the program starts, before any scope can be made.
[[maybe_unused]] const bool scope_rule = (release_scopes = release_cell_scopes, true);

}  // namespace

symtabs *popsymtabs(symtabs *scope) {
  if (scope->refcounter < 0) return scope;  // a global scope is never left
  if (scope->refcounter > 0) {
    --scope->refcounter;
    return scope;
  }
  symtabs *outer = scope->previous_table;
  scope->next_table = nullptr;
  bool last = block_count(scope) == 1;
  drop_scope(scope);
  if (last && outer != nullptr && outer->next_table == scope) outer->next_table = nullptr;
  return outer;
}

symtabs *pushsymtabs(symtabs *a, symtabs *b) {
  if (a != b) a->next_table = b;
  if (b->refcounter >= 0) ++b->refcounter;
  return b;
}

void forgethash(symbols *node) {
  if (node == nullptr || is_free(node)) return;
  release_value_cell(node->address);
  drop_name(node->name);
  if (symbols *next = node->right) {
    node->name = next->name;
    node->address = next->address;
    node->right = next->right;
    drop_block(next);
  }
}

void hashwipe(symbols *table) {
  uint32_t slots = table_slots(table);
  for (uint32_t i = 0; i < slots; ++i) {
    symbols *slot = &table[i];
    symbols *node = slot->right;
    release_value_cell(slot->address);
    drop_name(slot->name);
    slot->right = nullptr;
    while (node != nullptr) {
      symbols *next = node->right;
      release_value_cell(node->address);
      drop_name(node->name);
      drop_block(node);
      node = next;
    }
  }
}

void list_symbols(pointer **top, symbols *table, char c) {
  pointer *v = *top;
  uint32_t slots = table_slots(table);
  for (uint32_t i = 0; i < slots; ++i) {
    for (symbols *n = &table[i]; n != nullptr && !is_free(n); n = n->right) {
      if (n->name[0] != c) continue;
      std::size_t length = std::strlen(n->name);
      uint32_t count = v->elements + 1;
      // The member is built before the vector changes; a failure anywhere
      // releases what was built and leaves the vector as it was.
      pointer *member = allocate_cells(1);
      try {
        member->rank = VECTOR;
        member->type_details = ISVECTOR | HASASCII | (length == 1 ? uint32_t{ISONEELEMENT} : 0u);
        member->element.depth = 1;
        member->elements = static_cast<uint32_t>(length);
        member->shape_pointer = vector_shape(static_cast<int64_t>(length));
        data *chars = allocate_records(length);
        member->data_pointer = chars;
        for (std::size_t k = 0; k < length; ++k) {
          chars[k].Ascii.type = ASCII;
          chars[k].Ascii.character = static_cast<uint8_t>(n->name[k]);
        }
        // This holder's nested counts stay valid in a copy of a shared block.
        v->data_pointer = v->data_pointer == nullptr
                              ? allocate_records(count)
                              : resized(v->data_pointer, count * sizeof(data));
        v->shape_pointer = static_cast<data *>(resized(v->shape_pointer, sizeof(data)));
      } catch (...) {
        dereferencepoint(member);
        drop_block(member);
        throw;
      }
      data *grown = static_cast<data *>(v->data_pointer);
      grown[count - 1] = data{};
      grown[count - 1].Subarray.type = SUBARRAY;
      grown[count - 1].Subarray.pointer = member;
      v->elements = count;
      v->shape_pointer[0].Integer.number = count;
      v->type_details = (v->type_details & ~(ISEMPTY | ISONEELEMENT)) | STRUCTURED |
                        (count == 1 ? uint32_t{ISONEELEMENT} : 0u);
      v->element.depth = 2;
      v->element.levels = 2;
    }
  }
}

int stringcmp(const char *a, const char *b) { return std::strcmp(a, b) == 0 ? 1 : 0; }

int32_t strcomp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (*a != *b || *a == 0)
      return static_cast<int32_t>(static_cast<signed char>(*a)) -
             static_cast<int32_t>(static_cast<unsigned char>(*b));
  }
}
