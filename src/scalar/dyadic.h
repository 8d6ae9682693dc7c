// The dyadic scalar functions: one serial driver (DYADICS) and one slice
// driver (VEC_DYADICS), both templates over a member's policy. A member is
// its pair operations plus a few constants; the drivers hold every loop,
// the storage decision, nested recursion and the hand-off to the workers.
// A member may bring its own element walk instead (CIRCULAR's kernels),
// which the same drivers run in place of their loops.
//
// Calling convention of every serial function f(spp, pc, quads, newalloc):
//   spp      the address of the stack pointer: the left argument is
//            (*spp)[-1], the right **spp; the result replaces the left cell
//            and *spp drops by one;
//   pc       the instruction cell, shown with a message and named in a job;
//   quads    the context's system variables;
//   newalloc scalar::IN_PLACE (0): a block held once may take the result;
//            FRESH (1): a fresh block; either may go parallel.
//            NESTED_IN_PLACE and NESTED_FRESH (0xFE and 0xFF, the same less
//            NESTED_CALL): the same for a call made for an element of a
//            nested value, which never goes parallel, only adds to the
//            counters, and may be lent an argument (scalar::LENT_FIRST,
//            LENT_SECOND).
// Both argument cells are consumed: their blocks' counts pass to the
// result or are given up, but a lent one's. An error is reported and
// unwinds; in a slice it is thrown to the slice. It leaves both argument
// cells as one processor leaves them: as they were, but for an argument
// whose elements were being rewritten in place, which is emptied. An
// interrupt or a failed allocation in a top-level call consumes them
// instead and leaves the empty vector.
#pragma once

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
#include "scalar/shared.h"

namespace dyadic {

using scalar::KEPT;
using scalar::PROPAGATED;
using scalar::kind;
using scalar::value;

// The three sections of a call, for members whose results depend on
// which argument is the scalar.
enum class section : uint8_t { scalar_left, scalar_right, same_rank };

// How the elements of a call are laid out. Either one side is a single
// element, beside elements of one kind or of mixed kinds (nested ones
// count as mixed), or both sides have one shape, with neither side mixed,
// the left only, the right only, or both. Each layout has its own loop,
// and the pair operations see it as a template argument.
enum class layout : uint8_t {
  scalar_homogeneous,
  scalar_mixed,
  same_homogeneous,
  left_mixed,
  right_mixed,
  both_mixed,
};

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

// An INTEGER or REAL element as a double; with its kind K known, the
// record is not looked at again.
inline double number_of(const data &d) {
  return record_type(&d) == INTEGER ? static_cast<double>(d.Integer.number) : d.Real.number;
}
template <uint32_t K>
inline double number_of(const data &d) {
  if constexpr (K == INTEGER) return static_cast<double>(d.Integer.number);
  else return d.Real.number;
}

// A COMPLEX element's cartesian parts; a conversion adds its operations
// to `f`.
inline complex_number cartesian(const complex &c, uint64_t &f) {
  complex_number z = c.number;
  if (c.subtype == POLAR_) f += cartesiancomplex(&z, &z);
  return z;
}

// Components, with a polar complex turned cartesian.
inline void parts(const data &d, double *c, uint64_t &f) {
  if (record_type(&d) == COMPLEX) {
    complex_number z = cartesian(d.Complex, f);
    c[0] = z.real;
    c[1] = z.imaginary;
    return;
  }
  components(d, c);
}

// Reports `number` against the instruction and unwinds; on a worker the
// number is thrown to the slice instead.
[[noreturn]] inline void raise(int32_t number, pointer **spp, pointer *pc) {
  scalar::raise(number, spp != nullptr ? *spp : nullptr, pc);
}

// A nested step's operand cell: the nested value with a reference of its
// own, or a scalar box holding a copy of a simple element. The box takes a
// count on an octonion's block, so that a call writing in place never
// changes the original's.
void operand(pointer *cell, const data &element);
// The same for a nested step that lends the call a nested value (see
// scalar::LENT_FIRST). The cell is then a plain copy of the value, which
// takes no count, and the result is true. A simple element is boxed as
// above.
bool lend(pointer *cell, const data &element);
// Gives up what operand cells still hold; a cell whose bit is set in
// `lent` (1 << k for cell k) holds nothing and is only cleared.
void release_operands(pointer *cells, int n, unsigned lent = 0);

// The comparison tolerance for the members that read it (#CT's reading).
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
  uint8_t newalloc = 0;   // IN_PLACE or FRESH
  uint32_t base = 0;      // the result cell's flags before the kinds written
  bool lent_left = false, lent_right = false;  // lent by a nested step
};

// Checks (17 for refused flags or shapes that do not conform, 23 for an
// unset cell), then chooses the result block and allocates a fresh one.
// Nothing changes before the last check. A lent argument's block never
// takes the result, as a block held by another would not.
plan prepare(pointer *L, pointer *R, uint32_t excluded, const scalar::call_kind &call,
             pointer **spp, pointer *pc);
// Before a rank-0 value is written in place: its element's name, which the
// value owns, is given up.
void unname(pointer *cell);
// Builds the result in the left cell with the kinds `written`; what the
// result does not take is given up. A lent argument gives up nothing; a
// shape the result takes from it gains a count.
void commit(plan &p, pointer *L, pointer *R, uint64_t written);
// After an error in the loops of a call, a fresh block is given up and
// both arguments stay as they were. An argument being written in place
// stays too when the error came before any element. Once its elements are
// being rewritten (`damaged`), it is emptied on any number of processors
// alike, since slices past the failing element may have written it.
void after_error(const plan &p, pointer *L, pointer *R, uint64_t written, bool damaged);
// After an interrupt or a failed allocation in the loops of a serial call,
// which mark the top as damaged, the arguments are consumed as by a call
// that ran to its end. The left cell holds the empty vector, so that
// nothing half computed looks whole.
void after_damage(const plan &p, pointer *L, pointer *R, uint64_t written);
// After a split call whose slices stopped at an interrupt or met an error
// (reported by then), the cells are left as a serial call that met it
// leaves them.
void after_split(const plan &p, pointer *L, pointer *R, uint64_t written, bool stopped,
                 pointer **spp);
// A split call posts its plan and the tolerance its pairs read in the job;
// a slice reads back the plan, or what of it the walk needs.
void post(job_description &job, const plan &p, double tolerance, pointer *quads);
plan plan_of(const job_description &job);


// A member M supplies:
//   EXCLUDED        flags refused outright with 17 (ISADDRESS always)
//   ordered         the operation depends on the order of its operands: the
//                   scalar extension keeps argument order (else the scalar
//                   comes first whichever side it is on)
//   tolerance       #CT is read once at entry (pair_context::tolerance)
//   characters      ASCII elements have cases of their own
//   accepts(a, b)   whether the kind pair has a case (else refused)
//   pair<L, A, B>   the pair operation for layout L and kinds A, B: writes
//                   a value of any kind, or sets its `error` to refuse the
//                   pair for its values (a division by zero, say), and
//                   returns its floating-point operations
//   verb, serial    the instruction code (timing, the job) and the serial
//                   function that nested elements recurse into
// and may supply:
//   refusal(l, a, b) the error number for a pair of kinds a, b (in the
//                   operation's order; b is 0 when a scalar's own kind is
//                   refused before any element) that has no case in layout
//                   l; 0 keeps the usual number
//   nests(k)        whether a simple element of kind k meets a nested one
//                   by recursing into it (else the pair is refused)
//   nests_pair(l, a, b) the same for one pair of kinds a, b in operation
//                   order (one of them SUBARRAY) in layout l, for members
//                   whose rule depends on the side and the layout; it
//                   takes the place of nests(k) at the elements
//   scalar_refusal(a, s) the error number for an array of kind a that a
//                   scalar of kind s meets over one kind
//                   (scalar_homogeneous), when the pair has no case: here
//                   the side decides, which refusal cannot tell; 0 keeps
//                   refusal's number
//   decided_once(l, k) the error number for the kind that layout l decides
//                   once, before any element (the scalar's in scalar_mixed,
//                   the uniform side's in left_mixed and right_mixed), or 0
//                   to go on; without it only a scalar that can meet
//                   nothing is refused
//   result_kind     the one kind of every simple result, when fixed: its
//                   HAS flag is then set once per loop
//   nested_header(h) the subtype and subdetail of a nested result, after
//                   the common rule
//   ahead           for a pair operation as long as a library call: how many
//                   elements ahead the tight loops fetch the records, which
//                   the hardware does not bring in time at that pace (0: none)
// A member with an element walk of its own (CIRCULAR) supplies instead of
// the pair operations:
//   walk            a type built from a walk_setup, with check_first() and
//                   run(lo, hi) as the engine has them, and the counts `Has`
//                   and `flops` kept so far, which survive an error
//   short_path      false: two one-element operands take the full path too
//   counts_failed   true: a walk that fails adds its operations before the
//                   error unwinds, as one that ends does
// member_defaults gives the usual choices.
struct member_defaults {
  static constexpr bool characters = false;
  static constexpr bool tolerance = false;
  static constexpr uint32_t result_kind = 0;
  static constexpr int ahead = 0;
  static constexpr bool short_path = true;
  static constexpr bool counts_failed = false;
  static constexpr bool accepts(uint32_t, uint32_t) { return true; }
  static void nested_header(scalar::nested_header &) {}
};

// What a call or a slice tells its element walk: the blocks, the layout
// and the settings, which are the same for the serial call and every
// slice.
struct walk_setup {
  const data *left;    // scalar extension: the scalar's record; else the left block
  const data *right;   // the array side's block; else the right block
  data *result;
  bool scalar_ext;
  bool homogeneous;    // neither argument announces mixed kinds or nesting
  bool in_place;       // the result block is an argument's own
  uint8_t newalloc;
  pair_context ctx;
  pointer **spp;       // the serial call's stack; null in a slice
  pointer *pc;
  pointer *quads;
  uint32_t left_details = 0, right_details = 0;
};

// The walk of a call's plan: the serial call's, which has a stack, or a
// slice's.
inline walk_setup setup_of(const plan &p, double tolerance, pointer **spp, pointer *pc,
                           pointer *quads) {
  return {.left = p.one,
          .right = p.array,
          .result = p.result,
          .scalar_ext = p.scalar_ext,
          .homogeneous = (p.compatibility & (COMPLEXED | STRUCTURED)) == 0,
          .in_place = !p.fresh,
          .newalloc = p.newalloc,
          .ctx = {p.rightscalar, p.scalar_ext, tolerance},
          .spp = spp,
          .pc = pc,
          .quads = quads,
          .left_details = p.left_details,
          .right_details = p.right_details};
}

// The element loops of one call or one slice. Both drivers run them, so the
// serial function and its slice twin apply the same pair operations. The
// loops keep their counts (the kinds written, the operations) in locals and
// add them to `Has` and `flops` when they end or fail.
template <class M>
struct engine : walk_setup {
  uint64_t Has = 0;
  uint64_t flops = 0;

  static constexpr uint32_t MIXED = COMPLEXED | STRUCTURED;

  static constexpr bool member_kind(uint32_t k) {
    return numeric(k) || (M::characters && k == ASCII);
  }
  static constexpr bool nests(uint32_t k) {
    if constexpr (requires { M::nests(k); }) return M::nests(k);
    else return member_kind(k);
  }
  template <layout L>
  static constexpr bool nests_pair(uint32_t a, uint32_t b) {
    if constexpr (requires { M::nests_pair(L, a, b); }) return M::nests_pair(L, a, b);
    else return (a == SUBARRAY || nests(a)) && (b == SUBARRAY || nests(b));
  }

  template <class F>
  static bool with_kind(uint32_t k, F &&f) {
    return scalar::with_kind<M::characters>(k, static_cast<F &&>(f));
  }

  [[noreturn]] void fail(int32_t number) { raise(number, spp, pc); }

  // The usual numbers: 991 for a nested element where one kind was
  // announced, 994 for a character scalar beside mixed elements and for
  // ASCII meeting UNI_CODE in the members that take characters, else 162.
  static constexpr int32_t usual_refusal(layout l, uint32_t a, uint32_t b) {
    if (l == layout::scalar_homogeneous && (a == SUBARRAY || b == SUBARRAY))
      return errors::impossible_case;
    if (l == layout::scalar_mixed && b == 0 && a == UNI_CODE)
      return errors::implementation_restriction;
    if (M::characters && ((a == UNI_CODE && b == ASCII) || (a == ASCII && b == UNI_CODE)))
      return errors::implementation_restriction;
    return errors::incompatible_types;
  }

  template <layout L>
  [[noreturn]] void refuse(uint32_t a, uint32_t b) {
    int32_t number = 0;
    if constexpr (requires { M::refusal(L, a, b); }) number = M::refusal(L, a, b);
    fail(number != 0 ? number : usual_refusal(L, a, b));
  }

  // A scalar of kind s over an array of one kind a without a case; `swap`
  // puts the array's element first in the operation.
  [[noreturn]] void refuse_scalar(uint32_t a, uint32_t s, bool swap) {
    constexpr layout L = layout::scalar_homogeneous;
    int32_t number = 0;
    if constexpr (requires { M::scalar_refusal(a, s); }) number = M::scalar_refusal(a, s);
    if (number != 0) fail(number);
    if (swap) refuse<L>(a, s);
    refuse<L>(s, a);
  }

  // A scalar of kind s over an array of one kind a, refused unless the
  // pair has a case: the loop and the check before posting use this one
  // rule, so that a split call gives the serial number.
  void check_scalar_over(uint32_t a, uint32_t s, bool swap) {
    if (!member_kind(a) || !member_kind(s) || !(swap ? M::accepts(a, s) : M::accepts(s, a)))
      refuse_scalar(a, s, swap);
  }

  // Refuses the kind k that layout L decides before its first element.
  template <layout L>
  void check_once(uint32_t k) {
    if constexpr (requires { M::decided_once(L, k); }) {
      if (int32_t number = M::decided_once(L, k)) fail(number);
    } else if constexpr (L == layout::scalar_mixed) {
      if (!member_kind(k) && k != SUBARRAY && !nests(k)) refuse<L>(k, 0);
    }
  }

  // One pair into its slot, the body of every loop. MODE says where the
  // result block lies: 0 fresh, 1 over the first operand's records, 2 over
  // the second's, -1 not known (an argument's block, kinds looked up, and
  // the store the one they share). The value `v` is the loop's own, zeroed
  // once before its first pair. Each operation writes the fields of the
  // kind it makes, and the store reads only those; but the compiler cannot
  // follow the kind out of an operation it does not inline, and must see
  // every field set.
  template <layout L, uint32_t KA, uint32_t KB, int MODE, bool FLAG_EACH>
  [[gnu::always_inline]] inline void pair_at(const data &a, const data &b, data *slot,
                                             const pair_context &c, uint64_t &fl, uint64_t &has,
                                             bool place, value &v) {
    if constexpr (!M::accepts(KA, KB)) {
      refuse<L>(KA, KB);
    } else {
      v.error = 0;
      fl += M::template pair<L, KA, KB>(a, b, v, c);
      if (v.error != 0) fail(v.error);
      if constexpr (MODE == -1) {
        scalar::store_any(slot, v, place);
      } else {
        constexpr uint32_t OLD = MODE == 1 ? KA : MODE == 2 ? KB : 0;
        scalar::store<OLD>(slot, v, MODE != 0);
      }
      if constexpr (FLAG_EACH) has |= kind_flag(v.type);
    }
  }

  // A nested operand is lent to the call: the argument holds it meanwhile.
  void nested(const data &a, const data &b, int64_t i) {
    pointer cells[2]{};
    unsigned lent = lend(&cells[0], a) ? 1u : 0u;
    try {
      if (lend(&cells[1], b)) lent |= 2u;
    } catch (...) {
      release_operands(cells, 1, lent);
      throw;
    }
    auto code = static_cast<uint8_t>(newalloc - scalar::NESTED_CALL);
    if (lent & 1u) code &= static_cast<uint8_t>(~scalar::LENT_FIRST);
    if (lent & 2u) code &= static_cast<uint8_t>(~scalar::LENT_SECOND);
    pointer *top = &cells[1];
    try {
      M::serial(&top, pc, quads, code);
    } catch (...) {
      release_operands(cells, 2, lent);
      throw;
    }
    scalar::nested_header header = scalar::nested_header_of(result[i], in_place);
    M::nested_header(header);
    scalar::nest(&result[i], &cells[0], in_place, header);
    Has |= STRUCTURED;
  }

  // One pair whose kinds are looked up: a or b may be nested.
  template <layout L>
  void any(const data &a, const data &b, int64_t i, value &v) {
    uint32_t ka = static_cast<uint32_t>(record_type(&a));
    uint32_t kb = static_cast<uint32_t>(record_type(&b));
    if (member_kind(ka) && member_kind(kb)) {
      uint64_t fl = 0, has = 0;
      const pair_context c = ctx;
      with_kind(ka, [&](auto A) {
        with_kind(kb, [&](auto B) {
          pair_at<L, decltype(A)::value, decltype(B)::value, -1, true>(a, b, &result[i], c, fl,
                                                                      has, in_place, v);
        });
      });
      flops += fl;
      Has |= has;
      return;
    }
    if ((ka == SUBARRAY || kb == SUBARRAY) && nests_pair<L>(ka, kb)) {
      nested(a, b, i);
      return;
    }
    refuse<L>(ka, kb);
  }

  // Per element, the kinds looked up.
  template <layout L, bool swap>
  void general(const data *a, int64_t sa, const data *b, int64_t sb, int64_t lo, int64_t hi) {
    value v{};
    scalar::in_blocks(lo, hi, [&](int64_t from, int64_t to) {
      for (int64_t i = from; i <= to; ++i) {
        if constexpr (swap) any<L>(b[sb * i], a[sa * i], i, v);
        else any<L>(a[sa * i], b[sb * i], i, v);
      }
    });
  }

  // Asks for the records of element k: the arrays' and, unless it is one
  // of theirs, the result's.
  template <int MODE, int SA, int SB>
  static inline void fetch_ahead(const data *a, const data *b, const data *r, int64_t k) {
    if constexpr (SA != 0) scalar::fetch<MODE == 1 ? 1 : 0>(a, k);
    if constexpr (SB != 0) scalar::fetch<MODE == 2 ? 1 : 0>(b, k);
    if constexpr (MODE != 1 && MODE != 2) scalar::fetch<1>(r, k);
  }

  // What a tight loop has counted: its operations, the kinds it wrote, and
  // the element it stopped at.
  struct tally {
    uint64_t fl, has;
    int64_t at;
  };

  // The context of a tight loop, with what its layout and strides fix made
  // constant. In a scalar extension it names the scalar's side: the right
  // when the scalar is the second operand, the left when an ordered member
  // has it first. Same rank, it says whether the result lies over the right
  // operand.
  template <layout L, int MODE, int SA, int SB>
  pair_context tight_context() const {
    pair_context c = ctx;
    c.scalar_ext = L == layout::scalar_homogeneous;
    if constexpr (L != layout::scalar_homogeneous) c.rightscalar = MODE == 2;
    else if constexpr (SB == 0) c.rightscalar = true;
    else if constexpr (M::ordered) c.rightscalar = false;
    return c;
  }

  // Elements from .. to of a tight loop for one pair of kinds, strides SA
  // and SB (0 for a scalar, 1 for an array). The loop tests no kind and
  // calls nothing but the report of an error. It is a function of its own,
  // so that what it holds (its pointers, counts and #CT) stays in
  // registers; the poll between blocks is its caller's.
  template <layout L, uint32_t KA, uint32_t KB, int MODE, int SA, int SB>
  [[gnu::noinline]] void tight_block(const data *a, const data *b, int64_t from, int64_t to,
                                     tally &t) {
    constexpr bool each = M::result_kind == 0;
    const pair_context c = tight_context<L, MODE, SA, SB>();
    data *const res = result;
    uint64_t fl = 0, has = 0;
    int64_t i = from;
    value v{};
    try {
      for (; i <= to; ++i) {
        if constexpr (M::ahead > 0) fetch_ahead<MODE, SA, SB>(a, b, res, i + M::ahead);
        pair_at<L, KA, KB, MODE, each>(a[SA * i], b[SB * i], &res[i], c, fl, has, MODE != 0, v);
      }
    } catch (...) {
      t = {t.fl + fl, t.has | has, i};
      throw;
    }
    t = {t.fl + fl, t.has | has, i};
  }

  // The tight loop of lo .. hi, block by block. It is a function of its
  // own, for inlined into a large caller its poll between blocks may
  // become a call.
  template <layout L, uint32_t KA, uint32_t KB, int MODE, int SA, int SB>
  [[gnu::noinline]] void tight_in(const data *a, const data *b, int64_t lo, int64_t hi) {
    constexpr bool each = M::result_kind == 0;
    tally t{0, 0, lo};
    try {
      scalar::in_blocks(lo, hi, [&](int64_t from, int64_t to) {
        tight_block<L, KA, KB, MODE, SA, SB>(a, b, from, to, t);
      });
    } catch (...) {
      if constexpr (!each)
        if (t.at > lo) t.has |= kind_flag(M::result_kind);
      Has |= t.has;
      flops += t.fl;
      throw;
    }
    if constexpr (!each) t.has |= kind_flag(M::result_kind);
    Has |= t.has;
    flops += t.fl;
  }

  // The tight loop of a pair of kinds where the result is fresh or lies
  // over an array side. An octonion's kind is read per element anyway,
  // with its block, and a result over a scalar is one element: those take
  // the loop that looks kinds up.
  template <layout L, uint32_t KA, uint32_t KB, int SA, int SB>
  void tight(const data *a, const data *b, int64_t lo, int64_t hi) {
    if constexpr (!M::accepts(KA, KB)) {
      refuse<L>(KA, KB);
    } else if constexpr (KA == OCTONION || KB == OCTONION) {
      general<L, false>(a, SA, b, SB, lo, hi);
    } else {
      if (!in_place) return tight_in<L, KA, KB, 0, SA, SB>(a, b, lo, hi);
      if constexpr (SA != 0)
        if (result == a) return tight_in<L, KA, KB, 1, SA, SB>(a, b, lo, hi);
      if constexpr (SB != 0)
        if (result == b) return tight_in<L, KA, KB, 2, SA, SB>(a, b, lo, hi);
      general<L, false>(a, SA, b, SB, lo, hi);
    }
  }

  // Same shape, one side mixed: the other side's kind K is decided once,
  // and each element of the mixed side is looked up. A nested or foreign
  // uniform side goes through the general loop.
  template <layout L>
  void one_side_mixed(int64_t lo, int64_t hi) {
    constexpr bool left_is_mixed = L == layout::left_mixed;
    const data *uniform = left_is_mixed ? right : left;
    uint32_t k = static_cast<uint32_t>(record_type(&uniform[lo]));
    check_once<L>(k);
    if (!member_kind(k) || k == OCTONION) {
      general<L, false>(left, 1, right, 1, lo, hi);
      return;
    }
    with_kind(k, [&](auto K) {
      constexpr uint32_t KU = decltype(K)::value;
      const pair_context c = ctx;
      data *const res = result;
      const bool place = in_place;
      value v{};
      scalar::in_blocks(lo, hi, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i <= to; ++i) {
          const data &m = left_is_mixed ? left[i] : right[i];
          uint32_t km = static_cast<uint32_t>(record_type(&m));
          if (!member_kind(km)) {
            any<L>(left[i], right[i], i, v);
            continue;
          }
          uint64_t fl = 0, has = 0;
          with_kind(km, [&](auto KM) {
            constexpr uint32_t KV = decltype(KM)::value;
            if constexpr (left_is_mixed)
              pair_at<L, KV, KU, -1, true>(left[i], right[i], &res[i], c, fl, has, place, v);
            else
              pair_at<L, KU, KV, -1, true>(left[i], right[i], &res[i], c, fl, has, place, v);
          });
          flops += fl;
          Has |= has;
        }
      });
    });
  }

  // Refuses the kinds that a layout decides before its first element, as
  // the loops would. A call that posts a job checks them first, so that
  // such a refusal leaves the arguments as a serial call does.
  void check_first() {
    auto kind = [](const data &d) { return static_cast<uint32_t>(record_type(&d)); };
    if (scalar_ext) {
      uint32_t ks = kind(*left), ka = kind(right[0]);
      if (!homogeneous) return check_once<layout::scalar_mixed>(ks);
      return check_scalar_over(ka, ks, M::ordered && ctx.rightscalar);
    }
    uint32_t kl = kind(left[0]), kr = kind(right[0]);
    if (homogeneous) {
      if (!member_kind(kl) || !member_kind(kr) || !M::accepts(kl, kr))
        refuse<layout::same_homogeneous>(kl, kr);
      return;
    }
    bool lm = (left_details & MIXED) != 0, rm = (right_details & MIXED) != 0;
    if (lm && !rm) check_once<layout::left_mixed>(kr);
    else if (rm && !lm) check_once<layout::right_mixed>(kl);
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
        constexpr layout L = layout::scalar_homogeneous;
        uint32_t ka = static_cast<uint32_t>(record_type(&arr[lo]));
        check_scalar_over(ka, ks, swap);
        with_kind(ks, [&](auto S) {
          with_kind(ka, [&](auto A) {
            constexpr uint32_t KS = decltype(S)::value, KA = decltype(A)::value;
            if (swap) tight<L, KA, KS, 1, 0>(arr, &s, lo, hi);
            else tight<L, KS, KA, 0, 1>(&s, arr, lo, hi);
          });
        });
        return;
      }
      constexpr layout L = layout::scalar_mixed;
      check_once<L>(ks);
      if (swap) general<L, true>(&s, 0, arr, 1, lo, hi);
      else general<L, false>(&s, 0, arr, 1, lo, hi);
      return;
    }
    if (homogeneous) {
      constexpr layout L = layout::same_homogeneous;
      uint32_t kr = static_cast<uint32_t>(record_type(&right[lo]));
      uint32_t kl = static_cast<uint32_t>(record_type(&left[lo]));
      if (!member_kind(kr) || !member_kind(kl)) refuse<L>(kl, kr);
      with_kind(kl, [&](auto A) {
        with_kind(kr, [&](auto B) {
          tight<L, decltype(A)::value, decltype(B)::value, 1, 1>(left, right, lo, hi);
        });
      });
      return;
    }
    bool lm = (left_details & MIXED) != 0, rm = (right_details & MIXED) != 0;
    if (lm && !rm) one_side_mixed<layout::left_mixed>(lo, hi);
    else if (rm && !lm) one_side_mixed<layout::right_mixed>(lo, hi);
    else general<layout::both_mixed, false>(left, 1, right, 1, lo, hi);
  }
};

// The short path of two one-element operands (scalar/one_element.h): true
// when it made the call, false when it left everything to the full path.
template <class M>
bool one_element(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc);

template <class M>
void full_path(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc);

// The element walk of member M: its own, or the engine over its pairs.
template <class M>
struct walk_choice {
  using type = engine<M>;
};
template <class M>
  requires requires { typename M::walk; }
struct walk_choice<M> {
  using type = typename M::walk;
};
template <class M>
using walk_of = typename walk_choice<M>::type;

template <class M, bool Machine>
bool two_scalars(pointer **spp, pointer *quads);

template <class M>
[[gnu::noinline]] void short_or_full_path(pointer **spp, pointer *pc, pointer *quads,
                                          uint8_t newalloc) {
  if (one_element<M>(spp, pc, quads, newalloc)) return;
  full_path<M>(spp, pc, quads, newalloc);
}

// The serial driver: two scalars first, then the short path where it
// applies, else the full one. Each has a frame of its own, so that the
// path of two scalars pays for no more than its own.
template <class M>
inline void DYADICS(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  if constexpr (M::short_path) {
    if (newalloc == scalar::IN_PLACE && two_scalars<M, false>(spp, quads)) return;
    short_or_full_path<M>(spp, pc, quads, newalloc);
  } else {
    full_path<M>(spp, pc, quads, newalloc);
  }
}

template <class M>
[[gnu::noinline]] void full_path(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  pointer *R = *spp;
  pointer *L = R - 1;
  const scalar::call_kind call = scalar::kind_of_call(newalloc);
  bool nested = call.nested;
  scalar::depth_guard depth(nested, *spp, pc);
  if (!nested) {
    reset_thread_flops();
    add_flops(1);
  }
  plan p = prepare(L, R, M::EXCLUDED, call, spp, pc);
  walk_of<M> e{setup_of(p, M::tolerance ? read_tolerance(quads) : 0.0, spp, pc, quads)};
  const int64_t n = p.n;
  // The kinds a layout decides once are refused before any element, and
  // leave the arguments as they were.
  try {
    if (n > 0) e.check_first();
  } catch (...) {
    after_error(p, L, R, 0, false);
    throw;
  }
  if (!nested && goes_parallel(n)) {
    post(begin_job(pc, R, n), p, e.ctx.tolerance, quads);
    const slice_bounds own = slice_of(0);
    job_outcome o = hand_off([&] { e.run(own.lo, own.hi); });
    const uint64_t written = e.Has | o.kinds;
    settle_job(o, spp, pc, [&] {
      if constexpr (M::counts_failed) add_flops(e.flops);
      after_split(p, L, R, written, o.stopped, spp);
    });
    commit(p, L, R, written);
    *spp = L;
  } else {
    try {
      e.run(0, n - 1);
    } catch (...) {
      if constexpr (M::counts_failed) add_flops(e.flops);
      if (nested || !A_Problem) {
        after_error(p, L, R, e.Has, true);
        throw;
      }
      after_damage(p, L, R, e.Has);
      *spp = L;
      throw;
    }
    commit(p, L, R, e.Has);
    *spp = L;
  }
  add_flops(e.flops);
  if (!nested) finish_flops(M::verb);
  add_operations(static_cast<double>(L->elements));
}

// The slice driver: this processor's slice of the posted job.
template <class M>
void VEC_DYADICS(pointer **, pointer *pc, pointer *quads, uint32_t this_processor) {
  const slice_bounds b = slice_of(this_processor);
  if (b.empty()) return;
  const job_description &job = to_coprocessors;
  walk_of<M> e{setup_of(plan_of(job), job.QuadCT, nullptr, pc, quads)};
  Communicator &own = from_coprocessor[this_processor];
  try {
    e.run(b.lo, b.hi);
  } catch (...) {
    own.kinds = e.Has;
    add_flops(e.flops);
    throw;
  }
  own.kinds = e.Has;
  add_flops(e.flops);
}

}  // namespace dyadic

#include "scalar/one_element.h"
