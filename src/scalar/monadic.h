// The monadic scalar functions: one template for the serial form
// (MONADICS) and one for the coprocessors' slices (VEC_MONADICS), both
// over a member that supplies only its element operations.
//
// Calling convention of a serial member f(sp, pc, quads, newalloc):
//   sp       the argument cell on top of the stack, replaced by the result
//            (its flags and element block; rank and shape stay);
//   pc       the instruction cell, shown with a message and named in a job;
//   quads    the context's system variables;
//   newalloc scalar::IN_PLACE (0): an element block held once takes the
//            result; FRESH (1): a fresh block; NESTED_IN_PLACE and
//            NESTED_FRESH (0xFE and 0xFF, the same less NESTED_CALL): the
//            same for a call made for a nested element, which never goes
//            parallel, and may be lent its argument (scalar::LENT_FIRST).
// The drawing members take the generator state as a fifth argument. In
// place, the argument's block is reused; fresh, the cell gives up its old
// block once every slice is done. An error is reported and unwinds alike
// on any number of processors. It leaves the argument as it was, but for
// one whose elements were being rewritten in place, which is emptied.
//
// A slice twin vec_f(sp, pc, quads, p) computes processor p's slice of the
// posted job (slice_of). It reads only `to_coprocessors`, where the serial
// call left every setting its prelude made.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/values.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "scalar/members.h"
#include "scalar/shared.h"

// What one call hands its element operations. The settings (the first
// four) are made once per call, by the template and the member's prelude;
// they reach every slice through the job and every nested call from its
// caller. `mark` and `flags` are each call's own and start at 0 in every
// call and slice.
struct monadic_state {
  pointer *quads = nullptr;
  int64_t *seed = nullptr;  // the generator of the members that draw: the
                            // main thread's, or in slice p processor p's
  double ct = DEFAULT_TOLERANCE;  // a tolerance the prelude settles
  uint32_t section = 0;           // any other choice a prelude makes
  uint32_t mark = 0;   // state the operations keep across the elements of
                       // one call (a draw mark, say)
  uint32_t flags = 0;  // flags of the result cell beside its kinds
                       // (ISPROBABLE, say), which a slice reports too
};

// A member derives from this and replaces what it supports. An element
// operation reads the argument record `a` and writes the result value
// `r`: its kind, subtype, subdetail and value; the template stores it
// (settling the name and the octonion block) and takes its HAS flag. It
// returns its floating-point operations, or refuses with `refuse`. The
// octonion operation also gets the components.
struct monadic_member {
  // Kinds (bit 1 << type) the homogeneous path takes for impossible (991).
  static constexpr uint32_t homogeneous_impossible = 0;
  // The one kind of every result, when the member's results have one: its
  // HAS flag is then set once per loop.
  static constexpr uint32_t result_kind = 0;
  // For an operation as long as a library call: how many elements ahead
  // the loops over one kind fetch the records, which the call would
  // otherwise wait for (0: none).
  static constexpr int ahead = 0;
  // A top-level call's prelude (main thread only, which may repair a
  // system variable) makes the call's settings before anything else. A
  // nested call's (any thread, reading only) sees its argument cell and
  // may change its own copy of them.
  static void prelude(pointer *, pointer *, pointer *, monadic_state &) {}
  static void nested_prelude(const pointer &, monadic_state &) {}
  // The header of a nested result element, after the common rule.
  static void nested_header(scalar::nested_header &) {}

  static uint64_t character(const data &, scalar::value &r, monadic_state &) { return refuse(r); }
  static uint64_t integer(const data &, scalar::value &r, monadic_state &) { return refuse(r); }
  static uint64_t real(const data &, scalar::value &r, monadic_state &) { return refuse(r); }
  static uint64_t complex_(const data &, scalar::value &r, monadic_state &) { return refuse(r); }
  static uint64_t quaternion_(const data &, scalar::value &r, monadic_state &) {
    return refuse(r);
  }
  static uint64_t octonion_(const data &, const octonion &, scalar::value &r, monadic_state &) {
    return refuse(r);
  }

 protected:
  static uint64_t refuse(scalar::value &r, int32_t number = errors::implementation_restriction) {
    r.error = number;
    return 0;
  }

  // Subtype rules of the results, and the two subdetail masks (both drop
  // NAMED and FIXED; PROPAGATED drops _r_ too).
  static uint16_t binary_kept(uint16_t st) { return st == BINARY_ ? BINARY_ : NUMBER_; }
  static uint16_t form_kept(uint16_t st) {
    return st == CARTESIAN_ || st == POLAR_ ? st : uint16_t{NUMBER_};
  }
  static uint16_t form_bits_kept(uint16_t st) {
    return (st & (CARTESIAN_ | POLAR_)) ? st : uint16_t{NUMBER_};
  }
  static uint16_t propag(uint16_t sd) { return static_cast<uint16_t>(sd & scalar::PROPAGATED); }
  static uint16_t notnamed(uint16_t sd) { return static_cast<uint16_t>(sd & scalar::KEPT); }

  // The result's header, and an octonion's components.
  static void head(scalar::value &r, uint32_t type, uint16_t subtype, uint16_t subdetail) {
    r.type = type;
    r.subtype = subtype;
    r.subdetail = subdetail;
  }
  static void put(scalar::value &r, const octonion &y) {
    const double c[8] = {y.real, y.i, y.j, y.k, y.l, y.m, y.n, y.o};
    for (int k = 0; k < 8; ++k) r.c[k] = c[k];
  }
};

namespace monadic_detail {

using scalar::value;

// The last cell a nested call on this thread may push on: a slice's
// private stack; none on the main thread, which has `stacktop`.
inline thread_local pointer *nested_room = nullptr;

// What the loops of one call have done, kept in registers while they run
// and written here when they end or fail.
struct sums {
  uint64_t flops = 0;
  uint32_t has = 0;
  int64_t at = 0;  // the first element not written
};

// Where an element loop reports a refusal.
struct site {
  pointer *sp;
  pointer *pc;
  pointer *quads;
};

template <class P, uint32_t K>
inline uint64_t operate(const data &a, value &v, monadic_state &s) {
  if constexpr (K == ASCII) {
    return P::character(a, v, s);
  } else if constexpr (K == INTEGER) {
    return P::integer(a, v, s);
  } else if constexpr (K == REAL) {
    return P::real(a, v, s);
  } else if constexpr (K == COMPLEX) {
    return P::complex_(a, v, s);
  } else if constexpr (K == QUATERNION) {
    return P::quaternion_(a, v, s);
  } else {
    const auto *block = static_cast<const octonion *>(a.Subarray.pointer);
    if (block == nullptr) {
      v.error = errors::impossible_case;
      return 0;
    }
    return P::octonion_(a, *block, v, s);
  }
}

// One simple element of kind K; the result slot may be the argument's,
// which then holds a K. Its HAS flag is taken unless the loop sets the
// member's one flag itself. A loop that looks up each element's kind
// (`looked_up`) shares the one store that such loops share.
template <class P, uint32_t K, bool flag_each = true, bool looked_up = false>
inline void one(const data &a, data *slot, bool fresh, monadic_state &s, uint64_t &flops,
                uint32_t &has, const site &w) {
  value v;
  v.error = 0;
  flops += operate<P, K>(a, v, s);
  if (v.error != 0) scalar::raise(v.error, w.sp, w.pc);
  if constexpr (looked_up) scalar::store_any(slot, v, !fresh);
  else scalar::store<K>(slot, v, !fresh);
  if constexpr (flag_each) has |= kind_flag(v.type);
}

template <class P>
void serial(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc, int64_t *seed,
            const monadic_state *caller);

// A nested element: the member runs over the nested value one level down,
// on the cell above `sp`, and its result is stored behind a new holder.
// Fresh, the pushed copy is lent to the nested call, while the argument's
// holder keeps the value until the argument block is released. In place,
// the argument element's holding passes to the computed value.
template <class P>
void nested(const data &in, data *slot, bool fresh, const site &w, monadic_state &s) {
  auto *box = static_cast<pointer *>(in.Subarray.pointer);
  if (box == nullptr) scalar::raise(errors::impossible_case, w.sp, w.pc);
  pointer *above = w.sp + 1;
  if (nested_room != nullptr ? above > nested_room : stacktop != nullptr && w.sp > stacktop)
    scalar::raise(nested_room != nullptr ? errors::implementation_restriction : errors::stack_full,
                  w.sp, w.pc);
  scalar::nested_header header = scalar::nested_header_of(in, !fresh);
  P::nested_header(header);
  // The holder first: nothing can fail once the value is computed.
  auto *holder = allocate_cells(1);
  *above = *box;
  constexpr auto lent = static_cast<uint8_t>(scalar::NESTED_FRESH & ~scalar::LENT_FIRST);
  try {
    serial<P>(above, w.pc, w.quads, fresh ? lent : scalar::NESTED_IN_PLACE, s.seed, &s);
  } catch (...) {
    drop_block(holder);
    // A failed call leaves its argument as it was, or empties one it was
    // rewriting in place. It rewrites only a value that no other element
    // holds, so only then is the holder written: a shared one is left
    // alone, for other threads may be reading it.
    if (!fresh && std::memcmp(box, above, sizeof *box) != 0) *box = *above;
    *above = pointer{};
    throw;
  }
  *holder = *above;
  *above = pointer{};
  if (!fresh) drop_block(box);
  slot->Subarray = subarray{SUBARRAY, header.subtype, header.subdetail,
                            fresh ? nullptr : in.Subarray.name_pointer, holder};
}

// Elements lo .. hi, all of kind K as the flags say: only an octonion's
// kind is looked at per element, for its block is read. FRESH tells
// whether the result block is a new one; else the loop reads and writes
// the argument's. It is a function of its own, so that only its element
// step is inlined into it.
template <class P, uint32_t K, bool FRESH>
[[gnu::noinline]] void uniform(const data *arg, data *res, int64_t lo, int64_t hi, const site &w,
                               monadic_state &s, sums &out) {
  uint64_t flops = 0;
  uint32_t has = 0;
  int64_t i = lo;
  try {
    scalar::in_blocks(lo, hi, [&](int64_t from, int64_t to) {
      // Two elements a turn: in the cheapest operations the loop's own
      // count and test are a fourth of the work.
#pragma GCC unroll 2
      for (i = from; i <= to; ++i) {
        if constexpr (P::ahead > 0) {
          scalar::fetch<FRESH ? 0 : 1>(arg, i + P::ahead);
          if constexpr (FRESH) scalar::fetch<1>(res, i + P::ahead);
        }
        const data &a = FRESH ? arg[i] : res[i];
        if constexpr (K == OCTONION)
          if (record_type(&a) != OCTONION) scalar::raise(errors::impossible_case, w.sp, w.pc);
        one<P, K, P::result_kind == 0>(a, &res[i], FRESH, s, flops, has, w);
      }
    });
  } catch (...) {
    if constexpr (P::result_kind != 0)
      if (i > lo) has = kind_flag(P::result_kind);
    out = {out.flops + flops, out.has | has, i};
    throw;
  }
  if constexpr (P::result_kind != 0) has = kind_flag(P::result_kind);
  out = {out.flops + flops, out.has | has, hi + 1};
}

template <class P, uint32_t K>
void uniform(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, const site &w,
             monadic_state &s, sums &out) {
  if (fresh) uniform<P, K, true>(arg, res, lo, hi, w, s, out);
  else uniform<P, K, false>(arg, res, lo, hi, w, s, out);
}

// Refuses a kind that the loops over one kind cannot take, where the
// elements are announced to be of one kind.
template <class P>
void refuse_kind(int32_t k, const site &w) {
  if (k == SUBARRAY || (k > 0 && k < 32 && ((P::homogeneous_impossible >> k) & 1u)))
    scalar::raise(errors::impossible_case, w.sp, w.pc);
  if (k != int32_t{ASCII} && (k < int32_t{INTEGER} || k > int32_t{OCTONION}))
    scalar::raise(errors::implementation_restriction, w.sp, w.pc);
}

template <class P>
void homogeneous(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, const site &w,
                 monadic_state &s, sums &out) {
  out.at = lo;
  int32_t k = record_type(&arg[lo]);
  refuse_kind<P>(k, w);
  switch (k) {
    case ASCII: return uniform<P, ASCII>(arg, res, lo, hi, fresh, w, s, out);
    case INTEGER: return uniform<P, INTEGER>(arg, res, lo, hi, fresh, w, s, out);
    case REAL: return uniform<P, REAL>(arg, res, lo, hi, fresh, w, s, out);
    case COMPLEX: return uniform<P, COMPLEX>(arg, res, lo, hi, fresh, w, s, out);
    case QUATERNION: return uniform<P, QUATERNION>(arg, res, lo, hi, fresh, w, s, out);
    case OCTONION: return uniform<P, OCTONION>(arg, res, lo, hi, fresh, w, s, out);
    default: scalar::raise(errors::implementation_restriction, w.sp, w.pc);
  }
}

template <class P>
void heterogeneous(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, const site &w,
                   monadic_state &s, sums &out) {
  uint64_t flops = 0;
  uint32_t has = 0;
  int64_t i = lo;
  try {
    scalar::in_blocks(lo, hi, [&](int64_t from, int64_t to) {
      for (i = from; i <= to; ++i) {
        const data &a = arg[i];
        switch (record_type(&a)) {
          case ASCII: one<P, ASCII, true, true>(a, &res[i], fresh, s, flops, has, w); break;
          case INTEGER: one<P, INTEGER, true, true>(a, &res[i], fresh, s, flops, has, w); break;
          case REAL: one<P, REAL, true, true>(a, &res[i], fresh, s, flops, has, w); break;
          case COMPLEX: one<P, COMPLEX, true, true>(a, &res[i], fresh, s, flops, has, w); break;
          case QUATERNION:
            one<P, QUATERNION, true, true>(a, &res[i], fresh, s, flops, has, w);
            break;
          case OCTONION: one<P, OCTONION, true, true>(a, &res[i], fresh, s, flops, has, w); break;
          case SUBARRAY:
            nested<P>(a, &res[i], fresh, w, s);
            has |= STRUCTURED;
            break;
          default: scalar::raise(errors::implementation_restriction, w.sp, w.pc);
        }
      }
    });
  } catch (...) {
    out = {out.flops + flops, out.has | has, i};
    throw;
  }
  out = {out.flops + flops, out.has | has, hi + 1};
}

template <class P>
void elements(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, uint64_t details,
              const site &w, monadic_state &s, sums &out) {
  if (details & (COMPLEXED | STRUCTURED))
    heterogeneous<P>(arg, res, lo, hi, fresh, w, s, out);
  else
    homogeneous<P>(arg, res, lo, hi, fresh, w, s, out);
}

// The new flags: the kinds written replace the kinds held.
inline uint32_t computed_flags(uint32_t old, uint32_t has, uint32_t n) {
  return result_flags((old & ~(HAS | COMPLEXED)) | has, n);
}

// The argument cell's holding of its old block, as a cell of its own.
inline pointer old_holding(const pointer *sp, uint32_t old, data *block) {
  pointer c = *sp;
  c.shape_pointer = nullptr;
  c.type_details = old;
  c.data_pointer = block;
  return c;
}

// After an error in the loops of a call, a fresh block goes with what its
// written elements hold, and the argument stays as it was. Only the kinds
// `written` that hold blocks make the records worth a walk, and then only
// the first `upto` (the records never written are zeros): an error costs
// no more than the elements computed before it. An argument written in
// place is emptied, since slices past the failing element may have
// written it already.
inline void after_error(pointer *sp, uint32_t old, data *res, bool fresh, uint64_t written,
                        int64_t upto) {
  if (!fresh) {
    discard_damaged(sp, old, written);
    return;
  }
  if (written & (STRUCTURED | HASOCTONION | HASFILE))
    for (int64_t k = 0; k < upto; ++k)
      if (record_type(&res[k]) != 0) dereferencedataelems(&res[k], 1);
  drop_block(res);
}

template <class P>
void serial(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc, int64_t *seed,
            const monadic_state *caller) {
  monadic_state s;
  const scalar::call_kind call = scalar::kind_of_call(newalloc);
  const bool nested_call = call.nested;
  if (caller != nullptr) {
    s = *caller;
    s.mark = 0;
    s.flags = 0;
  } else {
    s.quads = quads;
    s.seed = seed;
  }
  if (nested_call) P::nested_prelude(*sp, s);
  else P::prelude(sp, pc, quads, s);
  // Only a value has elements to compute: an unset cell is refused as an
  // unset name is, an address or a function as a kind without operations.
  if (sp->type_details == END) scalar::raise(errors::no_meaning_yet, sp, pc);
  if (sp->rank < 0) scalar::raise(errors::implementation_restriction, sp, pc);
  const uint32_t n = sp->elements;
  if (n == 0) {
    // An empty value is its own result, and a lent one becomes the
    // caller's to keep.
    if (call.lent_first) referencepoint(sp);
    if (!nested_call) finish_flops(P::verb);
    return;
  }
  newalloc = call.newalloc;
  scalar::depth_guard guard(nested_call, sp, pc);
  auto *arg = static_cast<data *>(sp->data_pointer);
  if (arg == nullptr) scalar::raise(errors::impossible_case, sp, pc);
  const site w{sp, pc, quads};
  // The kind of elements of one kind is refused before any is written: the
  // argument stays as it was.
  if (!(sp->type_details & (COMPLEXED | STRUCTURED))) refuse_kind<P>(record_type(arg), w);
  const bool multiple = !nested_call && goes_parallel(n);
  const uint32_t old = sp->type_details;
  const bool fresh = newalloc != scalar::IN_PLACE || call.lent_first || block_count(arg) != 1;
  data *res = fresh ? allocate_records(n) : arg;
  // In place, a scalar's counted name goes with the NAMED flag it loses.
  void *name = nullptr;
  if (!fresh && sp->rank == SCALAR && record_type(arg) > 0 && record_type(arg) != QUATERNION &&
      (arg->Filler.subdetail & NAMED))
    name = arg->Filler.name_pointer;

  sums done;
  if (multiple) {
    job_description &job = begin_job(pc, sp, n);
    job.newalloc = fresh ? scalar::FRESH : scalar::IN_PLACE;
    job.right = arg;
    job.result = res;
    job.compatibility = old;
    job.right_details = old;
    job.QuadCT = s.ct;
    job.section = s.section;
    const slice_bounds own = slice_of(0);
    job_outcome o = hand_off([&] {
      if (!own.empty()) elements<P>(arg, res, own.lo, own.hi, fresh, old, w, s, done);
    });
    add_flops(done.flops);
    pointer *top = sp;
    // A slice may have written past the first element that failed.
    settle_job(o, &top, pc, [&] { after_error(sp, old, res, fresh, done.has | o.kinds, n); });
    done.has |= static_cast<uint32_t>(o.kinds);
  } else {
    try {
      elements<P>(arg, res, 0, static_cast<int64_t>(n) - 1, fresh, old, w, s, done);
    } catch (...) {
      add_flops(done.flops);
      after_error(sp, old, res, fresh, done.has, done.at);
      throw;
    }
    add_flops(done.flops);
  }
  sp->type_details = computed_flags(old, done.has, n) | s.flags;
  if (name != nullptr) {
    drop_block(name);
    int32_t t = record_type(res);
    if (t != QUATERNION && t != OCTONION) res->Filler.name_pointer = nullptr;
  }
  if (fresh) {
    pointer before = old_holding(sp, old, arg);
    sp->data_pointer = res;
    if (!call.lent_first) dereferencepoint(&before);
    // The cell keeps the lent value's shape as its own.
    else if (sp->shape_pointer != nullptr) take_block(sp->shape_pointer);
  }
  add_operations(n);
  if (!nested_call) finish_flops(P::verb);
}

struct room_guard {
  explicit room_guard(pointer *last) { nested_room = last; }
  ~room_guard() { nested_room = nullptr; }
};

template <class P>
void slice(pointer *, pointer *pc, pointer *quads, uint32_t p, int64_t *seed) {
  const job_description &job = to_coprocessors;
  const slice_bounds b = slice_of(p);
  if (job.right == nullptr || b.empty()) return;
  // The serial call's settings, as it posted them.
  monadic_state s;
  s.quads = job.quads != nullptr ? job.quads : quads;
  s.seed = seed;
  s.ct = job.QuadCT;
  s.section = job.section;
  const bool fresh = job.newalloc != scalar::IN_PLACE;
  // Nested values are computed on a stack of the slice's own.
  pointer stack[MAX_DEPTH + 2];
  room_guard room(&stack[MAX_DEPTH + 1]);
  sums done;
  const site w{&stack[0], pc, s.quads};
  try {
    elements<P>(job.right, job.result, b.lo, b.hi, fresh, job.compatibility, w, s, done);
  } catch (...) {
    // The kinds written before the error, for the poster's clean-up.
    from_coprocessor[p].kinds = done.has | s.flags;
    add_flops(done.flops);
    throw;
  }
  from_coprocessor[p].kinds = done.has | s.flags;
  add_flops(done.flops);
}

}  // namespace monadic_detail

template <class P>
void MONADICS(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc,
              int64_t *seed = nullptr) {
  monadic_detail::serial<P>(sp, pc, quads, newalloc, seed, nullptr);
}

template <class P>
void VEC_MONADICS(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor,
                  int64_t *seed = nullptr) {
  monadic_detail::slice<P>(sp, pc, quads, this_processor, seed);
}
