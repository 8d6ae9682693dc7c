// What the monadic and the dyadic templates share: the value an element
// operation hands back, the one store of a result element, the header
// of a nested result, the bound on nesting, the error raiser, the poll for
// interrupts and the dispatch on an element's kind.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "foundation/blocks.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/values.h"
#include "machine/coprocessor.h"

namespace scalar {

// An element operation's result before it is stored: kind, subtype,
// subdetail and value (an INTEGER's or an ASCII's in `integer`, every other
// kind's components in `c`). An operation that refuses its element sets
// `error` to the number to report; the template clears only `error` before
// each operation.
struct value {
  uint32_t type;
  uint16_t subtype, subdetail;
  int32_t error;
  int64_t integer;
  double c[8];
};

// Character codes compare unsigned: 0x80 .. 0xFF lie above the blank,
// and are true.
constexpr bool above_blank(uint8_t c) { return c > 0x20; }

// A sine or cosine below this in magnitude is taken for 0, so that
// exp(i pi) is -1, not -1 + 1.2e-16i.
constexpr double SNAP = 1e-15;
inline double snapped(double s) { return std::fabs(s) < SNAP ? 0.0 : s; }

// Too small to change 1.0; never true of a NaN.
inline bool negligible(double x) { return x + 1.0 == 1.0; }

// The natural logarithm of x + iy: the logarithm of the modulus (unscaled,
// so huge parts overflow to infinity) and the angle, +pi, never -pi, for a
// negative number on the real axis.
inline void complex_log(double x, double y, double &logr, double &logi) {
  logr = std::log(std::sqrt(x * x + y * y));
  logi = angle(y, x);
}

constexpr uint16_t KEPT = 0x3fff;        // a subdetail without NAMED and FIXED
constexpr uint16_t PROPAGATED = 0x3eff;  // a subdetail without those and _r_

// The subdetail of a value that takes its slot's header: the slot's
// subtype and subdetail less NAMED (none in a fresh slot), for the members
// whose results are kind and value only. No result's own subdetail has
// NAMED, so that this one means nothing else. A boolean subtype stays only
// on an integer 0 or 1.
constexpr uint16_t SLOT_HEADER = 0xffff;

// The precision that some operations take an integer in exactly.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "exact 64-bit integers need the 80-bit long double");

// Writes an octonion result into its slot, or any result over an
// octonion slot. In place, a slot's octonion block that no one else holds
// is rewritten (and keeps its name); otherwise the slot gets a block of
// its own and gives up the old one with its name. A failed allocation
// raises 27 and leaves the slot as it was.
void store_octonion(data *slot, const value &v, bool in_place);

// Writes a result into its slot: kind, subtype, subdetail and value. A
// fresh slot is zeroed and stays unnamed; in place, a simple slot keeps
// the name field its holder settles, and a quaternion's components there
// are not taken for a name. OLD, when not 0, is the kind the slot is known
// to hold. Inlined into a loop over one kind, it keeps the value in the
// registers; the loops that look kinds up per element share `store_any`.
template <uint32_t OLD = 0>
[[gnu::always_inline]] inline void store(data *slot, const value &v, bool in_place) {
  const uint32_t old = !in_place ? 0u : OLD != 0 ? OLD : static_cast<uint32_t>(record_type(slot));
  uint16_t subtype = v.subtype, subdetail = v.subdetail;
  if (subdetail == SLOT_HEADER) {
    subtype = in_place ? slot->Filler.subtype : uint16_t{GENERIC_};
    subdetail = in_place ? static_cast<uint16_t>(slot->Filler.subdetail & ~NAMED) : uint16_t{0};
    if (subtype == BOOLEAN_ && (v.type != INTEGER || (v.integer & ~int64_t{1}) != 0))
      subtype = GENERIC_;
  }
  if (v.type == OCTONION || old == OCTONION) {
    // A copy, so that the value itself never leaves the registers.
    value copy = v;
    copy.subtype = subtype;
    copy.subdetail = subdetail;
    store_octonion(slot, copy, in_place);
    return;
  }
  if (old == QUATERNION && v.type != QUATERNION) slot->Filler.name_pointer = nullptr;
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
  slot->Filler.subtype = subtype;
  slot->Filler.subdetail = subdetail;
}

void store_any(data *slot, const value &v, bool in_place);

// The header a nested result element takes: the subtype and subdetail of
// the slot it is written into, less NAMED and FIXED (none in a fresh
// block). A member may then change it through its `nested_header` hook.
struct nested_header {
  uint16_t subtype, subdetail;
};
inline nested_header nested_header_of(const data &slot, bool in_place) {
  if (!in_place) return {0, 0};
  return {slot.Filler.subtype, static_cast<uint16_t>(slot.Filler.subdetail & KEPT)};
}

// Moves a nested call's result cell into a new holder (count 1) that
// becomes the slot's nested element with the header given. In place the
// slot's old element is given up first. When the holder cannot be had,
// the result cell is released and 27 raised; the slot stays as it was.
void nest(data *slot, pointer *result, bool in_place, nested_header header);

// Asks for the record k places on from p, to read (RW 0) or to write (1),
// for loops whose operation is as long as a library call. A prefetch
// never faults, so k may lie past the end; the address is formed as a
// number for that reason.
template <int RW>
inline void fetch(const data *p, int64_t k) {
  __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(p) +
                                                    static_cast<uintptr_t>(k) * sizeof(data)),
                     RW);
}

// A scalar function's newalloc, where it puts its result: IN_PLACE, an
// argument block held once may take it (and the work may go parallel), or
// FRESH, a block of its own.
constexpr uint8_t IN_PLACE = 0;
constexpr uint8_t FRESH = 1;

// The newalloc of a call made for one element of a nested value, which
// never goes parallel: the same less NESTED_CALL, NESTED_IN_PLACE (0xFE)
// or NESTED_FRESH (0xFF). Its caller may lend it an operand, rather than
// hand it a holding, by clearing the operand's bit (LENT_FIRST the left or
// only one, LENT_SECOND the right): the call only reads a lent operand, and
// takes its own count on a shape its result keeps. The lender keeps every
// block for the call's length, so that threads over one shared value read
// its blocks instead of counting each one at every level.
constexpr uint8_t NESTED_CALL = 2;
constexpr uint8_t NESTED_IN_PLACE = static_cast<uint8_t>(IN_PLACE - NESTED_CALL);
constexpr uint8_t NESTED_FRESH = static_cast<uint8_t>(FRESH - NESTED_CALL);
constexpr uint8_t LENT_FIRST = 0x10;
constexpr uint8_t LENT_SECOND = 0x20;

struct call_kind {
  bool nested;       // made for an element of a nested value
  uint8_t newalloc;  // IN_PLACE or FRESH
  bool lent_first, lent_second;
};
constexpr call_kind kind_of_call(uint8_t newalloc) {
  if (static_cast<int8_t>(newalloc) >= 0) return {false, newalloc, false, false};
  return {true, static_cast<uint8_t>(newalloc & 1), (newalloc & LENT_FIRST) == 0,
          (newalloc & LENT_SECOND) == 0};
}
static_assert(!kind_of_call(NESTED_IN_PLACE).lent_first &&
              kind_of_call(NESTED_IN_PLACE).newalloc == IN_PLACE &&
              kind_of_call(NESTED_FRESH).newalloc == FRESH);

// The nested calls under way on this thread. A call for an element nested
// deeper than any value may be (MAX_DEPTH) is refused with 994, before
// the thread's stack is at risk. Counted over both templates, which
// recurse into each other's members only through their own functions.
inline thread_local uint32_t nesting = 0;

// Reports `number` against the instruction (with `top` as the top of the
// stack, or none) and unwinds; on a worker, the number is thrown to the
// slice instead, which records it.
[[noreturn]] void raise(int32_t number, pointer *top, pointer *pc);

// Counts one nested call for its lifetime; refuses one beyond the bound.
struct depth_guard {
  bool counted;
  depth_guard(bool nested, pointer *top, pointer *pc) : counted(nested) {
    if (!nested) return;
    if (nesting >= MAX_DEPTH) raise(errors::implementation_restriction, top, pc);
    ++nesting;
  }
  ~depth_guard() {
    if (counted) --nesting;
  }
  depth_guard(const depth_guard &) = delete;
  depth_guard &operator=(const depth_guard &) = delete;
};

// Once per block of elements: the main thread takes a pending signal
// (which unwinds), a worker's slice stops at an interrupt. `done` is how
// many elements the loop has computed.
inline void poll(int64_t done) {
  if (!on_coprocessor_thread()) {
    poll_signals();
    return;
  }
  if (slice_interrupted()) stop_slice();
  share_poll(done);
}

// Runs body(lo', hi') over lo .. hi in blocks of POLL_BLOCK elements,
// polling between blocks, so that the body's loop has no test of its own.
// The main thread's share of a job that has not yet woken its workers
// begins with a block of GUESS_AFTER, after which it guesses whether to.
template <class F>
inline void in_blocks(int64_t lo, int64_t hi, F &&body) {
  int64_t block = workers_owed ? GUESS_AFTER : POLL_BLOCK;
  for (int64_t start = lo;;) {
    int64_t end = hi - start >= block ? start + block - 1 : hi;
    body(start, end);
    if (end >= hi) return;
    start = end + 1;
    poll(start - lo);
    block = POLL_BLOCK;
  }
}

template <uint32_t K>
using kind = std::integral_constant<uint32_t, K>;

// Calls f(kind<k>{}) for a number kind, or an ASCII when `characters`;
// false for any other kind, f not called.
template <bool characters, class F>
inline bool with_kind(uint32_t k, F &&f) {
  switch (k) {
    case INTEGER: f(kind<INTEGER>{}); return true;
    case REAL: f(kind<REAL>{}); return true;
    case COMPLEX: f(kind<COMPLEX>{}); return true;
    case QUATERNION: f(kind<QUATERNION>{}); return true;
    case OCTONION: f(kind<OCTONION>{}); return true;
    case ASCII:
      if constexpr (characters) {
        f(kind<ASCII>{});
        return true;
      }
      return false;
    default: return false;
  }
}

}  // namespace scalar
