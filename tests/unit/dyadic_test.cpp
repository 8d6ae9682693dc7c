// ADD and SUBTRACT through the dyadic driver: every pair of kinds in every
// layout, the integer edges, conformability, nested values, the storage
// rule, refused operands, and a parallel run against the serial one.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "scalar/dyadic.h"
#include "support.h"
#include "threads_support.h"

namespace {

constexpr uint32_t NUMERIC[] = {INTEGER, REAL, COMPLEX, QUATERNION, OCTONION};

int count_of(uint32_t k) { return k == COMPLEX ? 2 : k == QUATERNION ? 4 : k == OCTONION ? 8 : 1; }

// One record of kind k with components c (an integer takes c[0]).
data record(uint32_t k, const double *c, uint16_t subtype = NUMBER_) {
  data d{};
  d.Filler.type = k;
  d.Filler.subtype = subtype;
  switch (k) {
    case INTEGER: d.Integer.number = static_cast<int64_t>(c[0]); break;
    case REAL: d.Real.number = c[0]; break;
    case COMPLEX: d.Complex.number = {c[0], c[1]}; break;
    case QUATERNION: d.Quaternion.number = {c[0], c[1], c[2], c[3]}; break;
    default: {
      auto *o = static_cast<octonion *>(allocate_block(sizeof(octonion)));
      *o = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
      d.Subarray.pointer = o;
    }
  }
  return d;
}

using element_record::integer;
using element_record::real;

// A value of the given records: a scalar for rank 0, else a vector; its
// flags announce the kinds it holds.
pointer value_of(std::vector<data> records, int rank = 1) {
  pointer p{};
  p.rank = rank;
  p.elements = static_cast<uint32_t>(records.size());
  uint32_t kinds = 0;
  for (const data &d : records) kinds |= kind_flag(static_cast<uint32_t>(record_type(&d)));
  p.type_details = result_flags(kinds, p.elements);
  if (rank == 0) {
    p.type_details |= ISSCALAR;
  } else {
    p.type_details |= ISVECTOR | (records.size() == 1 ? uint32_t{ISONEELEMENT} : 0u);
    p.shape_pointer = shape_of({static_cast<int64_t>(records.size())});
    p.element.depth = 1;
  }
  data *d = allocate_records(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) d[i] = records[i];
  p.data_pointer = d;
  return p;
}

pointer matrix(int64_t rows, int64_t cols) {
  std::vector<data> r;
  for (int64_t k = 0; k < rows * cols; ++k) r.push_back(integer(k));
  pointer p = value_of(r);
  drop_block(p.shape_pointer);
  p.rank = 2;
  p.type_details = (p.type_details & ~static_cast<uint32_t>(ISVECTOR)) | ISARRAY;
  p.shape_pointer = shape_of({rows, cols});
  return p;
}

data *records_of(const pointer &p) { return static_cast<data *>(p.data_pointer); }

// The components of a record, padded with zeros.
std::vector<double> parts(const data &d) {
  double c[8] = {};
  components(d, c);
  return {c, c + 8};
}

class Dyadic : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    pc_ = pointer{};
    pc_.rank = OPERATOR;
  }
  void TearDown() override {
    while (top_ > &stack_[0]) dereferencepoint(top_--);
    Counted::TearDown();
  }

  // Pushes the two arguments and runs f; returns the error number (0 for
  // none). The stack is left as f leaves it.
  int call(dyadic_function f, pointer left, pointer right, uint16_t verb) {
    push(left);
    push(right);
    pc_.element.operator_.verb = verb;
    int number = 0;
    testing::internal::CaptureStderr();
    recover([&] { f(&top_, &pc_, nullptr, 0); }, &number);
    err_ = testing::internal::GetCapturedStderr();
    return number;
  }
  int add(pointer l, pointer r) { return call(::add, l, r, ADD); }
  int subtract(pointer l, pointer r) { return call(::subtract, l, r, SUBTRACT); }
  void push(pointer v) { *++top_ = v; }
  int height() const { return static_cast<int>(top_ - &stack_[0]); }

  pointer stack_[16]{};
  pointer *top_ = &stack_[0];
  pointer pc_{};
  std::string err_;
};

// Every ordered pair of kinds, in every layout: scalar with scalar, vector
// with scalar, scalar with vector, and vector with vector. The sum keeps the
// components only one operand has; the difference copies the minuend's and
// negates the subtrahend's.
TEST_F(Dyadic, EveryPairOfKindsInEveryLayout) {
  const double a[8] = {3, 2, 5, 7, 11, 13, 17, 19};
  const double b[8] = {2, 0.25, 4, 8, 16, 32, 64, 128};
  for (uint32_t ka : NUMERIC) {
    for (uint32_t kb : NUMERIC) {
      for (int layout = 0; layout < 4; ++layout) {
        for (bool minus : {false, true}) {
          SCOPED_TRACE(std::to_string(ka) + " " + std::to_string(kb) + " layout " +
                       std::to_string(layout) + (minus ? " minus" : " plus"));
          bool left_vector = layout == 1 || layout == 3, right_vector = layout >= 2;
          std::vector<data> l, r;
          for (int k = 0; k < (left_vector ? 2 : 1); ++k) l.push_back(record(ka, a));
          for (int k = 0; k < (right_vector ? 2 : 1); ++k) r.push_back(record(kb, b));
          int e = minus ? subtract(value_of(l, left_vector ? 1 : 0), value_of(r, right_vector ? 1 : 0))
                        : add(value_of(l, left_vector ? 1 : 0), value_of(r, right_vector ? 1 : 0));
          ASSERT_EQ(e, 0) << err_;
          ASSERT_EQ(height(), 1);
          uint32_t high = ka > kb ? ka : kb;
          EXPECT_EQ(top_->rank, (left_vector || right_vector) ? 1 : 0);
          EXPECT_EQ(top_->elements, (left_vector || right_vector) ? 2u : 1u);
          EXPECT_EQ(top_->type_details & KIND_FLAGS, kind_flag(high));
          for (uint32_t i = 0; i < top_->elements; ++i) {
            const data &d = records_of(*top_)[i];
            ASSERT_EQ(static_cast<uint32_t>(record_type(&d)), high);
            if (high != COMPLEX) {
              EXPECT_EQ(d.Filler.subtype, NUMBER_);
            }
            std::vector<double> got = parts(d);
            for (int c = 0; c < count_of(high); ++c) {
              bool in_a = c < count_of(ka), in_b = c < count_of(kb);
              double want = minus ? (in_a && in_b ? a[c] - b[c] : in_a ? a[c] : -b[c])
                                  : (in_a && in_b ? a[c] + b[c] : in_a ? a[c] : b[c]);
              EXPECT_EQ(got[c], want) << "component " << c;
            }
          }
          dereferencepoint(top_--);
        }
      }
    }
  }
}

TEST_F(Dyadic, IntegerSumsTurnRealOutsideTheRange) {
  struct {
    int64_t a, b;
    bool integer;
    double value;
  } cases[] = {
      {INT64_MAX, 0, false, 9223372036854775808.0},
      {int64_t{1} << 62, int64_t{1} << 62, false, 9223372036854775808.0},
      {INT64_MIN, 0, true, -9223372036854775808.0},
      {(int64_t{1} << 53) + 1, 0, true, 9007199254740992.0},
      {-5, 3, true, -2},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(add(value_of({integer(c.a)}, 0), value_of({integer(c.b)}, 0)), 0);
    const data &d = records_of(*top_)[0];
    if (c.integer) {
      ASSERT_EQ(record_type(&d), INTEGER);
      EXPECT_EQ(static_cast<double>(d.Integer.number), c.value);
      EXPECT_EQ(top_->type_details & KIND_FLAGS, uint32_t{HASINTEGER});
    } else {
      ASSERT_EQ(record_type(&d), REAL);
      EXPECT_EQ(d.Real.number, c.value);
      EXPECT_EQ(top_->type_details & KIND_FLAGS, uint32_t{HASREAL});
    }
    dereferencepoint(top_--);
  }
  // Partly in range: integers and reals, announced as mixed.
  ASSERT_EQ(add(value_of({integer(1), integer(INT64_MAX)}), value_of({integer(1)}, 0)), 0);
  EXPECT_EQ(record_type(&records_of(*top_)[0]), INTEGER);
  EXPECT_EQ(record_type(&records_of(*top_)[1]), REAL);
  EXPECT_EQ(top_->type_details & (COMPLEXED | HASINTEGER | HASREAL),
            uint32_t{COMPLEXED | HASINTEGER | HASREAL});
}

TEST_F(Dyadic, IntegerDifferencesWrapAndIntegersMeetRealsExactly) {
  ASSERT_EQ(subtract(value_of({integer(INT64_MIN)}, 0), value_of({integer(1)}, 0)), 0);
  EXPECT_EQ(records_of(*top_)[0].Integer.number, INT64_MAX);
  dereferencepoint(top_--);
  ASSERT_EQ(subtract(value_of({integer(0)}, 0), value_of({integer(INT64_MIN)}, 0)), 0);
  EXPECT_EQ(records_of(*top_)[0].Integer.number, INT64_MIN);
  dereferencepoint(top_--);
  int64_t big = (int64_t{1} << 53) + 1;
  ASSERT_EQ(subtract(value_of({real(1.0)}, 0), value_of({integer(big)}, 0)), 0);
  EXPECT_EQ(records_of(*top_)[0].Real.number, -9007199254740992.0);
  dereferencepoint(top_--);
  ASSERT_EQ(subtract(value_of({integer(big)}, 0), value_of({real(1.0)}, 0)), 0);
  EXPECT_EQ(records_of(*top_)[0].Real.number, 9007199254740991.0);
  dereferencepoint(top_--);
  // 1 - (0, 0) negates the imaginary part: -0.
  const double zero[2] = {0, 0};
  ASSERT_EQ(subtract(value_of({integer(1)}, 0), value_of({record(COMPLEX, zero)}, 0)), 0);
  EXPECT_EQ(records_of(*top_)[0].Complex.number.real, 1.0);
  EXPECT_TRUE(std::signbit(records_of(*top_)[0].Complex.number.imaginary));
}

// 5 - v and v - 5 are negatives of each other, for a scalar or a
// one-element vector on either side and a vector of mixed kinds.
TEST_F(Dyadic, ScalarExtensionOnEitherSide) {
  for (int rank : {0, 1}) {
    ASSERT_EQ(subtract(value_of({integer(5)}, rank), value_of({integer(1), real(2.5), integer(-4)})),
              0);
    pointer left = *top_--;
    ASSERT_EQ(subtract(value_of({integer(1), real(2.5), integer(-4)}), value_of({integer(5)}, rank)),
              0);
    pointer right = *top_--;
    EXPECT_EQ(left.rank, 1);
    EXPECT_EQ(right.rank, 1);
    EXPECT_EQ(left.type_details & (COMPLEXED | KIND_FLAGS), uint32_t{COMPLEXED | HASINTEGER | HASREAL});
    EXPECT_EQ(records_of(left)[0].Integer.number, 4);
    EXPECT_EQ(records_of(right)[0].Integer.number, -4);
    EXPECT_EQ(records_of(left)[1].Real.number, 2.5);
    EXPECT_EQ(records_of(right)[1].Real.number, -2.5);
    EXPECT_EQ(records_of(left)[2].Integer.number, 9);
    EXPECT_EQ(records_of(right)[2].Integer.number, -9);
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
  // A scalar and a one-element vector give that vector's shape, both ways.
  ASSERT_EQ(add(value_of({integer(1)}, 0), value_of({integer(2)}, 1)), 0);
  EXPECT_EQ(top_->rank, 1);
  EXPECT_TRUE(top_->type_details & ISONEELEMENT);
  EXPECT_FALSE(top_->type_details & ISSCALAR);
  EXPECT_EQ(top_->shape_pointer[0].Integer.number, 1);
  dereferencepoint(top_--);
  ASSERT_EQ(add(value_of({integer(2)}, 1), value_of({integer(1)}, 0)), 0);
  EXPECT_EQ(top_->rank, 1);
  EXPECT_EQ(records_of(*top_)[0].Integer.number, 3);
}

TEST_F(Dyadic, ShapesThatDoNotConformLeaveBothArguments) {
  struct {
    pointer l, r;
  } cases[] = {{matrix(2, 3), value_of({integer(1), integer(2), integer(3)})},
               {matrix(2, 3), matrix(3, 2)}};
  for (auto &c : cases) {
    pointer l = c.l, r = c.r;
    ASSERT_EQ(add(l, r), 17);
    EXPECT_NE(err_.find("17 - dyadic function arguments are not conformable."), std::string::npos);
    ASSERT_EQ(height(), 2);
    EXPECT_EQ(top_[-1].data_pointer, l.data_pointer);
    EXPECT_EQ(top_[0].data_pointer, r.data_pointer);
    EXPECT_EQ(records_of(top_[-1])[1].Integer.number, 1);
    dereferencepoint(top_--);
    dereferencepoint(top_--);
  }
  // A matrix and a one-element vector conform.
  ASSERT_EQ(add(matrix(2, 3), value_of({integer(10)})), 0);
  EXPECT_EQ(top_->rank, 2);
  EXPECT_EQ(records_of(*top_)[5].Integer.number, 15);
}

// A member of the test's own, using what later members need of the
// driver: a result of another kind than its operands', fixed, so that its
// flag is set once per loop; a result that depends on the section and on
// the layout, which it sees at compile time; its own error numbers per
// layout; an error that depends on the values; the kinds that meet a
// nested element; and the header of a nested result. It writes 'L', 'R'
// or 'S' (scalar left, right, same rank) with the layout as its subtype.
void probe(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc);

struct probe_member : dyadic::member_defaults {
  static constexpr uint32_t EXCLUDED = ISADDRESS;
  static constexpr bool ordered = true;
  static constexpr uint16_t verb = ADD;
  static constexpr dyadic_function serial = probe;
  static constexpr uint32_t result_kind = ASCII;
  static constexpr bool accepts(uint32_t a, uint32_t b) { return a != REAL && b != REAL; }
  static constexpr int32_t refusal(dyadic::layout l, uint32_t a, uint32_t b) {
    return a == REAL || b == REAL ? 40 + static_cast<int32_t>(l) : 0;
  }
  // A quaternion beside a nested element is refused, not recursed into.
  static constexpr bool nests(uint32_t k) { return numeric(k) && k != QUATERNION; }
  static void nested_header(scalar::nested_header &h) { h.subtype = LOGICAL_; }
  template <dyadic::layout L, uint32_t KA, uint32_t KB>
  static uint64_t pair(const data &a, const data &, dyadic::value &r,
                       const dyadic::pair_context &ctx) {
    r.type = ASCII;
    r.subtype = static_cast<uint16_t>(L);
    r.subdetail = 0;
    constexpr char mark[] = {'L', 'R', 'S'};
    r.integer = mark[static_cast<int>(ctx.where())];
    if constexpr (KA == INTEGER) {
      if (a.Integer.number == 13) r.error = 36;
    }
    return 0;
  }
};

void probe(pointer **spp, pointer *pc, pointer *quads, uint8_t newalloc) {
  dyadic::DYADICS<probe_member>(spp, pc, quads, newalloc);
}

TEST_F(Dyadic, WhatLaterMembersNeedOfTheDriver) {
  // The marks of the top's elements, each followed by its layout.
  auto marks = [&] {
    std::string s;
    for (uint32_t i = 0; i < top_->elements; ++i) {
      const data &d = records_of(*top_)[i];
      EXPECT_EQ(record_type(&d), ASCII);
      s += static_cast<char>(d.Ascii.character);
      s += static_cast<char>('0' + d.Ascii.subtype);
    }
    EXPECT_EQ(top_->type_details & KIND_FLAGS, uint32_t{HASASCII});
    dereferencepoint(top_--);
    return s;
  };
  auto ints = [](std::vector<int64_t> v, int rank = 1) {
    std::vector<data> r;
    for (int64_t n : v) r.push_back(integer(n));
    return value_of(r, rank);
  };
  const double c[2] = {1, 2};
  auto mixed = [&] { return value_of({integer(1), record(COMPLEX, c)}); };
  struct layout_case {
    pointer left, right;
    const char *marks;
  };
  for (layout_case k : {layout_case{ints({1, 2, 3}), ints({5}, 0), "R0R0R0"},
                        layout_case{ints({5}, 0), ints({1, 2, 3}), "L0L0L0"},
                        layout_case{ints({5}, 0), mixed(), "L1L1"},
                        layout_case{ints({1, 2}), ints({3, 4}), "S2S2"},
                        layout_case{mixed(), ints({3, 4}), "S3S3"},
                        layout_case{ints({3, 4}), mixed(), "S4S4"},
                        layout_case{mixed(), mixed(), "S5S5"}}) {
    ASSERT_EQ(call(probe, k.left, k.right, ADD), 0) << err_;
    EXPECT_EQ(marks(), k.marks);
  }
  // A nested element recurses into the member, in a layout of its own; the
  // member settles the nested result's header.
  pointer nest = nested_vector({ints({7, 8}), ints({8, 9})});
  ASSERT_EQ(call(probe, nest, ints({1, 2}), ADD), 0);
  const data &second = records_of(*top_)[1];
  ASSERT_EQ(record_type(&second), SUBARRAY);
  EXPECT_EQ(second.Subarray.subtype, LOGICAL_);
  pointer inner = *static_cast<const pointer *>(second.Subarray.pointer);
  referencepoint(&inner);
  dereferencepoint(top_--);
  push(inner);
  EXPECT_EQ(marks(), "R0R0");

  // The member's numbers, one for each layout the refused pair stands in,
  // and the kinds it does not let meet a nested element.
  struct refused {
    pointer left, right;
    int number;
  };
  const double q[4] = {1, 0, 0, 0};
  auto reals = [] { return value_of({integer(1), real(2)}); };
  for (refused k : {refused{value_of({real(1.5)}, 0), ints({1, 2}), 40},
                    refused{ints({1}, 0), reals(), 41},
                    refused{value_of({real(1), real(2)}), ints({3, 4}), 42},
                    refused{reals(), ints({3, 4}), 43},
                    refused{ints({1, 2}), reals(), 44},
                    refused{reals(), reals(), 45},
                    refused{nested_vector({ints({1}), ints({2})}),
                            value_of({record(QUATERNION, q), record(QUATERNION, q)}), 162}}) {
    EXPECT_EQ(call(probe, k.left, k.right, ADD), k.number) << err_;
    ASSERT_EQ(height(), 2);
    dereferencepoint(top_--);
    dereferencepoint(top_--);
  }
  // A value the operation refuses fails its element, serial or in a nested
  // call, and the cells stay consistent.
  for (pointer left : {ints({1, 13, 2}), nested_vector({ints({1}), ints({13, 2})})}) {
    ASSERT_EQ(call(probe, left, ints({5}, 0), ADD), 36);
    EXPECT_NE(err_.find(errors(36)), std::string::npos);
    ASSERT_EQ(height(), 2);
    dereferencepoint(top_--);
    dereferencepoint(top_--);
  }
}

// A file value is refused whole: the one it meets may take the result's
// place, but the file keeps its record and its name.
TEST_F(Dyadic, ARefusedFileValueKeepsItsName) {
  for (bool file_left : {true, false}) {
    data f{};
    f.File.type = HANDLE;
    f.File.subdetail = NAMED;
    f.File.name_pointer = static_cast<char *>(allocate_block(8));
    pointer file = value_of({f}, 0);
    file.type_details = HASFILE | ISSCALAR;
    pointer one = value_of({integer(1)}, 0);
    EXPECT_EQ(file_left ? add(file, one) : subtract(one, file), 162);
    ASSERT_EQ(height(), 2);
    const pointer &kept = file_left ? top_[-1] : top_[0];
    EXPECT_EQ(kept.type_details, HASFILE | ISSCALAR);
    const data &d = records_of(kept)[0];
    EXPECT_EQ(record_type(&d), HANDLE);
    EXPECT_EQ(d.File.subdetail, NAMED);
    EXPECT_EQ(block_count(d.File.name_pointer), 1);
    // This record has no stream: it is released by hand.
    drop_block(d.File.name_pointer);
    records_of(kept)[0] = integer(0);
    dereferencepoint(top_--);
    dereferencepoint(top_--);
  }
}

TEST_F(Dyadic, RefusedOperandsReportAndLeaveTheStack) {
  struct refusal {
    pointer l, r;
    int number;
    const char *message;
  };
  auto cases = [] {
    pointer function{};
    function.rank = FUNCTION;
    function.type_details = ISFUNCTION;
    pointer file_value = value_of({element_record::file()}, 0);
    file_value.type_details = ISSCALAR | HASFILE;
    return std::vector<refusal>{
        {char_vector("ab"), value_of({integer(1)}, 0), 17, "17 - dyadic function arguments"},
        {value_of({integer(1)}, 0), file_value, 162, "162 - Incompatible data types"},
        {function, value_of({integer(1)}, 0), 17, "17 - dyadic function arguments"},
    };
  };
  for (bool minus : {false, true}) {
    for (refusal &c : cases()) {
      ASSERT_EQ(minus ? subtract(c.l, c.r) : add(c.l, c.r), c.number);
      EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
      ASSERT_EQ(height(), 2);
      EXPECT_EQ(top_[-1].rank, c.l.rank);
      EXPECT_EQ(top_[-1].data_pointer, c.l.data_pointer);
      EXPECT_EQ(top_[0].type_details, c.r.type_details);
      EXPECT_EQ(top_[0].data_pointer, c.r.data_pointer);
      dereferencepoint(top_--);
      dereferencepoint(top_--);
    }
  }
}

// (1 (2 (3 4))) + 10, 10 - it and it - 10: every simple element at every
// depth meets the scalar, and the nesting stays.
TEST_F(Dyadic, NestedValuesOfSeveralDepths) {
  auto make = [] {
    pointer middle = nested_vector({value_of({integer(2)}, 0), value_of({integer(3), integer(4)})});
    return nested_vector({value_of({integer(1)}, 0), middle});
  };
  auto leaves = [](const pointer &v) {
    std::vector<int64_t> out;
    auto walk = [&](auto &self, const pointer &p) -> void {
      for (uint32_t i = 0; i < p.elements; ++i) {
        const data &d = records_of(p)[i];
        if (record_type(&d) == SUBARRAY) self(self, *static_cast<const pointer *>(d.Subarray.pointer));
        else out.push_back(d.Integer.number);
      }
    };
    walk(walk, v);
    return out;
  };
  ASSERT_EQ(add(make(), value_of({integer(10)}, 0)), 0) << err_;
  EXPECT_TRUE(top_->type_details & STRUCTURED);
  EXPECT_EQ(leaves(*top_), (std::vector<int64_t>{11, 12, 13, 14}));
  dereferencepoint(top_--);
  ASSERT_EQ(subtract(value_of({integer(10)}, 0), make()), 0) << err_;
  EXPECT_EQ(leaves(*top_), (std::vector<int64_t>{9, 8, 7, 6}));
  dereferencepoint(top_--);
  ASSERT_EQ(subtract(make(), value_of({integer(10)}, 0)), 0) << err_;
  EXPECT_EQ(leaves(*top_), (std::vector<int64_t>{-9, -8, -7, -6}));
  dereferencepoint(top_--);
  // Nested with nested, and a simple vector with a nested one.
  ASSERT_EQ(add(make(), make()), 0) << err_;
  EXPECT_EQ(leaves(*top_), (std::vector<int64_t>{2, 4, 6, 8}));
  dereferencepoint(top_--);
  ASSERT_EQ(subtract(value_of({integer(100), integer(200)}), make()), 0) << err_;
  EXPECT_EQ(leaves(*top_), (std::vector<int64_t>{99, 198, 197, 196}));
  dereferencepoint(top_--);
  // A shared nested value stays as it was.
  pointer kept = make();
  pointer again = kept;
  referencepoint(&again);
  ASSERT_EQ(add(again, value_of({integer(1)}, 0)), 0);
  EXPECT_EQ(leaves(*top_), (std::vector<int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(leaves(kept), (std::vector<int64_t>{1, 2, 3, 4}));
  dereferencepoint(&kept);
}

TEST_F(Dyadic, StorageRule) {
  // Held once: the left's block takes the result.
  pointer l = value_of({integer(1), integer(2)});
  void *block = l.data_pointer;
  ASSERT_EQ(add(l, value_of({integer(1), integer(1)})), 0);
  EXPECT_EQ(top_->data_pointer, block);
  dereferencepoint(top_--);
  // The same block held exactly twice (after DUPLICATE): written in place.
  pointer v = value_of({integer(1), integer(2), integer(3)});
  pointer copy = v;
  referencepoint(&copy);
  ASSERT_EQ(subtract(v, copy), 0);
  EXPECT_EQ(top_->data_pointer, v.data_pointer);
  EXPECT_EQ(block_count(top_->data_pointer), 1);
  EXPECT_EQ(records_of(*top_)[2].Integer.number, 0);
  dereferencepoint(top_--);
  // Held three times: a fresh block, and the value keeps its own.
  pointer w = value_of({integer(1), integer(2)});
  pointer w1 = w, w2 = w;
  referencepoint(&w1);
  referencepoint(&w2);
  ASSERT_EQ(add(w1, w2), 0);
  EXPECT_NE(top_->data_pointer, w.data_pointer);
  EXPECT_EQ(block_count(w.data_pointer), 1);
  EXPECT_EQ(records_of(w)[1].Integer.number, 2);
  EXPECT_EQ(records_of(*top_)[1].Integer.number, 4);
  dereferencepoint(&w);
  dereferencepoint(top_--);
  // A nested vector added to itself: its new elements are the result's own.
  pointer n = nested_vector({value_of({integer(1), integer(2)}), value_of({integer(3)}, 0)});
  pointer n2 = n;
  referencepoint(&n2);
  ASSERT_EQ(add(n, n2), 0);
  EXPECT_EQ(top_->data_pointer, n.data_pointer);
  const pointer &first_member = *static_cast<const pointer *>(records_of(*top_)[0].Subarray.pointer);
  EXPECT_EQ(records_of(first_member)[1].Integer.number, 4);
  dereferencepoint(top_--);
  // An octonion vector added to itself keeps its elements' blocks in place;
  // a shared octonion block is not changed.
  const double one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  pointer o = value_of({record(OCTONION, one), record(OCTONION, one)});
  void *first = records_of(o)[0].Subarray.pointer;
  pointer o2 = o;
  referencepoint(&o2);
  void *old = records_of(o)[1].Subarray.pointer;
  take_block(old);  // a third holder of element 1's block only
  ASSERT_EQ(add(o, o2), 0);
  EXPECT_EQ(records_of(*top_)[0].Subarray.pointer, first);
  EXPECT_EQ(parts(records_of(*top_)[0])[7], 2.0);
  EXPECT_EQ(parts(records_of(*top_)[1])[7], 2.0);
  EXPECT_NE(records_of(*top_)[1].Subarray.pointer, old);
  EXPECT_EQ(static_cast<octonion *>(old)->o, 1.0);
  drop_block(old);
}

TEST_F(Dyadic, PolarComplexForms) {
  const double polar2[2] = {2, 0}, cart34[2] = {3, 4}, cart11[2] = {1, 1};
  ASSERT_EQ(add(value_of({record(COMPLEX, polar2, POLAR_)}, 0), value_of({integer(1)}, 0)), 0);
  EXPECT_EQ(records_of(*top_)[0].Complex.subtype, POLAR_);
  EXPECT_DOUBLE_EQ(records_of(*top_)[0].Complex.number.real, 3.0);
  dereferencepoint(top_--);
  // In a scalar extension the left argument's element decides the form.
  ASSERT_EQ(add(value_of({record(COMPLEX, cart34)}), value_of({record(COMPLEX, polar2, POLAR_)}, 0)),
            0);
  EXPECT_EQ(records_of(*top_)[0].Complex.subtype, NUMBER_);
  EXPECT_DOUBLE_EQ(records_of(*top_)[0].Complex.number.real, 5.0);
  dereferencepoint(top_--);
  // A difference is polar exactly when the minuend is.
  ASSERT_EQ(subtract(value_of({record(COMPLEX, polar2, POLAR_)}, 0), value_of({record(COMPLEX, cart11)}, 0)),
            0);
  EXPECT_EQ(records_of(*top_)[0].Complex.subtype, POLAR_);
  dereferencepoint(top_--);
  ASSERT_EQ(subtract(value_of({record(COMPLEX, cart34)}, 0), value_of({record(COMPLEX, polar2, POLAR_)}, 0)),
            0);
  EXPECT_EQ(records_of(*top_)[0].Complex.subtype, NUMBER_);
  EXPECT_DOUBLE_EQ(records_of(*top_)[0].Complex.number.real, 1.0);
  EXPECT_DOUBLE_EQ(records_of(*top_)[0].Complex.number.imaginary, 4.0);
}

data character(char c) {
  data d{};
  d.Ascii.type = ASCII;
  d.Ascii.character = static_cast<uint8_t>(c);
  return d;
}

// A vector announcing integers and reals only, with a character hidden in
// it: the loops meet a kind without a case part way through.
pointer hiding_a_character(std::size_t n, std::size_t at) {
  std::vector<data> r;
  for (std::size_t k = 0; k < n; ++k)
    r.push_back(k == at ? character('x') : k % 2 ? real(0.5) : integer(static_cast<int64_t>(k)));
  pointer v = value_of(r);
  v.type_details = ISVECTOR | COMPLEXED | HASINTEGER | HASREAL;
  return v;
}

TEST_F(Dyadic, AnErrorPartWayLeavesConsistentCells) {
  // In place: the argument being rewritten is emptied, whatever was written
  // before the fault, so that no part of it passes for a whole value; the
  // other argument stays.
  pointer v = hiding_a_character(5, 3);
  ASSERT_EQ(add(v, value_of({integer(10)}, 0)), 162);
  EXPECT_NE(err_.find("162 - Incompatible data types for the dyadic operator."), std::string::npos);
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(top_[-1].type_details, uint32_t{ISVECTOR | ISEMPTY});
  EXPECT_EQ(top_[-1].data_pointer, nullptr);
  EXPECT_EQ(records_of(top_[0])[0].Integer.number, 10);
  dereferencepoint(top_--);
  dereferencepoint(top_--);
  // Over the right argument, the left one stays.
  ASSERT_EQ(subtract(value_of({integer(10)}, 0), hiding_a_character(5, 3)), 162);
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(records_of(top_[-1])[0].Integer.number, 10);
  EXPECT_EQ(top_[0].type_details, uint32_t{ISVECTOR | ISEMPTY});
  dereferencepoint(top_--);
  dereferencepoint(top_--);
  // Fresh: the shared argument is untouched and the new block goes.
  pointer w = hiding_a_character(5, 3), w2 = w;
  referencepoint(&w2);
  ASSERT_EQ(subtract(w2, value_of({integer(10)}, 0)), 162);
  EXPECT_EQ(records_of(w)[2].Integer.number, 2);
  EXPECT_EQ(top_[-1].data_pointer, w.data_pointer);
  dereferencepoint(top_--);
  dereferencepoint(top_--);
  dereferencepoint(&w);
  // The same block held twice is rewritten by both holds: both are emptied.
  pointer x = hiding_a_character(4, 2), x2 = x;
  referencepoint(&x2);
  ASSERT_EQ(add(x, x2), 162);
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(top_[-1].type_details, uint32_t{ISVECTOR | ISEMPTY});
  EXPECT_EQ(top_[0].type_details, uint32_t{ISVECTOR | ISEMPTY});
  dereferencepoint(top_--);
  dereferencepoint(top_--);
  // A refusal decided before any element (here the one kind of the array,
  // which no flag announces) leaves the argument written in place as it was.
  pointer y = value_of({character('a'), character('b')});
  y.type_details = ISVECTOR | HASINTEGER;
  ASSERT_EQ(add(y, value_of({integer(10)}, 0)), 162);
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(top_[-1].data_pointer, y.data_pointer);
  EXPECT_EQ(records_of(top_[-1])[1].Ascii.character, 'b');
  dereferencepoint(top_--);
  dereferencepoint(top_--);
  // Deep in a nested value: every level lets go of what it made.
  pointer inner = value_of({integer(2), character('y')});
  pointer nest = nested_vector({value_of({integer(1)}, 0), inner});
  ASSERT_EQ(add(nest, value_of({integer(1), integer(2)})), 17);
  ASSERT_EQ(height(), 2);
}

TEST_F(Dyadic, NestingBeyondTheBoundIs994) {
  pointer v = value_of({integer(1)}, 0);
  for (int k = 0; k < 300; ++k) v = nested_vector({v});
  ASSERT_EQ(add(v, value_of({integer(1)}, 0)), 994) << err_;
  EXPECT_NE(err_.find("994 - implementation restriction."), std::string::npos);
  ASSERT_EQ(height(), 2);
}

TEST_F(Dyadic, CountsOperations) {
  const double one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  double before = operations;
  ASSERT_EQ(add(value_of({record(OCTONION, one), record(OCTONION, one), record(OCTONION, one)}),
                value_of({record(OCTONION, one), record(OCTONION, one), record(OCTONION, one)})),
            0);
  EXPECT_EQ(flopos, 25.0);
  EXPECT_EQ(operations - before, 3.0);
  dereferencepoint(top_--);
  ASSERT_EQ(subtract(value_of({real(1), real(2)}), value_of({real(3), real(4)})), 0);
  EXPECT_EQ(flopos, 1.0);
}

// An interrupt, or memory running out part way, marks the top as damaged:
// whatever block the result was being written into, the arguments are
// consumed as by a call that ran to its end, and the result is the empty
// vector. A value that another holder keeps stays whole.
TEST_F(Dyadic, ADamagedResultConsumesTheArguments) {
  auto long_vector = [](uint32_t k) {
    std::vector<data> r;
    const double one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (int64_t i = 0; i < 10000; ++i) r.push_back(k == OCTONION ? record(k, one) : integer(i));
    return value_of(r);
  };
  enum class into { left, right, itself, fresh, fresh_octonions };
  for (into where : {into::left, into::right, into::itself, into::fresh, into::fresh_octonions}) {
    SCOPED_TRACE(static_cast<int>(where));
    pointer kept{};
    pointer l, r;
    switch (where) {
      case into::left:
        l = long_vector(INTEGER);
        r = value_of({real(0.5)}, 0);
        break;
      case into::right:
        l = value_of({real(0.5)}, 0);
        r = long_vector(INTEGER);
        break;
      case into::itself:
        l = r = long_vector(INTEGER);
        referencepoint(&r);
        break;
      case into::fresh:
        // The same block held three times is not written in place.
        l = r = kept = long_vector(INTEGER);
        referencepoint(&l);
        referencepoint(&r);
        break;
      case into::fresh_octonions:
        l = kept = long_vector(OCTONION);
        referencepoint(&l);
        r = value_of({real(0.5)}, 0);
        break;
    }
    if (where == into::fresh_octonions) fail_allocation_after(4000);
    else pending_signal = SIGINT;
    testing::internal::CaptureStdout();
    int e = add(l, r);
    testing::internal::GetCapturedStdout();
    fail_allocation_after(-1);
    EXPECT_EQ(e, where == into::fresh_octonions ? 27 : -1000 - SIGINT);
    EXPECT_EQ(pending_signal, 0);
    EXPECT_EQ(A_Problem, 1);
    A_Problem = 0;
    ASSERT_EQ(height(), 1);
    EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | ISEMPTY});
    EXPECT_EQ(top_->elements, 0u);
    EXPECT_EQ(top_->data_pointer, nullptr);
    dereferencepoint(top_--);
    if (kept.data_pointer != nullptr) {
      EXPECT_EQ(block_count(kept.data_pointer), 1);
      EXPECT_EQ(parts(records_of(kept)[9999])[0], where == into::fresh ? 9999 : 1);
      dereferencepoint(&kept);
    }
  }
}

// The same long sums on four processors, with kinds that change across the
// slices, give what one processor gives.
class DyadicParallel : public Dyadic {
 protected:
  void SetUp() override {
    Dyadic::SetUp();
    ASSERT_EQ(threads_.start(4), 4u);
    install_slice(ADD, vec_add);
    install_slice(SUBTRACT, vec_subtract);
  }
  void TearDown() override {
    threads_.stop();
    Dyadic::TearDown();
  }
  worker_threads threads_;
};

TEST_F(DyadicParallel, SameAsSerial) {
  constexpr int64_t N = 9000;
  auto mixed = [](int64_t seed) {
    std::vector<data> r;
    const double c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int64_t k = 0; k < N; ++k) {
      if (k % 997 == 5) r.push_back(record(OCTONION, c));
      else if (k % 3 == 0) r.push_back(real(0.5 * static_cast<double>(k + seed)));
      else if (k == 8000) r.push_back(integer(INT64_MAX));
      else r.push_back(integer(k * seed));
    }
    return value_of(r);
  };
  auto run_all = [&](int64_t min_parallel) {
    MIN_PARALLEL = min_parallel;
    std::vector<std::vector<double>> out;
    std::vector<uint32_t> flags;
    double ops0 = operations;
    for (int layout = 0; layout < 6; ++layout) {
      int e = 0;
      const uint64_t posted = jobs_posted();
      if (layout == 0) e = add(mixed(3), mixed(7));
      if (layout == 1) e = subtract(mixed(3), value_of({integer(5)}, 0));
      if (layout == 2) e = subtract(value_of({real(0.25)}, 0), mixed(2));
      if (layout == 3) {
        pointer v = mixed(5), v2 = v;
        referencepoint(&v2);
        e = add(v, v2);
      }
      if (layout == 4) {
        // Nested elements in every slice, each met by the scalar.
        pointer v = mixed(1);
        for (int64_t k = 10; k < N; k += 1500) {
          data &d = records_of(v)[k];
          dereferencedataelems(&d, 1);
          pointer *box = allocate_cells(1);
          *box = value_of({integer(k), real(0.5)});
          d = data{};
          d.Subarray.type = SUBARRAY;
          d.Subarray.pointer = box;
        }
        v.type_details |= STRUCTURED | COMPLEXED;
        e = subtract(value_of({integer(1)}, 0), v);
      }
      if (layout == 5) {
        // A nested vector added to itself, in place across the slices.
        std::vector<pointer> members;
        for (int64_t k = 0; k < N; ++k) members.push_back(value_of({integer(k), real(0.5)}));
        pointer v = nested_vector(members), v2 = v;
        referencepoint(&v2);
        e = add(v, v2);
      }
      EXPECT_EQ(e, 0) << err_;
      EXPECT_EQ(jobs_posted() - posted, min_parallel < N ? 1u : 0u) << layout;
      flags.push_back(top_->type_details);
      for (uint32_t i = 0; i < top_->elements; ++i) {
        const data &d = records_of(*top_)[i];
        std::vector<double> p;
        if (record_type(&d) == SUBARRAY) {
          const pointer &inner = *static_cast<const pointer *>(d.Subarray.pointer);
          p = parts(records_of(inner)[0]);
          std::vector<double> q = parts(records_of(inner)[1]);
          p.insert(p.end(), q.begin(), q.end());
        } else {
          p = parts(d);
        }
        p.push_back(record_type(&d));
        out.push_back(p);
      }
      dereferencepoint(top_--);
    }
    // The nested calls made on the workers count as the serial ones do.
    out.push_back({operations - ops0});
    return std::make_pair(out, flags);
  };
  auto serial = run_all(1000000);
  auto parallel = run_all(100);
  EXPECT_EQ(serial.second, parallel.second);
  ASSERT_EQ(serial.first.size(), parallel.first.size());
  EXPECT_TRUE(serial.first == parallel.first);
}

// A fault in any slice is reported by the call, once every worker is done,
// with the arguments left as a serial call leaves them: the one written in
// place emptied, the one of a fresh result as it was; nothing is left
// behind.
TEST_F(DyadicParallel, ErrorsInSlices) {
  MIN_PARALLEL = 100;
  for (std::size_t at : {std::size_t{8500}, std::size_t{5}}) {
    for (bool held : {false, true}) {
      SCOPED_TRACE(testing::Message() << at << (held ? " fresh" : " in place"));
      pointer left = hiding_a_character(9000, at), other = left;
      if (held) referencepoint(&other);
      EXPECT_EQ(add(left, value_of({integer(1)}, 0)), 162);
      EXPECT_NE(err_.find("162 - "), std::string::npos);
      EXPECT_FALSE(job_under_way);
      ASSERT_EQ(height(), 2);
      EXPECT_EQ(records_of(top_[0])[0].Integer.number, 1);
      if (held) {
        EXPECT_EQ(top_[-1].data_pointer, left.data_pointer);
        EXPECT_EQ(top_[-1].type_details, left.type_details);
        for (std::size_t k = 0; k < 9000; k += 2) {
          if (k == at) continue;
          ASSERT_EQ(records_of(top_[-1])[k].Integer.number, static_cast<int64_t>(k));
        }
        dereferencepoint(&other);
      } else {
        EXPECT_EQ(top_[-1].type_details, uint32_t{ISVECTOR | ISEMPTY});
        EXPECT_EQ(top_[-1].data_pointer, nullptr);
      }
      dereferencepoint(top_--);
      dereferencepoint(top_--);
    }
  }
}

// The workers look for an interrupt once per block of elements as the main
// thread does, and stop; the call then replaces the damaged sum by the
// empty vector and reports the interrupt. The main thread's slice is too
// short here to look for it itself.
TEST_F(DyadicParallel, AnInterruptStopsTheWorkers) {
  MIN_PARALLEL = 1000;
  std::vector<data> r;
  for (int64_t k = 0; k < 30000; ++k) r.push_back(integer(k));
  note_interrupt(SIGINT);
  testing::internal::CaptureStdout();
  EXPECT_EQ(add(value_of(r), value_of({real(0.5)}, 0)), -1000 - SIGINT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n** User interrupt. **\n");
  EXPECT_EQ(A_Problem, 1);
  A_Problem = 0;
  ASSERT_EQ(height(), 1);
  EXPECT_EQ(top_->type_details, uint32_t{ISVECTOR | ISEMPTY});
  EXPECT_EQ(top_->data_pointer, nullptr);
}

}  // namespace
