// The dyadic template's short path for two one-element operands against
// its full path: every member, every pair of a table of one-element
// operands of every kind (nested, named, NaN and infinite ones too), at
// ranks 0, 1 and 2, held once or more, at the top level and nested, and
// with allocations that fail. Each case runs both ways on operands built
// alike and must leave the same cells, records, block counts, counters,
// error and message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "scalar/one_element.h"
#include "scalar_kit.h"
#include "support.h"

namespace {

namespace rec = element_record;
using scalar_kit::flat;

struct member {
  uint16_t code;
  const char *name;
  dyadic_function f;
};

// Every member of the dyadic template: CIRCULAR has a driver of its own.
std::vector<member> members() {
  std::vector<member> list;
#define SCALAR_MONADIC(c, f, twin)
#define SCALAR_DRAWING(c, f, twin)
#define SCALAR_DYADIC(c, f, twin) \
  if (c != CIRCULAR) list.push_back({c, #c, f});
#define SCALAR_BASE_BELOW(c, f, twin)
#define SCALAR_BASE_ABOVE(c, f, twin)
#define SCALAR(c, f, twin, valence) SCALAR_##valence(c, f, twin)
#include "scalar/members.def"
#undef SCALAR
#undef SCALAR_MONADIC
#undef SCALAR_DRAWING
#undef SCALAR_DYADIC
#undef SCALAR_BASE_BELOW
#undef SCALAR_BASE_ABOVE
  return list;
}

// An operand's one element, made afresh for every run; `rank` 0 may carry
// a name, which only a scalar owns.
struct operand {
  const char *what;
  std::function<data(int rank)> element;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

data named(data d, int rank) {
  if (rank != 0) return d;
  d.Filler.subdetail |= NAMED;
  d.Filler.name_pointer = stringdup("nm");
  return d;
}

data enclosed(std::vector<pointer> (*make)()) {
  std::vector<pointer> m = make();
  return rec::nested(m.size() == 1 ? m[0] : nested_vector(m));
}

const std::vector<operand> &operands() {
  static const std::vector<operand> table = {
      {"3", [](int) { return rec::integer(3); }},
      {"boolean 0", [](int) { return rec::integer(0, BOOLEAN_); }},
      {"boolean 1", [](int) { return rec::integer(1, BOOLEAN_); }},
      {"-7 named", [](int r) { return named(rec::integer(-7), r); }},
      {"int max", [](int) { return rec::integer(std::numeric_limits<int64_t>::max()); }},
      {"int min", [](int) { return rec::integer(std::numeric_limits<int64_t>::min()); }},
      {"2.5", [](int) { return rec::real(2.5); }},
      {"-0.0 named", [](int r) { return named(rec::real(-0.0), r); }},
      {"truth 0.25", [](int) { return rec::real(0.25, LOGICAL_); }},
      {"NaN", [](int) { return rec::real(NaN); }},
      {"inf", [](int) { return rec::real(INF); }},
      {"-inf", [](int) { return rec::real(-INF); }},
      {"1.5-2i", [](int) { return rec::complex(1.5, -2); }},
      {"polar 2@0.5 named", [](int r) { return named(rec::complex(2, 0.5, POLAR_), r); }},
      {"quaternion", [](int) { return rec::quaternion(1, -2, 0.5, 4); }},
      {"octonion", [](int) { return rec::octonion({1, 2, 3, 4, 5, 6, 7, 8}); }},
      {"octonion NaN", [](int) { return rec::octonion({NaN, 0, -1}, POLAR_); }},
      {"'a'", [](int) { return rec::ascii('a'); }},
      {"blank", [](int) { return rec::ascii(' '); }},
      {"0xE9", [](int) { return rec::ascii(0xE9); }},
      {"unicode", [](int) { return rec::unicode(0x263A); }},
      {"nested 1 2.5", [](int) {
         return enclosed([] {
           return std::vector<pointer>{integer_scalar(1), make_scalar(rec::real(2.5))};
         });
       }},
      {"nested 'x'", [](int) {
         return enclosed([] { return std::vector<pointer>{make_scalar(rec::ascii('x'))}; });
       }},
  };
  return table;
}

// The operand's element in a value of `rank` 0, 1 (one element) or 2 (1 by
// 1), flagged as the builders flag it.
pointer value(const operand &o, int rank) {
  data e = o.element(rank);
  if (rank == 0) return make_scalar(e);
  pointer p = make_vector(INTEGER, 1);
  *static_cast<data *>(p.data_pointer) = e;
  p.type_details = (p.type_details & ~uint32_t{HAS}) | rec::kind_flag(e);
  p.element.depth = 1;
  if (record_type(&e) == SUBARRAY)
    p.element.depth = static_cast<int16_t>(
        static_cast<const pointer *>(e.Subarray.pointer)->element.depth + 1);
  if (rank == 2) {
    drop_block(p.shape_pointer);
    p.shape_pointer = shape_of({1, 1});
    p.rank = 2;
    p.type_details = (p.type_details & ~uint32_t{ISVECTOR}) | ISARRAY;
  }
  return p;
}

// How a case calls: the operands' ranks, whether another holder keeps each
// one's blocks, whether the right operand is the left one pushed again
// (one block held twice), newalloc, and the allocation that fails (-1
// none).
struct variant {
  int left_rank, right_rank;
  bool left_held, right_held;
  bool self = false;
  uint8_t newalloc = 0;
  int64_t failing = -1;
  uint32_t left_flags = 0, right_flags = 0;  // added to the operands'
};

// Every pair of ranks, each with another hold pattern (none, the left, the
// right, both), so that every rank and every pattern are met; the nested
// calls, failed allocations (the result block, and the one after it) and
// ISPROBABLE on either side; a value met with itself.
std::vector<variant> variants(bool same_operand) {
  std::vector<variant> v;
  for (int l = 0; l <= 2; ++l)
    for (int r = 0; r <= 2; ++r) {
      int holds = (l + 2 * r) % 4;
      v.push_back({l, r, (holds & 1) != 0, (holds & 2) != 0});
    }
  v.push_back({0, 0, false, false, false, 254});
  v.push_back({0, 1, false, true, false, 255});
  v.push_back({0, 0, true, true, false, 0, 0});
  v.push_back({2, 1, false, false, false, 0, 1});
  v.push_back({0, 0, false, false, false, 254, 0});
  v.push_back({0, 0, false, false, false, 0, -1, ISPROBABLE, 0});
  v.push_back({0, 1, true, false, false, 0, -1, 0, ISPROBABLE});
  if (same_operand) {
    v.push_back({0, 0, false, false, true});
    v.push_back({1, 1, false, false, true});
  }
  return v;
}

// Standard error, caught for one run at a time.
class error_text {
 public:
  error_text() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~error_text() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::fclose(file_);
  }
  void clear() {
    std::fflush(stderr);
    if (lseek(2, 0, SEEK_CUR) == 0) return;
    if (ftruncate(fileno(file_), 0) != 0) ADD_FAILURE() << "cannot clear";
    lseek(2, 0, SEEK_SET);
  }
  std::string text() {
    std::fflush(stderr);
    std::string s;
    if (lseek(2, 0, SEEK_CUR) == 0) return s;
    char b[512];
    ssize_t got;
    for (off_t at = 0; (got = pread(fileno(file_), b, sizeof b, at)) > 0; at += got)
      s.append(b, static_cast<std::size_t>(got));
    return s;
  }

 private:
  FILE *file_;
  int saved_;
};

// One cell after a run: its description, with its blocks named by where
// they came from.
std::string describe(const pointer &c, const pointer &left, const pointer &right) {
  auto origin = [&](const void *p, const void *l, const void *r) -> std::string {
    if (p == nullptr) return "none";
    if (p == l) return "left's";
    if (p == r) return "right's";
    return "new";
  };
  char b[160];
  std::snprintf(b, sizeof b, "rank %d flags %#x elements %u depth %d shape %s ", c.rank,
                c.type_details, c.elements, c.element.depth,
                origin(c.shape_pointer, left.shape_pointer, right.shape_pointer).c_str());
  std::string s = b;
  for (int32_t k = 0; k < c.rank && c.shape_pointer != nullptr; ++k)
    s += std::to_string(c.shape_pointer[k].Integer.number) + " ";
  s += "data " + origin(c.data_pointer, left.data_pointer, right.data_pointer);
  if (c.data_pointer != nullptr && c.rank >= 0 && c.type_details != 0) {
    const auto *d = static_cast<const data *>(c.data_pointer);
    s += " " + flat(c);
    if (record_type(d) != QUATERNION && record_type(d) != OCTONION && record_type(d) != SUBARRAY)
      s += d->Filler.name_pointer != nullptr ? " with a name" : "";
  }
  return s;
}

// Everything a run leaves that the two paths must agree on.
std::string run_once(const member &m, const operand &a, const operand &b, const variant &v,
                     error_text &errors) {
  const int64_t blocks = live_blocks();
  pointer stack[3]{};
  stack[0] = value(a, v.left_rank);
  if (v.self) {
    stack[1] = stack[0];
    referencepoint(&stack[1]);
  } else {
    stack[1] = value(b, v.right_rank);
  }
  stack[0].type_details |= v.left_flags;
  stack[1].type_details |= v.right_flags;
  const pointer left = stack[0], right = stack[1];
  pointer held[2]{};
  if (v.left_held) held[0] = left, referencepoint(&held[0]);
  if (v.right_held) held[1] = right, referencepoint(&held[1]);
  // The shapes stay alive till the run is described, so that a new shape
  // cannot take a released one's address; no rule reads a shape's count.
  for (const pointer &c : {left, right})
    if (c.shape_pointer != nullptr) take_block(c.shape_pointer);

  Communicator &own = from_coprocessor[0];
  own.floperats = 3;
  own.sum_flop = 7;
  flopos = 11;
  operations = 13;
  A_Problem = 0;
  const uint32_t nesting = scalar::nesting;
  pointer pc = scalar_kit::instruction(m.code);
  pointer *top = &stack[1];
  errors.clear();
  int error = 0;
  fail_allocation_after(v.failing);
  recover([&] { m.f(&top, &pc, nullptr, v.newalloc); }, &error);
  fail_allocation_after(-1);

  char b2[200];
  std::snprintf(b2, sizeof b2,
                "error %d top %td problem %d nesting %u floperats %.17g sum_flop %.17g "
                "flopos %.17g operations %.17g live %lld\n",
                error, top - &stack[0], A_Problem, scalar::nesting - nesting, own.floperats,
                own.sum_flop, flopos, operations,
                static_cast<long long>(live_blocks() - blocks));
  std::string s = b2;
  s += "message " + errors.text() + "\n";
  for (const pointer &c : {stack[0], stack[1]}) s += describe(c, left, right) + "\n";
  for (const pointer &h : held) {
    if (h.data_pointer == nullptr) continue;
    s += "held data count " + std::to_string(block_count(h.data_pointer));
    if (h.shape_pointer != nullptr) s += " shape count " + std::to_string(block_count(h.shape_pointer));
    s += "\n";
  }
  for (pointer &c : stack) dereferencepoint(&c);
  for (pointer &h : held) dereferencepoint(&h);
  for (const pointer &c : {left, right})
    if (c.shape_pointer != nullptr) drop_block(c.shape_pointer);
  A_Problem = 0;
  EXPECT_EQ(live_blocks(), blocks) << "blocks left behind";
  return s;
}

class OneElement : public testing::TestWithParam<member> {};

TEST_P(OneElement, TheShortPathLeavesWhatTheFullPathLeaves) {
  const member &m = GetParam();
  const std::vector<operand> &table = operands();
  error_text errors;
  int differences = 0;
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t j = 0; j < table.size(); ++j)
      for (const variant &v : variants(i == j)) {
        dyadic::one_element_path = false;
        const std::string full = run_once(m, table[i], table[j], v, errors);
        dyadic::one_element_path = true;
        const std::string short_path = run_once(m, table[i], table[j], v, errors);
        if (full == short_path) continue;
        if (++differences > 5) continue;
        ADD_FAILURE() << m.name << " of " << table[i].what << " and " << table[j].what
                      << ", ranks " << v.left_rank << " and " << v.right_rank << ", held "
                      << v.left_held << v.right_held << ", self " << v.self << ", newalloc "
                      << int{v.newalloc} << ", failing " << v.failing << "\nfull path:\n"
                      << full << "short path:\n"
                      << short_path;
      }
  dyadic::one_element_path = true;
  EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryMember, OneElement, testing::ValuesIn(members()),
                         [](const testing::TestParamInfo<member> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
