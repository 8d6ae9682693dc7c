// The monadic scalar functions: one template for the serial form
// (MONADICS) and one for the coprocessors' slices (VEC_MONADICS), both
// over a member that supplies only its element operations.
//
// Calling convention of a serial member f(sp, pc, quads, newalloc):
//   sp       the argument cell on top of the stack, replaced by the result
//            (its flags and element block; rank and shape stay);
//   pc       the instruction cell, shown with a message and named in a job;
//   quads    the context's system variables;
//   newalloc 0: an element block held once takes the result; 1: a fresh
//            block; 0xFE and 0xFF (0 and 1 less 2): the same for a call made
//            for a nested element, which never goes parallel.
// The argument cell keeps its own holding: in place the block is reused,
// fresh the cell gives up its old block (after a parallel hand-off, the
// job keeps it until collected). An error is reported and unwinds; in
// place the elements already computed stay and the cell's flags announce
// every kind it then holds, fresh the argument is left as it was.
//
// A slice twin vec_f(sp, pc, quads, p) computes elements LOWER .. UPPER of
// the posted job for processor p, reading only `to_coprocessors`.
#pragma once

#include <cstdint>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/values.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "scalar/members.h"

// What one call hands its element operations, and they hand back.
struct monadic_state {
  pointer *quads = nullptr;
  int64_t *seed = nullptr;  // the generator state of the members that draw
  double ct = 0;            // a tolerance a member's prelude settles once
  uint32_t section = 0;     // any other choice a member makes once per call
  uint64_t flops = 0;       // floating-point operations of this call
  int32_t error = 0;        // why an operation refused its element
  int64_t at = 0;           // the element being computed
  bool polls = false;       // the main thread takes interrupts here; a
                            // worker's slice stops at one instead
};

// A member derives from this and replaces what it supports. An element
// operation reads the argument record `a` (a copy: the slot may be the
// result's) and writes the result record `r` (zeroed; type, subtype,
// subdetail and value; the template settles the name). It returns the HAS
// flag of the kind it wrote, or 0 with `s.error` set to refuse.
// The octonion operation also gets the components, and writes an octonion
// result's components into `y`, the template placing them.
struct monadic_member {
  // Kinds (bit 1 << type) the homogeneous path takes for impossible (991).
  static constexpr uint32_t homogeneous_impossible = 0;
  // Before anything else: a top-level call (main thread only, which may
  // repair a system variable), a nested call (any thread, reading only: a
  // worker reads the job's copies), and each slice.
  static void prelude(pointer *, pointer *, pointer *, monadic_state &) {}
  static void nested_prelude(pointer *, monadic_state &) {}
  static void slice_prelude(const Communicator &, monadic_state &) {}

  static uint32_t character(const data &, data &, monadic_state &s) { return refuse(s); }
  static uint32_t integer(const data &, data &, monadic_state &s) { return refuse(s); }
  static uint32_t real(const data &, data &, monadic_state &s) { return refuse(s); }
  static uint32_t complex_(const data &, data &, monadic_state &s) { return refuse(s); }
  static uint32_t quaternion_(const data &, data &, monadic_state &s) { return refuse(s); }
  static uint32_t octonion_(const data &, const octonion &, data &, octonion &,
                            monadic_state &s) {
    return refuse(s);
  }

 protected:
  static uint32_t refuse(monadic_state &s, int32_t number = 994) {
    s.error = number;
    return 0;
  }

  // Subtype rules of the results, and the two subdetail masks (both drop
  // NAMED and FIXED; PROPAG drops _r_ too).
  static uint16_t binary_kept(uint16_t st) { return st == BINARY_ ? BINARY_ : NUMBER_; }
  static uint16_t form_kept(uint16_t st) {
    return st == CARTESIAN_ || st == POLAR_ ? st : uint16_t{NUMBER_};
  }
  static uint16_t form_bits_kept(uint16_t st) {
    return (st & (CARTESIAN_ | POLAR_)) ? st : uint16_t{NUMBER_};
  }
  static uint16_t propag(uint16_t sd) { return static_cast<uint16_t>(sd & 0x3EFF); }
  static uint16_t notnamed(uint16_t sd) { return static_cast<uint16_t>(sd & 0x3FFF); }
};

namespace monadic_detail {

// Values nest at most this deep; a nested call beyond it is refused.
constexpr uint32_t MOST_NESTING = 255;
// Nested calls of this thread, and the last cell they may push on (a
// slice's private stack; none on the main thread, which has `stacktop`).
inline thread_local uint32_t nesting = 0;
inline thread_local pointer *nested_room = nullptr;

[[noreturn]] inline void refuse(int32_t number, pointer *sp, pointer *pc) {
  pointer *top = sp;
  exception(number, &top, pc);
  unwind_to_recovery(-1, number);
}

// One simple element of kind K into `res`, which may be `arg` itself.
template <class P, uint32_t K>
inline uint32_t one(const data *arg, data *res, bool fresh, monadic_state &s) {
  const data in = *arg;
  data out{};
  uint32_t f = 0;
  if constexpr (K == OCTONION) {
    auto *block = static_cast<octonion *>(in.Subarray.pointer);
    if (block == nullptr) {
      s.error = 991;
      return 0;
    }
    const octonion x = *block;
    octonion y{};
    f = P::octonion_(in, x, out, y, s);
    if (f == 0) return 0;
    if (f == HASOCTONION) {
      // Another holder's octonion is never written: the element gets its own.
      void *into = block;
      if (fresh || block_count(block) != 1) {
        into = allocate_block(sizeof(octonion));
        if (!fresh) drop_block(block);
      }
      *static_cast<octonion *>(into) = y;
      out.Subarray.type = OCTONION;
      out.Subarray.pointer = into;
      out.Subarray.name_pointer = fresh ? nullptr : in.Subarray.name_pointer;
    } else {
      // The slot no longer refers to its octonion, nor to the name it held.
      if (!fresh) {
        drop_block(block);
        if (in.Subarray.name_pointer != nullptr) drop_block(in.Subarray.name_pointer);
      }
      if (record_type(&out) != QUATERNION) out.Filler.name_pointer = nullptr;
    }
  } else {
    if constexpr (K == ASCII) f = P::character(in, out, s);
    else if constexpr (K == INTEGER) f = P::integer(in, out, s);
    else if constexpr (K == REAL) f = P::real(in, out, s);
    else if constexpr (K == COMPLEX) f = P::complex_(in, out, s);
    else f = P::quaternion_(in, out, s);
    if (f == 0) return 0;
    if (record_type(&out) != QUATERNION)
      out.Filler.name_pointer = fresh || K == QUATERNION ? nullptr : in.Filler.name_pointer;
  }
  *res = out;
  return f;
}

template <class P>
void serial(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc, int64_t *seed);

// A nested element: the member over the nested value, one level down on
// the cell above `sp`, stored behind a new holder. Fresh, the pushed copy
// gets a holding of its own, which the nested call consumes, and the
// argument's holder is left to the release of the argument block; in
// place the argument element's holding passes to the computed value.
template <class P>
uint32_t nested(const data *arg, data *res, bool fresh, pointer *sp, pointer *pc, pointer *quads,
                monadic_state &s) {
  const data in = *arg;
  auto *box = static_cast<pointer *>(in.Subarray.pointer);
  if (box == nullptr) {
    s.error = 991;
    return 0;
  }
  pointer *above = sp + 1;
  if (nested_room != nullptr ? above > nested_room : stacktop != nullptr && sp > stacktop) {
    s.error = nested_room != nullptr ? 994 : 806;
    return 0;
  }
  auto *holder = allocate_cells(1);
  *above = *box;
  if (fresh) referencepoint(above);
  try {
    serial<P>(above, pc, quads, fresh ? 0xFF : 0xFE, s.seed);
  } catch (...) {
    drop_block(holder);
    // Fresh, the failed call left the copy as it was; in place it may have
    // computed part of the nested value, and its flags say so.
    if (fresh) dereferencepoint(above);
    else *box = *above;
    *above = pointer{};
    throw;
  }
  *holder = *above;
  *above = pointer{};
  if (!fresh) drop_block(box);
  data out{};
  out.Subarray.type = SUBARRAY;
  out.Subarray.subtype = in.Subarray.subtype;
  out.Subarray.subdetail = static_cast<uint16_t>(in.Subarray.subdetail & 0x3FFF);
  out.Subarray.name_pointer = fresh ? nullptr : in.Subarray.name_pointer;
  out.Subarray.pointer = holder;
  *res = out;
  return STRUCTURED;
}

inline void poll(monadic_state &s, int64_t i, int64_t lo) {
  if (i == lo || ((i - lo) & 4095) != 0) return;
  if (s.polls) poll_signals();
  else if (slice_interrupted()) stop_slice();
}

// Elements lo .. hi of one kind, K the kind of the first.
template <class P, uint32_t K>
void uniform(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, pointer *sp,
             pointer *pc, monadic_state &s, uint32_t &has) {
  for (int64_t i = lo; i <= hi; ++i) {
    s.at = i;
    poll(s, i, lo);
    // Flags that hide another kind are a fault, not a guess.
    if (record_type(&arg[i]) != static_cast<int32_t>(K)) refuse(991, sp, pc);
    uint32_t f = one<P, K>(&arg[i], &res[i], fresh, s);
    if (f == 0) refuse(s.error, sp, pc);
    has |= f;
  }
}

template <class P>
void homogeneous(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, pointer *sp,
                 pointer *pc, monadic_state &s, uint32_t &has) {
  s.at = lo;
  int32_t k = record_type(&arg[lo]);
  if (k == SUBARRAY || (k > 0 && k < 32 && ((P::homogeneous_impossible >> k) & 1u)))
    refuse(991, sp, pc);
  switch (k) {
    case ASCII: return uniform<P, ASCII>(arg, res, lo, hi, fresh, sp, pc, s, has);
    case INTEGER: return uniform<P, INTEGER>(arg, res, lo, hi, fresh, sp, pc, s, has);
    case REAL: return uniform<P, REAL>(arg, res, lo, hi, fresh, sp, pc, s, has);
    case COMPLEX: return uniform<P, COMPLEX>(arg, res, lo, hi, fresh, sp, pc, s, has);
    case QUATERNION: return uniform<P, QUATERNION>(arg, res, lo, hi, fresh, sp, pc, s, has);
    case OCTONION: return uniform<P, OCTONION>(arg, res, lo, hi, fresh, sp, pc, s, has);
    default: refuse(994, sp, pc);
  }
}

template <class P>
void heterogeneous(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, pointer *sp,
                   pointer *pc, pointer *quads, monadic_state &s, uint32_t &has) {
  for (int64_t i = lo; i <= hi; ++i) {
    s.at = i;
    poll(s, i, lo);
    uint32_t f = 0;
    s.error = 994;
    switch (record_type(&arg[i])) {
      case ASCII: f = one<P, ASCII>(&arg[i], &res[i], fresh, s); break;
      case INTEGER: f = one<P, INTEGER>(&arg[i], &res[i], fresh, s); break;
      case REAL: f = one<P, REAL>(&arg[i], &res[i], fresh, s); break;
      case COMPLEX: f = one<P, COMPLEX>(&arg[i], &res[i], fresh, s); break;
      case QUATERNION: f = one<P, QUATERNION>(&arg[i], &res[i], fresh, s); break;
      case OCTONION: f = one<P, OCTONION>(&arg[i], &res[i], fresh, s); break;
      case SUBARRAY: f = nested<P>(&arg[i], &res[i], fresh, sp, pc, quads, s); break;
      default: break;
    }
    if (f == 0) refuse(s.error, sp, pc);
    has |= f;
  }
}

template <class P>
void elements(const data *arg, data *res, int64_t lo, int64_t hi, bool fresh, uint64_t details,
              pointer *sp, pointer *pc, pointer *quads, monadic_state &s, uint32_t &has) {
  if (details & (COMPLEXED | STRUCTURED))
    heterogeneous<P>(arg, res, lo, hi, fresh, sp, pc, quads, s, has);
  else
    homogeneous<P>(arg, res, lo, hi, fresh, sp, pc, s, has);
}

// The new flags: the kinds written replace the kinds held.
inline uint32_t computed_flags(uint32_t old, uint32_t has, uint32_t n) {
  return result_flags((old & ~(uint32_t{HAS} | COMPLEXED)) | has, n);
}

// The argument cell's holding of its old block, as a cell of its own.
inline pointer old_holding(const pointer *sp, uint32_t old, data *block) {
  pointer c = *sp;
  c.shape_pointer = nullptr;
  c.type_details = old;
  c.data_pointer = block;
  return c;
}

struct nesting_guard {
  bool counted;
  explicit nesting_guard(bool nested) : counted(nested) {
    if (counted) ++nesting;
  }
  ~nesting_guard() {
    if (counted) --nesting;
  }
};

template <class P>
void serial(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc, int64_t *seed) {
  monadic_state s;
  s.quads = quads;
  s.seed = seed;
  s.polls = !on_coprocessor_thread();
  const bool nested_call = static_cast<int8_t>(newalloc) < 0;
  if (nested_call) P::nested_prelude(quads, s);
  else P::prelude(sp, pc, quads, s);
  const uint32_t n = sp->elements;
  if (n == 0) {
    if (!nested_call) finish_flops(P::verb);
    return;
  }
  if (nested_call) newalloc = static_cast<unsigned char>(newalloc + 2);
  nesting_guard guard(nested_call);
  if (nesting > MOST_NESTING) refuse(994, sp, pc);
  auto *arg = static_cast<data *>(sp->data_pointer);
  if (arg == nullptr) refuse(991, sp, pc);
  const bool multiple = !nested_call && goes_parallel(n);
  // The job before may still be writing the argument's flags.
  if (multiple) wait_for_coprocessors();
  const uint32_t old = sp->type_details;
  const bool fresh = newalloc != 0 || block_count(arg) != 1;
  data *res = fresh ? allocate_records(n) : arg;
  // In place, a scalar's counted name goes with the NAMED flag it loses.
  void *name = nullptr;
  if (!fresh && sp->rank == SCALAR && record_type(arg) > 0 && record_type(arg) != QUATERNION &&
      (arg->Filler.subdetail & NAMED))
    name = arg->Filler.name_pointer;

  int64_t last = static_cast<int64_t>(n) - 1;
  if (multiple) {
    Communicator &job = begin_job(pc, sp, n);
    job.newalloc = fresh ? 1 : 0;
    job.right = arg;
    job.result = res;
    job.compatibility = old;
    job.right_details = old;
    post_job();
    last = UPPER(n, processors, 0);
  }
  uint32_t has = 0;
  try {
    if (last >= 0) elements<P>(arg, res, 0, last, fresh, old, sp, pc, quads, s, has);
  } catch (...) {
    add_flops(s.flops);
    if (!fresh) {
      sp->type_details = result_flags(old | has, n);
    } else if (!multiple) {
      dereferencedataelems(res, static_cast<uint32_t>(s.at));
      drop_block(res);
    } else {
      // The workers are still writing the fresh block: the cell takes it,
      // its unwritten elements made integer zeros, and the job the argument.
      for (int64_t i = s.at; i <= last; ++i)
        if (record_type(&res[i]) == 0) res[i].Integer.type = INTEGER;
      to_coprocessors.freesp = old_holding(sp, old, arg);
      sp->data_pointer = res;
      sp->type_details = computed_flags(old, has | HASINTEGER, n);
    }
    // This error is the one reported, not the workers' as well.
    if (multiple) collect_without_report();
    throw;
  }
  add_flops(s.flops);
  sp->type_details = computed_flags(old, has, n);
  if (name != nullptr) {
    drop_block(name);
    int32_t t = record_type(res);
    if (t != QUATERNION && t != OCTONION) res->Filler.name_pointer = nullptr;
  }
  if (fresh) {
    pointer before = old_holding(sp, old, arg);
    sp->data_pointer = res;
    if (multiple) to_coprocessors.freesp = before;
    else dereferencepoint(&before);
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
  const Communicator &job = to_coprocessors;
  Communicator &me = from_coprocessor[p];
  me.datatype = 0;
  if (job.right == nullptr || job.result == nullptr || job.elements <= 0 ||
      job.elements > static_cast<int64_t>(UINT32_MAX))
    return;
  const auto n = static_cast<uint32_t>(job.elements);
  const int64_t lo = LOWER(n, processors, p), hi = UPPER(n, processors, p);
  if (lo > hi) return;
  monadic_state s;
  s.quads = quads;
  s.seed = seed;
  P::slice_prelude(job, s);
  const bool fresh = (job.newalloc & 0xFF) != 0;
  // Nested values are computed on a stack of the slice's own.
  pointer stack[MOST_NESTING + 2];
  room_guard room(&stack[MOST_NESTING + 1]);
  uint32_t has = 0;
  try {
    elements<P>(job.right, job.result, lo, hi, fresh, job.compatibility, &stack[0], pc, quads, s,
                has);
  } catch (...) {
    // In place, the elements not reached keep their kinds.
    me.datatype = has | (fresh ? 0u : static_cast<uint32_t>(job.compatibility) & KIND_FLAGS);
    add_flops(s.flops);
    throw;
  }
  me.datatype = has;
  add_flops(s.flops);
}

}  // namespace monadic_detail

template <class P>
void MONADICS(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc,
              int64_t *seed = nullptr) {
  monadic_detail::serial<P>(sp, pc, quads, newalloc, seed);
}

template <class P>
void VEC_MONADICS(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor,
                  int64_t *seed = nullptr) {
  monadic_detail::slice<P>(sp, pc, quads, this_processor, seed);
}
