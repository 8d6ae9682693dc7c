// The class prelude: what the class of an instruction (`Types`, in the
// token table) asks for before its handler runs.
#pragma once

#include <cstdint>

#include "foundation/tokens.h"
#include "machine/machine.h"

// Runs the class prelude of the instruction `code`: argument count (800),
// the scalar checks (200) and the empty-argument rule of the dyadic
// scalars. Returns true when the instruction is to run; otherwise `result`
// tells how it ended.
bool full_prelude(run &r, uint16_t code, outcome &result);

// What a class asks of the stack, by code, for the inline prelude: how many
// values it needs, and which operands may not be operators (or empty).
// `own` is a handler that makes its class's checks itself: a quick look
// for what it runs fast, `full_prelude` for everything else.
enum class asks : uint8_t { nothing, own, count, monadic_scalar, dyadic_scalar };
struct class_rule {
  asks check;
  uint8_t need;
};
extern class_rule class_rules[CODES];
// Makes the rules from the token table; the handler table does it before
// its families install their handlers, which may then mark theirs `own`.
void make_class_rules();
void checks_its_own(uint16_t code);

// What passes is decided inline, from the table, for `code`, below CODES:
// the values there and, for a scalar, no operator (nor, dyadic, an empty
// operand) among them. Everything else, and every error, goes the full
// way. No job is ever pending between instructions: every poster collects
// its own.
inline bool prelude(run &r, uint16_t code, outcome &result) {
  const class_rule rule = class_rules[code];
  if (rule.check <= asks::own) return true;
  const pointer *top = live_top;
  // The values are there when the lowest one needed is not below the
  // subframe: two addresses compared, nothing counted.
  if (top + 1 >= r.subframe + rule.need) {
    if (rule.check == asks::count) return true;
    if (rule.check == asks::monadic_scalar) {
      if (top->rank != OPERATOR) return true;
    } else if (top->rank != OPERATOR && top[-1].rank != OPERATOR &&
               !((top->type_details | top[-1].type_details) & ISEMPTY)) {
      return true;
    }
  }
  return full_prelude(r, code, result);
}
