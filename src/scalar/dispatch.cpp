// The handlers of the scalar functions, made from members.def: each calls
// its function on the top cell or cells with newalloc IN_PLACE.
#include <array>
#include <cstddef>

#include "foundation/builders.h"
#include "foundation/prngs.h"
#include "machine/classes.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "foundation/tokens.h"
#include "scalar/members.h"
#include "scalar/shared.h"

// Two tables speak of a scalar code: the token table gives its class and
// status, members.def its function and valence. They must agree, both ways,
// which the compiler checks here over the token table itself.
namespace {

#define T(name)
#define M(name, mnemonic)
constexpr uint16_t class_in_table[] = {
#define D(kind, key, posting, status) kind,
#include "foundation/codes.def"
#undef D
};
constexpr code_status status_in_table[] = {
#define D(kind, key, posting, status) code_status::status,
#include "foundation/codes.def"
#undef D
};
#undef T
#undef M

constexpr bool scalar_class(uint16_t c) {
  return c == Monadic_scalar || c == Monadic_scalar_sync || c == Dyadic_scalar ||
         c == Dyadic_scalar_sync || c == Triadic_scalar || c == Triadic_scalar_sync;
}

// The class of each valence: a drawing or fixed-base line is monadic.
constexpr uint16_t SCALAR_CLASS_MONADIC = Monadic_scalar;
constexpr uint16_t SCALAR_CLASS_DRAWING = Monadic_scalar;
constexpr uint16_t SCALAR_CLASS_DYADIC = Dyadic_scalar;
constexpr uint16_t SCALAR_CLASS_BASE_BELOW = Monadic_scalar;
constexpr uint16_t SCALAR_CLASS_BASE_ABOVE = Monadic_scalar;

#define SCALAR(c, f, twin, valence, ...)                                                           \
  static_assert(status_in_table[c] == code_status::built, "scalar/members.def has a line for " #c  \
                ", which foundation/codes.def does not have built");                                \
  static_assert(class_in_table[c] == SCALAR_CLASS_##valence, "the class of " #c                    \
                " in foundation/codes.def is not the valence of its line in "                       \
                "scalar/members.def");
#include "scalar/members.def"
#undef SCALAR

// The codes of a scalar class that another family builds: POSITION is a
// file instruction (files/inout.cpp).
constexpr uint16_t built_elsewhere[] = {POSITION};

// The first code of a scalar class built in the token table with no line
// in members.def, or TOKEN_CODES.
constexpr std::size_t first_unlisted() {
  bool listed[TOKEN_CODES] = {};
#define SCALAR(c, ...) listed[c] = true;
#include "scalar/members.def"
#undef SCALAR
  for (uint16_t c : built_elsewhere) listed[c] = true;
  for (std::size_t c = 0; c < TOKEN_CODES; ++c)
    if (scalar_class(class_in_table[c]) && status_in_table[c] == code_status::built && !listed[c])
      return c;
  return TOKEN_CODES;
}

// Names the code in the compiler's report: "unlisted<41>" is SIN.
template <std::size_t Code>
struct unlisted {
  static_assert(Code == TOKEN_CODES,
                "foundation/codes.def has this code of a scalar class built, but "
                "scalar/members.def has no line for it");
  static constexpr bool checked = true;
};
static_assert(unlisted<first_unlisted()>::checked);

// A value of integers alone is its own floor, ceiling and truncation, and
// is left as it is; a nested one is not, whatever its own elements are.
constexpr bool rounds(uint16_t code) { return code == FLOOR || code == CEILING || code == TRUNCATE; }
bool integers_only(const pointer &top) {
  return (top.type_details & (HASINTEGER | COMPLEXED | STRUCTURED)) == HASINTEGER;
}

template <monadic_function F, uint16_t C>
outcome monadic_call(run &r) {
  if constexpr (rounds(C))
    if (integers_only(*live_top)) return outcome::timed;
  F(live_top, r.cell, r.quads, scalar::IN_PLACE);
  return outcome::timed;
}

// A value from PROBABLY, ROLL or RANDOM depends on a draw whatever the
// draws turn out to be; BOOLEAN marks its value only when it draws. Only
// a value is marked: an unset cell stays unset.
template <uint16_t CODE, drawing_function F>
outcome drawing_call(run &r) {
  if (CODE != BOOLEAN && live_top->rank >= 0 && live_top->type_details != 0)
    live_top->type_details |= ISPROBABLE;
  F(live_top, r.cell, r.quads, scalar::IN_PLACE, &prngs_seed);
  return outcome::timed;
}

// The constant base of a fixed-base instruction.
double fixed_base(uint16_t code) {
  switch (code) {
    case POWE: return EULER_E;
    case POW10: case LOG10: return 10.0;
    default: return 2.0;
  }
}

// POW2, POWE and POW10 raise their base, pushed below the value, to it;
// LD and LOG10 take the value's logarithm to their base, pushed above it.
// The base takes a cell more, so its room is checked as for any push. An
// empty value stands as its own result: there is nothing to raise or to
// take the logarithm of.
template <dyadic_function F, bool below>
outcome fixed_base_call(run &r) {
  if (live_top->type_details & ISEMPTY) return outcome::timed;
  if (!push_room(r)) return outcome::failed;
  data d{};
  d.Real.type = REAL;
  d.Real.subtype = NUMBER_;
  d.Real.number = fixed_base(r.cell->element.operator_.verb);
  pointer base = make_scalar(d);  // a failure changes nothing
  if (below) {
    live_top[1] = *live_top;
    *live_top = base;
  } else {
    live_top[1] = base;
  }
  ++live_top;
  F(&live_top, r.cell, r.quads, scalar::IN_PLACE);
  return outcome::timed;
}

// What the table says of one code.
enum class valence : uint8_t { none, MONADIC, DRAWING, DYADIC, BASE_BELOW, BASE_ABOVE };

struct line {
  valence kind = valence::none;
  monadic_function monadic = nullptr;
  drawing_function drawing = nullptr;
  dyadic_function dyadic = nullptr;  // a fixed-base line's too
  handler call = nullptr;  // a dyadic line's makes its class's checks
  void (*install)(uint16_t code) = nullptr;  // its slice, where its jobs have one
};

template <auto Twin>
void install_twin(uint16_t code) {
  install_slice(code, Twin);
}

// The jobs of the fixed-base instructions run their function's slice.
template <valence V, uint16_t C, auto F, auto Twin, handler H>
constexpr line line_of() {
  line l;
  l.kind = V;
  if constexpr (V == valence::MONADIC) {
    l.monadic = F;
    l.call = monadic_call<F, C>;
  } else if constexpr (V == valence::DRAWING) {
    l.drawing = F;
    l.call = drawing_call<C, F>;
  } else if constexpr (V == valence::DYADIC) {
    l.dyadic = F;
    l.call = H;
  } else {
    l.dyadic = F;
    l.call = fixed_base_call<F, V == valence::BASE_BELOW>;
  }
  if constexpr (V == valence::MONADIC || V == valence::DRAWING || V == valence::DYADIC)
    l.install = install_twin<Twin>;
  return l;
}

// members.def by instruction code.
constexpr std::array<line, TOKEN_CODES> lines = [] {
  std::array<line, TOKEN_CODES> t{};
#define HANDLER_MONADIC(f) nullptr
#define HANDLER_DRAWING(f) nullptr
#define HANDLER_DYADIC(f) f##_handler
#define HANDLER_BASE_BELOW(f) nullptr
#define HANDLER_BASE_ABOVE(f) nullptr
#define SCALAR(code, f, twin, v, ...) t[code] = line_of<valence::v, code, f, twin, HANDLER_##v(f)>();
#include "scalar/members.def"
#undef SCALAR
#undef HANDLER_MONADIC
#undef HANDLER_DRAWING
#undef HANDLER_DYADIC
#undef HANDLER_BASE_BELOW
#undef HANDLER_BASE_ABOVE
  return t;
}();

const line &line_for(uint16_t code) {
  static constexpr line absent{};
  return code < lines.size() ? lines[code] : absent;
}

}  // namespace

monadic_function monadic_of(uint16_t code) { return line_for(code).monadic; }
drawing_function drawing_of(uint16_t code) { return line_for(code).drawing; }

dyadic_function dyadic_of(uint16_t code) {
  const line &l = line_for(code);
  return l.kind == valence::DYADIC ? l.dyadic : nullptr;
}

dyadic_function fixed_base_of(uint16_t code) {
  const line &l = line_for(code);
  return l.kind == valence::BASE_BELOW || l.kind == valence::BASE_ABOVE ? l.dyadic : nullptr;
}

outcome dyadic_checked(run &r, uint16_t code, dyadic_function f) {
  outcome o;
  if (!full_prelude(r, code, o)) return o;
  f(&live_top, r.cell, r.quads, scalar::IN_PLACE);
  return outcome::timed;
}

bool scalar_built(uint16_t code) { return line_for(code).kind != valence::none; }

void install_scalar_handlers(handler *t) {
  for (std::size_t code = 0; code < lines.size(); ++code) {
    const line &l = lines[code];
    if (l.kind == valence::none) continue;
    t[code] = l.call;
    if (l.kind == valence::DYADIC) checks_its_own(static_cast<uint16_t>(code));
    if (l.install != nullptr) l.install(static_cast<uint16_t>(code));
  }
}
