// AND: the smaller of two truths, element by element and component by
// component; two all-or-nothing operands give a two-valued result. A tie
// or a NaN gives the first operand's truth.
#pragma once

#include "foundation/tokens.h"
#include "scalar/logic.h"

namespace {

struct and_rule {
  static constexpr bool boolean(bool f, bool s) { return f && s; }
  static constexpr double graded(double f, double s) { return s < f ? s : f; }
};

struct and_member : logic::with_characters {
  // Four operations per component combined, three where an integer is
  // one of the operands.
  template <dyadic::layout, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &b, dyadic::value &r,
                       const dyadic::pair_context &) {
    const int shared = logic::combine<and_rule, KA, KB>(a, b, r);
    if (shared == 0) return 0;
    return 4 * static_cast<uint64_t>(shared) - (KA == INTEGER || KB == INTEGER ? 1 : 0);
  }
};

}  // namespace
