// What POWER, LOGARITHM and BINOMIAL share: the kinds they take and the
// numbers they refuse the others with (their members' traits), and the
// header an element keeps when an operation writes only its value.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/exception.h"
#include "scalar/dyadic.h"

namespace powers {

// The three take integers, reals and complex numbers.
constexpr bool accepts(uint32_t a, uint32_t b) {
  return a >= INTEGER && a <= COMPLEX && b >= INTEGER && b <= COMPLEX;
}

// A quaternion or an octonion is refused with 994; where neither side is
// mixed the right's kind is looked at first, and then it is 162 unless only
// the left is one and the right holds integers.
constexpr int32_t refusal(dyadic::layout l, uint32_t a, uint32_t b) {
  auto hyper = [](uint32_t k) { return k == QUATERNION || k == OCTONION; };
  if (l == dyadic::layout::same_homogeneous) {
    if (hyper(b)) return errors::incompatible_types;
    if (hyper(a))
      return b == INTEGER ? errors::implementation_restriction : errors::incompatible_types;
    return 0;
  }
  return hyper(a) || hyper(b) ? errors::implementation_restriction : 0;
}

// The traits the three members share: numbers only, in argument order, a
// pair as long as a library call, and the kinds and refusals above.
struct traits : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool ordered = true;
  static constexpr int ahead = 32;

  static constexpr bool accepts(uint32_t a, uint32_t b) { return powers::accepts(a, b); }
  static constexpr int32_t refusal(dyadic::layout l, uint32_t a, uint32_t b) {
    return powers::refusal(l, a, b);
  }
};

// The element whose slot the result takes: the array's in a scalar
// extension, else the left's unless the result lies in the right's block.
// An operation that writes only a value keeps that element's subtype and
// subdetail (a fresh block takes them too, so that where the result lies
// never shows), less NAMED and FIXED. A complex result (`type`) never keeps
// a polar subtype: its parts are cartesian.
inline void keep_header(uint32_t type, const data &a, const data &b,
                        const dyadic::pair_context &ctx, scalar::value &r) {
  const data &slot = ctx.scalar_ext ? (ctx.rightscalar ? a : b) : (ctx.rightscalar ? b : a);
  // Decided in registers: r's fields, just written, are not read back.
  uint16_t subtype = slot.Filler.subtype;
  auto subdetail = static_cast<uint16_t>(slot.Filler.subdetail & scalar::KEPT);
  if (subtype == POLAR_ && type == COMPLEX) {
    subtype = CARTESIAN_;
    subdetail = static_cast<uint16_t>(subdetail & ~DEG_);
  }
  r.subtype = subtype;
  r.subdetail = subdetail;
}

}  // namespace powers
