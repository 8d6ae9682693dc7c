// The control-flow instructions: CHECK sets the run's condition, IF_YES and
// IF_NO run their inner instruction by it, IF keeps or empties a value, JUMP
// continues at a numbered cell. Truth may be graded: a degree between 0 and
// 1 is decided by a draw from the main thread's generator.
#include "machine/control.h"

#include <algorithm>
#include <cmath>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/calls.h"
#include "machine/classes.h"
#include "machine/startup.h"
#include "machine/statistics.h"

namespace {

// The loader's mark of a conditional cell attached to a function value:
// FUNCTION's rank as an unsigned 16-bit number.
constexpr uint16_t FUNCTION_ADVERB = static_cast<uint16_t>(FUNCTION);
// A stuck generator may repeat one value for ever; the redraw gives up.
constexpr int MAX_DRAWS = 64;

double draw() { return static_cast<double>(PRNGS(&prngs_seed)) / 2147483647.0; }

// One draw, redrawn while it equals t; true with probability t. The ends
// are decided after the first draw, so that no state of the generator can
// hold the draw at t.
bool decided(double t) {
  double x = draw();
  if (t >= 1.0) return true;
  if (!(t > 0.0)) return false;  // NaN as well
  for (int i = 1; i < MAX_DRAWS && x == t; ++i) x = draw();
  return t > x;
}

const data *first_record(const pointer *p) { return static_cast<const data *>(p->data_pointer); }

bool one_value(const pointer *p) { return (p->type_details & (ISSCALAR | ISONEELEMENT)) != 0; }

// Any value, its own argument checked.
[[gnu::noinline]] outcome check_any(run &r) {
  if (live_top < r.subframe) [[unlikely]] {
    outcome o;
    if (!full_prelude(r, CHECK, o)) return o;
  }
  pointer *v = live_top;
  if (v->type_details == 0) return fail(r, errors::no_meaning_yet);  // an unset cell is no value
  int64_t condition;
  if (!one_value(v)) {
    condition = (v->type_details & ISEMPTY) ? 0 : 1;
  } else {
    const data *d = first_record(v);
    double t;
    uint64_t flops = 0;
    switch (d != nullptr ? record_type(d) : 0) {
      case INTEGER:
        condition = d->Integer.number > 0 ? 1 : 0;
        pop_top();
        r.condition = condition;
        return outcome::timed;
      case REAL:
        if (std::isnan(d->Real.number)) {
          pop_top();
          r.condition = -1;  // as if no CHECK had run
          return outcome::timed;
        }
        t = d->Real.number;
        break;
      case COMPLEX: t = 1.0 - contradict_c(d, flops); break;
      case QUATERNION: t = 1.0 - contradict_q(d, flops); break;
      case OCTONION: t = 1.0 - contradict_o(d, flops); break;
      default: return fail(r, errors::check_type);
    }
    add_flops(flops);
    // A graded decision: the function's result can no longer be cached.
    if (r.header != nullptr) r.header->type_details |= ISPROBABLE;
    condition = decided(t) ? 1 : 0;
  }
  pop_top();
  r.condition = condition;
  return outcome::timed;
}

// An integer scalar whose block another holder keeps (what a counting loop
// checks) is decided here, with no call that would need a frame.
outcome check(run &r) {
  pointer *v = live_top;
  if (v >= r.subframe && (v->type_details & ISSCALAR)) {
    const data *d = first_record(v);
    if (d != nullptr && record_type(d) == INTEGER) {
      const int64_t condition = d->Integer.number > 0 ? 1 : 0;
      if (pop_kept()) {
        r.condition = condition;
        return outcome::timed;
      }
    }
  }
  return check_any(r);
}

// The empty vector B becomes when IF decides false. Its shape block is
// reused only when it is a value's own block of at least one record.
void empty_in_place(pointer *b) {
  data *shape = b->shape_pointer;
  bool reuse = b->rank >= 1 && shape != nullptr && block_count(shape) == 1 &&
               block_size(shape) >= sizeof(data);
  if (reuse) {
    b->shape_pointer = nullptr;
  } else {
    shape = allocate_records(1);  // before anything is released
  }
  dereferencepoint(b);
  *shape = data{};
  shape->Integer.type = INTEGER;
  *b = pointer{};
  b->rank = VECTOR;
  b->element.depth = 1;
  b->type_details = ISEMPTY | ISVECTOR;
  b->shape_pointer = shape;
}

outcome if_(run &r) {
  if (live_top->type_details == 0 || live_top[-1].type_details == 0)
    return fail(r, errors::no_meaning_yet);
  std::swap(live_top[-1], live_top[0]);
  const pointer *a = live_top;
  if (!one_value(a)) return fail(r, errors::if_not_one_element);
  const data *d = first_record(a);
  bool truth;
  switch (d != nullptr ? record_type(d) : 0) {
    case INTEGER:
      truth = d->Integer.number > 0;
      break;
    case REAL: {
      double t = d->Real.number;
      if (t >= 1.0) {
        truth = true;
      } else if (t <= 0.0) {
        truth = false;
      } else if (std::isnan(t)) {
        draw();
        truth = false;
      } else {
        truth = decided(t);
      }
      break;
    }
    default:
      return fail(r, errors::if_type);
  }
  pop_top();
  if (!truth) empty_in_place(live_top);
  return outcome::timed;
}

outcome goto_(run &r) { return fail(r, errors::not_implemented); }

// The cell a JUMP over `t` continues at, when `t` is a plain jump: its
// first element an integer n of 1 or more naming a cell that lies in the
// array, at most its END cell. Anything else is 0, for the full way to
// take or report.
int64_t jump_target(run &r, const pointer *t) {
  const uint32_t details = t->type_details;
  if (details == 0 || (details & ISEMPTY) || t->rank < 0 || t->elements < 1) return 0;
  const data *d = first_record(t);
  if (d == nullptr || record_type(d) != INTEGER || d->Integer.number < 1) return 0;
  if (t->rank >= 1 && (t->shape_pointer == nullptr || t->shape_pointer->Integer.number < 1))
    return 0;
  const int64_t n = d->Integer.number;
  // The END cell is found at the first jump (end_index starts below 0).
  if (n - 1 > r.end_index) {
    if (r.end_index >= 0) return 0;
    int64_t i = 0;
    while (r.instructions[i].type_details != END) ++i;
    r.end_index = i;
    if (n - 1 > i) return 0;
  }
  return n;
}

// Continues at cell n, the value that named it popped.
void jump_to(run &r, int64_t n) {
  if (r.pending != 0) restore_conditional(r, r.cell);
  pop_top();
  // The loop steps to the next cell before it runs it.
  r.cell = r.instructions + (n - 2);
}

outcome jump(run &r) {
  pointer *t = live_top;
  if (int64_t n = jump_target(r, t)) {
    jump_to(r, n);
    return outcome::timed;
  }
  if ((t->type_details & ISEMPTY) && (t->type_details & ISVECTOR)) {
    pop_top();
    return outcome::timed;
  }
  if (t->type_details == 0) return fail(r, errors::no_meaning_yet);
  const data *d = first_record(t);
  bool usable = t->rank >= 0 && t->elements >= 1 && d != nullptr && record_type(d) == INTEGER &&
                d->Integer.number >= 0;
  if (usable && t->rank >= 1)
    usable = t->shape_pointer != nullptr && t->shape_pointer->Integer.number >= 1;
  if (!usable) return fail(r, errors::jump_argument);
  if (d->Integer.number == 0) {
    pop_top();
    return end_of_function(r);
  }
  // Cell n must lie in the array: at most its END cell, which ends the run.
  return fail(r, errors::jump_address_unset);
}

// The conditional cell becomes its inner instruction while that runs, and
// is traced, stepped, counted and timed as it. Every way out, unwinds
// included, puts the cell back, so that a shared body never keeps it
// rewritten; each level of X ?Y ?N restores its own. It is out of line so
// that a condition that skips costs only its own work.
[[gnu::noinline]] outcome rewritten(run &r, uint16_t own, uint16_t inner) {
  pointer *c = r.cell;
  uint16_t outer = r.pending;
  struct level {
    run &r;
    pointer *c;
    uint16_t outer;
    ~level() {
      if (r.pending != 0) restore_conditional(r, c);
      r.pending = outer;
    }
  } restored{r, c, outer};
  c->element.operator_.verb = inner;
  c->element.operator_.adverb = static_cast<uint16_t>(c->elements & 0xFFFF);
  r.pending = own;
  return dispatch_again(r);
}

// IF_YES and IF_NO run their inner instruction by the condition.
outcome conditional(run &r) {
  pointer *c = r.cell;
  uint16_t own = c->element.operator_.verb;
  bool yes = own == IF_YES;
  if (r.condition < 0)
    return fail(r, yes ? errors::if_yes_without_check : errors::if_no_without_check);
  bool runs = yes ? r.condition != 0 : r.condition != 1;
  if (c->element.operator_.adverb == FUNCTION_ADVERB) {
    // The class Modifier has no count check of its own.
    if (arguments_present(r) < 1) return fail(r, errors::too_few_arguments);
    if (runs) return handlers[EXECUTE](r);
    pop_top();
    return outcome::timed;
  }
  if (!runs) return outcome::timed;
  uint16_t inner = c->element.operator_.adverb;
  // A plain jump needs the rewritten cell only for what shows it (a trace
  // line, a step prompt, its timing); without those, one that cannot fail
  // jumps at once, once the one value its prelude asks for is there.
  if (inner == JUMP && r.pending == 0 && live_top >= r.subframe && (stepping | opstime) == 0) {
    if (int64_t n = jump_target(r, live_top)) {
      operators += 1;
      jump_to(r, n);
      return outcome::timed;
    }
  }
  return rewritten(r, own, inner);
}

}  // namespace

void restore_conditional(run &r, pointer *cell) {
  cell->elements = cell->element.operator_.adverb;
  cell->element.operator_.adverb = cell->element.operator_.verb;
  cell->element.operator_.verb = r.pending;
  r.pending = 0;
}

void install_control_handlers(handler *table) {
  table[CHECK] = check;
  checks_its_own(CHECK);
  table[IF] = if_;
  table[GOTO] = goto_;
  table[JUMP] = jump;
  table[IF_YES] = conditional;
  table[IF_NO] = conditional;
}
