// The machine loop: cells in order, dispatched on their kind, an
// instruction timed under -i, and the common exit after errors. Each entry
// of the handler table makes its instruction's class checks
// (handlers.cpp, classes.cpp).
#include "machine/machine.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "machine/calls.h"
#include "machine/debugging.h"
#include "machine/names.h"
#include "machine/startup.h"
#include "machine/statistics.h"
#include "printers/dump.h"

pointer *live_top = nullptr;
pointer *stacktop = nullptr;
bool running_step_line = false;
bool run_failed = false;

namespace {

// Nested runs each take a C++ frame; beyond this the stack could overflow.
constexpr uint32_t MAX_LEVEL = 2000;
uint32_t active_runs = 0;

struct active_run {
  active_run() { ++active_runs; }
  ~active_run() { --active_runs; }
};

// The C++ stack the outermost run started on, and how much of it nested
// runs may take: whatever the limit, a nested run is refused before the
// stack can overflow, with room left for the deepest instruction.
uintptr_t stack_base = 0;

// The deepest instruction, a dyadic scalar function of two values nested
// as deep as values go, takes under 256 KiB of stack in an optimised
// build, and 1.9 MiB in the sanitizer builds, whose frames are
// instrumented and unoptimised.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
#define TAMRIN_LARGE_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TAMRIN_LARGE_FRAMES 1
#endif
#endif
#ifdef TAMRIN_LARGE_FRAMES
constexpr uintptr_t STACK_RESERVE = 4u << 20;
#else
constexpr uintptr_t STACK_RESERVE = 1u << 20;
#endif

uintptr_t usable_stack() {
  static const uintptr_t usable = [] {
    rlimit limit{};
    uintptr_t bytes = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      bytes = static_cast<uintptr_t>(limit.rlim_cur);
    else if (limit.rlim_cur == RLIM_INFINITY)
      bytes = 256u << 20;
    return bytes > 2 * STACK_RESERVE ? bytes - STACK_RESERVE : bytes / 2;
  }();
  return usable;
}

inline bool stack_exhausted() {
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (active_runs == 0) stack_base = here;
  return stack_base > here && stack_base - here > usable_stack();
}

void discard_top(pointer *top) {
  A_Problem = 0;
  std::fputs(texts::discarding, stdout);
  make_empty_vector(top);
  top->element.depth = 0;  // as the discarding rule has it
}

pointer *common_exit(run &r) {
  // An interrupt that came while the unit failed is reported here, and the
  // top it may have caught half made is discarded.
  if (r.level == 0 && !endprocess) recover([] { poll_signals(); });
  if (PrintOut) {
    PrintOut = 0;
    return live_top;
  }
  if (endprocess || r.level > 0) return live_top;
  if (A_Problem == 1 && live_top >= r.subframe) discard_top(live_top);
  return live_top;
}

// The time the runs nested in the running instruction took, and the
// operations counted when the last of them ended: the instruction is
// charged with neither.
double child_time = 0;
double operations_after_child = 0;
bool child_ended = false;

// Charges an instruction that began at t0 with the operations since ops0.
void time_instruction(uint16_t verb, double t0, double ops0) {
  tval = clock_seconds();
  double d = operations - ops0;
  if (d == 0) d = 1;
  double dt = tval - t0;
  t_per_op &entry = InstructionTiming[verb];
  entry.operations += d;
  entry.sum_x += dt;
  entry.sum_xx += dt * dt;
  entry.flopers.fetch_add(flopos);
}

// An instruction timed while -i is on: its own time and operations only.
outcome timed_instruction(run &r, uint16_t v) {
  double t0 = tval;
  double ops0 = operations;
  double saved_time = child_time;
  bool saved_ended = child_ended;
  child_time = 0;
  child_ended = false;
  outcome o = handlers[v](r);
  t0 += child_time;
  if (child_ended) ops0 = operations_after_child;
  child_time = saved_time;
  child_ended = saved_ended;
  if (o == outcome::timed || o == outcome::ended) time_instruction(v, t0, ops0);
  return o;
}

// A pending signal is taken, and the cell traced and stepped where the
// switches ask; returns the cell to run, which a step may have moved.
[[gnu::noinline]] pointer *attend(run &r) {
  poll_signals();
  if (debugging(r)) trace_and_step(r);
  return r.cell;
}

// Runs the instruction of the cell `c`: its handler, which makes its
// class's checks first, timed under -i (`Timed`).
template <bool Timed>
[[gnu::always_inline]] inline outcome run_instruction(run &r, const pointer *c) {
  // The floating-point operations of this instruction alone, which only
  // its timing reads.
  if (Timed) flopos = 0;
  reset_main_flops();
  const uint16_t v = c->element.operator_.verb;
  // A code past the table is not implemented.
  outcome o;
  if (v >= CODES) [[unlikely]]
    o = fail(r, errors::not_implemented);
  else if (Timed)
    o = timed_instruction(r, v);
  else
    o = handlers[v](r);
  return o;
}

}  // namespace

outcome dispatch_again(run &r) {
  if (debugging(r)) trace_and_step(r);
  operators += 1;
  const outcome o = opstime ? run_instruction<true>(r, r.cell) : run_instruction<false>(r, r.cell);
  // The instruction was charged as itself; the cell that rewrote itself
  // into it is not charged again.
  return o == outcome::timed ? outcome::untimed : o;
}

namespace {

// Runs the cells up to the END cell: true when the run ended by itself
// (END cell, RETURN, ENDPROCESS at a nested level), false after an error.
// It is inlined, since a short body would spend as much on the call as on
// its cells; `Timed` is -i, fixed by the command line, so that an untimed
// loop never tests it.
template <bool Timed>
[[gnu::always_inline]] inline bool cell_loop(run &r) {
  for (;;) {
    pointer *c = r.cell + 1;
    if (c->type_details == END) return true;
    r.cell = c;
    // A pending signal and the step and trace switches, in one look.
    if ((pending_signal | stepping) != 0) [[unlikely]] c = attend(r);
    operators += 1;
    const uint32_t details = c->type_details;
    const int32_t rank = c->rank;
    if (rank == OPERATOR) {
      // A conditional cell puts itself back on every way out (see
      // `conditional`); no other instruction rewrites its cell.
      const outcome o = run_instruction<Timed>(r, c);
      if (o != outcome::timed) [[unlikely]] {
        if (Timed && o != outcome::ended) tval = clock_seconds();
        if (o == outcome::failed) return false;
        if (o == outcome::ended) return true;
      }
      continue;
    }
    if ((details & CONDITIONAL) && rank != FUNCTION) {
      if (r.condition < 0) {
        exception((details & YES) ? errors::if_yes_without_check : errors::if_no_without_check,
                  &live_top, c);
        return false;
      }
      bool yes = (details & YES) != 0;
      if ((yes && r.condition == 0) || (!yes && r.condition == 1)) continue;
    }
    if (rank >= 0) {
      if (!push_room(r)) return false;
      // The copy holds what the cell holds; the counts go up first, from
      // the cell's words, which no store has touched yet.
      machine_referencepoint(c);
      pointer *to = live_top + 1;
      live_top = to;
      *to = *c;
      // The condition belongs to the cell, not to the value it pushes.
      to->type_details = details & ~(CONDITIONAL | YES);
      if (Timed) tval = clock_seconds();
      continue;
    }
    switch (rank) {
      case LABEL:
        if (!push_label(r)) return false;
        if (Timed) tval = clock_seconds();
        break;
      case VARIABLE:
      case ADDRESS:
      case LOCAL_VARIABLE:
      case LOCAL_ADDRESS:
        if (!run_name_cell(r)) return false;
        if (Timed) tval = clock_seconds();
        break;
      case FUNCTION:
        if (!push_room(r)) return false;
        ++live_top;
        *live_top = *c;
        referencepoint(live_top);
        if ((c->type_details & ISOPERATOR) && call(r) == outcome::failed) return false;
        if (Timed) tval = clock_seconds();
        break;
      case UNUSED:
        std::fputs(texts::unused_type, stderr);
        return false;
      case INVALID:
      default:
        std::fputs(texts::unusable_symbol, stderr);
        return false;
    }
  }
}

[[gnu::always_inline]] inline bool run_cells(run &r) {
  return opstime ? cell_loop<true>(r) : cell_loop<false>(r);
}

void display_end(run &r) {
  // An interrupt that came during the last instruction is this unit's.
  poll_signals();
  unit_reports();
  if (live_top >= r.subframe)
    dump(stdout, "\n\n", *live_top);
  else
    std::fputs(texts::empty_stack, stdout);
}

}  // namespace

pointer take_top() {
  pointer p = *live_top;
  *live_top = pointer{};
  --live_top;
  return p;
}

bool stack_full(run &r) {
  exception(errors::stack_full, &live_top, r.cell);
  return false;
}

outcome fail(run &r, int number) {
  exception(number, &live_top, r.cell);
  return outcome::failed;
}

void enter_scope(run &r, symbols *table) {
  symtabs *before = r.variables;
  bool counted = before->refcounter >= 0;
  r.variables = pushtable(before, table);
  // A new scope starts entered once more than it was entered.
  if (r.variables != before)
    r.scope_pops += 2;
  else if (counted)
    r.scope_pops += 1;
}

namespace {

// Leaves, when the run ends by any way, every scope the run entered.
struct scopes_left {
  run &r;
  ~scopes_left() {
    while (r.scope_pops > 0) {
      --r.scope_pops;
      recover([this] { r.variables = popsymtabs(r.variables); });
    }
  }
};

// A run refused at the depth limit reports 806 with its first cell.
[[gnu::noinline]] void refuse(const run &r) {
  exception(errors::stack_full, &live_top, r.instructions);
  run_failed = true;
}

[[gnu::always_inline]] inline bool refused(const run &r) {
  if (active_runs < MAX_LEVEL && !stack_exhausted()) [[likely]]
    return false;
  refuse(r);
  return true;
}

// The cells of a nested run, timed when -i is on.
[[gnu::always_inline]] inline pointer *nested_cells(run &r) {
  if (opstime) tval = clock_seconds();
  double began = tval;
  bool ended = run_cells(r);
  run_failed = !ended;
  if (opstime) {
    duration = clock_seconds() - began;
    child_time += duration;
    operations_after_child = operations;
    child_ended = true;
  }
  return live_top;
}

// A run of a nested level, on the stack whose top is `stack`.
[[gnu::always_inline]] inline pointer *nested_run(run &r, pointer *stack) {
  live_top = stack;
  if (refused(r)) return live_top;
  active_run counted;
  scopes_left leave{r};
  return nested_cells(r);
}

}  // namespace

pointer *machine(run &r, pointer *stack) { return nested_run(r, stack); }

pointer *machine(pointer *instructions, symtabs *variables, pointer *frame, pointer *subframe,
                 pointer *stack, pointer *quads, uint32_t level, uint32_t this_processor) {
  return machine(instructions, variables, frame, subframe, stack, quads, level, this_processor,
                 body_run{nullptr, nullptr, false, 0});
}

pointer *machine(pointer *instructions, symtabs *variables, pointer *frame, pointer *subframe,
                 pointer *stack, pointer *quads, uint32_t level, uint32_t this_processor,
                 const body_run &body) {
  run r{instructions, variables, frame, subframe, quads, level, this_processor,
        instructions - 1, -1, false, false, 0};
  r.header = body.header;
  r.body = body.body;
  r.owns_frame = body.owns_frame;
  r.locals = body.locals;
  if (level > 0) return nested_run(r, stack);
  // The mark that the top may be damaged belongs to the unit that set it:
  // however this unit ends, the next one starts with a top nobody doubts.
  struct unit_mark {
    ~unit_mark() { A_Problem = 0; }
  } cleared_at_end;
  live_top = stack;
  if (refused(r)) return live_top;
  active_run counted;
  scopes_left leave{r};
  if (timing || performance || processor_performance) {
    tval = clock_seconds();
    prevtime = tval;
  } else if (opstime) {
    tval = clock_seconds();
  }
  bool ended = false;
  int value = recover([&] {
    ended = run_cells(r);
    if (ended) display_end(r);
  });
  if (value == 0) return ended ? live_top : common_exit(r);
  // Recovery of a level-0 run.
  if (endprocess) return common_exit(r);
  if (PrintOut) {
    // An interrupted printout keeps the top and leaves nothing pending.
    PrintOut = 0;
    A_Problem = 0;
    return live_top;
  }
  std::fputs(texts::exception_processing, stdout);
  return common_exit(r);
}
