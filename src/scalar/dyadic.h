// The dyadic scalar functions: one serial driver (DYADICS) and one slice
// driver (VEC_DYADICS), both templates over a member's policy. A member is
// its pair operations plus a few constants; the drivers hold every loop,
// the storage decision, nested recursion and the hand-off to the workers.
//
// Calling convention of every serial function f(spp, pc, quads, newalloc):
// the left argument is (*spp)[-1], the right **spp; the result replaces the
// left cell and *spp drops by one. newalloc 0 is a top-level call (a block
// held once may take the result; long work may go parallel); 254 and 255
// mark a call made for one element of a nested value (in place allowed, or
// a fresh block), which never goes parallel and only adds to the counters.
// Both argument cells are consumed; their blocks' counts pass to the result
// or are given up. An error is reported and unwinds (on a worker: thrown to
// the slice), leaving both argument cells on the stack, consistent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "foundation/blocks.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/values.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "scalar/members.h"

namespace dyadic {

// A pair's result before it is stored: kind, subtype, subdetail and its
// components (an INTEGER in `integer`, everything else in `c`).
struct value {
  uint32_t type = 0;
  uint16_t subtype = 0, subdetail = 0;
  int64_t integer = 0;
  double c[8] = {};
};

// The three sections of a call, for members whose results depend on
// which argument is the scalar.
enum class section : uint8_t { scalar_left, scalar_right, same_rank };

// How the elements of a call are laid out: one side a single element or
// both the same shape, and whether both sides announce a single kind.
enum class layout : uint8_t { scalar_homogeneous, scalar_mixed, same_homogeneous, same_mixed };

// What a pair operation may look at besides its operands.
struct pair_context {
  bool rightscalar;   // scalar extension: the right argument is the scalar;
                      // same rank: the result lies in the right's block
  bool scalar_ext;    // the pair comes from a scalar extension
  double tolerance;   // #CT, for the members that read it

  constexpr section where() const {
    return !scalar_ext ? section::same_rank
                       : rightscalar ? section::scalar_right : section::scalar_left;
  }
};

using ::components;
using ::kind_flag;
using ::numeric;

constexpr uint16_t KEPT = 0x3fff;  // subdetail without NAMED and FIXED

constexpr int count_of(uint32_t k) { return component_count(k); }

// An INTEGER or REAL element as a double.
inline double number_of(const data &d) {
  return record_type(&d) == INTEGER ? static_cast<double>(d.Integer.number) : d.Real.number;
}

// A COMPLEX element's cartesian parts.
inline complex_number cartesian(const complex &c) {
  complex_number z = c.number;
  if (c.subtype == POLAR_) cartesiancomplex(&z, &z);
  return z;
}

// Components, with a polar complex turned cartesian.
inline void parts(const data &d, double *c) {
  if (record_type(&d) == COMPLEX) {
    complex_number z = cartesian(d.Complex);
    c[0] = z.real;
    c[1] = z.imaginary;
    return;
  }
  components(d, c);
}


// Reports `number` against the instruction and unwinds; on a worker the
// number is thrown to the slice instead.
[[noreturn]] void raise(int32_t number, pointer **spp, pointer *pc);

// Writes a pair's result into its slot. In place, an OCTONION result reuses
// the slot's own octonion block when no one else holds it; otherwise it gets
// a block of its own and the slot's old one is given up. store_octonion
// handles every case where an octonion is written or overwritten.
void store_octonion(data *slot, const value &v, bool in_place);

// A result that owns no block, written over a slot that owns none.
inline void store_simple(data *slot, const value &v) {
  switch (v.type) {
    case INTEGER:
      slot->Integer.type = INTEGER;
      slot->Integer.number = v.integer;
      break;
    case REAL:
      slot->Real.type = REAL;
      slot->Real.number = v.c[0];
      break;
    case COMPLEX:
      slot->Complex.type = COMPLEX;
      slot->Complex.number = {v.c[0], v.c[1]};
      break;
    case QUATERNION:
      slot->Quaternion.type = QUATERNION;
      slot->Quaternion.number = {v.c[0], v.c[1], v.c[2], v.c[3]};
      break;
    default:  // ASCII, for the members that write characters
      slot->Ascii.type = v.type;
      slot->Ascii.character = static_cast<uint8_t>(v.integer);
  }
  slot->Filler.subtype = v.subtype;
  slot->Filler.subdetail = v.subdetail;
}

inline void store(data *slot, const value &v, bool in_place) {
  // Only octonions own a block; the rest is written here, in the loop.
  if (v.type == OCTONION || (in_place && record_type(slot) == OCTONION)) {
    store_octonion(slot, v, in_place);
    return;
  }
  store_simple(slot, v);
}

// A nested step's operand cell: the nested value, with a reference of its
// own, or a scalar box holding a copy of a simple element (which takes a
// count on an octonion's block, so that a call writing in place never
// changes the original's).
void operand(pointer *cell, const data &element);
// Gives up what operand cells still hold.
void release_operands(pointer *cells, int n);
// Moves a nested call's result cell into a new holder that becomes the
// slot's nested element. In place the slot's old element is given up first.
void nest(data *slot, pointer *result, bool in_place);

// Bounds the recursion through nested elements: values nest at most 255
// deep, so anything deeper is refused with 994 rather than risking the
// thread's stack.
struct depth_guard {
  depth_guard(bool nested, pointer **spp, pointer *pc);
  ~depth_guard();
  bool counted;
};

// The comparison tolerance for the members that read it: #CT as a real, an
// integer converted, 1e-15 when it holds neither.
double read_tolerance(const pointer *quads);

// The storage decision of one serial call, made after the checks.
struct plan {
  bool scalar_ext = false;
  bool rightscalar = false;
  bool fresh = false;
  bool self = false;      // one block held exactly twice, by both cells
  int result_from = 0;    // 0 fresh, 1 the left's block, 2 the right's
  uint32_t n = 0;
  uint32_t compatibility = 0;
  uint32_t left_details = 0, right_details = 0;
  data *one = nullptr;    // scalar extension: the one-element side's block; else the left's
  data *array = nullptr;  // the array side's block; else the right's
  data *result = nullptr;
  uint8_t newalloc = 0;   // 0 in place, 1 fresh
  uint32_t base = 0;      // the result cell's flags before the kinds written
};

// Checks (17 for refused flags or shapes that do not conform, 23 for an
// unset cell), then chooses the result block and allocates a fresh one.
// Nothing changes before the last check.
plan prepare(pointer *L, pointer *R, uint32_t excluded, uint8_t newalloc, pointer **spp,
             pointer *pc);
// Builds the result in the left cell with the kinds `written`. What the
// result does not take is given up, except the consumed argument when
// `parked` is given: it is moved there, for the job's collector.
void commit(plan &p, pointer *L, pointer *R, uint64_t written, pointer *parked);
// After an error in the loops of a serial call: a fresh block is given up;
// an argument block written in place announces the kinds it now holds.
void after_error(const plan &p, pointer *L, pointer *R, uint64_t written);
// After an interrupt or a failed allocation in the loops of a serial call,
// which mark the top as damaged: the arguments are consumed as by a call
// that ran to its end, and the result in the left cell is the empty vector,
// so that nothing half computed is left that looks whole.
void after_damage(const plan &p, pointer *L, pointer *R, uint64_t written);
// After an error in the main thread's slice of a posted job: collects the
// job, then makes the result cell consistent.
void after_parallel_error(pointer *cell, uint64_t written);

template <uint32_t K>
using kind = std::integral_constant<uint32_t, K>;

// A member M supplies:
//   EXCLUDED        flags refused outright with 17 (ISADDRESS always)
//   ordered         the operation depends on the order of its operands: the
//                   scalar extension keeps argument order (else the scalar
//                   comes first whichever side it is on)
//   tolerance       #CT is read once at entry (pair_context::tolerance)
//   characters      ASCII elements have cases of their own
//   accepts(a, b)   whether the kind pair has a case (else 162)
//   pair<A, B>      the pair operation: writes a value of any kind and
//                   returns its floating-point operations
//   check           run on each result before it is stored
//   refusal(l, a, b) optional: the error number for a pair of kinds a, b
//                   (in the operation's order; b is 0 when a scalar's own
//                   kind is refused before any element) that has no case
//                   in layout l; 0 keeps the usual number
//   verb, serial    the instruction code (timing, the job) and the serial
//                   function that nested elements recurse into
// member_defaults gives the usual choices.
//
// The element loops of one call or one slice. Both drivers run them, so the
// serial function and its slice twin apply the same pair operations.
template <class M>
struct engine {
  const data *left;    // scalar extension: the scalar's record; else the left block
  const data *right;   // the array side's block; else the right block
  data *result;
  bool scalar_ext;
  bool homogeneous;    // neither argument announces mixed kinds or nesting
  bool in_place;       // the result block is an argument's own
  uint8_t newalloc;
  pair_context ctx;
  pointer **spp;
  pointer *pc;
  pointer *quads;
  uint64_t Has = 0;
  uint64_t flops = 0;
  layout where = layout::same_mixed;

  static constexpr bool member_kind(uint32_t k) {
    return numeric(k) || (M::characters && k == ASCII);
  }

  template <class F>
  static bool with_kind(uint32_t k, F &&f) {
    switch (k) {
      case INTEGER: f(kind<INTEGER>{}); return true;
      case REAL: f(kind<REAL>{}); return true;
      case COMPLEX: f(kind<COMPLEX>{}); return true;
      case QUATERNION: f(kind<QUATERNION>{}); return true;
      case OCTONION: f(kind<OCTONION>{}); return true;
      case ASCII:
        if constexpr (M::characters) {
          f(kind<ASCII>{});
          return true;
        }
        return false;
      default: return false;
    }
  }

  [[noreturn]] void fail(int32_t number) { raise(number, spp, pc); }

  // The usual numbers: 991 for a nested element where one kind was
  // announced, 994 for a character scalar beside mixed elements and for
  // ASCII meeting UNI_CODE in the members that take characters, else 162.
  static constexpr int32_t usual_refusal(layout l, uint32_t a, uint32_t b) {
    if (l == layout::scalar_homogeneous && (a == SUBARRAY || b == SUBARRAY)) return 991;
    if (l == layout::scalar_mixed && b == 0 && a == UNI_CODE) return 994;
    if (M::characters && ((a == UNI_CODE && b == ASCII) || (a == ASCII && b == UNI_CODE)))
      return 994;
    return 162;
  }

  [[noreturn]] void refuse(uint32_t a, uint32_t b) {
    int32_t number = 0;
    if constexpr (requires { M::refusal(where, a, b); }) number = M::refusal(where, a, b);
    fail(number != 0 ? number : usual_refusal(where, a, b));
  }

  template <uint32_t KA, uint32_t KB>
  void pair(const data &a, const data &b, int64_t i) {
    if constexpr (!M::accepts(KA, KB)) {
      refuse(KA, KB);
    } else {
      pair_of<KA, KB>(a, b, i);
    }
  }

  template <uint32_t KA, uint32_t KB>
  void pair_of(const data &a, const data &b, int64_t i) {
    data *slot = &result[i];
    slot->Filler.subdetail &= static_cast<uint16_t>(~NAMED);
    value v;
    flops += M::template pair<KA, KB>(a, b, v, ctx);
    M::check(v, spp, pc);
    store(slot, v, in_place);
    Has |= kind_flag(v.type);
  }

  void nested(const data &a, const data &b, int64_t i) {
    pointer cells[2]{};
    operand(&cells[0], a);
    try {
      operand(&cells[1], b);
    } catch (...) {
      release_operands(cells, 1);
      throw;
    }
    pointer *top = &cells[1];
    try {
      M::serial(&top, pc, quads, static_cast<uint8_t>(newalloc - 2));
    } catch (...) {
      release_operands(cells, 2);
      throw;
    }
    nest(&result[i], &cells[0], in_place);
    Has |= STRUCTURED;
  }

  // One pair whose kinds are looked up: a or b may be nested.
  void any(const data &a, const data &b, int64_t i) {
    uint32_t ka = static_cast<uint32_t>(record_type(&a));
    uint32_t kb = static_cast<uint32_t>(record_type(&b));
    if (member_kind(ka) && member_kind(kb)) {
      with_kind(ka, [&](auto A) {
        with_kind(kb, [&](auto B) { pair<decltype(A)::value, decltype(B)::value>(a, b, i); });
      });
      return;
    }
    if ((ka == SUBARRAY || member_kind(ka)) && (kb == SUBARRAY || member_kind(kb))) {
      nested(a, b, i);
      return;
    }
    refuse(ka, kb);
  }

  // Once per block of elements: the main thread takes a pending signal, a
  // worker's slice stops at an interrupt.
  void poll(int64_t done) {
    if ((done & 4095) != 0) return;
    if (!on_coprocessor_thread()) poll_signals();
    else if (slice_interrupted()) stop_slice();
  }

  // A tight loop for one pair of kinds; an element whose kind is not the
  // announced one still gets its own dispatch rather than a misread.
  template <uint32_t KA, uint32_t KB>
  void tight(const data *a, int64_t sa, const data *b, int64_t sb, int64_t lo, int64_t hi) {
    for (int64_t i = lo; i <= hi; ++i) {
      const data &x = a[sa * i];
      const data &y = b[sb * i];
      if (static_cast<uint32_t>(record_type(&x)) == KA &&
          static_cast<uint32_t>(record_type(&y)) == KB)
        pair<KA, KB>(x, y, i);
      else
        any(x, y, i);
      poll(i - lo + 1);
    }
  }

  void run(int64_t lo, int64_t hi) {
    if (lo > hi) return;
    if (scalar_ext) {
      const data &s = *left;
      uint32_t ks = static_cast<uint32_t>(record_type(&s));
      // The array elements run from `right`; the scalar stays put (stride 0).
      const data *arr = right;
      bool swap = M::ordered && ctx.rightscalar;  // array element first
      if (homogeneous) {
        where = layout::scalar_homogeneous;
        uint32_t ka = static_cast<uint32_t>(record_type(&arr[lo]));
        if (!member_kind(ka) || !member_kind(ks)) {
          if (swap) refuse(ka, ks);
          refuse(ks, ka);
        }
        with_kind(ks, [&](auto S) {
          with_kind(ka, [&](auto A) {
            constexpr uint32_t KS = decltype(S)::value, KA = decltype(A)::value;
            if (swap) tight<KA, KS>(arr, 1, &s, 0, lo, hi);
            else tight<KS, KA>(&s, 0, arr, 1, lo, hi);
          });
        });
        return;
      }
      where = layout::scalar_mixed;
      if (!member_kind(ks) && ks != SUBARRAY) refuse(ks, 0);
      for (int64_t i = lo; i <= hi; ++i) {
        if (swap) any(arr[i], s, i);
        else any(s, arr[i], i);
        poll(i - lo + 1);
      }
      return;
    }
    if (homogeneous) {
      where = layout::same_homogeneous;
      uint32_t kr = static_cast<uint32_t>(record_type(&right[lo]));
      uint32_t kl = static_cast<uint32_t>(record_type(&left[lo]));
      if (!member_kind(kr) || !member_kind(kl)) refuse(kl, kr);
      with_kind(kl, [&](auto A) {
        with_kind(kr, [&](auto B) {
          tight<decltype(A)::value, decltype(B)::value>(left, 1, right, 1, lo, hi);
        });
      });
      return;
    }
    where = layout::same_mixed;
    for (int64_t i = lo; i <= hi; ++i) {
      any(left[i], right[i], i);
      poll(i - lo + 1);
    }
  }
};

// The serial driver.
template <class M>
void DYADICS(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  pointer *R = *spp;
  pointer *L = R - 1;
  bool nested = static_cast<int8_t>(newalloc) < 0;
  depth_guard depth(nested, spp, pc);
  if (nested) {
    newalloc = static_cast<uint8_t>(newalloc + 2);
  } else {
    reset_thread_flops();
    add_flops(1);
  }
  bool parallel = false;
  if (!nested && goes_parallel(std::max(L->elements, R->elements))) {
    wait_for_coprocessors();
    parallel = true;
  }
  plan p = prepare(L, R, M::EXCLUDED, newalloc, spp, pc);
  pair_context ctx{p.rightscalar, p.scalar_ext, M::tolerance ? read_tolerance(quads) : 0.0};
  engine<M> e{p.one,
              p.array,
              p.result,
              p.scalar_ext,
              (p.compatibility & (COMPLEXED | STRUCTURED)) == 0,
              !p.fresh,
              p.newalloc,
              ctx,
              spp,
              pc,
              quads};
  int64_t n = p.n;
  if (parallel && goes_parallel(n)) {
    // The result cell is built first, so that the job's collector finds it.
    pointer parked{};
    commit(p, L, R, p.compatibility & (KIND_FLAGS | STRUCTURED), &parked);
    *spp = L;
    Communicator &job = begin_job(pc, L, n);
    job.left = p.one;
    job.right = p.array;
    job.result = p.result;
    job.newalloc = p.newalloc;
    job.rightscalar = p.rightscalar;
    job.compatibility = p.compatibility;
    job.left_details = p.left_details;
    job.right_details = p.right_details;
    job.quads = quads;
    job.QuadCT = ctx.tolerance;
    job.freesp = parked;
    post_job();
    try {
      e.run(0, UPPER(static_cast<uint32_t>(n), processors, 0));
    } catch (...) {
      after_parallel_error(L, e.Has);
      throw;
    }
    L->type_details = result_flags(p.base | static_cast<uint32_t>(e.Has), L->elements);
  } else {
    try {
      e.run(0, n - 1);
    } catch (...) {
      if (nested || !A_Problem) {
        after_error(p, L, R, e.Has);
        throw;
      }
      after_damage(p, L, R, e.Has);
      *spp = L;
      throw;
    }
    commit(p, L, R, e.Has, nullptr);
    *spp = L;
  }
  add_flops(e.flops);
  if (!nested) finish_flops(M::verb);
  add_operations(static_cast<double>(L->elements));
}

// The slice driver: the job's elements LOWER .. UPPER for this processor.
template <class M>
void VEC_DYADICS(pointer **, pointer *pc, pointer *quads, uint32_t this_processor) {
  const Communicator &job = to_coprocessors;
  if (job.result == nullptr || job.elements <= 0) return;
  auto n = static_cast<uint32_t>(job.elements);
  int64_t lo = LOWER(n, processors, this_processor);
  int64_t hi = UPPER(n, processors, this_processor);
  if (lo > hi || lo < 0) return;
  bool scalar_ext = (job.compatibility & (ISSCALAR | ISONEELEMENT)) != 0;
  pair_context ctx{job.rightscalar != 0, scalar_ext, job.QuadCT};
  engine<M> e{job.left,
              job.right,
              job.result,
              scalar_ext,
              (job.compatibility & (COMPLEXED | STRUCTURED)) == 0,
              (job.newalloc & 0xff) == 0,
              static_cast<uint8_t>(job.newalloc & 0xff),
              ctx,
              nullptr,
              pc,
              quads};
  Communicator &own = from_coprocessor[this_processor];
  try {
    e.run(lo, hi);
  } catch (...) {
    own.datatype = e.Has;
    add_flops(e.flops);
    throw;
  }
  own.datatype = e.Has;
  add_flops(e.flops);
}

// What a member inherits unless it says otherwise: every pair of its kinds
// exists, and no check follows each element (a member that can fail on an
// element, a domain error say, raises it from `check`).
struct member_defaults {
  static constexpr bool characters = false;
  static constexpr bool tolerance = false;
  static constexpr bool accepts(uint32_t, uint32_t) { return true; }
  static void check(const value &, pointer **, pointer *) {}
};

}  // namespace dyadic
