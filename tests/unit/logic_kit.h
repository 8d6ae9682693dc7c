// What the tests of the dyadic logic functions share: the functions by
// name, the records of truth results, a fixture with a stack of its own,
// and one call checked against the records and operation count it must
// give.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "machine/statistics.h"
#include "scalar/members.h"
#include "scalar_kit.h"
#include "support.h"

namespace logic_kit {

namespace rec = element_record;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct function_of {
  const char *name;
  dyadic_function f;
  uint16_t verb;
};

// The text of the result records expected.
inline std::string boolean(int64_t n) { return scalar_kit::text(rec::integer(n, BOOLEAN_)); }
inline std::string logical(double x) { return scalar_kit::text(rec::real(x, LOGICAL_)); }
inline std::string logical(double a, double b) {
  return scalar_kit::text(rec::complex(a, b, LOGICAL_));
}
inline std::string logical(double a, double b, double c, double d) {
  data q = rec::quaternion(a, b, c, d, LOGICAL_);
  return scalar_kit::text(q);
}
inline std::string logical_octonion(std::initializer_list<double> parts) {
  data o = rec::octonion(parts, LOGICAL_);
  std::string s = scalar_kit::text(o);
  dereferencedataelems(&o, 1);
  return s;
}

using Fixture = scalar_kit::OwnStack;

// One call and what it must give: the result records, the operations
// counted beside the call's own one, and when `flags` is not 0 the
// result's kind flags (COMPLEXED and STRUCTURED included).
struct expected_call {
  const char *what;
  function_of fn;
  std::vector<data> left;
  int left_rank;
  std::vector<data> right;
  int right_rank;
  std::vector<std::string> records;
  double operations;
  uint32_t flags = 0;
};

inline void check(const expected_call &c) {
  SCOPED_TRACE(std::string(c.fn.name) + ": " + c.what);
  const scalar_kit::run_result r = scalar_kit::run_dyadic(
      c.fn.f, c.fn.verb, scalar_kit::value_of(c.left, c.left_rank),
      scalar_kit::value_of(c.right, c.right_rank));
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.records, c.records);
  EXPECT_EQ(flopos, 1.0 + c.operations);
  if (c.flags != 0) {
    EXPECT_EQ(r.flags & (COMPLEXED | STRUCTURED | KIND_FLAGS), c.flags);
  }
}

}  // namespace logic_kit
