// EACH: one nested run of the function per element, on the one stack slot
// the array stood in, so that EACH needs the stack room of one call only.
// What no run owns (the array, the result block) is held here and released
// here when an unwind passes.
#include "arrays/each.h"

#include <algorithm>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/calls.h"
#include "machine/control.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"

namespace applied {

namespace {

void pop_to(pointer *floor) {
  while (live_top > floor) pop_top();
}

}  // namespace

pointer empty_vector() {
  data *shape = vector_shape(0);
  pointer p{};
  p.rank = VECTOR;
  p.type_details = ISVECTOR | ISEMPTY;
  p.shape_pointer = shape;
  return p;
}

namespace {

// Leaves exactly one value in `slot`: the top the run left, or an empty
// vector when it left nothing (or only an unset local). The run's other
// leftovers above the slot (locals of a failed run, surplus values) are
// its own and are released; nothing below the slot is touched.
void settle(pointer *slot, pointer *pc) {
  if (live_top == slot && slot->type_details != 0) return;  // one value, in place
  if (live_top < slot - 1) refuse(errors::impossible_case, pc);
  if (live_top >= slot && live_top->type_details != 0) {
    pointer result = *live_top;
    *live_top = pointer{};
    --live_top;
    pop_to(slot - 1);
    *++live_top = result;
    return;
  }
  pop_to(slot - 1);
  pointer empty = empty_vector();
  *++live_top = empty;
}

// Result elements carry no names. A file's name is the file's own and
// stays.
void unname(data &e) {
  switch (record_type(&e)) {
    case ASCII:
    case UNI_CODE:
    case INTEGER:
    case REAL:
    case COMPLEX:
    case OCTONION:
    case SUBARRAY:
      e.Filler.name_pointer = nullptr;
      e.Filler.subdetail &= static_cast<uint16_t>(~(NAMED | FIXED));
      return;
    case QUATERNION:
      e.Quaternion.subdetail &= static_cast<uint16_t>(~(NAMED | FIXED));
      return;
    default:
      return;
  }
}

}  // namespace

[[noreturn]] void refuse(int number, pointer *pc) {
  exception(number, &live_top, pc);
  unwind_to_recovery(-1, number);
}

int16_t simple_depth(const pointer &source) {
  if (!(source.type_details & STRUCTURED)) return source.element.depth;
  return source.rank > 0 ? 1 : 0;
}

runner::runner(const pointer *function, symtabs *variables, pointer *pc, pointer *quads,
               uint32_t level, uint32_t this_processor)
    : body_(static_cast<pointer *>(function->data_pointer)),
      locals_(function->element.function.locals),
      scope_(variables),
      pc_(pc),
      made_{body_ + 1, variables, nullptr, nullptr, quads, level + 1, this_processor, body_,
            -1, false, false, 0} {
  made_.header = body_;
  made_.body = body_;
  made_.owns_frame = true;
  made_.locals = locals_;
  // Every run of one EACH or MASK works in the function's own table, so its
  // local names keep their values from one run to the next.
  symtabs *kept = body_[function->elements - 1].Named_Union.ConText;
  if (kept == nullptr || kept->symbol_table == nullptr) return;
  bool counted = variables->refcounter >= 0;
  scope_ = pushtable(variables, kept->symbol_table);
  made_.variables = scope_;
  // A new scope starts entered once more than it was entered.
  pops_ = scope_ != variables ? 2 : counted ? 1 : 0;
}

runner::~runner() {
  while (pops_ > 0) {
    --pops_;
    recover([this] { scope_ = popsymtabs(scope_); });
  }
}

void runner::run(pointer *slot) {
  pointer *top = slot;
  if (locals_ > 0) {
    if (slot + locals_ > stacktop) refuse(errors::stack_full, pc_);
    slot[locals_] = *slot;
    for (uint16_t i = 0; i < locals_; ++i) {
      slot[i] = pointer{};
      slot[i].rank = VARIABLE;
    }
    top = slot + locals_;
    live_top = top;
  }
  ::run r = made_;
  r.frame = slot;
  r.subframe = slot + locals_;
  machine(r, top);
  settle(slot, pc_);
}

void results::take(pointer *slot, pointer *pc, data **spare) {
  pointer &r = *slot;
  if (r.rank < 0) refuse(errors::implementation_restriction, pc);
  uint32_t flags = r.type_details;
  data &out = records[taken];
  if (r.rank >= 1 || r.data_pointer == nullptr || enclosing) {
    int brought = levels_of(r) + 1;
    if (brought > MAX_DEPTH) refuse(errors::implementation_restriction, pc);
    levels = std::max<int16_t>(levels, static_cast<int16_t>(brought));
    pointer *box = allocate_cells(1);
    *box = r;
    r = pointer{};
    live_top = slot - 1;
    out = data{};
    out.Subarray.type = SUBARRAY;
    out.Subarray.pointer = box;
    depth = std::max<int16_t>(depth, static_cast<int16_t>(box->element.depth + 1));
    deepest = std::max(deepest, box->element.depth);
    boxed = true;
  } else {
    auto *block = static_cast<data *>(r.data_pointer);
    const data &e = *block;
    const int32_t t = record_type(&e);
    if (t == SUBARRAY && e.Subarray.pointer != nullptr) {
      // An enclosed scalar gives its nested value.
      int16_t inner = static_cast<const pointer *>(e.Subarray.pointer)->element.depth;
      if (inner >= MAX_DEPTH) refuse(errors::implementation_restriction, pc);
      depth = std::max<int16_t>(depth, static_cast<int16_t>(inner + 1));
      deepest = std::max(deepest, inner);
      boxed = true;
    }
    if (flags & (STRUCTURED | HASFILE)) {
      int brought = record_levels(e);
      if (brought > MAX_DEPTH) refuse(errors::implementation_restriction, pc);
      levels = std::max<int16_t>(levels, static_cast<int16_t>(brought));
    }
    bool named = (e.Filler.subdetail & NAMED) && record_type(&e) != QUATERNION &&
                 e.Filler.name_pointer != nullptr;
    // The element is copied into its record and unnamed there: a copy on
    // the side, changed and copied again, would be read back whole before
    // its changed words had reached memory.
    out = e;
    unname(out);
    if (spare != nullptr && *spare == nullptr && !named && r.shape_pointer == nullptr &&
        block_count(block) == 1) {
      // The element moves with what it holds; the block is free for the
      // next argument.
      r = pointer{};
      live_top = slot - 1;
      *block = data{};
      *spare = block;
    } else {
      referencedataelems(&out, 1);
      pointer old = r;
      r = pointer{};
      live_top = slot - 1;
      dereferencepoint(&old);
    }
  }
  kinds |= flags;
  ++taken;
}

int16_t results::depth_of(const pointer &result) const {
  return is_atom(result) ? depth_over(result, deepest) : depth;
}

uint32_t results::flags(uint32_t source, uint32_t n) const {
  // Whether the array is nested, and what it holds, its results say.
  uint32_t f = source & ~(COMPLEXED | KIND_FLAGS | HASFILE | STRUCTURED | ISSTRUCTURE);
  f |= kinds & ~AXIS_FLAGS;
  if (boxed) f |= STRUCTURED | ISSTRUCTURE;
  return result_flags(f, n);
}

void results::release() {
  if (records == nullptr) return;
  recover([this] { dereferencedataelems(records, taken); });
  drop_block(records);
  records = nullptr;
  taken = 0;
}

}  // namespace applied

namespace {

// Places in `slot`, as the live top, the argument made of element `e` of
// A: a nested element's own value, or a scalar holding a copy of the
// element in a block of its own (`spare`, when there is one). Either takes
// its own references. The scalar's flags announce its kind alone.
void place_argument(pointer *slot, const data &e, bool structured, pointer *pc, data *&spare) {
  int32_t t = record_type(&e);
  if (t == SUBARRAY) {
    const auto *nested = static_cast<const pointer *>(e.Subarray.pointer);
    if (nested == nullptr) applied::refuse(errors::implementation_restriction, pc);
    *slot = *nested;
    live_top = slot;
    referencepoint(slot);
    return;
  }
  bool simple = t >= int32_t{ASCII} && t <= int32_t{OCTONION};
  if (!simple && (structured || t != HANDLE))
    applied::refuse(errors::implementation_restriction, pc);
  data *d = spare != nullptr ? spare : allocate_records(1);
  spare = nullptr;
  *d = e;
  if (t != HANDLE && t != QUATERNION) {
    // Names in an array's elements are not counted; the argument has none.
    d->Filler.name_pointer = nullptr;
    d->Filler.subdetail &= static_cast<uint16_t>(~(NAMED | FIXED));
  }
  slot->rank = SCALAR;
  slot->type_details = ISSCALAR | record_flag(*d);
  slot->shape_pointer = nullptr;
  slot->element.depth = 0;
  slot->elements = 1;
  slot->Named_Union.ConTinue = nullptr;
  slot->data_pointer = d;
  live_top = slot;
  if (holds_blocks(*d)) {
    slot->element.levels = static_cast<int16_t>(record_levels(*d));
    referencedataelems(d, 1);
    // A file keeps its name, which a scalar holds once more than an element.
    enter_scalar(*slot);
  }
}

// The array being worked on and the results so far, while they are off the
// stack. When the result is not made they are released with what the runs
// left above A's slot, and the slot holds an empty vector: A is consumed.
struct each_state {
  pointer *slot;
  pointer a;
  bool in_place;
  applied::results out;
  data *spare = nullptr;  // an argument block to use again
  bool made = false;

  ~each_state() {
    if (spare != nullptr) drop_block(spare);
    if (made) return;
    recover([this] {
      while (live_top >= slot) pop_top();
    });
    if (in_place) {
      // The records are all live: results, originals, and the one whose
      // element went to the interrupted run, cleared.
      out.taken = a.elements;
      out.release();
      a.data_pointer = nullptr;
    } else {
      out.release();
    }
    recover([this] { dereferencepoint(&a); });
    recover([this] {
      pointer empty = applied::empty_vector();
      *slot = empty;
      live_top = slot;
    });
  }
};

}  // namespace

// Flattened: the run of one element and the taking of its result are the
// body of the loop, not calls from it.
[[gnu::flatten]] pointer *monadiceach(const pointer *function, symtabs *variables, pointer *,
                                      pointer *, pointer *sp, pointer *pc, pointer *quads,
                                      uint32_t level, uint32_t this_processor) {
  const uint32_t n = sp->elements;
  auto *source = static_cast<data *>(sp->data_pointer);
  if (n == 0 || source == nullptr) return sp;  // no element, nothing to run

  applied::runner f(function, variables, pc, quads, level, this_processor);
  const bool in_place = sp->rank >= 1 && block_count(source) == 1;
  data *records = in_place ? source : allocate_records(n);
  each_state s{sp, *sp, in_place, {}};
  s.out.records = records;
  *sp = pointer{};
  live_top = sp - 1;
  s.out.depth = applied::simple_depth(s.a);
  s.out.enclosing = is_atom(s.a);
  const bool structured = (s.a.type_details & STRUCTURED) != 0;

  for (uint32_t i = 0; i < n; ++i) {
    poll_signals();
    place_argument(sp, source[i], structured, pc, s.spare);
    if (s.in_place) {
      // The argument holds the element now; its record gives up its own.
      if (holds_blocks(source[i])) dereferencedataelems(&source[i], 1);
      source[i] = data{};
      source[i].Integer.type = INTEGER;
    }
    f.run(sp);
    s.out.take(sp, pc, &s.spare);
  }

  pointer result = s.a;
  result.data_pointer = s.out.records;
  result.type_details = s.out.flags(s.a.type_details, n);
  result.element.depth = s.out.depth_of(result);
  set_levels(result, s.out.levels);
  if (!s.in_place) {
    // The result has A's shape; A's hold on its old elements goes.
    s.a.shape_pointer = nullptr;
    dereferencepoint(&s.a);
  }
  // The result of a scalar is a scalar again, of an element that holds
  // what an element holds.
  enter_scalar(result);
  s.made = true;
  *sp = result;
  live_top = sp;
  operations += n;
  return sp;
}

namespace {

// The checks of EACH, then the runs.
outcome each_instruction(run &r) {
  pointer *f = live_top;
  pointer *a = live_top - 1;
  if ((f->type_details | a->type_details) & ISEMPTY) {
    pop_top();
    return outcome::timed;
  }
  if (f->type_details == 0 || a->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (!runnable(f)) return fail(r, errors::each_not_function);
  const int16_t valence = f->element.function.arguments;
  if (valence != 1 && valence != 2) return fail(r, errors::each_valence);
  // Addresses, functions and instruction cells have no elements.
  if (a->rank < 0) return fail(r, errors::implementation_restriction);
  restore_before_running(r);
  held_function held{take_top()};
  // A dyadic function is taken and nothing else is done.
  if (valence == 1)
    live_top = monadiceach(&held.cell, r.variables, r.frame, r.subframe, live_top, r.cell, r.quads,
                           r.level + 1, r.this_processor);
  return outcome::timed;
}

}  // namespace

void install_each_handlers(handler *table) { table[EACH] = each_instruction; }
