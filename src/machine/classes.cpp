// The prelude each instruction class asks for.
#include "machine/classes.h"

#include "foundation/blocks.h"
#include "foundation/exception.h"

namespace {

int required(uint16_t c) {
  switch (c) {
    case Monadic_scalar: case Monadic_scalar_sync: case Monadic_non_scalar:
    case Monadic_non_scalar_sync: case Monadic_control: case Monadic_control_sync:
      return 1;
    case Dyadic_scalar: case Dyadic_scalar_sync: case Dyadic_non_scalar:
    case Dyadic_non_scalar_sync: case Dyadic_control: case Dyadic_control_sync:
      return 2;
    case Triadic_non_scalar: case Triadic_non_scalar_sync: case Triadic_control:
    case Triadic_control_sync:
      return 3;
    default:
      return 0;
  }
}

asks check_of(uint16_t c) {
  if (c > Triadic_control_sync) return asks::nothing;
  if (c == Monadic_scalar || c == Monadic_scalar_sync) return asks::monadic_scalar;
  if (c == Dyadic_scalar || c == Dyadic_scalar_sync) return asks::dyadic_scalar;
  return asks::count;
}

}  // namespace

class_rule class_rules[CODES];

void make_class_rules() {
  for (int v = 0; v < CODES; ++v)
    class_rules[v] = class_rule{check_of(Types[v]), static_cast<uint8_t>(required(Types[v]))};
}

void checks_its_own(uint16_t code) { class_rules[code].check = asks::own; }

bool full_prelude(run &r, uint16_t code, outcome &result) {
  uint16_t c = code < CODES ? Types[code] : uint16_t{Neadic_control};
  // No job is pending here: every poster collects its own before it
  // returns, so the classes' collection has nothing left to do.
  if (c > Triadic_control_sync) return true;
  int need = required(c);
  if (arguments_present(r) < need) {
    result = fail(r, errors::too_few_arguments);
    return false;
  }
  if (c == Monadic_scalar || c == Monadic_scalar_sync) {
    if (live_top->rank == OPERATOR) {
      result = fail(r, errors::scalar_of_operator);
      return false;
    }
  }
  if (c == Dyadic_scalar || c == Dyadic_scalar_sync) {
    if (live_top->rank == OPERATOR || live_top[-1].rank == OPERATOR) {
      result = fail(r, errors::scalar_of_operator);
      return false;
    }
    // An empty operand leaves the other one as the result.
    bool left_empty = (live_top[-1].type_details & ISEMPTY) != 0;
    bool right_empty = (live_top->type_details & ISEMPTY) != 0;
    // Ended by its class: nothing ran that -i would charge.
    if (right_empty) {
      dereferencepoint(live_top);
      --live_top;
      result = outcome::untimed;
      return false;
    }
    if (left_empty) {
      dereferencepoint(live_top - 1);
      live_top[-1] = *live_top;
      --live_top;
      result = outcome::untimed;
      return false;
    }
  }
  return true;
}
