// The monadic scalar template and its first members: each function on
// every kind, storage in place and fresh, nested values, refused kinds and
// the state they leave, and the coprocessors' slices giving the elements
// and flags of a serial run.
#include "scalar/monadic.h"

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "scalar_kit.h"
#include "support.h"
#include "threads_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using member = void (*)(pointer *, pointer *, pointer *, unsigned char);

constexpr double INF = std::numeric_limits<double>::infinity();
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

using namespace element_letters;
using scalar_kit::flat;
using scalar_kit::text;

// A value of the records given ({} axes: a scalar), flagged as the loader
// flags it.
pointer value(std::vector<data> records, bool scalar = false) {
  pointer p{};
  p.rank = scalar ? SCALAR : VECTOR;
  p.elements = static_cast<uint32_t>(records.size());
  uint32_t flags = scalar ? uint32_t{ISSCALAR} : uint32_t{ISVECTOR};
  for (const data &d : records) flags |= element_record::kind_flag(d);
  if (!scalar) {
    p.element.depth = 1;
    p.shape_pointer = shape_of({static_cast<int64_t>(records.size())});
  }
  p.type_details = result_flags(flags, p.elements);
  data *d = allocate_records(records.empty() ? 1 : records.size());
  for (std::size_t i = 0; i < records.size(); ++i) d[i] = records[i];
  p.data_pointer = d;
  return p;
}

const data *elements_of(const pointer &p) { return static_cast<const data *>(p.data_pointer); }

bool same_number(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

bool same(const data &a, const data &b) {
  int32_t t = record_type(&a);
  if (t != record_type(&b) || a.Filler.subtype != b.Filler.subtype ||
      a.Filler.subdetail != b.Filler.subdetail)
    return false;
  switch (t) {
    case ASCII: return a.Ascii.character == b.Ascii.character;
    case INTEGER: return a.Integer.number == b.Integer.number;
    case REAL: return same_number(a.Real.number, b.Real.number);
    case COMPLEX:
      return same_number(a.Complex.number.real, b.Complex.number.real) &&
             same_number(a.Complex.number.imaginary, b.Complex.number.imaginary);
    case QUATERNION: {
      const quaternion_number &p = a.Quaternion.number, &q = b.Quaternion.number;
      return same_number(p.real, q.real) && same_number(p.i, q.i) && same_number(p.j, q.j) &&
             same_number(p.k, q.k);
    }
    case OCTONION: {
      const auto *p = static_cast<const double *>(a.Subarray.pointer);
      const auto *q = static_cast<const double *>(b.Subarray.pointer);
      for (int k = 0; k < 8; ++k)
        if (!same_number(p[k], q[k])) return false;
      return true;
    }
    default: return true;
  }
}

using element_record::copy;

uint32_t flag_of(const data &d) {
  switch (record_type(&d)) {
    case ASCII: return HASASCII;
    case INTEGER: return HASINTEGER;
    case REAL: return HASREAL;
    case COMPLEX: return HASCOMPLEX;
    case QUATERNION: return HASQUATERNION;
    case OCTONION: return HASOCTONION;
    default: return 0;
  }
}

using element_record::release;

class Monadic : public scalar_kit::OwnStack {
 protected:
  pointer *instruction(uint16_t verb) {
    cell_ = pointer{};
    cell_.rank = OPERATOR;
    cell_.element.operator_.verb = verb;
    return &cell_;
  }

  // Runs f on `top` as the machine does; the error number, or 0.
  int call(member f, uint16_t verb, pointer &top, unsigned char newalloc = 0) {
    stack_[0] = top;
    int number = 0;
    CaptureStderr();
    int v = recover([&] { f(&stack_[0], instruction(verb), nullptr, newalloc); }, &number);
    errors_ = GetCapturedStderr();
    top = stack_[0];
    return v == 0 ? 0 : number;
  }

  pointer cell_{};
  std::string errors_;
};

struct element_case {
  member f;
  uint16_t verb;
  data in, out;
  uint64_t flops;
};

TEST_F(Monadic, EveryFunctionOnEveryKind) {
  const uint16_t sd = DEG_ | 0x2000 | NAMED | FIXED | _r_;
  const uint16_t P2 = 0x3FFF & sd, P1 = 0x3EFF & sd;
  // The sign helpers count their own operations.
  uint64_t qf = 0, of = 0;
  csgnquat(0, 0, -3, 1, qf);
  csgnocto(0, 0, 0, 0, 0, 0, 0, 2, of);
  // The polar results go through the conversions; computed here the same way.
  auto polar_neg = [](double m, double a) {
    complex_number z{m, a};
    cartesiancomplex(&z, &z);
    z = {-z.real, -z.imaginary};
    polarcomplex(&z, &z);
    return z;
  };
  complex_number pn = polar_neg(2, 0.5);
  std::vector<element_case> cases = {
      {negative, NEGATIVE, A(0, BINARY_), A(0, BINARY_), 0},
      {negative, NEGATIVE, A(1, BINARY_), A(255, BINARY_), 0},
      {negative, NEGATIVE, A(127, BINARY_), A(129, BINARY_), 0},
      {negative, NEGATIVE, A(128, BINARY_), A(128, BINARY_), 0},
      {negative, NEGATIVE, A(255, BINARY_), A(1, BINARY_), 0},
      {negative, NEGATIVE, I(5, BINARY_, sd), I(-5, BINARY_, P1), 0},
      {negative, NEGATIVE, I(INT64_MIN, LOGICAL_), I(INT64_MIN, NUMBER_), 0},
      {negative, NEGATIVE, R(0.0), R(-0.0), 1},
      {negative, NEGATIVE, R(2.5, GENERIC_, sd), R(-2.5, NUMBER_, P1), 1},
      {negative, NEGATIVE, C(1, -2, CARTESIAN_, sd), C(-1, 2, CARTESIAN_, P2), 2},
      {negative, NEGATIVE, C(2, 0.5, POLAR_), C(pn.real, pn.imaginary, POLAR_), 2 + 4 + 6},
      {negative, NEGATIVE, Q(1, 2, 3, 4, POLAR_ | CARTESIAN_),
       Q(-1, -2, -3, -4, NUMBER_), 4},
      {negative, NEGATIVE, O({1, 2, 3, 4, 5, 6, 7, 8}), O({-1, -2, -3, -4, -5, -6, -7, -8}), 8},
      {conjugate, CONJUGATE, I(7, LOGICAL_, sd), I(7, LOGICAL_, P2), 0},
      {conjugate, CONJUGATE, R(-1.5, BOOLEAN_), R(-1.5, BOOLEAN_), 0},
      {conjugate, CONJUGATE, C(2, 0.5, POLAR_), C(2, -0.5, POLAR_), 0},
      {conjugate, CONJUGATE, C(3, 4, POLAR_ | CARTESIAN_), C(3, -4, POLAR_ | CARTESIAN_), 0},
      {conjugate, CONJUGATE, Q(1, 2, 3, 4, GENERIC_), Q(1, -2, -3, -4, NUMBER_), 0},
      {conjugate, CONJUGATE, O({1, 2, 3, 4, 5, 6, 7, 8}), O({1, -2, -3, -4, -5, -6, -7, -8}), 0},
      {signum, SIGNUM, I(-9, BINARY_, sd), I(-1, NUMBER_, P1), 0},
      {signum, SIGNUM, I(0), I(0), 0},
      {signum, SIGNUM, R(NAN_), I(0), 1},
      {signum, SIGNUM, R(0.25), I(1), 1},
      {signum, SIGNUM, C(NAN_, 1), I(-1), 3},
      {signum, SIGNUM, C(0, -2), I(-1), 3},
      {signum, SIGNUM, C(0, 0), I(0), 2},
      {signum, SIGNUM, C(2, PI, POLAR_), I(-1), 3 + 4},
      {signum, SIGNUM, Q(0, 0, -3, 1), I(-1), qf},
      {signum, SIGNUM, O({0, 0, 0, 0, 0, 0, 0, 2}), I(1), of},
      {direction, DIRECTION, I(-4, BINARY_, sd), I(-1, BINARY_, P2), 0},
      {direction, DIRECTION, R(NAN_, LOGICAL_), I(0, LOGICAL_), 1},
      {direction, DIRECTION, C(3, 4), C(0.6, 0.8), 4},
      {direction, DIRECTION, C(0, 0), C(NAN_, NAN_), 4},
      {direction, DIRECTION, C(0, 1.25, POLAR_, sd), C(1, 1.25, POLAR_, P2), 0},
      {direction, DIRECTION, Q(0, 3, 0, 4), Q(0, 0.6, 0, 0.8), 8},
      {direction, DIRECTION, Q(5, 1, 2, 3, POLAR_), Q(1, 1, 2, 3, POLAR_), 0},
      {direction, DIRECTION, O({0, 0, 0, 0, 0, 0, 3, 4}), O({0, 0, 0, 0, 0, 0, 0.6, 0.8}), 16},
      {direction, DIRECTION, O({7, 1, 2}, POLAR_), O({1, 1, 2}, POLAR_), 0},
      {reciprocal, RECIPROCAL, I(4, BINARY_, sd), R(0.25, BINARY_, P1), 0},
      {reciprocal, RECIPROCAL, I(0), R(INF), 0},
      {reciprocal, RECIPROCAL, I(3), R(static_cast<double>(1.0L / 3.0L)), 0},
      {reciprocal, RECIPROCAL, R(0.0), R(INF), 0},
      {reciprocal, RECIPROCAL, R(-0.0), R(-INF), 0},
      {reciprocal, RECIPROCAL, C(0, 1), C(0, -1), 3},
      {reciprocal, RECIPROCAL, C(4, 0.5, POLAR_), C(0.25, -0.5, POLAR_), 0},
      {reciprocal, RECIPROCAL, Q(0, 0, 2, 0), Q(0, -0.0, -0.5, -0.0), 7},
      {reciprocal, RECIPROCAL, O({0, 0, 0, 0, 0, 0, 0, 4}),
       O({0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.25}), 15},
      {magnitude, MAGNITUDE, I(-3, BINARY_, sd), I(3, NUMBER_, P1), 0},
      {magnitude, MAGNITUDE, I(INT64_MIN), I(INT64_MIN), 0},
      {magnitude, MAGNITUDE, R(-0.0, LOGICAL_), R(0.0), 0},
      {magnitude, MAGNITUDE, C(3, 4, CARTESIAN_, sd), R(5, NUMBER_, P2), 4},
      {magnitude, MAGNITUDE, C(2, 1, POLAR_), R(2), 0},
      {magnitude, MAGNITUDE, Q(1, 1, 1, 1), R(2), 8},
      {magnitude, MAGNITUDE, O({1, 1, 1, 1, 1, 1, 1, 1}), R(std::sqrt(8.0)), 16},
      {magnitude, MAGNITUDE, O({6, 1}, POLAR_), R(6), 0},
  };
  for (element_case &c : cases) {
    std::string what = std::to_string(c.verb) + " of " + text(c.in);
    // As a scalar (in place) and as the elements of a shared vector (fresh).
    for (bool shared : {false, true}) {
      data in = copy(c.in);
      pointer top = shared ? value({in, in}) : value({in}, true);
      if (shared) {
        // Each holder of the block holds each element's octonion once more.
        if (record_type(&in) == OCTONION)
          for (int k = 0; k < 3; ++k) take_block(in.Subarray.pointer);
        take_block(top.data_pointer);
      }
      void *block = top.data_pointer;
      const uint32_t flags = top.type_details;
      reset_thread_flops();
      ASSERT_EQ(call(c.f, c.verb, top), 0) << what;
      EXPECT_EQ(from_coprocessor[0].floperats, static_cast<double>(c.flops * (shared ? 2 : 1)))
          << what;
      EXPECT_EQ(top.data_pointer == block, !shared) << what;
      for (uint32_t k = 0; k < top.elements; ++k)
        EXPECT_TRUE(same(elements_of(top)[k], c.out))
            << what << " gave " << text(elements_of(top)[k]);
      EXPECT_EQ(top.type_details & (KIND_FLAGS | COMPLEXED), flag_of(c.out)) << what;
      if (shared) {
        // The other holder's value is unchanged.
        pointer other = top;
        other.shape_pointer = nullptr;
        other.data_pointer = block;
        other.type_details = flags;
        EXPECT_TRUE(same(elements_of(other)[0], c.in)) << what;
        dereferencepoint(&other);
      }
      dereferencepoint(&top);
    }
    release(c.in);
    release(c.out);
  }
}


TEST_F(Monadic, ResultFlagsFollowTheKindsWritten) {
  pointer top = value({I(-3), C(3, 4)});
  ASSERT_EQ(call(magnitude, MAGNITUDE, top), 0);
  EXPECT_EQ(flat(top), "(I/8/0:3, R/8/0: 5)");
  EXPECT_EQ(top.type_details & (KIND_FLAGS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  EXPECT_EQ(top.type_details & ISVECTOR, uint32_t{ISVECTOR});
  dereferencepoint(&top);

  top = value({I(1), R(2.5), C(3, 4), O({-1})});
  ASSERT_EQ(call(signum, SIGNUM, top), 0);
  EXPECT_EQ(flat(top), "(I/8/0:1, I/8/0:1, I/8/0:1, I/8/0:-1)");
  EXPECT_EQ(top.type_details & (KIND_FLAGS | COMPLEXED), uint32_t{HASINTEGER});
  dereferencepoint(&top);

  // An empty value is left exactly as it was.
  top = value({});
  pointer before = top;
  double ops = operations;
  ASSERT_EQ(call(reciprocal, RECIPROCAL, top), 0);
  EXPECT_EQ(std::memcmp(&top, &before, sizeof top), 0);
  EXPECT_EQ(operations, ops);
  dereferencepoint(&top);
}

TEST_F(Monadic, InPlaceOrFresh) {
  // Held once: the block takes the result, and counts its elements.
  pointer top = value({I(1), I(2), I(3)});
  void *block = top.data_pointer;
  double ops = operations;
  ASSERT_EQ(call(negative, NEGATIVE, top), 0);
  EXPECT_EQ(top.data_pointer, block);
  EXPECT_EQ(operations, ops + 3);
  // A fresh block asked for, though the block is held once.
  ASSERT_EQ(call(negative, NEGATIVE, top, 1), 0);
  EXPECT_NE(top.data_pointer, block);
  EXPECT_EQ(flat(top), "(I/8/0:1, I/8/0:2, I/8/0:3)");
  dereferencepoint(&top);

  // Octonions sharing one block, which a third holder also sees: that
  // holder's octonion is never written.
  data o = O({1, 2});
  take_block(o.Subarray.pointer);
  take_block(o.Subarray.pointer);
  top = value({o, o});
  ASSERT_EQ(call(negative, NEGATIVE, top), 0);
  EXPECT_EQ(static_cast<const double *>(o.Subarray.pointer)[1], 2.0);
  EXPECT_EQ(flat(top), "(O/16/0: -1 -2 -0 -0 -0 -0 -0 -0, O/16/0: -1 -2 -0 -0 -0 -0 -0 -0)");
  dereferencepoint(&top);
  EXPECT_EQ(block_count(o.Subarray.pointer), 1);
  release(o);

  // An octonion that becomes an integer in place gives up its block.
  top = value({O({0, -4})}, true);
  int64_t live = live_blocks();
  ASSERT_EQ(call(signum, SIGNUM, top), 0);
  EXPECT_EQ(live_blocks(), live - 1);
  EXPECT_EQ(flat(top), "(I/8/0:-1)");
  dereferencepoint(&top);
}

TEST_F(Monadic, AScalarGivesUpTheNameItHeld) {
  // A named scalar counts its name once per holder; the result is unnamed.
  for (bool shared : {false, true}) {
    data d = I(-4, NUMBER_, NAMED);
    d.Integer.name_pointer = stringdup("size");
    pointer top = value({d}, true);
    pointer other = top;
    if (shared) referencepoint(&other);
    ASSERT_EQ(call(magnitude, MAGNITUDE, top), 0);
    EXPECT_EQ(flat(top), "(I/8/0:4)");
    EXPECT_EQ(elements_of(top)->Integer.name_pointer, nullptr);
    dereferencepoint(&top);
    if (shared) {
      EXPECT_EQ(flat(other), "(I/8/16384:-4)");
      dereferencepoint(&other);
    }
  }
}

TEST_F(Monadic, NestedValuesOfSeveralDepths) {
  auto build = [] {
    pointer inner = value({R(2.5), C(1, 2)});
    pointer middle = value({I(7), N(inner), O({3})});
    return value({N(middle), I(-1), N(value({N(value({I(4)}))}))});
  };
  const std::string negated =
      "((I/8/0:-7, (R/8/0: -2.5, C/16/0: -1 -2), O/16/0: -3 -0 -0 -0 -0 -0 -0 -0), "
      "I/8/0:1, ((I/8/0:-4)))";
  // Held once at every level, then held twice.
  pointer top = build();
  ASSERT_EQ(call(negative, NEGATIVE, top), 0);
  EXPECT_EQ(flat(top), negated);
  EXPECT_TRUE(top.type_details & STRUCTURED);
  dereferencepoint(&top);

  top = build();
  std::string before = flat(top);
  pointer other = top;
  referencepoint(&other);
  ASSERT_EQ(call(negative, NEGATIVE, top), 0);
  EXPECT_EQ(flat(top), negated);
  EXPECT_EQ(flat(other), before);
  dereferencepoint(&top);
  dereferencepoint(&other);

  // A nested member shared with another value: only that member is copied.
  pointer member = value({I(5), I(6)});
  pointer kept = member;
  referencepoint(&kept);
  top = value({N(member), R(1)});
  ASSERT_EQ(call(magnitude, MAGNITUDE, top), 0);
  EXPECT_EQ(flat(top), "((I/8/0:5, I/8/0:6), R/8/0: 1)");
  ASSERT_EQ(call(negative, NEGATIVE, top), 0);
  EXPECT_EQ(flat(top), "((I/8/0:-5, I/8/0:-6), R/8/0: -1)");
  EXPECT_EQ(flat(kept), "(I/8/0:5, I/8/0:6)");
  dereferencepoint(&top);
  dereferencepoint(&kept);
}

TEST_F(Monadic, RefusedKindsAndTheStateLeft) {
  struct refusal {
    member f;
    uint16_t verb;
    std::vector<data> records;
    int number;
  };
  std::vector<refusal> cases = {
      {negative, NEGATIVE, {A('a'), A('b')}, 164},
      {negative, NEGATIVE, {I(1), A('b')}, 164},
      {conjugate, CONJUGATE, {A(1, BINARY_)}, 994},
      {magnitude, MAGNITUDE, {U(65), U(66)}, 994},
      {signum, SIGNUM, {R(1), U(66)}, 994},
      {reciprocal, RECIPROCAL, {I(2), R(1), N(value({U(7)}))}, 994},
  };
  for (refusal &c : cases) {
    // Held twice, the argument stays as it was and nothing is left behind.
    pointer top = value(c.records);
    std::string before = flat(top);
    pointer other = top;
    referencepoint(&other);
    EXPECT_EQ(call(c.f, c.verb, top), c.number) << before;
    EXPECT_NE(errors_.find(errors(c.number)), std::string::npos) << errors_;
    EXPECT_NE(errors_.find("Instruction:"), std::string::npos) << errors_;
    EXPECT_EQ(flat(top), before);
    EXPECT_EQ(top.data_pointer, other.data_pointer);
    dereferencepoint(&other);
    dereferencepoint(&top);
  }

  // A nested element in a value flagged as holding none is impossible.
  pointer top = value({N(value({I(1)})), N(value({I(2)}))});
  top.type_details &= ~uint32_t{STRUCTURED};
  EXPECT_EQ(call(negative, NEGATIVE, top), 991);
  top.type_details |= STRUCTURED;
  dereferencepoint(&top);

  // In place, a value whose elements were being rewritten when the refused
  // one came is emptied, whatever the kinds written before it; so is one
  // rewritten one level down, with everything it held.
  top = value({C(3, 4), C(6, 8), O({0, 2}), I(-1), R(-2), U(9), C(1, 1)});
  EXPECT_EQ(call(magnitude, MAGNITUDE, top), 994);
  EXPECT_EQ(flat(top), "()");
  EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY});
  dereferencepoint(&top);
  top = value({I(3), N(value({I(1), U(2)}))});
  EXPECT_EQ(call(negative, NEGATIVE, top), 994);
  EXPECT_EQ(flat(top), "()");
  dereferencepoint(&top);
  // Characters stay characters: the empty value is a character vector.
  top = value({I(1), A('b')});
  EXPECT_EQ(call(negative, NEGATIVE, top), 164);
  EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY | HASASCII});
  dereferencepoint(&top);
  // A kind the loops over one kind cannot take is refused before any
  // element: the value stays as it was.
  top = value({U(65), U(66)});
  std::string before = flat(top);
  EXPECT_EQ(call(magnitude, MAGNITUDE, top), 994);
  EXPECT_EQ(flat(top), before);
  dereferencepoint(&top);

  // An interrupt that stops a long loop in place empties the value too.
  std::vector<data> many;
  for (int k = 0; k < 10000; ++k) many.push_back(O({-1.0 * k}));
  top = value(many);
  pending_signal = SIGINT;
  testing::internal::CaptureStdout();
  stack_[0] = top;
  int v = recover([&] { signum(&stack_[0], instruction(SIGNUM), nullptr, 0); });
  EXPECT_NE(testing::internal::GetCapturedStdout().find("User interrupt"), std::string::npos);
  top = stack_[0];
  EXPECT_EQ(v, -1000 - SIGINT);
  A_Problem = 0;
  EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY});
  EXPECT_EQ(top.data_pointer, nullptr);
  dereferencepoint(&top);
}

// The threads of a parallel run, with a threshold low enough to split
// small values.
class MonadicParallel : public Monadic {
 protected:
  void SetUp() override {
    Monadic::SetUp();
    ASSERT_EQ(threads_.start(4), 4u);
    MIN_PARALLEL = 50;
  }
  void TearDown() override {
    threads_.stop();
    Monadic::TearDown();
  }

  // f over top, with the job collected, on the threads or alone.
  // The thread count changes only while no job is pending.
  int run(member f, uint16_t verb, pointer &top, uint32_t threads) {
    if (processors != threads) processors = threads;
    stack_[0] = top;
    int number = 0;
    CaptureStderr();
    int v = recover(
        [&] {
          f(&stack_[0], instruction(verb), nullptr, 0);
        },
        &number);
    errors_ = GetCapturedStderr();
    top = stack_[0];
    if (processors != 4) processors = 4;
    return v == 0 ? 0 : number;
  }

  worker_threads threads_;
};

// Records of every kind in turn, characters binary, a nested one now and
// then.
std::vector<data> mixture(uint32_t n, bool nested) {
  std::vector<data> v;
  for (uint32_t i = 0; i < n; ++i) {
    double x = static_cast<double>(i % 97) - 40.5;
    switch (i % 8) {
      case 0: v.push_back(I(static_cast<int64_t>(i) - 300)); break;
      case 1: v.push_back(R(x)); break;
      case 2: v.push_back(C(x, 2 - x)); break;
      case 3: v.push_back(Q(x, 1, -x, 0.5)); break;
      case 4: v.push_back(O({x, 1, 2, -x, 0, 0, 3})); break;
      case 5: v.push_back(C(2 + x * x, 0.3, POLAR_)); break;
      case 6: v.push_back(A(static_cast<uint8_t>(i), BINARY_)); break;
      default:
        v.push_back(nested ? N(value({I(i), C(x, 1), N(value({R(x)}))})) : I(i));
    }
  }
  return v;
}

TEST_F(MonadicParallel, SlicesGiveTheSerialElementsAndFlags) {
  struct job {
    member f;
    uint16_t verb;
    bool characters;
  };
  const std::vector<job> jobs = {{negative, NEGATIVE, true},    {conjugate, CONJUGATE, false},
                                 {signum, SIGNUM, false},       {direction, DIRECTION, false},
                                 {reciprocal, RECIPROCAL, false}, {magnitude, MAGNITUDE, false}};
  for (const job &j : jobs) {
    for (uint32_t n : {51u, 203u, 1000u}) {
      for (bool shared : {false, true}) {
        for (int shape = 0; shape < 3; ++shape) {
          // Mixed kinds across the slices, nested values too, and one kind.
          auto make = [&] {
            std::vector<data> records;
            if (shape == 2) {
              for (uint32_t i = 0; i < n; ++i) records.push_back(O({1.0 * i, -2, 0.5}));
            } else {
              records = mixture(n, shape == 1);
            }
            if (!j.characters)
              for (data &d : records)
                if (record_type(&d) == ASCII) d = R(d.Ascii.character);
            return value(records);
          };
          pointer serial = make(), parallel = make();
          // Held twice, each gets a fresh block.
          pointer keep[2] = {serial, parallel};
          if (shared)
            for (pointer &k : keep) referencepoint(&k);
          std::string what = std::to_string(j.verb) + " n " + std::to_string(n) +
                             (shared ? " shared" : " alone") + " shape " +
                             std::to_string(shape);
          ASSERT_EQ(run(j.f, j.verb, serial, 1), 0) << what;
          void *block = parallel.data_pointer;
          ASSERT_EQ(run(j.f, j.verb, parallel, 4), 0) << what << errors_;
          EXPECT_EQ(parallel.data_pointer == block, !shared) << what;
          EXPECT_EQ(flat(parallel), flat(serial)) << what;
          EXPECT_EQ(parallel.type_details, serial.type_details) << what;
          dereferencepoint(&serial);
          dereferencepoint(&parallel);
          if (shared)
            for (pointer &k : keep) dereferencepoint(&k);
        }
      }
    }
  }
}

TEST_F(MonadicParallel, SplitOnlyAboveTheThreshold) {
  MIN_PARALLEL = 4004;
  for (uint32_t n : {4004u, 4005u}) {
    pointer top = value(std::vector<data>(n, R(-1.5)));
    stack_[0] = top;
    const uint64_t posted = jobs_posted();
    negative(&stack_[0], instruction(NEGATIVE), nullptr, 0);
    EXPECT_EQ(jobs_posted() - posted, n > 4004 ? 1u : 0u) << n;
    EXPECT_FALSE(job_under_way);
    top = stack_[0];
    for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(elements_of(top)[k].Real.number, 1.5) << k;
    dereferencepoint(&top);
  }
  // A long nested member of a short value is computed where it is met.
  pointer top = value({N(value(std::vector<data>(100000, I(2)))), I(1)});
  stack_[0] = top;
  const uint64_t posted = jobs_posted();
  negative(&stack_[0], instruction(NEGATIVE), nullptr, 0);
  EXPECT_EQ(jobs_posted(), posted);
  top = stack_[0];
  dereferencepoint(&top);
}

// Refused in a worker's slice, and in the main thread's: the call reports
// it once every worker is done, and leaves the value as one processor
// does, as it was when it was held twice, emptied when it was written in
// place.
TEST_F(MonadicParallel, AnErrorInASliceLeavesTheValueAsOneProcessorDoes) {
  for (uint32_t at : {900u, 20u}) {
    for (bool shared : {false, true}) {
      std::vector<data> records = mixture(1000, true);
      for (data &d : records)
        if (record_type(&d) == ASCII) d = R(d.Ascii.character);
      release(records[at]);
      records[at] = U(65);
      pointer top = value(records);
      const std::string before = flat(top);
      pointer other = top;
      if (shared) referencepoint(&other);
      const uint64_t posted = jobs_posted();
      EXPECT_EQ(run(magnitude, MAGNITUDE, top, 4), 994);
      EXPECT_EQ(jobs_posted(), posted + 1);
      EXPECT_NE(errors_.find(errors(994)), std::string::npos);
      EXPECT_FALSE(job_under_way);
      top = stack_[0];
      if (shared) {
        EXPECT_EQ(top.data_pointer, other.data_pointer) << at;
        EXPECT_EQ(flat(top), before) << at;
      } else {
        EXPECT_EQ(top.type_details, uint32_t{ISVECTOR | ISEMPTY}) << at;
        EXPECT_EQ(top.data_pointer, nullptr) << at;
      }
      dereferencepoint(&top);
      if (shared) dereferencepoint(&other);
    }
  }
}

// So do the monadic slices, nested elements included: the call leaves the
// empty vector, whatever the workers had made of the value.
TEST_F(MonadicParallel, AnInterruptStopsTheWorkers) {
  MIN_PARALLEL = 1000;
  for (bool nested : {false, true}) {
    stack_[0] = value(mixture(30000, nested));
    note_interrupt(SIGINT);
    testing::internal::CaptureStdout();
    int value = recover([&] { negative(&stack_[0], instruction(NEGATIVE), nullptr, 0); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n** User interrupt. **\n");
    EXPECT_EQ(value, -1000 - SIGINT);
    EXPECT_FALSE(job_under_way);
    A_Problem = 0;
    EXPECT_EQ(stack_[0].type_details & ~uint32_t{HASASCII}, uint32_t{ISVECTOR | ISEMPTY});
    EXPECT_EQ(stack_[0].data_pointer, nullptr);
    dereferencepoint(&stack_[0]);
  }
}

}  // namespace
