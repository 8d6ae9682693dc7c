// The reductions. Every check comes before the argument changes, and the
// result is built aside, in blocks of its own, so that an error, an
// interrupt or a failed allocation leaves the argument as it was and
// nothing behind.
//
// The serial folds box each element as a scalar in the two cells above the
// argument and call the dyadic function on them, as the instruction would.
// The accumulator's block holds it alone, so that the function may write
// into it; the pushed element's scratch block is held once more for each
// push, so that the function never writes into it.
#include "arrays/reduce.h"

#include <algorithm>
#include <cstring>

#include "arrays/reduction_loops.h"
#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/statistics.h"
#include "scalar/dyadic.h"
#include "scalar/members.h"

namespace {


[[noreturn]] void refuse(int32_t number, pointer **spp, pointer *pc) {
  exception(number, spp, pc);
  unwind_to_recovery(-1, number);
}

// How a verb folds: from the first element on, or from the last back; and
// whether it refuses an argument holding characters.
struct rule {
  bool known;
  bool from_first;
  bool refuses_characters;
};

rule rule_of(uint16_t verb) {
  switch (verb) {
    case ADD: case AND: case OR: case STRONGAND: case STRONGOR: case STRONGNAND:
    case STRONGNOR:
      return {true, true, true};
    case GREATER:
      return {true, true, false};
    case SUBTRACT: case MULTIPLY: case DIVIDE: case RESIDUE: case POWER: case LOGARITHM:
    case CIRCULAR: case BINOMIAL:
      return {true, false, true};
    case MINIMUM: case MAXIMUM: case IDENTICAL: case NOTIDENTICAL: case LESS: case NOTGREATER:
    case EQUIVALENT: case NOTLESS: case NOTEQUIVALENT:
      return {true, false, false};
    default:  // NAND, NOR and every code that is no dyadic scalar function
      return {false, false, false};
  }
}

// Gives up a result that is not to be: the records from..to - 1 were
// written and may hold their own blocks, the rest are still zero.
void discard(data *result, uint32_t from, uint32_t to) {
  for (uint32_t k = from; k < to; ++k)
    if (record_type(&result[k]) != 0) dereferencedataelems(&result[k], 1);
  drop_block(result);
}

// Element records of arrays own no name; a boxed scalar would.
void unname(data *d) {
  int32_t t = record_type(d);
  if (t < static_cast<int32_t>(ASCII) || t > static_cast<int32_t>(COMPLEX)) return;
  d->Filler.name_pointer = nullptr;
  d->Filler.subdetail = static_cast<uint16_t>(d->Filler.subdetail & ~(NAMED | FIXED));
}

bool boxable(int32_t t) {
  return t == static_cast<int32_t>(SUBARRAY) ||
         (t >= static_cast<int32_t>(ASCII) && t <= static_cast<int32_t>(OCTONION));
}

// One serial fold over all folds, in the two cells above the argument.
struct serial_fold {
  pointer *arg;
  dyadic_function f;
  pointer *pc;
  pointer *quads;
  const folds &elements;
  data *result;
  data *scratch = nullptr;
  uint32_t kinds = 0;  // every accumulator's flags
  uint32_t pairs = 0;
  // The results kept that hold blocks, first .. last: a fold from the last
  // element keeps them from the end, so that an error walks only these.
  uint32_t first_held = UINT32_MAX, last_held = 0;

  // The accumulator: a nested element's own cell, or a scalar in a block
  // of its own.
  void start(pointer *cell, const data &e) { dyadic::operand(cell, e); }

  // A folded-in element: a nested element's own cell, or a scalar in the
  // shared scratch block.
  void push(pointer *cell, const data &e) {
    if (record_type(&e) == SUBARRAY) {
      dyadic::operand(cell, e);
      return;
    }
    std::memcpy(static_cast<void *>(scratch), &e, sizeof e);
    unname(scratch);
    pointer box{};
    box.rank = SCALAR;
    box.shape_pointer = nullptr;
    box.elements = 1;
    box.type_details = ISSCALAR | kind_flag(static_cast<uint32_t>(record_type(&e)));
    box.data_pointer = scratch;
    *cell = box;
    // The box's own hold: the scratch block, and an octonion's block.
    referencepoint(cell);
  }

  // The left operand at arg + 1, the right at arg + 2; the result lands at
  // arg + 1.
  void call() {
    pointer *sp = arg + 2;
    f(&sp, pc, quads, scalar::IN_PLACE);
    reset_thread_flops();
    if (poll_due(++pairs)) poll_signals();
  }

  // Result element j takes the accumulator: a scalar's element record, or
  // any other value as a nested element that takes over its references.
  void keep(uint32_t j) {
    pointer *a = arg + 1;
    kinds |= a->type_details;
    data *slot = &result[j];
    if (a->rank == SCALAR && a->data_pointer != nullptr) {
      std::memcpy(static_cast<void *>(slot), a->data_pointer, sizeof *slot);
      unname(slot);
      referencedataelems(slot, 1);
      dereferencepoint(a);
    } else {
      pointer *holder = allocate_cells(1);
      *holder = *a;
      slot->Subarray.type = SUBARRAY;
      slot->Subarray.pointer = holder;
    }
    *a = pointer{};
    if (holds_blocks(*slot)) {
      first_held = std::min(first_held, j);
      last_held = std::max(last_held, j);
    }
  }

  // A result given up after an error.
  void discard_kept() {
    if (first_held <= last_held) discard(result, first_held, last_held + 1);
    else drop_block(result);
  }

  void run(bool from_first) {
    // Above the top nothing is held.
    arg[1] = arg[2] = pointer{};
    const uint32_t L = elements.L;
    if (from_first) {
      for (uint32_t j = 0; j < elements.N; ++j) {
        start(arg + 1, elements.at(j, 0));
        for (uint32_t k = 1; k < L; ++k) {
          push(arg + 2, elements.at(j, k));
          call();
        }
        keep(j);
      }
      return;
    }
    for (uint32_t j = elements.N; j-- > 0;) {
      start(arg + 1, elements.at(j, L - 1));
      for (uint32_t k = L - 1; k-- > 0;) {
        arg[2] = arg[1];
        arg[1] = pointer{};
        push(arg + 1, elements.at(j, k));
        call();
      }
      keep(j);
    }
  }

  // After an unwind: the cells above the argument are given up.
  void abandon() {
    for (pointer *c : {arg + 1, arg + 2}) {
      if (c->type_details != END) dereferencepoint(c);
      *c = pointer{};
    }
  }
};

// The kinds of the fold results, COMPLEXED when there are several of more
// than one numeric kind.
uint32_t folded_kinds(uint32_t kinds, uint32_t n) {
  uint32_t numeric = kinds & NUMERIC_KINDS;
  if (n > 1 && (numeric & (numeric - 1)) != 0) kinds |= COMPLEXED;
  return kinds & ~SHAPE_FLAGS;
}

constexpr uint32_t RECOMPUTED = COMPLEXED | KIND_FLAGS | HASFILE;

// The argument's flags after a fold from the first element: the shape
// flags as the reduction set them.
uint32_t after_left_fold(uint32_t details, uint32_t kinds, uint32_t n) {
  return (details & ~RECOMPUTED) | folded_kinds(kinds, n);
}

// After a fold from the last element the shape flags are set again: a
// single result is a scalar or a one-element vector.
uint32_t after_right_fold(uint32_t details, uint32_t kinds, uint32_t n, int32_t rank) {
  uint32_t shape;
  if (n <= 1) shape = rank == SCALAR ? uint32_t{ISSCALAR} : uint32_t{ISONEELEMENT | ISVECTOR};
  else shape = rank >= 2 ? uint32_t{ISARRAY} : uint32_t{ISVECTOR};
  return shape | (details & ~(SHAPE_FLAGS | RECOMPUTED)) | folded_kinds(kinds, n);
}

void reduction(pointer **spp, pointer *pc, pointer *quads, bool last_axis) {
  pointer *arg = *spp;
  if (arg->type_details == END) refuse(errors::no_meaning_yet, spp, pc);
  if (arg->data_pointer == nullptr) return;
  if (arg->type_details & ISADDRESS) refuse(errors::reduce_scan_address, spp, pc);
  // Functions and other cells that are no values have no axes.
  if (arg->rank < 0) refuse(errors::implementation_restriction, spp, pc);
  if (arg->rank == SCALAR || arg->elements == 0) return;
  const data *shape = arg->shape_pointer;
  if (shape == nullptr) refuse(errors::impossible_case, spp, pc);
  int64_t length = shape[last_axis ? arg->rank - 1 : 0].Integer.number;
  if (length <= 0 || arg->elements % static_cast<uint64_t>(length) != 0)
    refuse(errors::impossible_case, spp, pc);
  const auto L = static_cast<uint32_t>(length);
  const uint32_t N = arg->elements / L;

  uint16_t verb = pc->element.operator_.adverb;
  rule how = rule_of(verb);
  if (!how.known) refuse(errors::reduce_scan_function_missing, spp, pc);
  if (how.refuses_characters && (arg->type_details & (HASASCII | HASUNICODE)))
    refuse(errors::character_data_operation, spp, pc);
  bool own = takes_own_loops(verb, arg->type_details);
  dyadic_function f = own ? nullptr : dyadic_of(verb);
  const data *elements = static_cast<const data *>(arg->data_pointer);
  if (!own) {
    if (f == nullptr) refuse(errors::not_implemented, spp, pc);
    if (stacktop == nullptr || arg + 1 > stacktop) refuse(errors::stack_full, spp, pc);
    for (uint32_t k = 0; k < arg->elements; ++k)
      if (!boxable(record_type(&elements[k]))) refuse(errors::implementation_restriction, spp, pc);
  }

  // The result's cell, aside.
  const int32_t rank = arg->rank - 1;
  uint32_t details = arg->type_details & ~SHAPE_FLAGS;
  details |= rank == SCALAR ? ISSCALAR : rank == 1 ? ISVECTOR : ISARRAY;
  data *new_shape = nullptr;
  if (rank > SCALAR) {
    new_shape = allocate_records(static_cast<std::size_t>(rank));
    std::memcpy(static_cast<void *>(new_shape), shape + (last_axis ? 0 : 1),
                static_cast<std::size_t>(rank) * sizeof(data));
  }
  data *result = nullptr;
  folds along{elements, L, N, !last_axis};
  reset_thread_flops();
  try {
    result = allocate_records(N);
    if (own) {
      details = reduce_in_loops(verb, details, along, result, spp, pc);
      finish_flops(pc->element.operator_.verb);
    } else {
      serial_fold fold{arg, f, pc, quads, along, result};
      owned_block scratch{allocate_records(1)};
      fold.scratch = static_cast<data *>(scratch.block);
      try {
        fold.run(how.from_first);
      } catch (...) {
        fold.abandon();
        fold.discard_kept();
        result = nullptr;
        throw;
      }
      details = how.from_first ? after_left_fold(details, fold.kinds, N)
                               : after_right_fold(details, fold.kinds, N, rank);
    }
  } catch (...) {
    // The loops' own results hold blocks only where an octonion was folded.
    if (result != nullptr) discard(result, 0, (arg->type_details & HASOCTONION) ? N : 0);
    if (new_shape != nullptr) drop_block(new_shape);
    throw;
  }
  add_operations(static_cast<double>(arg->elements));
  // The depth is the results' own: a fold of nested members is a member
  // of the result, a scalar's included, and a level down.
  record_kinds held_kinds{0, -1, 0};
  if (details & STRUCTURED) {
    held_kinds = kinds_of(result, N);
    // Folds that each gave a scalar, as those of an atom of a number do,
    // leave nothing nested.
    if (!(held_kinds.flags & STRUCTURED)) details &= ~STRUCTURED;
  }

  // Nothing fails from here on: the argument gives up its elements and
  // its shape and takes the result.
  pointer old = *arg;
  dereferencepoint(&old);
  arg->rank = rank;
  arg->type_details = details;
  arg->shape_pointer = new_shape;
  arg->element.depth = depth_over(rank, held_kinds.deepest);
  if (details & STRUCTURED) set_levels(*arg, held_kinds.levels);
  arg->elements = N;
  arg->Named_Union.Processor_Domain = {0, N - 1};
  arg->data_pointer = result;
}

outcome reduce_instruction(run &r) {
  reduce(&live_top, r.cell, r.quads);
  return outcome::timed;
}

outcome reducelastaxis_instruction(run &r) {
  reducelastaxis(&live_top, r.cell, r.quads);
  return outcome::timed;
}

}  // namespace

void reduce(pointer **spp, pointer *pc, pointer *quads) { reduction(spp, pc, quads, false); }

void reducelastaxis(pointer **spp, pointer *pc, pointer *quads) {
  reduction(spp, pc, quads, true);
}

void install_reduce_handlers(handler *t) {
  t[REDUCE] = reduce_instruction;
  t[REDUCELASTAXIS] = reducelastaxis_instruction;
}
