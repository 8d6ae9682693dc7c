// ISBOOLEAN: 1 for a crisp truth value, an element marked _BOOLEAN_ or
// one whose every component is exactly 0 or 1; a character only when it
// is a _BINARY_ 0 or 1.
#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

bool crisp(double x) { return x == 0.0 || x == 1.0; }

struct isboolean_member : monadic_member {
  static constexpr uint16_t verb = ISBOOLEAN;
  static constexpr uint32_t result_kind = INTEGER;

  static uint64_t answer(value &r, bool yes) {
    head(r, INTEGER, BOOLEAN_, 0);
    r.integer = yes ? 1 : 0;
    return 0;
  }
  static uint64_t character(const data &a, value &r, monadic_state &) {
    return answer(r, a.Ascii.subtype == BINARY_ && a.Ascii.character <= 1);
  }
  // A negative integer is no 0 or 1: it is compared unsigned.
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    return answer(r, a.Integer.subtype == BOOLEAN_ ||
                         static_cast<uint64_t>(a.Integer.number) <= 1);
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    return answer(r, a.Real.subtype == BOOLEAN_ || crisp(a.Real.number));
  }
  template <uint32_t K>
  static uint64_t numbers(const data &a, value &r) {
    if (a.Filler.subtype == BOOLEAN_) return answer(r, true);
    double c[8];
    components_of<K>(a, c);
    constexpr int m = component_count(K);
    bool all = true;
    for (int k = 0; k < m; ++k) all = all && crisp(c[k]);
    return answer(r, all);
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) { return numbers<COMPLEX>(a, r); }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) { return numbers<QUATERNION>(a, r); }
  static uint64_t octonion_(const data &a, const octonion &, value &r, monadic_state &) {
    return numbers<OCTONION>(a, r);
  }
};

}  // namespace

void isboolean(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<isboolean_member>(sp, pc, quads, newalloc);
}

void vec_isboolean(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<isboolean_member>(sp, pc, quads, this_processor);
}
