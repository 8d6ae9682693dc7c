// The reductions' own loops. One template folds every kind: the parts of
// each element are loaded as doubles, the accumulator stays in locals, and
// each fold keeps its order (a sum from the first element on, the others
// from the last element back), so a fold gives the same bits however the
// folds are visited. Integer folds go through double precision and stay
// integers only while the result is a whole number in range.
#include "arrays/reduction_loops.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "foundation/products.h"
#include "machine/statistics.h"

namespace {


[[noreturn]] void refuse(int32_t number, pointer **spp, pointer *pc) {
  exception(number, spp, pc);
  unwind_to_recovery(-1, number);
}

// A nested element where none was announced is impossible; any other kind
// is one the loops do not fold.
[[noreturn]] void refuse_element(const data &e, pointer **spp, pointer *pc) {
  refuse(record_type(&e) == SUBARRAY ? errors::impossible_case : errors::implementation_restriction,
         spp, pc);
}

bool integral_in_range(double v) { return v >= -TWO_63 && v < TWO_63 && v == std::trunc(v); }

// Interrupts are looked at every POLL_BLOCK elements.
struct poller {
  uint32_t left = POLL_BLOCK;
  void tick() {
    if (--left == 0) {
      left = POLL_BLOCK;
      poll_signals();
    }
  }
};

template <int P>
using parts = std::array<double, P>;

// The parts of an element of kind K, as stored (a polar complex by its
// stored components too).
template <uint32_t K, int P>
parts<P> load(const data &e) {
  parts<P> a{};
  if constexpr (K == INTEGER) {
    a[0] = static_cast<double>(e.Integer.number);
  } else if constexpr (K == REAL) {
    a[0] = e.Real.number;
  } else if constexpr (K == COMPLEX) {
    a[0] = e.Complex.number.real;
    a[1] = e.Complex.number.imaginary;
  } else if constexpr (K == QUATERNION) {
    a = {e.Quaternion.number.real, e.Quaternion.number.i, e.Quaternion.number.j,
         e.Quaternion.number.k};
  } else {
    if (const void *o = e.Subarray.pointer) std::memcpy(a.data(), o, sizeof a);
  }
  return a;
}

// One fold step's product or quotient, e times a or e over a, by the
// formulas MULTIPLY and DIVIDE use: complex numbers by their four cases of
// zero imaginary parts, quaternions and octonions by the full product
// (every term, whatever the components), each at its fixed count.
template <bool multiply, int P>
parts<P> hyper_step(const parts<P> &e, const parts<P> &a, uint64_t &flops) {
  parts<P> r;
  if constexpr (P == 2) {
    flops += multiply ? products::complex_product(e[0], e[1], a[0], a[1], r.data())
                      : products::complex_quotient(e[0], e[1], a[0], a[1], r.data());
  } else if constexpr (multiply) {
    products::product<P, P>(e.data(), a.data(), r.data());
    flops += products::product_count(P, P);
  } else {
    products::quotient<P, P>(e.data(), a.data(), r.data());
    flops += products::quotient_count(P, P);
  }
  return r;
}

enum class op { add, subtract, multiply, divide };

// One step of a fold: the accumulator a with the element e folded in.
template <op O, uint32_t K, int P>
parts<P> step(const parts<P> &a, const parts<P> &e, uint64_t &flops) {
  constexpr bool hyper = K == COMPLEX || K == QUATERNION || K == OCTONION;
  if constexpr (O == op::add || O == op::subtract) {
    parts<P> r;
    for (int k = 0; k < P; ++k) r[k] = O == op::add ? a[k] + e[k] : e[k] - a[k];
    if (hyper) flops += P;
    return r;
  } else if constexpr (P == 1) {
    return {O == op::multiply ? e[0] * a[0] : e[0] / a[0]};
  } else {
    return hyper_step<O == op::multiply, P>(e, a, flops);
  }
}

// Writes a fold's result; returns false for an integer fold whose result
// stays real.
template <op O, uint32_t K, int P>
bool store(data *slot, const parts<P> &a) {
  if constexpr (K == INTEGER && O != op::divide) {
    if (integral_in_range(a[0])) {
      slot->Integer.type = INTEGER;
      slot->Integer.number = static_cast<int64_t>(a[0]);
      return true;
    }
    slot->Real.type = REAL;
    slot->Real.number = a[0];
    return false;
  } else if constexpr (K == INTEGER || K == REAL) {
    slot->Real.type = REAL;
    slot->Real.number = a[0];
  } else if constexpr (K == COMPLEX) {
    slot->Complex.type = COMPLEX;
    slot->Complex.number = {a[0], a[1]};
  } else if constexpr (K == QUATERNION) {
    slot->Quaternion.type = QUATERNION;
    slot->Quaternion.number = {a[0], a[1], a[2], a[3]};
  } else {
    void *block = allocate_block(sizeof(octonion));
    std::memcpy(block, a.data(), sizeof(octonion));
    slot->Subarray.type = OCTONION;
    slot->Subarray.pointer = block;
  }
  return true;
}

struct outcome_of_loops {
  bool any_real = false;
  uint64_t flops = 0;
};

template <op O, uint32_t K, int P>
outcome_of_loops homogeneous(const folds &f, data *result, pointer **spp, pointer *pc) {
  outcome_of_loops out;
  poller poll;
  const std::size_t stride = f.adjacent ? 1 : f.N;
  for (uint32_t j = 0; j < f.N; ++j) {
    const data *first = f.adjacent ? f.elements + static_cast<std::size_t>(j) * f.L : f.elements + j;
    auto element = [&](const data *e) {
      if (static_cast<uint32_t>(record_type(e)) != K) refuse_element(*e, spp, pc);
      poll.tick();
      return load<K, P>(*e);
    };
    parts<P> a;
    if constexpr (O == op::add) {
      const data *e = first;
      a = element(e);
      for (uint32_t k = 1; k < f.L; ++k) {
        e += stride;
        a = step<O, K, P>(a, element(e), out.flops);
      }
    } else {
      const data *e = first + static_cast<std::size_t>(f.L - 1) * stride;
      a = element(e);
      for (uint32_t k = f.L - 1; k-- > 0;) {
        e -= stride;
        a = step<O, K, P>(a, element(e), out.flops);
      }
    }
    if (!store<O, K, P>(&result[j], a)) out.any_real = true;
  }
  return out;
}

template <op O>
outcome_of_loops by_kind(uint32_t kind, const folds &f, data *result, pointer **spp,
                         pointer *pc) {
  switch (kind) {
    case HASINTEGER: return homogeneous<O, INTEGER, 1>(f, result, spp, pc);
    case HASREAL: return homogeneous<O, REAL, 1>(f, result, spp, pc);
    case HASCOMPLEX: return homogeneous<O, COMPLEX, 2>(f, result, spp, pc);
    case HASQUATERNION: return homogeneous<O, QUATERNION, 4>(f, result, spp, pc);
    default: return homogeneous<O, OCTONION, 8>(f, result, spp, pc);
  }
}

// The sum of elements of any numeric kinds: all eight parts summed, the
// result of the narrowest kind that holds them. Returns the kinds written.
uint32_t mixed_sum(const folds &f, data *result, pointer **spp, pointer *pc) {
  uint32_t kinds = 0;
  poller poll;
  for (uint32_t j = 0; j < f.N; ++j) {
    parts<8> s{};
    for (uint32_t k = 0; k < f.L; ++k) {
      const data &e = f.at(j, k);
      poll.tick();
      switch (record_type(&e)) {
        case INTEGER: s[0] = s[0] + static_cast<double>(e.Integer.number); break;
        case REAL: s[0] = s[0] + e.Real.number; break;
        case COMPLEX: {
          parts<2> c = load<COMPLEX, 2>(e);
          for (int p = 0; p < 2; ++p) s[p] = s[p] + c[p];
          break;
        }
        case QUATERNION: {
          parts<4> q = load<QUATERNION, 4>(e);
          for (int p = 0; p < 4; ++p) s[p] = s[p] + q[p];
          break;
        }
        case OCTONION: {
          parts<8> o = load<OCTONION, 8>(e);
          for (int p = 0; p < 8; ++p) s[p] = s[p] + o[p];
          break;
        }
        default: refuse_element(e, spp, pc);
      }
    }
    data *slot = &result[j];
    if (s[4] != 0 || s[5] != 0 || s[6] != 0 || s[7] != 0) {
      store<op::add, OCTONION, 8>(slot, s);
      kinds |= HASOCTONION;
    } else if (s[2] != 0 || s[3] != 0) {
      store<op::add, QUATERNION, 4>(slot, {s[0], s[1], s[2], s[3]});
      kinds |= HASQUATERNION;
    } else if (s[1] != 0) {
      store<op::add, COMPLEX, 2>(slot, {s[0], s[1]});
      kinds |= HASCOMPLEX;
    } else if (store<op::add, INTEGER, 1>(slot, {s[0]})) {
      kinds |= HASINTEGER;
    } else {
      kinds |= HASREAL;
    }
  }
  return kinds;
}

}  // namespace

bool takes_own_loops(uint16_t verb, uint32_t details) {
  switch (verb) {
    case ADD: return (details & STRUCTURED) == 0;
    case SUBTRACT:
    case MULTIPLY:
    case DIVIDE: return (details & (STRUCTURED | COMPLEXED)) == 0;
    default: return false;
  }
}

uint32_t reduce_in_loops(uint16_t verb, uint32_t details, const folds &f, data *result,
                         pointer **spp, pointer *pc) {
  constexpr uint32_t CLEARED = COMPLEXED | KIND_FLAGS | HASFILE;
  if (verb == ADD && (details & COMPLEXED)) {
    uint32_t kinds = mixed_sum(f, result, spp, pc);
    return result_flags((details & ~CLEARED) | kinds, f.N);
  }
  // One numeric kind, and nothing else, is announced.
  uint32_t kind = details & NUMERIC_KINDS;
  if (std::popcount(kind) != 1 || (details & (KIND_FLAGS | HASFILE | HASFUNCTION)) != kind)
    refuse(errors::implementation_restriction, spp, pc);
  outcome_of_loops out;
  switch (verb) {
    case ADD: out = by_kind<op::add>(kind, f, result, spp, pc); break;
    case SUBTRACT: out = by_kind<op::subtract>(kind, f, result, spp, pc); break;
    case MULTIPLY: out = by_kind<op::multiply>(kind, f, result, spp, pc); break;
    default: out = by_kind<op::divide>(kind, f, result, spp, pc); break;
  }
  add_flops(out.flops);
  if (kind != HASINTEGER) return details;
  if (verb == DIVIDE) return (details & ~uint32_t{HASINTEGER}) | HASREAL;
  if (out.any_real) details |= HASREAL | COMPLEXED;
  if (f.N == 1 && (details & COMPLEXED)) details &= ~uint32_t{COMPLEXED | HASINTEGER};
  return details;
}
