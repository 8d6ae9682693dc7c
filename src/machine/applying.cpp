// RESULT, REEVALUATE, LOOP, REPEAT, DIP and DEEP. Each applies the function
// value on top through the call's own rules: its body runs in a nested
// machine one level deeper, in the function's own scope, and an error
// inside it ends only that run. The function's reference goes once the
// instruction is over, whichever way it ends.
#include "machine/applying.h"

#include <cstring>
#include <new>
#include <string_view>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/keytext.h"
#include "foundation/symtab.h"
#include "foundation/tokens.h"
#include "machine/calls.h"
#include "machine/control.h"
#include "machine/statistics.h"

namespace {

pointer *body_of(const pointer *function) { return static_cast<pointer *>(function->data_pointer); }

// ---- the result cache

// Appends `text` framed by its length, with its zero bytes escaped.
void append_framed(std::string &key, std::string_view text);

// Appends the function's key text, framed. The text is made once per body
// and kept in its END cell: a block of a 64-bit 0, the 64-bit length, the
// text and a zero byte.
void append_function_key(std::string &key, pointer *function) {
  pointer *body = body_of(function);
  const uint32_t end = function->elements;
  if (block_size(body) / sizeof(pointer) <= end || body[end].type_details != END) {
    // Not a body the loader closed: nowhere to keep the text.
    std::string text;
    TOAddr1(*function, 0, text, 0);
    append_framed(key, text);
    return;
  }
  if (body[end].shape_pointer == nullptr) {
    std::string text;
    TOAddr1(*function, 0, text, 0);
    std::size_t n = text.size();
    auto *block = static_cast<char *>(allocate_block(16 + n + 1));
    const uint64_t words[2] = {0, n};
    std::memcpy(block, words, sizeof words);
    std::memcpy(block + 16, text.data(), n);
    body[end].shape_pointer = reinterpret_cast<data *>(block);
  }
  const auto *block = reinterpret_cast<const char *>(body[end].shape_pointer);
  uint64_t n;
  std::memcpy(&n, block + 8, sizeof n);
  append_framed(key, std::string_view(block + 16, static_cast<std::size_t>(n)));
}

void append_framed(std::string &key, std::string_view text) {
  std::size_t n = text.size();
  for (char c : text)
    if (c == 0 || c == 1) ++n;
  char digits[24];
  key.append(digits, static_cast<std::size_t>(itox(digits, static_cast<long>(n))));
  key += ':';
  for (char c : text) {
    if (c == 0 || c == 1) {
      key += '\x01';
      key += c == 0 ? '\x01' : '\x02';
    } else {
      key += c;
    }
  }
}

symbols *global_table(const run &r) { return r.variables->basic_symtab->symbol_table; }

// The binding named `key` in `table`, made when absent.
symbols *binding(symbols *table, const std::string &key) {
  auto *name = static_cast<char *>(allocate_block(key.size() + 1));
  std::memcpy(name, key.c_str(), key.size() + 1);
  symbols *b;
  try {
    b = hashtab(table, name);
  } catch (...) {
    drop_block(name);
    throw;
  }
  // Found, the table gave up our text; newly bound, it took a count of its own.
  if (b == nullptr || b->name == name) drop_block(name);
  return b;
}

void cache(symbols *table, const std::string &key, const pointer *value) {
  symbols *b = binding(table, key);
  if (b == nullptr) return;
  pointer kept = *value;
  referencepoint(&kept);
  pointer old = *b->address;
  *b->address = kept;
  dereferencepoint(&old);
}

void forget_key(symbols *table, const std::string &key) {
  if (symbols *b = checkhash(table, key.c_str())) forgethash(b);
}

// A cached result can stand for a call only when the key names what the
// function reads: a local's address names a stack cell, not a value.
bool keyable(const pointer *first, const pointer *top) {
  for (const pointer *p = first; p < top; ++p)
    if (p->rank == ADDRESS && (p->type_details & ISLOCAL)) return false;
  return true;
}

outcome cached_call(run &r, bool reevaluate) {
  restore_before_running(r);
  pointer *f = live_top;
  if (f->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (f->rank != FUNCTION) return fail(r, errors::result_not_function);
  const int64_t a = f->element.function.arguments;
  // Functions that read input, write output or draw at random, and those
  // of the whole stack, run plainly; so does a call that lacks arguments,
  // which the call refuses before it reads any.
  if (!runnable(f) || a < 0 || (body_of(f)->type_details & (INOUT | ISPROBABLE)) ||
      arguments_present(r) - 1 < a || !keyable(f - a, f))
    return call(r);

  for (pointer *p = f - a; p < f; ++p) p->type_details &= ~uint32_t{ISPROBABLE};
  std::string key;
  try {
    key = result_key(f);
  } catch (const std::bad_alloc &) {
    exceptionjump(errors::out_of_storage);
  }
  symbols *table = global_table(r);
  if (!reevaluate) {
    const symbols *b = checkhash(table, key.c_str());
    if (b != nullptr && b->address != nullptr && b->address->type_details != 0) {
      pointer value = *b->address;
      referencepoint(&value);
      pointer *first = f - a;
      while (live_top >= first) pop_top();
      *++live_top = value;
      return outcome::timed;
    }
  }

  // The body runs as in the call. The function is held here too, so that
  // its header can be marked after the call has let it go.
  held_function held{*f};
  referencepoint(&held.cell);
  pointer *place = f - a;  // where the result must stand
  run_failed = false;
  if (call(r) == outcome::failed) return outcome::failed;
  // Only a run that ended by itself, leaving exactly one value in place of
  // its arguments, has a result to keep.
  bool keep = !run_failed && live_top == place && live_top->type_details != 0;
  if (keep && (live_top->type_details & ISPROBABLE)) {
    body_of(&held.cell)->type_details |= ISPROBABLE;
    keep = false;
  }
  if (keep)
    cache(table, key, live_top);
  else
    forget_key(table, key);
  return outcome::timed;
}

outcome result(run &r) { return cached_call(r, false); }
outcome reevaluate(run &r) { return cached_call(r, true); }

// ---- LOOP and REPEAT

// The loop index's cell: an integer scalar, the `summation` prototype's
// form spelt out, in the counted block `index`. Written field by field
// where it stands: a cell built aside and copied in whole is read back
// before its parts have reached memory, which stalls every iteration.
void place_index(pointer *cell, data *index) {
  *cell = pointer{};
  cell->rank = SCALAR;
  cell->type_details = ISSCALAR | HASINTEGER;
  cell->elements = 1;
  cell->data_pointer = index;
}

bool is_count(const pointer *c) {
  if (c->rank != SCALAR || c->data_pointer == nullptr) return false;
  const auto *d = static_cast<const data *>(c->data_pointer);
  return record_type(d) == INTEGER && d->Integer.number >= 0;
}

outcome loop(run &r) {
  const bool repeat = r.cell->element.operator_.adverb == DISCARD;
  restore_before_running(r);
  pointer *f = live_top;
  pointer *c = live_top - 1;
  if (f->type_details == 0 || c->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (!runnable(f)) return fail(r, errors::loop_not_function);
  if (!is_count(c)) return fail(r, errors::loop_count);

  held_function held{take_top()};
  pointer count_cell = take_top();
  const int64_t count = static_cast<data *>(count_cell.data_pointer)->Integer.number;
  pointer *const S = live_top;
  owned_block index{nullptr};
  if (count == 0) {
    dereferencepoint(&count_cell);
    return outcome::timed;
  }
  // The count's own block serves as the index's while the count held it
  // alone; its name, if any, goes with the count.
  auto *counted = static_cast<data *>(count_cell.data_pointer);
  if (block_count(counted) == 1) {
    if ((counted->Integer.subdetail & NAMED) && counted->Integer.name_pointer != nullptr)
      drop_block(counted->Integer.name_pointer);
    *counted = data{};
    index.block = counted;
    count_cell.data_pointer = nullptr;
  }
  dereferencepoint(&count_cell);

  const pointer &F = held.cell;
  pointer *body = body_of(&F);
  const int64_t a = F.element.function.arguments;
  if (F.element.function.locals > 0) return fail(r, errors::loop_locals);
  if (!repeat && a < 0) return fail(r, errors::loop_neadic);
  symtabs *kept = body[F.elements - 1].Named_Union.ConText;
  if (kept != nullptr && kept->symbol_table != nullptr) enter_scope(r, kept->symbol_table);

  for (int64_t i = 1; i <= count; ++i) {
    poll_signals();
    if (a > 0 && arguments_present(r) < a - 1) return fail(r, errors::too_few_arguments);
    if (repeat) {
      machine(body + 1, r.variables, r.frame, r.subframe, live_top, r.quads, r.level + 1,
              r.this_processor, body_run{body, body, false, 0});
      continue;
    }
    if (a > 0) {
      if (!push_room(r)) return outcome::failed;
      // Written in place while only the loop holds it; a block the function
      // kept is left to it.
      if (index.block != nullptr && block_count(index.block) != 1) {
        drop_block(index.block);
        index.block = nullptr;
      }
      if (index.block == nullptr) index.block = allocate_records(1);
      auto *d = static_cast<data *>(index.block);
      d->Integer.type = INTEGER;
      d->Integer.number = i;
      take_block(d);
      place_index(live_top + 1, d);
      ++live_top;
    }
    pointer *first = live_top - (a > 0 ? a : 0) + 1;
    machine(body + 1, r.variables, first, first, live_top, r.quads, r.level + 1,
            r.this_processor, body_run{body, body, true, 0});
    if (live_top != S) return fail(r, errors::looped_result_count);
  }
  operations += static_cast<double>(count);
  return outcome::timed;
}

// ---- DIP and DEEP

// The value set aside while the function runs: released unless it goes
// back on the stack.
struct set_aside {
  pointer cell;
  bool back = false;
  ~set_aside() {
    if (!back) recover([this] { dereferencepoint(&cell); });
  }
  void push_back() {
    *++live_top = cell;
    back = true;
  }
};

outcome dip(run &r) {
  restore_before_running(r);
  set_aside x{live_top[-1]};
  live_top[-1] = *live_top;
  *live_top = pointer{};
  --live_top;
  if (live_top->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (live_top->rank != FUNCTION) return fail(r, errors::execute_argument);
  if (call(r) == outcome::failed) {
    // The call refused before its body ran: nothing moved but the function.
    x.push_back();
    return outcome::failed;
  }
  if (!push_room(r)) return outcome::failed;
  x.push_back();
  return outcome::timed;
}

}  // namespace

std::string result_key(pointer *top) {
  const int64_t a = top->element.function.arguments;
  std::string key, one;
  for (pointer *p = top - a; p < top; ++p) {
    TOAddr1(*p, 0, one, 0);
    append_framed(key, one);
  }
  append_function_key(key, top);
  return key;
}

void install_applying_handlers(handler *table) {
  table[RESULT] = result;
  table[REEVAL] = reevaluate;
  table[LOOP] = loop;
  table[DIP] = dip;
  table[DEEP] = dip;  // only its class differs: three values instead of two
}
