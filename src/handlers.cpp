// The handler table. Each family of instructions fills its entries; the
// token table's no-op codes do nothing, and every other code reports 993.
// It names every family, so it stands above them all.
#include <array>
#include <cstddef>
#include <utility>

#include "arrays/deal.h"
#include "arrays/each.h"
#include "arrays/enlist.h"
#include "arrays/interval.h"
#include "arrays/mask.h"
#include "arrays/packing.h"
#include "arrays/reduce.h"
#include "arrays/reorder.h"
#include "arrays/selection.h"
#include "arrays/structure.h"
#include "files/inout.h"
#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "machine/applying.h"
#include "machine/bindings.h"
#include "machine/calls.h"
#include "machine/classes.h"
#include "machine/control.h"
#include "machine/conversions.h"
#include "machine/coprocessor.h"
#include "machine/debugging.h"
#include "machine/machine.h"
#include "machine/stack.h"
#include "machine/startup.h"
#include "scalar/members.h"

namespace {

outcome not_implemented(run &r) { return fail(r, errors::not_implemented); }

// Counted and timed like any instruction, and nothing more.
outcome nothing(run &) { return outcome::timed; }

outcome noop(run &r) {
  if (r.cell->data_pointer != nullptr) {
    operators -= 1;  // a label's cell is no instruction
    return outcome::untimed;
  }
  operations += 1;
  return outcome::timed;
}

outcome endprocess_(run &r) {
  if (r.level > 0) return outcome::ended;
  if (!running_step_line && cpus > 1) end_coprocessors();
  exception(errors::good_bye, &live_top, r.cell);
  return outcome::failed;  // not reached: 999 unwinds
}

std::array<handler, CODES> table() {
  std::array<handler, CODES> t;
  t.fill(not_implemented);
  for (int code = 0; code < CODES; ++code)
    if (Code_status[code] == code_status::noop) t[code] = nothing;
  t[NOOP] = noop;
  t[ENDPROCESS] = endprocess_;
  t[INTERVAL] = interval_instruction;
  install_slice(INTERVAL, vec_interval);
  install_stack_handlers(t.data());
  install_bindings_handlers(t.data());
  install_control_handlers(t.data());
  install_calls_handlers(t.data());
  install_applying_handlers(t.data());
  install_debugging_handlers(t.data());
  install_conversions_handlers(t.data());
  install_inout_handlers(t.data());
  install_coprocessor_handlers(t.data());
  install_scalar_handlers(t.data());
  install_selection_handlers(t.data());
  install_deal_handlers(t.data());
  install_reduce_handlers(t.data());
  install_structure_handlers(t.data());
  install_reorder_handlers(t.data());
  install_enlist_handlers(t.data());
  install_each_handlers(t.data());
  install_mask_handlers(t.data());
  install_packing_handlers(t.data());
  // The machine runs a handler without asking the status: a code the
  // table does not build reports 993 whatever a family installed for it.
  for (int code = 0; code < CODES; ++code)
    if (Code_status[code] == code_status::reserved) t[code] = not_implemented;
  return t;
}

// The handlers the families installed for the codes whose class asks for
// checks that their handler does not make itself.
handler installed[CODES];

// What the machine calls for such a code: the class prelude, then the
// family's handler.
template <uint16_t C>
outcome checked(run &r) {
  outcome o;
  if (!prelude(r, C, o)) return o;
  return installed[C](r);
}

template <std::size_t... C>
constexpr std::array<handler, CODES> checked_entries(std::index_sequence<C...>) {
  return {checked<C>...};
}

}  // namespace

handler handlers[CODES];

namespace {
struct filled {
  filled() {
    make_class_rules();
    std::array<handler, CODES> t = table();
    constexpr std::array<handler, CODES> entries =
        checked_entries(std::make_index_sequence<CODES>{});
    for (int i = 0; i < CODES; ++i) {
      if (class_rules[i].check <= asks::own) {
        handlers[i] = t[i];
      } else {
        installed[i] = t[i];
        handlers[i] = entries[i];
      }
    }
  }
} filled_table;
}  // namespace
