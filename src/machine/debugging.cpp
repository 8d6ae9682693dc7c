// Trace and step mode. The step prompt reads one line at a time and runs it
// at level 0 on the stack of the interrupted run, which then goes on.
#include "machine/debugging.h"

#include <cstdio>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "loader/loader.h"
#include "printers/disass.h"
#include "printers/dump.h"

uint8_t Trace = 0;
uint8_t Step = 0;

namespace {

// The modifier the loader gives the ALL forms: the character ^.
constexpr uint16_t ALL = 94;

long values_in_frame(const run &r) {
  long n = static_cast<long>(live_top - r.subframe + 1);
  return n > 0 ? n : 0;
}

void trace_line(const run &r) {
  const pointer *c = r.cell;
  std::printf(texts::trace, static_cast<int>(r.level), static_cast<long>(c - r.instructions + 1));
  if (!r.step) std::printf(" [%2ld]", values_in_frame(r));
  if (c->rank == SCALAR) {
    dump(stdout, texts::trace_scalar, *c);
  } else if (c->rank == FUNCTION) {
    dump(stdout, texts::trace_function, *c);
  } else if (c->rank < 0) {
    dump(stdout, ":\t", *c);
  } else {
    PrintOut = 1;
    listing(stdout, texts::trace_space, *c);
    PrintOut = 0;
  }
  if (c->rank == OPERATOR &&
      (c->element.operator_.verb == INPUT || c->element.operator_.verb == QUOTEDIN))
    std::fputs(texts::input_prompt, stdout);
  std::fflush(stdout);
}

void step_prompt(run &r) {
  owned_block held{allocate_cells(MAXINSTRUCTIONS)};
  auto *cells = static_cast<pointer *>(held.block);
  while (!endprocess && stepping) {
    std::printf(texts::inspect, values_in_frame(r));
    std::fflush(stdout);
    signals_for_loading();
    int64_t written = fill(cells, r.variables, r.quads, stdin, nullptr, CONTINUE_AT_EOL);
    signals_for_running();
    // With the input used up no line can ever come: step mode ends, so that
    // the program runs on to its end instead of prompting for ever.
    if (std::feof(stdin)) {
      if (written > 0) cleanup(cells);
      stepping = 0;
      break;
    }
    if (!stepping) {
      if (written > 0) cleanup(cells);
      break;
    }
    if (written == 0) continue;
    stepping = 0;
    bool was_step_line = running_step_line;
    running_step_line = true;
    struct restore {
      bool was;
      ~restore() { running_step_line = was; }
    } restored{was_step_line};
    live_top = machine(cells, r.variables, r.frame, r.subframe, live_top, r.quads, 0,
                       r.this_processor);
    stepping = 1;
    cleanup(cells);
  }
  endprocess = 0;
}

outcome trace(run &r) {
  r.trace = true;
  stepping = 1;
  if (r.cell->element.operator_.adverb == ALL) Trace = 1;
  return outcome::untimed;
}

outcome step(run &r) {
  r.step = true;
  r.trace = true;
  stepping = 1;
  if (r.cell->element.operator_.adverb == ALL) {
    Trace = 1;
    Step = 1;
  }
  return outcome::untimed;
}

outcome run_(run &r) {
  r.step = false;
  r.trace = false;
  stepping = 0;
  if (r.cell->element.operator_.adverb == ALL) {
    Trace = 0;
    Step = 0;
  }
  return outcome::untimed;
}

}  // namespace

void trace_and_step(run &r) {
  if (r.trace || Trace) trace_line(r);
  if (r.step || Step) step_prompt(r);
}

void install_debugging_handlers(handler *table) {
  table[TRACE] = trace;
  table[STEP] = step;
  table[RUN] = run_;
}
