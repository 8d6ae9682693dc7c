// CIRCULAR's element walk and its five kernels.
//
// The function and its slice twin are the dyadic drivers (scalar/dyadic.h)
// over `circular_member`, with their checks, storage decision, hand-off and
// result cell. Its own are the element operations and the kernel chosen by
// the two arguments' layout, which the serial call and every slice run alike.
//
// Ownership follows the dyadic functions: every holder of a data block holds
// one count on what each element owns. A result written over an argument's
// records gives up what the overwritten element held once the new content
// no longer needs it, and an octonion result always gets a block of its
// own, so that no octonion block that someone else may hold is written.
#include "scalar/circular.h"

#include <type_traits>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "foundation/tokens.h"
#include "scalar/circular_formulas.h"
#include "scalar/dyadic.h"

namespace {

using namespace circular_formulas;
using dyadic::KEPT;


template <uint32_t K>
constexpr family family_of() {
  return K == COMPLEX ? family::complex : K == QUATERNION ? family::quaternion : family::octonion;
}

// Function N of the simple value v (of kind K) into slot, which may be v
// itself or a function number's record: every part of v is read before the
// slot is written. The result keeps the value's subtype, and its subdetail
// without a name or the loader's mark; a quaternion or an octonion keeps
// the components the formula does not compute.
template <int N, uint32_t K>
inline void element(const data &v, data *slot, bool in_place, uint64_t &flops) {
  const uint16_t subtype = v.Filler.subtype;
  const uint16_t subdetail = v.Filler.subdetail & KEPT;
  if constexpr (K == INTEGER || K == REAL) {
    double x = K == INTEGER ? static_cast<double>(v.Integer.number) : v.Real.number;
    double y = real_formula<N>(x, flops);
    slot->Real.type = REAL;
    slot->Real.subtype = subtype;
    slot->Real.subdetail = subdetail;
    slot->Real.number = y;
  } else if constexpr (K == COMPLEX) {
    complex_number z;
    flops += hyper_circular(N, v.Complex.number.real, v.Complex.number.imaginary,
                            family::complex, z);
    slot->Complex.type = COMPLEX;
    slot->Complex.subtype = subtype;
    slot->Complex.subdetail = subdetail;
    slot->Complex.number = z;
  } else if constexpr (K == QUATERNION) {
    quaternion_number q = v.Quaternion.number;
    complex_number z;
    flops += hyper_circular(N, q.real, q.i, family::quaternion, z);
    q.real = z.real;
    q.i = z.imaginary;
    slot->Quaternion.type = QUATERNION;
    slot->Quaternion.subtype = subtype;
    slot->Quaternion.subdetail = subdetail;
    slot->Quaternion.number = q;
  } else {
    octonion o{};
    if (const auto *held = static_cast<const octonion *>(v.Subarray.pointer)) o = *held;
    complex_number z;
    flops += hyper_circular(N, o.real, o.i, family::octonion, z);
    o.real = z.real;
    o.i = z.imaginary;
    auto *fresh = static_cast<octonion *>(allocate_block(sizeof(octonion)));
    *fresh = o;
    if (in_place) dereferencedataelems(slot, 1);
    slot->Subarray = subarray{OCTONION, subtype, subdetail, nullptr, fresh};
  }
}

// The same with the function number known only at run time.
template <uint32_t K>
void element_of(int n, const data &v, data *slot, bool in_place, uint64_t &flops) {
  switch (n) {
    case ATANH_: element<ATANH_, K>(v, slot, in_place, flops); return;
    case ACOSH: element<ACOSH, K>(v, slot, in_place, flops); return;
    case ASINH_: element<ASINH_, K>(v, slot, in_place, flops); return;
    case SQRTX2m1: element<SQRTX2m1, K>(v, slot, in_place, flops); return;
    case ATAN_: element<ATAN_, K>(v, slot, in_place, flops); return;
    case ACOS: element<ACOS, K>(v, slot, in_place, flops); return;
    case ASIN_: element<ASIN_, K>(v, slot, in_place, flops); return;
    case SQRT1mX2: element<SQRT1mX2, K>(v, slot, in_place, flops); return;
    case SIN_: element<SIN_, K>(v, slot, in_place, flops); return;
    case COS: element<COS, K>(v, slot, in_place, flops); return;
    case TAN_: element<TAN_, K>(v, slot, in_place, flops); return;
    case SQRTX2p1: element<SQRTX2p1, K>(v, slot, in_place, flops); return;
    case SINH_: element<SINH_, K>(v, slot, in_place, flops); return;
    case COSH: element<COSH, K>(v, slot, in_place, flops); return;
    default: element<TANH_, K>(v, slot, in_place, flops); return;
  }
}

// Calls f with the function number n (in range) as a constant.
template <class F>
void with_number(int n, F &&f) {
  using C = circulars;
  switch (n) {
    case ATANH_: f(std::integral_constant<int, C::ATANH_>{}); return;
    case ACOSH: f(std::integral_constant<int, C::ACOSH>{}); return;
    case ASINH_: f(std::integral_constant<int, C::ASINH_>{}); return;
    case SQRTX2m1: f(std::integral_constant<int, C::SQRTX2m1>{}); return;
    case ATAN_: f(std::integral_constant<int, C::ATAN_>{}); return;
    case ACOS: f(std::integral_constant<int, C::ACOS>{}); return;
    case ASIN_: f(std::integral_constant<int, C::ASIN_>{}); return;
    case SQRT1mX2: f(std::integral_constant<int, C::SQRT1mX2>{}); return;
    case SIN_: f(std::integral_constant<int, C::SIN_>{}); return;
    case COS: f(std::integral_constant<int, C::COS>{}); return;
    case TAN_: f(std::integral_constant<int, C::TAN_>{}); return;
    case SQRTX2p1: f(std::integral_constant<int, C::SQRTX2p1>{}); return;
    case SINH_: f(std::integral_constant<int, C::SINH_>{}); return;
    case COSH: f(std::integral_constant<int, C::COSH>{}); return;
    default: f(std::integral_constant<int, C::TANH_>{}); return;
  }
}

// Calls f with a numeric kind k as a constant.
template <class F>
void with_kind(uint32_t k, F &&f) {
  switch (k) {
    case INTEGER: f(dyadic::kind<INTEGER>{}); return;
    case REAL: f(dyadic::kind<REAL>{}); return;
    case COMPLEX: f(dyadic::kind<COMPLEX>{}); return;
    case QUATERNION: f(dyadic::kind<QUATERNION>{}); return;
    default: f(dyadic::kind<OCTONION>{}); return;
  }
}

// The kind flag of the result of a simple value of kind k.
constexpr uint32_t result_flag(uint32_t k) {
  return k <= REAL ? uint32_t{HASREAL} : kind_flag(k);
}

inline uint32_t kind_of(const data &d) { return static_cast<uint32_t>(record_type(&d)); }

// One call's or one slice's walk over its elements: the kernels, with the
// kinds written and the operations counted so far, which survive an error
// for the cleanup.
struct walker {
  pointer **spp;
  pointer *pc;
  pointer *quads;
  uint8_t newalloc;  // 0: the results overwrite an argument's records
  uint64_t Has = 0;
  uint64_t flops = 0;

  bool in_place() const { return newalloc == scalar::IN_PLACE; }

  [[noreturn]] void fail(int32_t number) { dyadic::raise(number, spp, pc); }

  // The walk counts its elements itself and polls once per block of them.
  static void poll(int64_t done) {
    if (poll_due(static_cast<uint64_t>(done))) scalar::poll(done);
  }

  // An INTEGER function number in range, else 85.
  int number_of(const data &fn) {
    if (kind_of(fn) != INTEGER || !in_range(fn.Integer.number)) fail(errors::circular_selector);
    return static_cast<int>(fn.Integer.number);
  }

  void simple(int n, const data &v, data *slot) {
    uint32_t k = kind_of(v);
    with_kind(k, [&](auto K) { element_of<decltype(K)::value>(n, v, slot, in_place(), flops); });
    Has |= result_flag(k);
  }

  // One element computed by the driver one level down, on two cells of this
  // thread's own (each side a nested value lent or a simple element boxed);
  // the result becomes the slot's nested value, with the value's subtype.
  void nested(const data &value, const data &fn, data *slot) {
    const uint16_t subtype = value.Filler.subtype;
    const uint16_t subdetail = value.Filler.subdetail & KEPT;
    pointer cells[2]{};
    unsigned lent = dyadic::lend(&cells[0], value) ? 1u : 0u;
    try {
      if (dyadic::lend(&cells[1], fn)) lent |= 2u;
    } catch (...) {
      dyadic::release_operands(cells, 1, lent);
      throw;
    }
    auto code = static_cast<uint8_t>(newalloc - scalar::NESTED_CALL);
    if (lent & 1u) code &= static_cast<uint8_t>(~scalar::LENT_FIRST);
    if (lent & 2u) code &= static_cast<uint8_t>(~scalar::LENT_SECOND);
    pointer *top = &cells[1];
    try {
      circular(&top, pc, quads, code);
    } catch (...) {
      dyadic::release_operands(cells, 2, lent);
      throw;
    }
    scalar::nest(slot, &cells[0], in_place(), {subtype, subdetail});
    Has |= STRUCTURED;
  }

  // A value beside the function number n: simple, nested, or refused.
  void beside_number(int n, const data &v, const data &fn, data *slot) {
    uint32_t k = kind_of(v);
    if (numeric(k)) simple(n, v, slot);
    else if (k == SUBARRAY) nested(v, fn, slot);
    else fail(errors::implementation_restriction);
  }

  // A value beside a nested function number: simple or nested, or refused.
  void beside_nested(const data &v, const data &fn, data *slot) {
    uint32_t k = kind_of(v);
    if (!numeric(k) && k != SUBARRAY) fail(errors::incompatible_types);
    nested(v, fn, slot);
  }

  // Function N of values announced to be of kind K; an element of another
  // kind still gets its own dispatch rather than a misread.
  template <int N, uint32_t K>
  void tight(const data *v, int64_t elems, const data &fn, data *r) {
    uint64_t f = 0;
    const bool place = in_place();
    // Announced first, so that the cleanup after an error on a later
    // element knows what the earlier ones became.
    Has |= result_flag(K);
    for (int64_t i = 0; i < elems; ++i) {
      // The records the library calls would wait for, fetched ahead.
      if (place) {
        scalar::fetch<1>(v, i + 32);
      } else {
        scalar::fetch<0>(v, i + 32);
        scalar::fetch<1>(r, i + 32);
      }
      if (kind_of(v[i]) == K) {
        element<N, K>(v[i], &r[i], place, f);
      } else {
        flops += f;
        f = 0;
        beside_number(N, v[i], fn, &r[i]);
      }
      poll(i + 1);
    }
    flops += f;
  }

  void LvRs(const data *v, int64_t elems, const data &fn, data *r) {
    if (elems <= 0) return;
    int n = number_of(fn);
    uint32_t k = kind_of(v[0]);
    if (k == SUBARRAY) {
      for (int64_t i = 0; i < elems; ++i) {
        beside_number(n, v[i], fn, &r[i]);
        poll(i + 1);
      }
      return;
    }
    if (!numeric(k)) fail(errors::implementation_restriction);
    with_number(n, [&](auto N) {
      with_kind(k, [&](auto K) { tight<decltype(N)::value, decltype(K)::value>(v, elems, fn, r); });
    });
  }

  void LvRvs(const data *v, int64_t elems, const data *fn, data *r) {
    if (elems <= 0) return;
    if (kind_of(fn[0]) != INTEGER) fail(errors::circular_selector);
    uint32_t k = kind_of(v[0]);
    if (!numeric(k) && k != SUBARRAY) fail(errors::implementation_restriction);
    for (int64_t i = 0; i < elems; ++i) {
      beside_number(number_of(fn[i]), v[i], fn[i], &r[i]);
      poll(i + 1);
    }
  }

  void LvcRs(const data *v, int64_t elems, const data &fn, data *r) {
    if (elems <= 0) return;
    uint32_t kf = kind_of(fn);
    if (kf == SUBARRAY) {
      for (int64_t i = 0; i < elems; ++i) {
        beside_nested(v[i], fn, &r[i]);
        poll(i + 1);
      }
      return;
    }
    int n = number_of(fn);
    for (int64_t i = 0; i < elems; ++i) {
      beside_number(n, v[i], fn, &r[i]);
      poll(i + 1);
    }
  }

  void LsRvs(const data &v, int64_t elems, const data *fn, data *r) {
    if (elems <= 0) return;
    uint32_t k = kind_of(v);
    if (!numeric(k) && k != SUBARRAY) fail(errors::implementation_restriction);
    for (int64_t i = 0; i < elems; ++i) {
      uint32_t kf = kind_of(fn[i]);
      if (kf == SUBARRAY) nested(v, fn[i], &r[i]);
      else if (k == SUBARRAY && kf == INTEGER) nested(v, fn[i], &r[i]);  // the range is the nested call's
      else simple(number_of(fn[i]), v, &r[i]);
      poll(i + 1);
    }
  }

  void LvcRvs(const data *v, int64_t elems, const data *fn, data *r) {
    for (int64_t i = 0; i < elems; ++i) {
      if (kind_of(fn[i]) == SUBARRAY) beside_nested(v[i], fn[i], &r[i]);
      else beside_number(number_of(fn[i]), v[i], fn[i], &r[i]);
      poll(i + 1);
    }
  }

  // What the kernels refuse before their first element, checked before any
  // element is written, so that such a refusal leaves both arguments as
  // they were.
  void check_first(const dyadic::walk_setup &s) {
    auto value_kind = [&](const data &v) {
      uint32_t k = kind_of(v);
      if (!numeric(k) && k != SUBARRAY) fail(errors::implementation_restriction);
    };
    if (s.scalar_ext) {
      if (!s.ctx.rightscalar) return value_kind(*s.left);
      if (kind_of(*s.left) == SUBARRAY && !s.homogeneous) return;
      number_of(*s.left);
      if (s.homogeneous) value_kind(s.right[0]);
    } else if (!(s.left_details & (COMPLEXED | STRUCTURED))) {
      if (kind_of(s.right[0]) != INTEGER) fail(errors::circular_selector);
      value_kind(s.left[0]);
    }
  }

  // The kernel the layout calls for, over elements lo .. lo + count - 1.
  // `left` is the left argument's block, or the one-element side's in a
  // scalar extension; `right` the right's, or the other side's.
  void run(const dyadic::walk_setup &s, int64_t lo, int64_t count) {
    const data *one = s.left, *array = s.right;
    data *r = s.result + lo;
    if (s.scalar_ext) {
      if (!s.ctx.rightscalar) LsRvs(*one, count, array + lo, r);
      else if (!s.homogeneous) LvcRs(array + lo, count, *one, r);
      else LvRs(array + lo, count, *one, r);
    } else if (s.left_details & (COMPLEXED | STRUCTURED)) {
      LvcRvs(one + lo, count, array + lo, r);
    } else {
      LvRvs(one + lo, count, array + lo, r);
    }
  }
};

template <class Kernel>
unsigned kernel_call(pointer **spp, pointer *pc, pointer *quads, unsigned char newalloc,
                     Kernel &&k) {
  walker w{spp, pc, quads, newalloc};
  try {
    k(w);
  } catch (...) {
    add_flops(w.flops);
    throw;
  }
  add_flops(w.flops);
  return static_cast<unsigned>(w.Has);
}

}  // namespace

unsigned circular_LvRs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                       data *addp, data *resultp, unsigned char newalloc) {
  return kernel_call(spp, pc, quads, newalloc,
                     [&](walker &w) { w.LvRs(addvp, elems, *addp, resultp); });
}

unsigned circular_LvRvs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                        data *addp, data *resultp, unsigned char newalloc) {
  return kernel_call(spp, pc, quads, newalloc,
                     [&](walker &w) { w.LvRvs(addvp, elems, addp, resultp); });
}

unsigned circular_LvcRs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                        data *addp, data *resultp, unsigned char newalloc) {
  return kernel_call(spp, pc, quads, newalloc,
                     [&](walker &w) { w.LvcRs(addvp, elems, *addp, resultp); });
}

unsigned circular_LsRvs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                        data *addp, data *resultp, unsigned char newalloc) {
  return kernel_call(spp, pc, quads, newalloc,
                     [&](walker &w) { w.LsRvs(*addvp, elems, addp, resultp); });
}

unsigned circular_LvcRvs(pointer **spp, pointer *pc, pointer *quads, data *addvp, long elems,
                         data *addp, data *resultp, unsigned char newalloc) {
  return kernel_call(spp, pc, quads, newalloc,
                     [&](walker &w) { w.LvcRvs(addvp, elems, addp, resultp); });
}

// The walk of one call or slice runs the kernels on a walker of its own,
// whose counts it takes whether the walk ends or fails.
void circular_member::walk::check_first() {
  walker w{spp, pc, quads, newalloc};
  w.check_first(*this);
}

void circular_member::walk::run(int64_t lo, int64_t hi) {
  walker w{spp, pc, quads, newalloc};
  try {
    w.run(*this, lo, hi - lo + 1);
  } catch (...) {
    Has |= w.Has;
    flops += w.flops;
    throw;
  }
  Has |= w.Has;
  flops += w.flops;
}
