// The stack instructions: they drop, copy, exchange, count, mark and gather
// the values of the current frame, never a caller's values below it. The
// class prelude has checked their values, but DUPLICATE's, which it checks
// itself.
#include "machine/stack.h"

#include <algorithm>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "machine/classes.h"

namespace {

bool is_mark(const pointer *p) {
  return p->rank == OPERATOR && p->element.operator_.verb == MARK;
}

// The nearest mark at or above the subframe, or none.
pointer *nearest_mark(const run &r) {
  for (pointer *p = live_top; p >= r.subframe; --p)
    if (is_mark(p)) return p;
  return nullptr;
}

void pop_all_above(const pointer *floor) {
  while (live_top > floor) pop_top();
}

outcome push_integer(run &r, int64_t n) {
  if (!push_room(r)) return outcome::failed;
  // Made before the push, so that a failed allocation leaves the stack as
  // it was.
  data e{};
  e.Integer.type = INTEGER;
  e.Integer.number = n;
  live_top[1] = make_scalar(e);
  ++live_top;
  return outcome::timed;
}

outcome clear(run &r) {
  pop_all_above(r.subframe - 1);
  return outcome::timed;
}

outcome discard(run &r) {
  if (live_top >= r.subframe) pop_all_above(live_top - 1);
  return outcome::timed;
}

outcome right(run &r) {
  if (arguments_present(r) < 2) return outcome::timed;
  dereferencepoint(live_top - 1);
  live_top[-1] = *live_top;
  *live_top = pointer{};
  --live_top;
  return outcome::timed;
}

outcome swap(run &r) {
  if (arguments_present(r) >= 2) std::swap(live_top[-1], live_top[0]);
  return outcome::timed;
}

// Checks its own argument: one value there.
[[gnu::noinline]] outcome duplicate_any(run &r) {
  if (live_top < r.subframe) [[unlikely]] {
    outcome o;
    if (!full_prelude(r, DUPLICATE, o)) return o;
  }
  if (!push_room(r)) return outcome::failed;
  if (live_top->type_details == 0)
    return fail(r, errors::no_meaning_yet);  // an unset cell is no value
  live_top[1] = live_top[0];
  ++live_top;
  // Counted through the original, whose words are in memory already.
  machine_referencepoint(live_top - 1);
  return outcome::timed;
}

// A value that owns its blocks alone, room above it, is copied here with
// no call that would need a frame; anything else goes the whole way.
outcome duplicate(run &r) {
  pointer *t = live_top;
  if (t < r.subframe || t > stacktop || t->type_details == 0 || !walkers::plain_value(t))
      [[unlikely]]
    return duplicate_any(r);
  t[1] = t[0];
  live_top = t + 1;
  machine_referencepoint(t);
  return outcome::timed;
}

outcome mark(run &r) {
  if (!push_room(r)) return outcome::failed;
  ++live_top;
  *live_top = *r.cell;
  referencepoint(live_top);
  return outcome::timed;
}

outcome countstack(run &r) { return push_integer(r, arguments_present(r)); }

outcome counttomark(run &r) {
  pointer *m = nearest_mark(r);
  return push_integer(r, live_top - (m != nullptr ? m : r.subframe - 1));
}

outcome cleartomark(run &r) {
  while (live_top >= r.subframe && !is_mark(live_top)) pop_all_above(live_top - 1);
  return outcome::timed;
}

outcome wipe(run &r) {
  hashwipe(r.variables->symbol_table);
  return outcome::timed;
}

// The kind a collected value adds towards COMPLEXED: its element kind's
// HAS flag (a file's among them), or a bit of its own for a nested value.
constexpr uint32_t NESTED_KIND = 1;

// Gathers the n values first .. live_top into one vector in `first`'s cell.
// Everything that can fail is checked or allocated before the first value
// is changed, so an error leaves the stack as it was.
outcome gather(run &r, pointer *first, uint32_t n) {
  uint32_t has = 0, kinds = 0;
  int16_t depth = 0;
  int levels = 1;
  bool structured = false;
  for (pointer *p = first; p <= live_top; ++p) {
    if (p->type_details == 0) return fail(r, errors::no_meaning_yet);
    // Addresses, functions and instruction cells have no element to give.
    if (p->rank < 0) return fail(r, errors::implementation_restriction);
    if (p->rank == SCALAR && p->data_pointer == nullptr)
      return fail(r, errors::implementation_restriction);
    has |= p->type_details & HAS;
    // An array goes into a cell of its own, a level down; a scalar's
    // record brings what it brings.
    levels = std::max(levels, p->rank > SCALAR ? levels_of(*p) + 1
                                               : record_levels(*static_cast<data *>(p->data_pointer)));
    if (p->rank > SCALAR || (p->type_details & STRUCTURED)) {
      // An enclosed scalar nests like an array, so the vector must walk it;
      // its record, not the scalar, is the vector's member.
      structured = true;
      kinds |= NESTED_KIND;
      const pointer *member =
          p->rank > SCALAR ? p : nested(*static_cast<const data *>(p->data_pointer));
      if (member != nullptr) depth = std::max(depth, member->element.depth);
    } else {
      kinds |= p->type_details & HAS;
    }
  }
  if (depth >= MAX_DEPTH || levels > MAX_DEPTH)
    return fail(r, errors::implementation_restriction);

  data *shape = nullptr, *elements = nullptr;
  pointer **cells = nullptr;
  uint32_t made = 0;
  int number = 0;
  int value = recover(
      [&] {
        shape = vector_shape(n);
        elements = allocate_records(n);
        cells = static_cast<pointer **>(allocate_block(n * sizeof(pointer *)));
        for (uint32_t i = 0; i < n; ++i)
          if (first[i].rank > SCALAR) cells[i] = allocate_cells(1), ++made;
      },
      &number);
  if (value != 0) {
    // 27 is reported already; give back what was made and unwind on.
    if (cells != nullptr) {
      for (uint32_t i = 0; i < n && made > 0; ++i)
        if (cells[i] != nullptr) drop_block(cells[i]), --made;
      drop_block(cells);
    }
    if (elements != nullptr) drop_block(elements);
    if (shape != nullptr) drop_block(shape);
    unwind_to_recovery(value, number);
  }

  for (uint32_t i = 0; i < n; ++i) {
    pointer *p = first + i;
    data *e = elements + i;
    if (p->rank > SCALAR) {
      // The cell moves into the vector with the references it holds.
      *cells[i] = *p;
      e->Subarray.type = SUBARRAY;
      e->Subarray.pointer = cells[i];
    } else {
      std::memcpy(static_cast<void *>(e), p->data_pointer, sizeof *e);
      int32_t t = record_type(e);
      // The walkers count the name of a plain element on a scalar only, so
      // in the vector the copy keeps the name only when it is never freed.
      bool plain = t >= static_cast<int32_t>(ASCII) && t <= static_cast<int32_t>(COMPLEX);
      if (plain && e->Filler.name_pointer != nullptr &&
          block_count(e->Filler.name_pointer) >= 0) {
        e->Filler.name_pointer = nullptr;
        e->Filler.subdetail = static_cast<uint16_t>(e->Filler.subdetail & ~(NAMED | FIXED));
      }
      referencedataelems(e, 1);
      dereferencepoint(p);
    }
  }
  drop_block(cells);

  for (pointer *p = first + 1; p <= live_top; ++p) *p = pointer{};
  live_top = first;
  *first = pointer{};
  first->rank = VECTOR;
  first->type_details = ISVECTOR | has | (structured ? STRUCTURED | ISSTRUCTURE : 0u) |
                        ((kinds & (kinds - 1)) != 0 ? COMPLEXED : 0u);
  first->shape_pointer = shape;
  first->element.depth = static_cast<int16_t>(depth + 1);
  first->element.levels = static_cast<int16_t>(levels);
  first->elements = n;
  first->data_pointer = elements;
  return outcome::timed;
}

outcome collect(run &r) {
  pointer *m = nearest_mark(r);
  if (m == nullptr) {
    if (r.cell->element.operator_.adverb == MARK) return fail(r, errors::mark_not_found);
    int64_t n = arguments_present(r);
    if (n <= 1) return outcome::timed;
    return gather(r, r.subframe, static_cast<uint32_t>(n));
  }
  int64_t n = live_top - m;
  if (n >= 2) {
    // The values above the mark are checked and gathered first; the mark's
    // cell then takes the vector.
    pointer *values = m + 1;
    pointer mark_cell = *m;
    outcome o = gather(r, values, static_cast<uint32_t>(n));
    if (o != outcome::timed) return o;
    dereferencepoint(&mark_cell);
    *m = *values;
    *values = pointer{};
    live_top = m;
    return o;
  }
  if (n == 1) {
    dereferencepoint(m);
    *m = *live_top;
    *live_top = pointer{};
    live_top = m;
    return outcome::timed;
  }
  data *shape = vector_shape(0);
  dereferencepoint(m);
  *m = pointer{};
  m->rank = VECTOR;
  m->type_details = ISVECTOR | ISEMPTY;
  m->shape_pointer = shape;
  return outcome::timed;
}

}  // namespace

void install_stack_handlers(handler *table) {
  table[CLEAR] = clear;
  table[DISCARD] = discard;
  table[RIGHT] = right;
  table[SWAP] = swap;
  table[MARK] = mark;
  table[COLLECT] = collect;
  table[COUNTSTACK] = countstack;
  table[COUNTTOMARK] = counttomark;
  table[CLEARTOMARK] = cleartomark;
  table[WIPE] = wipe;
  table[DUPLICATE] = duplicate;
  checks_its_own(DUPLICATE);
  // DIP and DEEP run functions (see applying); PEEK and POKE are not
  // carried out: they keep the table's 993.
}
