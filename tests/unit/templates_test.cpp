// The scalar templates as every member meets them: each built function
// gives the same result serially and on 1, 2, 4 and 8 workers, and the
// monadic template's hooks, each used by a member of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "scalar/monadic.h"
#include "scalar_kit.h"

namespace {

using scalar::value;
using scalar_kit::flat;
using scalar_kit::run_dyadic;
using scalar_kit::run_monadic;
using scalar_kit::value_of;
namespace rec = element_record;

// Numbers of every kind in turn, polar ones and a nested value now and
// then; `nested` 0 leaves the nested values out.
std::vector<data> mixture(uint32_t n, uint32_t seed, bool nested) {
  std::vector<data> v;
  for (uint32_t i = 0; i < n; ++i) {
    double x = static_cast<double>((i * 7 + seed) % 97) - 40.5;
    switch ((i + seed) % 8) {
      case 0: v.push_back(rec::integer(static_cast<int64_t>(i) - 300)); break;
      case 1: v.push_back(rec::real(x)); break;
      case 2: v.push_back(rec::complex(x, 2 - x)); break;
      case 3: v.push_back(rec::quaternion(x, 1, -x, 0.5)); break;
      case 4: v.push_back(rec::octonion({x, 1, 2, -x, 0, 0, 3})); break;
      case 5: v.push_back(rec::complex(2 + x * x, 0.3, POLAR_)); break;
      case 6: v.push_back(rec::integer(INT64_MAX - i)); break;
      default:
        if (nested)
          v.push_back(rec::nested(value_of({rec::integer(i), rec::complex(x, 1),
                                            rec::nested(value_of({rec::real(x)}))})));
        else
          v.push_back(rec::real(-x));
    }
  }
  return v;
}

std::vector<data> integers(uint32_t n, int64_t from) {
  std::vector<data> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(rec::integer(from + i));
  return v;
}

std::vector<data> reals(uint32_t n, double from) {
  std::vector<data> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back(rec::real(from + 0.25 * i));
  return v;
}

class Templates : public scalar_kit::OwnStack {};

// Every function in the member table gives the same result on any number
// of workers: a new member is tested here by adding its line there.
TEST_F(Templates, EveryMemberGivesTheSameResultOnEveryWorkerCount) {
  constexpr uint32_t N = 1000;
  using argument = std::function<pointer()>;
  const std::vector<std::pair<std::string, argument>> monadic_arguments = {
      {"mixed", [] { return value_of(mixture(N, 0, true)); }},
      {"integers", [] { return value_of(integers(N, -500)); }},
      {"reals", [] { return value_of(reals(N, -100.5)); }},
      {"octonions", [] { return value_of(mixture(N, 4, false)); }},
  };
  struct pair_of_arguments {
    std::string what;
    argument left, right;
  };
  const std::vector<pair_of_arguments> dyadic_arguments = {
      {"mixed and mixed", [] { return value_of(mixture(N, 0, true)); },
       [] { return value_of(mixture(N, 3, true)); }},
      {"scalar and mixed", [] { return value_of({rec::real(0.5)}, 0); },
       [] { return value_of(mixture(N, 1, true)); }},
      {"mixed and scalar", [] { return value_of(mixture(N, 2, true)); },
       [] { return value_of({rec::complex(1, -1)}, 0); }},
      {"integers and integers", [] { return value_of(integers(N, INT64_MAX - 2000)); },
       [] { return value_of(integers(N, 100)); }},
      {"reals and integers", [] { return value_of(reals(N, 0.5)); },
       [] { return value_of(integers(N, -3)); }},
      {"mixed and reals", [] { return value_of(mixture(N, 5, false)); },
       [] { return value_of(reals(N, 2)); }},
  };
#define SCALAR_MONADIC(code, f, twin)                                                   \
  for (const auto &[what, make] : monadic_arguments)                                     \
    scalar_kit::expect_same_on_workers(std::string(#f " of ") + what,                     \
                                       [&, &make = make] { return run_monadic(f, code, make()); });
  // The drawing members where no draw can change a result: zeros of every
  // kind, blanks and nested zeros.
  const auto zeros = [] {
    std::vector<data> v;
    for (uint32_t i = 0; i < N; ++i) {
      switch (i % 7) {
        case 0: v.push_back(rec::integer(0)); break;
        case 1: v.push_back(rec::real(i % 2 ? -0.0 : 0.0)); break;
        case 2: v.push_back(rec::complex(0, 0)); break;
        case 3: v.push_back(rec::quaternion(0, 0, 0, 0)); break;
        case 4: v.push_back(rec::octonion({0})); break;
        case 5: v.push_back(rec::ascii(i % 2 ? 31 : 32)); break;
        default: v.push_back(rec::nested(value_of({rec::integer(0), rec::real(0)})));
      }
    }
    return value_of(v);
  };
#define SCALAR_DRAWING(code, f, twin)                                                   \
  scalar_kit::expect_same_on_workers(std::string(#f " of zeros"), [&] {                  \
    return scalar_kit::run_drawing(f, code, zeros(), &prngs_seed);                      \
  });
#define SCALAR_DYADIC(code, f, twin)                                                    \
  for (const pair_of_arguments &a : dyadic_arguments)                                    \
    scalar_kit::expect_same_on_workers(std::string(#f " of ") + a.what, [&] {             \
      return run_dyadic(f, code, a.left(), a.right());                                  \
    });
// A fixed-base instruction runs its dyadic function, tested by its own line.
#define SCALAR_BASE_BELOW(code, f, twin)
#define SCALAR_BASE_ABOVE(code, f, twin)
#define SCALAR(code, f, twin, valence, ...) SCALAR_##valence(code, f, twin)
#include "scalar/members.def"
#undef SCALAR
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
#undef SCALAR_BASE_BELOW
#undef SCALAR_BASE_ABOVE
}

// A member of the test's own, using the monadic template's hooks: its
// prelude settles a tolerance and a section, which reach every slice; a
// nested call sees its argument cell; a 13 marks the rest of its call as
// probable (the call's own state), and the cell with it; a 99 is refused
// for its value; every result is an integer, a kind fixed once; a nested
// result takes the member's header. Each result is section * 10, plus 1
// when the tolerance arrived.
void tally(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc);

struct tally_member : monadic_member {
  static constexpr uint16_t verb = NEGATIVE;
  static constexpr uint32_t result_kind = INTEGER;

  static void prelude(pointer *, pointer *, pointer *, monadic_state &s) {
    s.ct = 0.25;
    s.section = 3;
  }
  static void nested_prelude(const pointer &argument, monadic_state &s) {
    s.section = argument.elements;
  }
  static void nested_header(scalar::nested_header &h) { h.subtype = LOGICAL_; }

  static uint64_t integer(const data &a, value &r, monadic_state &s) {
    if (a.Integer.number == 99) return refuse(r, 40);
    if (a.Integer.number == 13) {
      s.mark = 1;
      s.flags |= ISPROBABLE;
    }
    head(r, INTEGER, NUMBER_, s.mark != 0 ? uint16_t{PROBABLE_} : uint16_t{0});
    r.integer = s.section * 10 + (s.ct == 0.25 ? 1 : 0);
    return 1;
  }
  static uint64_t real(const data &, value &r, monadic_state &s) {
    head(r, INTEGER, NUMBER_, 0);
    r.integer = s.section * 10 + (s.ct == 0.25 ? 1 : 0);
    return 1;
  }
};

void tally(pointer *sp, pointer *pc, pointer *quads, unsigned char newalloc) {
  MONADICS<tally_member>(sp, pc, quads, newalloc);
}

void vec_tally(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor) {
  VEC_MONADICS<tally_member>(sp, pc, quads, this_processor);
}

class MonadicHooks : public Templates {
 protected:
  void SetUp() override {
    Templates::SetUp();
    install_slice(NEGATIVE, vec_tally);
  }
  void TearDown() override {
    install_slice(NEGATIVE, vec_negative);
    Templates::TearDown();
  }
};

TEST_F(MonadicHooks, SettingsReachEverySliceAndNestedCallsSeeTheirArgument) {
  // The prelude's settings in every slice, serially and split.
  scalar_kit::expect_same_on_workers("tally", [] {
    std::vector<data> v = integers(3000, 0);
    for (uint32_t i = 0; i < 3000; i += 2) v[i] = rec::real(0.5 * i);
    return run_monadic(tally, NEGATIVE, value_of(v));
  });
  scalar_kit::run_result r = run_monadic(tally, NEGATIVE, value_of(integers(4, 0)));
  EXPECT_EQ(r.records, (std::vector<std::string>(4, "I/8/0:31")));
  EXPECT_EQ(r.flags & (KIND_FLAGS | ISPROBABLE), uint32_t{HASINTEGER});

  // A nested call settles its own section from its argument, and its
  // result takes the member's header.
  pointer top = value_of({rec::integer(1), rec::nested(value_of(integers(5, 0)))});
  pointer *stack = stack_;
  stack[0] = top;
  pointer pc = scalar_kit::instruction(NEGATIVE);
  tally(&stack[0], &pc, nullptr, 0);
  EXPECT_EQ(flat(stack[0]), "(I/8/0:31, (I/8/0:51, I/8/0:51, I/8/0:51, I/8/0:51, I/8/0:51))");
  EXPECT_EQ(static_cast<data *>(stack[0].data_pointer)[1].Subarray.subtype, LOGICAL_);
  dereferencepoint(&stack[0]);
}

TEST_F(MonadicHooks, TheCallKeepsItsOwnStateAndRefusesByValue) {
  // A 13 marks the rest of its call, and the cell; the nested call has a
  // state of its own.
  pointer top = value_of({rec::integer(1), rec::nested(value_of({rec::integer(2), rec::integer(13),
                                                                 rec::integer(4)})),
                          rec::integer(13), rec::integer(5)});
  pointer *stack = stack_;
  stack[0] = top;
  pointer pc = scalar_kit::instruction(NEGATIVE);
  tally(&stack[0], &pc, nullptr, 0);
  EXPECT_EQ(flat(stack[0]),
            "(I/8/0:31, (I/8/0:31, I/8/1:31, I/8/1:31), I/8/1:31, I/8/1:31)");
  EXPECT_TRUE(stack[0].type_details & ISPROBABLE);
  const auto *inner = static_cast<const pointer *>(
      static_cast<data *>(stack[0].data_pointer)[1].Subarray.pointer);
  EXPECT_TRUE(inner->type_details & ISPROBABLE);
  dereferencepoint(&stack[0]);

  // A refused value, serially and in a worker's slice: the same number.
  scalar_kit::expect_same_on_workers("a refused value", [] {
    std::vector<data> v = integers(3000, 0);
    v[2500] = rec::integer(99);
    return run_monadic(tally, NEGATIVE, value_of(v));
  });
  EXPECT_EQ(run_monadic(tally, NEGATIVE, value_of({rec::integer(99)}, 0)).error, 40);
}

// A member that draws: each element the generator's next number.
struct draw_member : monadic_member {
  static constexpr uint16_t verb = ROLL;
  static constexpr uint32_t result_kind = INTEGER;
  static uint64_t integer(const data &, value &r, monadic_state &s) {
    head(r, INTEGER, NUMBER_, PROBABLE_);
    r.integer = static_cast<int64_t>(PRNGS(s.seed));
    return 0;
  }
};

TEST_F(MonadicHooks, ADrawingMemberDrawsFromTheGeneratorItIsGiven) {
  int64_t state = 12345, copy = state;
  pointer *stack = stack_;
  stack[0] = value_of(integers(3, 0));
  pointer pc = scalar_kit::instruction(ROLL);
  MONADICS<draw_member>(&stack[0], &pc, nullptr, 0, &state);
  const auto *d = static_cast<const data *>(stack[0].data_pointer);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d[k].Integer.number, static_cast<int64_t>(PRNGS(&copy)));
  EXPECT_EQ(state, copy);
  dereferencepoint(&stack[0]);
}

// The look-ups by code answer for each line of the table by its valence
// alone: a fixed-base line's function is no dyadic function of its code,
// and a code outside the table, or past the last one, has none.
TEST(ScalarTable, EachCodeIsLookedUpByItsValenceAlone) {
  struct line {
    uint16_t code;
    const char *word;
    monadic_function monadic;
    drawing_function drawing;
    dyadic_function dyadic, fixed_base;
  };
  std::vector<line> lines;
#define SCALAR_MONADIC(code, f) lines.push_back({code, #code, f, nullptr, nullptr, nullptr});
#define SCALAR_DRAWING(code, f) lines.push_back({code, #code, nullptr, f, nullptr, nullptr});
#define SCALAR_DYADIC(code, f) lines.push_back({code, #code, nullptr, nullptr, f, nullptr});
#define SCALAR_BASE_BELOW(code, f) lines.push_back({code, #code, nullptr, nullptr, nullptr, f});
#define SCALAR_BASE_ABOVE(code, f) SCALAR_BASE_BELOW(code, f)
#define SCALAR(code, f, twin, valence, ...) SCALAR_##valence(code, f)
#include "scalar/members.def"
#undef SCALAR
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
#undef SCALAR_BASE_BELOW
#undef SCALAR_BASE_ABOVE
  for (const line &l : lines) {
    EXPECT_EQ(monadic_of(l.code), l.monadic) << l.word;
    EXPECT_EQ(drawing_of(l.code), l.drawing) << l.word;
    EXPECT_EQ(dyadic_of(l.code), l.dyadic) << l.word;
    EXPECT_EQ(fixed_base_of(l.code), l.fixed_base) << l.word;
    EXPECT_TRUE(scalar_built(l.code)) << l.word;
  }
  for (uint16_t code : {uint16_t{NOOP}, uint16_t{INTERVAL}, static_cast<uint16_t>(TOKEN_CODES),
                        uint16_t{UINT16_MAX}}) {
    EXPECT_EQ(monadic_of(code), nullptr) << code;
    EXPECT_EQ(drawing_of(code), nullptr) << code;
    EXPECT_EQ(dyadic_of(code), nullptr) << code;
    EXPECT_EQ(fixed_base_of(code), nullptr) << code;
    EXPECT_FALSE(scalar_built(code)) << code;
  }
}

}  // namespace
