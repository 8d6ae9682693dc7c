// ISLOGICAL: 1 for a degree of truth, an element marked _BOOLEAN_ or
// _LOGICAL_ (for reals and hypercomplex numbers either bit will do) or one
// whose every component lies in [0, 1]. An integer is asked whether it is
// crisp, and a character never is a degree.
#include "foundation/tokens.h"
#include "scalar/truth.h"

namespace {

using scalar::value;

bool degree(double x) { return x >= 0 && x <= 1; }

struct islogical_member : monadic_member {
  static constexpr uint16_t verb = ISLOGICAL;
  static constexpr uint32_t result_kind = INTEGER;

  static uint64_t answer(value &r, bool yes) {
    head(r, INTEGER, BOOLEAN_, 0);
    r.integer = yes ? 1 : 0;
    return 0;
  }
  static bool marked(uint16_t st) { return (st & (BOOLEAN_ | LOGICAL_)) != 0; }

  static uint64_t character(const data &, value &r, monadic_state &) { return answer(r, false); }
  static uint64_t integer(const data &a, value &r, monadic_state &) {
    return answer(r, a.Integer.subtype == BOOLEAN_ ||
                         static_cast<uint64_t>(a.Integer.number) <= 1);
  }
  static uint64_t real(const data &a, value &r, monadic_state &) {
    return answer(r, marked(a.Real.subtype) || degree(a.Real.number));
  }
  template <uint32_t K>
  static uint64_t numbers(const data &a, value &r) {
    if (marked(a.Filler.subtype)) return answer(r, true);
    double c[8];
    components_of<K>(a, c);
    constexpr int m = component_count(K);
    bool all = true;
    for (int k = 0; k < m; ++k) all = all && degree(c[k]);
    return answer(r, all);
  }
  static uint64_t complex_(const data &a, value &r, monadic_state &) { return numbers<COMPLEX>(a, r); }
  static uint64_t quaternion_(const data &a, value &r, monadic_state &) { return numbers<QUATERNION>(a, r); }
  static uint64_t octonion_(const data &a, const octonion &, value &r, monadic_state &) {
    return numbers<OCTONION>(a, r);
  }
};

}  // namespace

void islogical(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<islogical_member>(sp, pc, quads, newalloc);
}

void vec_islogical(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<islogical_member>(sp, pc, quads, this_processor);
}
