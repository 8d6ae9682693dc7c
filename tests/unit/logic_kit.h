// What the tests of the dyadic logic functions share: the functions by
// name, the records of truth results, a fixture with a stack of its own,
// one call checked against the records and operation count it must give,
// the truths every pair of kinds must give, and the checks each family
// makes of all four of its functions alike.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <span>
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

// Every pair of kinds, in four arrangements: vector with vector, scalar
// with vector, vector with scalar, two scalars.

// The rule of one function on a component of each operand.
using rule = double (*)(double, double);

// The two-valued truths of the four functions of a family, in the order
// AND, OR, NAND, NOR, by the left truth and the right.
inline constexpr bool TWO_VALUED[4][2][2] = {{{false, false}, {false, true}},
                                             {{false, true}, {true, true}},
                                             {{true, true}, {true, false}},
                                             {{true, false}, {false, false}}};

// The components of the left and right operands: ordinary truths, so that
// only the integers' truths tell the order of two scalars.
inline constexpr double LEFT[8] = {0.3, 0.9, 0.2, 0.6, 0.45, 0.05, 0.8, 0.35};
inline constexpr double RIGHT[8] = {0.6, 0.4, 0.7, 0.1, 0.15, 0.95, 0.25, 0.5};

// A record of kind k: the integer or the character given, or the
// components c; marked _PROBABLE_ where the kind has a subdetail to mark.
inline data record_of(uint32_t k, const double *c, int64_t integer, uint8_t character) {
  switch (k) {
    case ASCII: return rec::ascii(character);
    case INTEGER: return rec::integer(integer, NUMBER_, PROBABLE_);
    case REAL: return rec::real(c[0], NUMBER_, PROBABLE_);
    case COMPLEX: return rec::complex(c[0], c[1], CARTESIAN_, PROBABLE_);
    case QUATERNION: return rec::quaternion(c[0], c[1], c[2], c[3]);
    default: return rec::octonion({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
  }
}

// The record function f of the family gives for a left element of kind ka
// (true or false where it is an integer) beside a right one of kind kb:
// _BOOLEAN_ for two integers or characters, else the higher kind _LOGICAL_,
// the components both have combined by the rule and the rest 0.
inline std::string expected_truth(int f, rule r, uint32_t ka, uint32_t kb, bool left_true) {
  const uint32_t high = std::max(ka, kb);
  if (high <= INTEGER) return boolean(TWO_VALUED[f][left_true][1] ? 1 : 0);
  const int shared = component_count(std::min(ka, kb));
  double x[8] = {}, y[8] = {}, c[8] = {};
  for (int k = 0; k < 8; ++k) {
    x[k] = ka == INTEGER ? (left_true ? 1.0 : 0.0) : LEFT[k];
    y[k] = kb == INTEGER ? 1.0 : RIGHT[k];
  }
  for (int k = 0; k < shared; ++k) c[k] = r(x[k], y[k]);
  switch (high) {
    case REAL: return logical(c[0]);
    case COMPLEX: return logical(c[0], c[1]);
    case QUATERNION: return logical(c[0], c[1], c[2], c[3]);
    default: return logical_octonion({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
  }
}

// A family's four functions with their rules, the kinds paired, and the
// operations each counts for a pair of elements of kinds ka and kb that
// share `shared` components.
struct family {
  std::span<const function_of, 4> functions;
  std::span<const rule, 4> rules;
  std::span<const uint32_t> kinds;
  double (*operations)(int f, uint32_t ka, uint32_t kb, int shared);
};

// Every pair of the kinds in every arrangement (characters only with
// characters): the records, the operations and the kind of the result,
// subdetail 0 whatever the operands carried. The left vector's second
// element is the false integer and the blank.
inline void expect_every_pair_of_kinds(const family &fam) {
  for (int f = 0; f < 4; ++f) {
    const function_of &fn = fam.functions[f];
    for (uint32_t ka : fam.kinds) {
      for (uint32_t kb : fam.kinds) {
        if ((ka == ASCII) != (kb == ASCII)) continue;
        for (int arrangement = 0; arrangement < 4; ++arrangement) {
          SCOPED_TRACE(std::string(fn.name) + " kinds " + std::to_string(ka) + " " +
                       std::to_string(kb) + " arrangement " + std::to_string(arrangement));
          const bool left_vector = arrangement == 0 || arrangement == 2;
          const bool right_vector = arrangement == 0 || arrangement == 1;
          std::vector<data> l, r;
          for (int k = 0; k < (left_vector ? 2 : 1); ++k)
            l.push_back(record_of(ka, LEFT, k == 0 ? 3 : 0, k == 0 ? 'x' : ' '));
          for (int k = 0; k < (right_vector ? 2 : 1); ++k)
            r.push_back(record_of(kb, RIGHT, 1, 'y'));
          const scalar_kit::run_result res =
              scalar_kit::run_dyadic(fn.f, fn.verb, scalar_kit::value_of(l, left_vector ? 1 : 0),
                                     scalar_kit::value_of(r, right_vector ? 1 : 0));
          ASSERT_EQ(res.error, 0);
          const uint32_t high = std::max(ka, kb);
          const bool two_valued = high <= INTEGER;
          const int shared = component_count(std::min(ka, kb));
          const double per_pair = two_valued ? 0 : fam.operations(f, ka, kb, shared);
          EXPECT_EQ(flopos, 1.0 + per_pair * static_cast<double>(res.records.size()));
          EXPECT_EQ(res.flags & KIND_FLAGS, kind_flag(two_valued ? uint32_t{INTEGER} : high));
          for (std::size_t i = 0; i < res.records.size(); ++i) {
            // Of two scalars the right one is first.
            const bool left_true = !left_vector || i == 0;
            EXPECT_EQ(res.records[i], expected_truth(f, fam.rules[f], ka, kb, left_true))
                << "record " << i;
          }
        }
      }
    }
  }
}

// The values of the refusal tests: a file record among others makes a
// vector mixed, and a file scalar announces its file.
inline pointer scalar(data d) {
  pointer p = scalar_kit::value_of({d}, 0);
  if (record_type(&d) == HANDLE) p.type_details |= HASFILE;
  return p;
}
inline pointer vector(std::vector<data> d) {
  pointer p = scalar_kit::value_of(d);
  bool files = false, others = false;
  for (const data &e : d) (record_type(&e) == HANDLE ? files : others) = true;
  if (files) p.type_details |= HASFILE | (others ? uint32_t{COMPLEXED} : 0u);
  return p;
}

// Two operands the functions refuse with error `number`.
struct refusal {
  const char *what;
  std::function<pointer()> left, right;
  int number;
};
inline void expect_refusals(std::span<const function_of> functions,
                            const std::vector<refusal> &cases) {
  for (const function_of &fn : functions) {
    for (const refusal &c : cases) {
      SCOPED_TRACE(std::string(fn.name) + ": " + c.what);
      EXPECT_EQ(scalar_kit::run_dyadic(fn.f, fn.verb, c.left(), c.right()).error, c.number);
    }
  }
}

// A nested `left` whose flags do not say it is nested, beside `right`: the
// call is refused with error `number` and leaves both on the stack.
inline void expect_unannounced_nesting_refused(const function_of &fn, pointer left, pointer right,
                                               int number) {
  pointer stack[3]{};
  stack[0] = left;
  stack[0].type_details &= ~static_cast<uint32_t>(STRUCTURED);
  stack[1] = right;
  pointer *top = &stack[1];
  pointer pc = scalar_kit::instruction(fn.verb);
  int error = 0;
  testing::internal::CaptureStderr();
  recover([&] { fn.f(&top, &pc, nullptr, 0); }, &error);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, number);
  ASSERT_EQ(top, &stack[1]);
  stack[0].type_details |= STRUCTURED;
  dereferencepoint(&stack[1]);
  dereferencepoint(&stack[0]);
}

// Empty arguments, and an empty one beside a scalar of `record`: empty
// results of no kind, no element read.
inline void expect_empty_results(std::span<const function_of> functions, data record) {
  for (const function_of &fn : functions) {
    SCOPED_TRACE(fn.name);
    scalar_kit::run_result r =
        scalar_kit::run_dyadic(fn.f, fn.verb, scalar_kit::value_of({}), scalar_kit::value_of({}));
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.records.empty());
    r = scalar_kit::run_dyadic(fn.f, fn.verb, scalar_kit::value_of({record}, 0),
                               scalar_kit::value_of({}));
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.records.empty());
    EXPECT_EQ(r.flags & KIND_FLAGS, 0u);
  }
}

// A value nested deeper than the machine allows is refused with 994.
inline void expect_nesting_bound(const function_of &fn) {
  pointer v = scalar_kit::value_of({rec::integer(1)}, 0);
  for (int k = 0; k < 300; ++k) v = nested_vector({v});
  EXPECT_EQ(scalar_kit::run_dyadic(fn.f, fn.verb, v, scalar_kit::value_of({rec::integer(1)}, 0))
                .error,
            994);
}

// n elements of every number kind in turn from `seed`, NaN among them: of
// each `period` the first six are the same in every family, `own` gives
// the rest from the element's index, its number and its place in the
// period.
inline std::vector<data> mixture(uint32_t n, uint32_t seed, uint32_t period,
                                 const std::function<data(uint32_t, double, uint32_t)> &own) {
  std::vector<data> v;
  for (uint32_t i = 0; i < n; ++i) {
    const double x = static_cast<double>((i * 7 + seed) % 13) / 8.0 - 0.3;
    switch (const uint32_t place = (i + seed) % period) {
      case 0: v.push_back(rec::integer(static_cast<int64_t>(i % 3) - 1)); break;
      case 1: v.push_back(rec::real(x)); break;
      case 2: v.push_back(rec::complex(x, 1 - x)); break;
      case 3: v.push_back(rec::quaternion(x, NaN, -x, 0.5)); break;
      case 4: v.push_back(rec::octonion({x, 1, 0.25, -x, NaN, 0, 3})); break;
      case 5: v.push_back(rec::real(NaN)); break;
      default: v.push_back(own(i, x, place));
    }
  }
  return v;
}

// The records with the fifth from the end replaced by `stranger`, beyond
// the main thread's slice.
inline std::vector<data> late(std::vector<data> v, data stranger) {
  dereferencedataelems(&v[v.size() - 5], 1);
  v[v.size() - 5] = stranger;
  return v;
}

// Two long operands, made anew for each run.
struct arguments {
  const char *what;
  std::function<pointer()> left, right;
};
// The serial error, flags and records of each function on each pair, on
// every worker count.
inline void expect_same_on_workers(std::span<const function_of> functions,
                                   const std::vector<arguments> &cases) {
  for (const function_of &fn : functions)
    for (const arguments &a : cases)
      scalar_kit::expect_same_on_workers(std::string(fn.name) + " " + a.what, [&] {
        return scalar_kit::run_dyadic(fn.f, fn.verb, a.left(), a.right());
      });
}

}  // namespace logic_kit
