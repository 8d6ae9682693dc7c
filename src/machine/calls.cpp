// Calls of user functions, the ends of their runs, and text executed as a
// program. A call runs the body through a nested machine on the same stack:
// its locals lie below its arguments, and what it leaves above them moves
// down into their place when it ends.
#include "machine/calls.h"

#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "loader/loader.h"
#include "machine/control.h"

namespace {

pointer *body_of(const pointer *function) { return static_cast<pointer *>(function->data_pointer); }

void clear_top() {
  *live_top = pointer{};
  --live_top;
}

// Gives the function value on top a body of its own, so that its header
// can change without touching another holder's.
void private_body(pointer *function) {
  pointer *old = body_of(function);
  pointer *copy = copyfun(function);
  dereferencefun(old);
  drop_block(old);
  function->data_pointer = copy;
}

// The end of a run that owns its frame and has locals: the locals go, and
// the cells left above the arguments' place move down to where the locals
// began.
void leave_frame(run &r) {
  pointer *top = live_top;
  for (pointer *p = r.frame; p < r.subframe; ++p) {
    dereferencepoint(p);
    *p = pointer{};
  }
  pointer *result = r.frame - 1;
  for (pointer *p = r.subframe; p <= top; ++p) *++result = *p;
  for (pointer *p = result + 1; p <= top; ++p) *p = pointer{};
  live_top = result;
}

outcome functionend(run &r) { return end_of_function(r); }

outcome return_(run &r) {
  if (r.pending != 0) restore_conditional(r, r.cell);
  return functionend(r);
}

// The counted block of a continuation: the record, then a plain copy of
// every cell from the frame to the top.
data *make_continuation(const run &r) {
  int64_t saved = live_top - r.frame + 1;
  if (saved < 0) saved = 0;
  std::size_t bytes = sizeof(continuation) + static_cast<std::size_t>(saved) * sizeof(pointer);
  auto *block = static_cast<data *>(allocate_block(bytes));
  continuation &k = block->Continuation;
  k.type = YIELD;
  k.stack = r.frame;
  k.pc = r.cell;
  k.pcpoint = static_cast<uint32_t>(r.cell - r.instructions);
  k.sppoint = static_cast<uint32_t>(saved - 1);
  k.framepoint = static_cast<uint32_t>(r.subframe - r.frame);
  k.subframepoint = k.framepoint;
  if (saved > 0)
    std::memcpy(static_cast<void *>(block + 1), r.frame,
                static_cast<std::size_t>(saved) * sizeof(pointer));
  return block;
}

outcome yield(run &r) {
  if (r.pending != 0) restore_conditional(r, r.cell);
  // Without a function on top there is nothing to suspend into.
  if (arguments_present(r) < 1 || live_top->rank != FUNCTION || live_top->data_pointer == nullptr)
    return fail(r, errors::yieldto_not_function);
  owned_block saved{make_continuation(r)};
  private_body(live_top);
  pointer &header = *body_of(live_top);
  if (header.Named_Union.ConTinue != nullptr) drop_block(header.Named_Union.ConTinue);
  header.Named_Union.ConTinue = static_cast<data *>(saved.block);
  saved.block = nullptr;
  return functionend(r);
}

outcome yieldto(run &r) {
  if (live_top->rank != FUNCTION) return fail(r, errors::yieldto_not_function);
  return call(r);
}

outcome operator_(run &) {
  pointer *function = live_top;
  if (function->rank != FUNCTION || function->data_pointer == nullptr) return outcome::timed;
  if (block_count(function->data_pointer) != 1) private_body(function);
  pointer *header = body_of(function);
  header->type_details |= ISOPERATOR;
  function->type_details = header->type_details;
  return outcome::timed;
}

// Assembles and runs the text on top, unit by unit.
outcome execute_text(run &r) {
  std::size_t n = 0;
  owned_block text{program_text(live_top, n)};
  char *buffer = static_cast<char *>(text.block);
  unit_array unit;
  pop_top();

  body_run shared{r.header, nullptr, false, 0};
  char *position = buffer;
  do {
    signals_for_reading();
    int64_t written = fill(unit.cells, r.variables, r.quads, nullptr, &position, NORMAL);
    signals_for_running();
    // An interrupt that stopped the reading is taken before the next
    // instruction.
    if (written == 0) break;
    machine(unit.cells, r.variables, r.frame, r.subframe, live_top, r.quads, r.level + 1,
            r.this_processor, shared);
    unit.release();
  } while (position < buffer + n);
  return outcome::timed;
}

outcome execute(run &r) {
  pointer *t = live_top;
  if (t->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (t->rank == FUNCTION) return call(r);
  if (!is_program_text(t)) return fail(r, errors::execute_argument);
  return execute_text(r);
}

}  // namespace

bool is_program_text(const pointer *p) {
  return (p->rank == SCALAR || p->rank == VECTOR) && (p->type_details & HASASCII) &&
         !(p->type_details & (COMPLEXED | STRUCTURED));
}

char *program_text(const pointer *t, std::size_t &n) {
  const data *d = static_cast<const data *>(t->data_pointer);
  n = d != nullptr ? t->elements : 0;
  // A zero byte ends the text, as it ends any input.
  for (std::size_t i = 0; i < n; ++i)
    if (d[i].Ascii.character == 0) n = i;
  auto *buffer = static_cast<char *>(allocate_block(n + 3));
  for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(d[i].Ascii.character);
  std::memcpy(buffer + n, " .", 3);
  return buffer;
}

unit_array::unit_array() : cells(allocate_cells(MAXINSTRUCTIONS)) {}

unit_array::~unit_array() {
  recover([this] { cleanup(cells); });
  drop_block(cells);
}

void unit_array::release() {
  cleanup(cells);
  cells[0] = pointer{};
}

outcome end_of_function(run &r) {
  if (r.level > 0 && r.owns_frame && r.locals != 0) leave_frame(r);
  return outcome::ended;
}

outcome call(run &r) {
  // A rewritten conditional cell is put back first, so that a run of the
  // same body meets it as a condition.
  if (r.pending != 0) restore_conditional(r, r.cell);
  held_function f{*live_top};
  clear_top();
  pointer *body = body_of(&f.cell);
  if (body == nullptr || f.cell.elements < 2) return outcome::timed;
  symtabs *scope = body[f.cell.elements - 1].Named_Union.ConText;
  if (scope != nullptr && scope->symbol_table != nullptr) enter_scope(r, scope->symbol_table);

  int64_t a = f.cell.element.function.arguments;
  uint16_t locals = f.cell.element.function.locals;
  pointer *frame;
  pointer *subframe;
  pointer *top = live_top;
  bool owns = true;
  if (a < 0) {
    // A function of the whole stack works in its caller's frame.
    frame = r.frame;
    subframe = r.subframe;
    owns = false;
    locals = 0;
  } else {
    if (arguments_present(r) < a) return fail(r, errors::too_few_arguments);
    pointer *first = live_top - a + 1;
    if (locals > 0) {
      if (live_top + locals > stacktop) return fail(r, errors::stack_full);
      for (pointer *p = live_top; p >= first; --p) p[locals] = *p;
      for (uint16_t i = 0; i < locals; ++i) {
        first[i] = pointer{};
        first[i].rank = VARIABLE;
      }
      top = live_top + locals;
    }
    frame = first;
    subframe = first + locals;
  }
  machine(body + 1, r.variables, frame, subframe, top, r.quads, r.level + 1, r.this_processor,
          body_run{body, body, owns, locals});
  return outcome::timed;
}

void install_calls_handlers(handler *table) {
  table[EXECUTE] = execute;
  table[OPER] = operator_;
  table[RETURN] = return_;
  table[YIELD] = yield;
  table[YIELDTO] = yieldto;
  table[FUNCTIONEND] = functionend;
}
