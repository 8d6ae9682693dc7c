// INTERVAL: the ranges and grids it builds, the errors (each leaving the
// argument as it was), the system variables and counters it reads and
// writes, and the parallel hand-off: the workers' slices give the same
// elements as a serial run, and an interrupt or a failed allocation leaves
// a consistent cell.
#include "arrays/interval.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "support.h"
#include "threads_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

using namespace element_letters;

// A value of the given records and axes ({-1}: a vector of them, {}: a
// scalar), flagged as the loader flags it.
pointer value(std::vector<data> records, std::vector<int64_t> axes = {-1}) {
  // The default {-1} is a marker that stands for one axis as long as the records: value({I(5),
  // I(1)}) gets the axes {2}, and value({}) gets {0}. Explicit axes are taken as given, so their
  // product must match the number of records.
  if (axes.size() == 1 && axes[0] == -1) axes = {static_cast<int64_t>(records.size())};
  pointer p{};
  p.rank = static_cast<int32_t>(axes.size());
  p.elements = static_cast<uint32_t>(records.size());
  uint32_t flags = 0;
  // The flags of all the records are joined, so a mixed argument such as I(1), R(2.5) hands both
  // kinds to result_flags().
  for (const data &d : records) flags |= element_record::kind_flag(d);
  // A scalar keeps the null shape and zero depth that `pointer p{}` gave it, which is what
  // describe() expects of rank 0.
  if (p.rank == 0) {
    flags |= ISSCALAR;
  } else {
    flags |= p.rank == 1 ? ISVECTOR : ISARRAY;
    if (records.empty()) flags |= ISEMPTY;
    if (records.size() == 1) flags |= ISONEELEMENT;
    p.element.depth = 1;
    // The shape is a block of INTEGER records, one for each axis, separate from the elements.
    data *s = allocate_records(axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i) s[i] = I(axes[i]);
    p.shape_pointer = s;
  }
  p.type_details = result_flags(flags, p.elements);
  // The domain's last index is inclusive. Elements are counted unsigned, so without the test for
  // zero an empty cell would wrap round to 4294967295.
  p.Named_Union.Processor_Domain = {0, p.elements > 0 ? p.elements - 1 : 0};
  // An empty cell still gets a block of one record, so its data pointer is not null. describe()
  // expects null for a cell without elements, so an empty argument has to go through interval()
  // before it is described.
  data *d = allocate_records(records.empty() ? 1 : records.size());
  for (std::size_t i = 0; i < records.size(); ++i) d[i] = records[i];
  p.data_pointer = d;
  return p;
}

// The empty axes make it rank 0; with the default axes it would be a vector of one element.
pointer real_scalar(double x) { return value({R(x)}, {}); }

// Seventeen significant digits tell any two different doubles apart, so comparing the texts
// compares the values, while 0.25 still prints as "0.25". The longest finite result, such as
// -1.7976931348623157e+308, has 24 characters and fits the buffer.
std::string number(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", x);
  return b;
}

// Each component after the first is preceded by its letter, so {0, -1} becomes "0i-1". The loop
// starts at 1, which leaves the 'r' as a place holder that keeps letters and components at the
// same index. At most eight components fit the letters.
std::string components(const double *c, int n) {
  static const char letters[] = "rijklmno";
  std::string s = number(c[0]);
  for (int x = 1; x < n; ++x) s += letters[x] + number(c[x]);
  return s;
}

// A cell as "<flags> [<shape>] /<subtype>: <elements>", after checking that
// its fields agree with one another: rank and shape, elements and their
// product, one kind as the flags say, depth, the processor domain, and an
// octonion block of its own for every octonion element.
std::string describe(const pointer &p) {
  std::string s;
  // The order of this table is the order of the words in the result, so the expected strings in
  // the tests depend on it.
  static const std::pair<uint32_t, const char *> names[] = {
      {ISSCALAR, "scalar"}, {ISVECTOR, "vector"},    {ISARRAY, "array"},
      {ISONEELEMENT, "one"}, {ISEMPTY, "empty"},     {HASASCII, "char"},
      {HASINTEGER, "int"},  {HASREAL, "real"},       {HASCOMPLEX, "complex"},
      {HASQUATERNION, "quaternion"}, {HASOCTONION, "octonion"}, {COMPLEXED, "mixed"}};
  // Each named flag is struck out of `rest`; bits that have no name here are then printed as
  // "+<number>", so an unexpected flag shows up as a difference in the text.
  uint32_t rest = p.type_details;
  for (auto [flag, name] : names) {
    if (p.type_details & flag) s += std::string(s.empty() ? "" : " ") + name;
    rest &= ~flag;
  }
  if (rest != 0) s += " +" + std::to_string(rest);
  s += " [";
  // The product starts at 1 and is kept in 64 bits, so that a shape too large for the 32-bit
  // element count is not mistaken for a fitting one. A zero axis makes it 0, as for [0 3].
  uint64_t product = 1;
  for (int32_t x = 0; x < p.rank; ++x) {
    int64_t a = p.shape_pointer[x].Integer.number;
    EXPECT_EQ(p.shape_pointer[x].Integer.type, INTEGER);
    s += (x ? " " : "") + std::to_string(a);
    product *= static_cast<uint64_t>(a);
  }
  s += "]";
  EXPECT_EQ(p.shape_pointer == nullptr, p.rank == 0);
  EXPECT_EQ(p.elements, p.rank == 0 ? 1 : product) << s;
  EXPECT_EQ(p.element.depth, p.rank == 0 ? 0 : 1) << s;
  EXPECT_EQ(p.data_pointer == nullptr, p.elements == 0) << s;
  if (p.elements > 0) {
    EXPECT_EQ(p.Named_Union.Processor_Domain.last, p.elements - 1) << s;
  }
  const auto *d = static_cast<const data *>(p.data_pointer);
  // Without elements there is no subtype to read, so the text ends with the shape, as in "vector
  // empty [0]".
  if (d == nullptr) return s;
  // The first element's subtype stands for the whole cell. If another element differs, 0xffff
  // replaces it and the text shows 65535, which none of the expected strings has.
  uint16_t sub = d[0].Filler.subtype;
  std::string elements;
  // The addresses of the octonion blocks met so far; a second insertion of the same address means
  // that two elements share a block.
  std::set<const void *> blocks;
  for (uint32_t k = 0; k < p.elements; ++k) {
    const data &e = d[k];
    if (e.Filler.subtype != sub) sub = 0xffff;
    EXPECT_EQ(e.Filler.subdetail, 0) << s << " element " << k;
    // Indexed by record type, so the entries must stay in the order of the type numbers from ASCII
    // to OCTONION. The two zeros fill the places below ASCII.
    static const uint32_t kinds[] = {0, 0, HASASCII, HASUNICODE, HASINTEGER,
                                     HASREAL, HASCOMPLEX, HASQUATERNION, HASOCTONION};
    // The range test keeps other kinds, such as a nested array, from indexing outside the table.
    if (int32_t kind = record_type(&e); kind >= int32_t{ASCII} && kind <= int32_t{OCTONION}) {
      EXPECT_TRUE(p.type_details & kinds[kind]) << s << " element " << k;
    }
    std::string t;
    switch (record_type(&e)) {
      case ASCII: t = std::string(1, static_cast<char>(e.Ascii.character)); break;
      case INTEGER: t = std::to_string(e.Integer.number); break;
      case REAL: t = number(e.Real.number); break;
      case COMPLEX: {
        double c[2] = {e.Complex.number.real, e.Complex.number.imaginary};
        t = components(c, 2);
        break;
      }
      case QUATERNION: {
        const quaternion_number &q = e.Quaternion.number;
        double c[4] = {q.real, q.i, q.j, q.k};
        t = components(c, 4);
        break;
      }
      case OCTONION: {
        // An octonion does not fit in the record itself as a complex or a quaternion does: the
        // record points to a block that holds it.
        const auto *o = static_cast<const octonion *>(e.Subarray.pointer);
        EXPECT_EQ(block_count(o), 1);
        EXPECT_TRUE(blocks.insert(o).second) << "a shared octonion block";
        // Reads eight doubles in a row starting at `real`, so it relies on the octonion's
        // components lying next to one another.
        t = components(&o->real, 8);
        break;
      }
      case UNI_CODE: t = "U+" + std::to_string(e.Unicode.character); break;  // arguments only
      case SUBARRAY: t = "(nested)"; break;
      // An unknown kind fails the test but not the loop: its text stays empty and the other
      // elements are still described.
      default: ADD_FAILURE() << "element " << k << " of kind " << record_type(&e);
    }
    // Characters are run together, as in "abcde"; other elements are set apart by a blank, as in
    // "1 2 3".
    elements += (record_type(&e) == ASCII || elements.empty() ? "" : " ") + t;
  }
  return s + " /" + std::to_string(sub) + ": " + elements;
}

// Holds what interval() takes besides its argument: the token of the verb and the system
// variables. SetUp() gives them an origin of 1 and a tolerance of 1e-15, a test may replace them,
// and run() passes them on. Arguments belong to the test, which releases each cell after the run
// whether it now holds a result or not.
class Interval : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    pc_.rank = OPERATOR;
    pc_.element.operator_.verb = INTERVAL;
    set_origin(1);
    // Doubles near 3 are about 4.4e-16 apart, so with this tolerance 3.0000000000000004 counts as
    // 3, while 2.5 is refused as a count.
    quads_[QUADCT] = real_scalar(1e-15);
  }
  void TearDown() override {
    // Slots that no test filled are still zeroed cells, and they are released like the others.
    // This comes before the base class's own TearDown(), in the reverse order of SetUp().
    for (pointer &q : quads_) dereferencepoint(&q);
    Counted::TearDown();
  }
  void set_origin(int64_t io) {
    // The old value goes first, because overwriting the cell would lose its blocks. On the call
    // from SetUp() the slot is still a zeroed cell.
    dereferencepoint(&quads_[QUADIO]);
    quads_[QUADIO] = integer_scalar(io);
  }

  // Runs INTERVAL on `cell`: 0, or the number of the error or signal.
  int run(pointer &cell) {
    // The cell serves as a stack of one entry. interval() gets the address of the stack pointer
    // and writes its result over the argument, so afterwards `cell` is the result and `top` must
    // not have moved.
    pointer *top = &cell;
    CaptureStdout();
    CaptureStderr();
    int number = 0;
    // An error or signal raised in interval() ends up here as a nonzero value, with its number
    // stored in `number`. Control comes back either way, so both captures below are closed on
    // every path; Google Test allows one capture of a stream at a time.
    int value = recover([&] { interval(&top, &pc_, quads_); }, &number);
    err_ = GetCapturedStderr();
    out_ = GetCapturedStdout();
    // These globals outlive the call, so they are cleared before the next run in the same test.
    A_Problem = 0;
    stepping = 0;
    EXPECT_EQ(top, &cell) << "the stack pointer moved";
    return value == 0 ? 0 : number;
  }

  // Takes over the cell it is given: run() rewrites the local copy and the blocks are released
  // here, so the caller must pass a fresh cell and not use it afterwards.
  std::string range_of(pointer cell) {
    int n = run(cell);
    std::string s = n == 0 ? describe(cell) : "error " + std::to_string(n);
    dereferencepoint(&cell);
    return s;
  }

  pointer pc_{};
  pointer quads_[NUMOFQUADS]{};
  // What the last run() wrote to standard output and standard error; the next run replaces both.
  std::string out_, err_;
};

TEST_F(Interval, Ranges) {
  complex_number polar3i4{3, 4};
  // The conversion is done in place: 3i4 becomes modulus 5 and an angle of about 0.927 radians.
  // The polar step case needs that angle exactly, since there 3i4 is the end of a range from
  // modulus 1 by 2, giving 1, 3 and 5 at this one angle.
  polarcomplex(&polar3i4, &polar3i4);
  double phi = polar3i4.imaginary;
  struct {
    const char *name;
    std::function<pointer()> argument;
    int64_t io;
    std::string expected;
  } cases[] = {
      {"count", [] { return value({I(5)}, {}); }, 1, "vector int [5] /16: 1 2 3 4 5"},
      {"count of one", [] { return value({I(1)}, {}); }, 1, "vector one int [1] /8: 1"},
      {"negative count", [] { return value({I(-3)}, {}); }, 1, "vector int [3] /16: -1 -2 -3"},
      {"count from 0", [] { return value({I(5)}, {}); }, 0, "vector int [5] /16: 0 1 2 3 4"},
      {"negative count from 0", [] { return value({I(-3)}, {}); }, 0,
       "vector int [3] /16: 0 -1 -2"},
      {"count 0", [] { return value({I(0)}, {}); }, 1, "vector empty [0]"},
      {"empty vector", [] { return value({}); }, 1, "scalar int [] /8: 0"},
      {"empty matrix", [] { return value({}, {0, 3}); }, 1, "scalar int [] /8: 0"},
      {"near-integral real", [] { return value({R(3.0000000000000004)}, {}); }, 1,
       "vector int [3] /16: 1 2 3"},
      {"near-integral from below", [] { return value({R(2.9999999999999996), I(4)}); }, 1,
       "vector int [2] /16: 3 4"},
      {"down", [] { return value({I(5), I(1)}); }, 1, "vector int [5] /16: 5 4 3 2 1"},
      {"integer to real", [] { return value({I(1), R(2.5)}); }, 1, "vector real [2] /16: 1 2"},
      {"real from", [] { return value({R(1.5), I(4)}); }, 1, "vector real [3] /16: 1.5 2.5 3.5"},
      {"real down", [] { return value({R(3.5), I(1)}); }, 1, "vector real [3] /16: 3.5 2.5 1.5"},
      {"step", [] { return value({I(1), I(10), I(3)}); }, 1, "vector int [4] /16: 1 4 7 10"},
      {"step down", [] { return value({I(10), I(1), I(-3)}); }, 1, "vector int [4] /16: 10 7 4 1"},
      {"step short of the end", [] { return value({I(1), I(9), I(3)}); }, 1,
       "vector int [3] /16: 1 4 7"},
      {"one step", [] { return value({I(1), I(1), I(1)}); }, 1, "vector one int [1] /8: 1"},
      {"real step", [] { return value({I(0), I(1), R(0.25)}); }, 1,
       "vector real [5] /16: 0 0.25 0.5 0.75 1"},
      {"one-row matrix", [] { return value({I(2), I(4)}, {1, 2}); }, 1,
       "vector int [3] /16: 2 3 4"},
      {"character", [] { return value({A('A')}, {}); }, 1,
       "vector char [34] /0:  !\"#$%&'()*+,-./0123456789:;<=>?@A"},
      {"blank", [] { return value({A(' ')}, {}); }, 1, "vector one char [1] /0:  "},
      {"characters", [] { return value({A('a'), A('e')}); }, 1, "vector char [5] /0: abcde"},
      {"characters down", [] { return value({A('e'), A('a')}); }, 1, "vector char [5] /0: edcba"},
      {"complex count", [] { return value({C(3, 2)}, {}); }, 1,
       "array complex [3 2] /16: 1i1 2i1 3i1 1i2 2i2 3i2"},
      {"complex count from 0", [] { return value({C(2, -2)}, {}); }, 0,
       "array complex [2 2] /16: 0i0 1i0 0i-1 1i-1"},
      {"negative real part", [] { return value({C(-2, 1)}, {}); }, 1,
       "array complex [2 1] /16: -1i1 -2i1"},
      {"zero imaginary part", [] { return value({C(4, 0)}, {}); }, 1,
       "vector int [4] /16: 1 2 3 4"},
      {"truncated real part", [] { return value({C(2.7, 0)}, {}); }, 1, "vector int [2] /16: 1 2"},
      {"complex one", [] { return value({C(1, 1)}, {}); }, 1, "array one complex [1 1] /8: 1i1"},
      {"zero axis", [] { return value({C(0, 3)}, {}); }, 1, "array empty [0 3]"},
      {"complex from-to", [] { return value({C(1, 1), C(3, 2)}); }, 1,
       "array complex [3 2] /16: 1i1 2i1 3i1 1i2 2i2 3i2"},
      {"complex down", [] { return value({C(3, 1), C(1, 1)}); }, 1,
       "array complex [3 1] /16: 3i1 2i1 1i1"},
      {"complex real from", [] { return value({C(1.5, 0), C(3.5, 2)}); }, 1,
       "array complex [3 3] /16: 1.5i0 2.5i0 3.5i0 1.5i1 2.5i1 3.5i1 1.5i2 2.5i2 3.5i2"},
      {"complex step", [] { return value({C(1, 1), C(5, 1), C(2, 1)}); }, 1,
       "array complex [3 1] /16: 1i1 3i1 5i1"},
      {"complex of reals", [] { return value({C(1, 0), C(5, 0)}); }, 1,
       "vector int [5] /16: 1 2 3 4 5"},
      {"complex of real step", [] { return value({C(1, 0), C(2, 0), C(0.5, 0)}); }, 1,
       "vector real [3] /16: 1 1.5 2"},
      {"quaternion without k", [] { return value({Q(1, 1, 1, 0), Q(2, 1, 3, 0)}); }, 1,
       "array quaternion [2 1 3] /16: 1i1j1k0 2i1j1k0 1i1j2k0 2i1j2k0 1i1j3k0 2i1j3k0"},
      {"quaternion of complex", [] { return value({Q(1, 1, 0, 0), Q(2, 2, 0, 0)}); }, 1,
       "array complex [2 2] /16: 1i1 2i1 1i2 2i2"},
      {"quaternion", [] { return value({Q(1, 1, 1, 1), Q(1, 2, 1, 2)}); }, 1,
       "array quaternion [1 2 1 2] /16: 1i1j1k1 1i2j1k1 1i1j1k2 1i2j1k2"},
      {"octonion",
       [] { return value({O({1, 1, 1, 1, 1, 1, 1, 1}), O({2, 1, 1, 1, 1, 1, 1, 2})}); }, 1,
       "array octonion [2 1 1 1 1 1 1 2] /16: 1i1j1k1l1m1n1o1 2i1j1k1l1m1n1o1 "
       "1i1j1k1l1m1n1o2 2i1j1k1l1m1n1o2"},
      {"octonion of five axes", [] { return value({O({1, 0, 0, 0, 1}), O({1, 0, 0, 0, 3})}); }, 1,
       "array octonion [1 1 1 1 3] /16: 1i0j0k0l1m0n0o0 1i0j0k0l2m0n0o0 1i0j0k0l3m0n0o0"},
      {"polar and cartesian", [] { return value({C(1, 0.5, POLAR_), C(3, 4)}); }, 1,
       "array complex [5 1] /64: 1i0.5 2i0.5 3i0.5 4i0.5 5i0.5"},
      {"polar step", [phi] { return value({C(1, phi, POLAR_), C(3, 4), C(2, 1, POLAR_)}); }, 1,
       "array complex [3 1] /64: 1i" + number(phi) + " 3i" + number(phi) + " 5i" + number(phi)},
  };
  // An end that the step does not hit is left out: 1 to 9 by 3 gives 1 4 7. In a grid the real
  // part runs fastest, so 3i2 gives 1i1 2i1 3i1 before 1i2. A single character counts up from the
  // blank, so 'A' gives 65 - 32 + 1 = 34 elements.
  for (const auto &c : cases) {
    // The origin stays as the previous case left it, so every case sets its own.
    set_origin(c.io);
    EXPECT_EQ(range_of(c.argument()), c.expected) << c.name;
  }
}

TEST_F(Interval, RefusalsLeaveTheArgument) {
  struct {
    const char *name;
    std::function<pointer()> argument;
    int number;
  } cases[] = {
      {"unicode", [] { return value({U(0x263A)}, {}); }, 142},
      {"count beyond 32 bits", [] { return value({I(int64_t{1} << 32)}, {}); }, 146},
      {"real count beyond 32 bits", [] { return value({I(1), R(1e300), R(1e-300)}); }, 146},
      {"no end", [] { return value({R(1), R(HUGE_VAL)}); }, 146},
      {"grid beyond 32 bits", [] { return value({C(1, 1), C(1e5, 1e5)}); }, 146},
      {"real count", [] { return value({R(2.5)}, {}); }, 153},
      {"huge component", [] { return value({C(1e19, 1)}, {}); }, 153},
      {"four elements", [] { return value({I(1), I(2), I(3), I(4)}); }, 154},
      {"nested", [] { return value({N(value({I(1)}, {}))}); }, 154},
      {"character step", [] { return value({A('a'), A('b'), A('c')}); }, 155},
      {"character and number", [] { return value({A('a'), I(5)}); }, 156},
      {"number and hypercomplex", [] { return value({I(1), C(2, 3)}); }, 157},
      {"hypercomplex and number", [] { return value({C(1, 1), I(5)}); }, 157},
      {"number and character", [] { return value({I(1), A('a')}); }, 157},
      {"wrong sign", [] { return value({I(1), I(10), I(-3)}); }, 158},
      {"zero step", [] { return value({R(1), R(5), R(0)}); }, 158},
      {"control character", [] { return value({A(0x1F)}, {}); }, 158},
      {"zero step on an axis", [] { return value({C(1, 1), C(5, 3), C(0, 1)}); }, 158},
      {"wrong sign on an axis", [] { return value({C(5, 1), C(1, 1), C(2, 1)}); }, 158},
  };
  // The size cases fail on the number of elements the range would have: 1i1 to 1e5i1e5 asks for
  // 100000 x 100000 = 10000000000, more than 32 bits can count.
  for (const auto &c : cases) {
    pointer cell = c.argument();
    std::string before = describe(cell);
    EXPECT_EQ(run(cell), c.number) << c.name;
    // Six characters are the newline, a number of three digits, the blank and the hyphen, so the
    // rest of the message is not tied down here.
    EXPECT_EQ(err_.substr(0, 6), "\n" + std::to_string(c.number) + " -") << c.name;
    EXPECT_EQ(describe(cell), before) << c.name;
    dereferencepoint(&cell);
  }
}

// Unlike the refusals above, this one comes after the argument was changed: complex numbers
// without imaginary parts are first made a real vector, and the zero step from 1 to 5 is refused
// after that. The cell is consistent but no longer complex.
TEST_F(Interval, AReducedArgumentStaysRewritten) {
  pointer cell = value({C(1, 0), C(5, 0), C(0, 0)});
  EXPECT_EQ(run(cell), 158);
  EXPECT_EQ(describe(cell), "vector real [3] /8: 1 5 0");
  dereferencepoint(&cell);
}

// One variable holds a character and the other a blank cell. The results show that the origin is
// then taken as 1 and that the tolerance still accepts 3.0000000000000004 as 3.
TEST_F(Interval, SystemVariablesWithoutANumberReadAsAtStart) {
  dereferencepoint(&quads_[QUADIO]);
  dereferencepoint(&quads_[QUADCT]);
  quads_[QUADIO] = value({A('x')}, {});
  quads_[QUADCT] = pointer{};
  EXPECT_EQ(range_of(value({I(3)}, {})), "vector int [3] /16: 1 2 3");
  EXPECT_EQ(range_of(value({R(3.0000000000000004)}, {})), "vector int [3] /16: 1 2 3");
}

// Operations count the elements made, and an empty argument counts 1 for its scalar 0.
// Floating-point operations count one for each element and axis in use: 3i2 makes 6 elements of 2
// components, 12 in all, and the quaternions without k make 6 of 3, 18 in all. Integer ranges
// count none.
TEST_F(Interval, CountsElementsAndFloatingPointOperations) {
  struct {
    std::function<pointer()> argument;
    double operations, flops;
  } cases[] = {
      {[] { return value({}); }, 1, 0},
      {[] { return value({I(0)}, {}); }, 0, 0},
      {[] { return value({I(7)}, {}); }, 7, 0},
      {[] { return value({R(0), R(1), R(0.25)}); }, 5, 5},
      {[] { return value({R(0.5), R(0.5)}); }, 1, 1},
      {[] { return value({C(3, 2)}, {}); }, 6, 12},
      {[] { return value({Q(1, 1, 1, 0), Q(2, 1, 3, 0)}); }, 6, 18},
  };
  for (const auto &c : cases) {
    operations = 0;
    // No run gives -1, so a case that expects 0 also proves that the counter was written.
    flopos = -1;
    pointer cell = c.argument();
    ASSERT_EQ(run(cell), 0);
    EXPECT_EQ(operations, c.operations) << describe(cell);
    EXPECT_EQ(flopos, c.flops) << describe(cell);
    dereferencepoint(&cell);
  }
}

// The loop looks at the signal every 4096 elements; the cell is then the
// empty vector, whatever had been made of it.
TEST_F(Interval, AnInterruptLeavesTheEmptyVector) {
  for (auto argument : {std::function<pointer()>([] { return value({I(10000)}, {}); }),
                        std::function<pointer()>([] {
                          // The grid has 10 x 10 x 10 x 10 x 1 = 10000 elements, as many as the
                          // integer range, so both are long enough for the loop to look at the
                          // signal. The octonions add blocks that have to be given back on the way
                          // out.
                          return value({O({1, 1, 1, 1, 1}), O({10, 10, 10, 10, 1})});
                        })}) {
    pointer cell = argument();
    // Set before the call, as a handler would have left it; nothing is delivered to the process.
    pending_signal = SIGINT;
    // run() reports a signal as -1000 less its number, which keeps it apart from the positive
    // error numbers.
    EXPECT_EQ(run(cell), -1000 - SIGINT);
    EXPECT_EQ(pending_signal, 0);
    EXPECT_EQ(out_, "\n** User interrupt. **\n");
    EXPECT_EQ(describe(cell), "vector empty [0]");
    dereferencepoint(&cell);
  }
}

// The shape and the element block come before the argument goes; the
// octonions after it.
TEST_F(Interval, AFailedAllocationLeavesAConsistentCell) {
  // The grid is 2 x 1 x 1 x 1 x 2, four octonions, so the call makes six allocations: the shape,
  // the element block and four octonion blocks. With k = 0 or 1 one of the first two fails, with 2
  // to 5 an octonion fails, and with 6 all succeed.
  for (int64_t k = 0; k <= 6; ++k) {
    pointer cell = value({O({1, 1, 0, 0, 1}), O({2, 1, 0, 0, 2})});
    std::string before = describe(cell);
    // Armed after the argument has been built, so that the count starts with the allocations of
    // interval() itself.
    fail_allocation_after(k);
    int number = run(cell);
    // Switched off at once, or the next argument could fail to be built.
    fail_allocation_after(-1);
    std::string after = describe(cell);
    if (k < 2) {
      EXPECT_EQ(number, 27) << k;
      EXPECT_EQ(after, before) << k;
    } else if (k < 6) {
      EXPECT_EQ(number, 27) << k;
      // The argument is already gone at this point, so it cannot be given back; the cell has to be
      // a valid empty vector that can be described and released.
      EXPECT_EQ(after, "vector empty [0]") << k;
    } else {
      EXPECT_EQ(number, 0) << k;
      EXPECT_TRUE(after.starts_with("array octonion [2 1 1 1 2] /16: 1i1j0k0l1")) << after;
    }
    dereferencepoint(&cell);
  }
}

// Four threads, with real workers taking every slice but the first.
class ParallelInterval : public Interval {
 protected:
  static constexpr uint32_t THREADS = 4;
  void SetUp() override {
    Interval::SetUp();
    // Fewer threads than asked for would change how the slices are dealt out, so the test stops
    // here in that case.
    ASSERT_EQ(threads_.start(THREADS), THREADS);
    // Names vec_interval as the function that works on a slice of this verb.
    install_slice(INTERVAL, vec_interval);
  }
  void TearDown() override {
    // The workers stop before the base fixture releases the cells.
    threads_.stop();
    Interval::TearDown();
  }

  worker_threads threads_;
};

TEST_F(ParallelInterval, TheSlicesGiveTheSerialRange) {
  std::function<pointer()> arguments[] = {
      [] { return value({I(1000)}, {}); },
      [] { return value({I(-7), I(2000), I(3)}); },
      [] { return value({R(0.5), R(300), R(0.5)}); },
      [] { return value({R(300), R(0.5), R(-0.5)}); },
      [] { return value({C(30, 20)}, {}); },
      [] { return value({C(0.5, 0.5), C(10, 5), C(0.5, 0.5)}); },
      [] { return value({Q(1, 1, 1, 0), Q(5, 4, 30, 0)}); },
      [] { return value({Q(1, 1, 1, 1), Q(3, 3, 3, 20)}); },
      [] { return value({O({1, 1, 1, 1, 1}), O({3, 2, 2, 2, 20})}); },
      [] { return value({O({1, 1, 1, 1, 1, 1, 1, 1}), O({2, 2, 2, 2, 2, 2, 2, 10})}); },
  };
  for (const auto &argument : arguments) {
    // With one processor the range is made serially and becomes the reference for the two parallel
    // runs below.
    processors = 1;
    pointer alone = argument();
    ASSERT_EQ(run(alone), 0);
    std::string serial = describe(alone);
    // Read before the cell is released, because the second threshold depends on it.
    uint32_t n = alone.elements;
    dereferencepoint(&alone);
    processors = THREADS;
    // Each thread more than the first would have, and evenly dealt out.
    for (int64_t m : {int64_t{4}, int64_t{n / 2}}) {
      MIN_PARALLEL = m;
      pointer cell = argument();
      const uint64_t posted = jobs_posted();
      ASSERT_EQ(run(cell), 0);
      // Exactly one job must have been posted. Without this check a run that stayed serial would
      // match the reference and prove nothing about the slices.
      EXPECT_EQ(jobs_posted(), posted + 1) << serial.substr(0, 40);
      // describe() also checks that every octonion has a block of its own, here across the slices
      // of different threads.
      EXPECT_EQ(describe(cell), serial) << m;
      dereferencepoint(&cell);
    }
  }
}

TEST_F(ParallelInterval, OnlyTheMainSliceCountsHere) {
  MIN_PARALLEL = 4;
  operations = 0;
  pointer cell = value({R(0.5), R(300), R(0.5)});
  ASSERT_EQ(run(cell), 0);
  // The range from 0.5 to 300 by 0.5 has 600 elements. UPPER() gives the last index of slice 0, so
  // adding 1 gives its length. The floating-point count covers that slice alone, while
  // `operations` covers all 600 elements.
  EXPECT_EQ(flopos, static_cast<double>(UPPER(600, THREADS, 0) + 1));
  EXPECT_EQ(operations, 600);
  dereferencepoint(&cell);
}

TEST_F(ParallelInterval, AnInterruptInTheMainSliceLeavesTheEmptyVector) {
  MIN_PARALLEL = 5000;
  for (auto argument : {std::function<pointer()>([] { return value({I(30000)}, {}); }),
                        std::function<pointer()>([] {
                          // 10 x 10 x 10 x 10 x 3 = 30000 elements, the same number as the integer
                          // range.
                          return value({O({1, 1, 1, 1, 1}), O({10, 10, 10, 10, 3})});
                        })}) {
    pointer cell = argument();
    pending_signal = SIGINT;
    EXPECT_EQ(run(cell), -1000 - SIGINT);
    EXPECT_EQ(describe(cell), "vector empty [0]");
    // The job must be closed even though the main slice ended early.
    EXPECT_FALSE(job_under_way);
    dereferencepoint(&cell);
  }
}

TEST_F(ParallelInterval, AFailedParameterBlockLeavesTheArgument) {
  MIN_PARALLEL = 4;
  // An integer range needs no octonion blocks, so three allocations are left: the shape, the
  // elements and the parameter block for the workers. Any of them may fail while the argument is
  // still whole, and with k = 3 all succeed.
  for (int64_t k = 0; k <= 3; ++k) {
    pointer cell = value({I(1000)}, {});
    fail_allocation_after(k);
    int number = run(cell);
    fail_allocation_after(-1);
    EXPECT_EQ(number, k < 3 ? 27 : 0) << k;
    const char *expected = k < 3 ? "scalar int [] /8: 1000" : "vector int [1000] /16: 1 2 3";
    EXPECT_TRUE(describe(cell).starts_with(expected)) << k;
    dereferencepoint(&cell);
  }
}

// The workers stop at an interrupt as the main slice does; the call then
// leaves the empty vector, the octonions made so far released, and
// reports the interrupt. The main slice is too short here to look for it.
TEST_F(ParallelInterval, AnInterruptStopsTheWorkers) {
  MIN_PARALLEL = 1000;
  for (auto argument : {std::function<pointer()>([] { return value({I(30000)}, {}); }),
                        std::function<pointer()>([] {
                          return value({O({1, 1, 1, 1, 1}), O({10, 10, 10, 10, 3})});
                        })}) {
    pointer cell = argument();
    // The interrupt goes in through note_interrupt() here, not by a plain store to pending_signal
    // as in the tests above. The number and the message must come out the same.
    note_interrupt(SIGINT);
    EXPECT_EQ(run(cell), -1000 - SIGINT);
    EXPECT_EQ(out_, "\n** User interrupt. **\n");
    EXPECT_FALSE(job_under_way);
    EXPECT_EQ(describe(cell), "vector empty [0]");
    dereferencepoint(&cell);
  }
}

// A range as large as a mapping is written whole: made over the bytes a
// freed block left in its mapping, serially and on the workers, it is the
// range made in fresh memory, byte for byte.
TEST_F(ParallelInterval, ALargeRangeOverAFreedBlockIsWrittenWhole) {
  MIN_PARALLEL = 1000;
  std::function<pointer()> arguments[] = {
      [] { return value({I(900000)}, {}); },
      [] { return value({R(0.5), R(450000), R(0.5)}); },
      [] { return value({C(0.5, 0.5), C(500, 500), C(0.5, 0.5)}); },
      [] { return value({Q(1, 1, 1, 0), Q(100, 100, 100, 0)}); },
  };
  for (uint32_t on : {uint32_t{1}, THREADS}) {
    processors = on;
    for (const auto &argument : arguments) {
      std::vector<unsigned char> fresh;
      {
        // With nothing kept of freed blocks, the reference is made in fresh memory. The bound
        // holds for this inner scope, and the reference cell is released inside it too, so its
        // block cannot be the one reused below.
        kept_bound none(0);
        pointer cell = argument();
        ASSERT_EQ(run(cell), 0);
        const auto *bytes = static_cast<const unsigned char *>(cell.data_pointer);
        // The bytes are copied out, because the cell is released before the second range is made.
        fresh.assign(bytes, bytes + std::size_t{cell.elements} * sizeof(data));
        dereferencepoint(&cell);
      }
      // The rest of the test makes sense just for blocks large enough to get a mapping of their
      // own; each range here has at least 900000 records.
      ASSERT_TRUE(mapped_records(fresh.size() / sizeof(data)));
      void *left = allocate_block(fresh.size());
      // Every byte is set, so a byte that the second run fails to write stays 0xff and differs
      // from fresh memory.
      std::memset(left, 0xff, fresh.size());
      drop_block(left);
      // The argument is built after the block was dropped, but it is a few records long, so the
      // freed mapping is left for the elements of the range.
      pointer cell = argument();
      ASSERT_EQ(run(cell), 0);
      // `left` is used as an address only, since its block has been given up. If the range lay
      // elsewhere, the comparison below would say nothing about leftover bytes.
      EXPECT_EQ(cell.data_pointer, left) << "the freed block's mapping is taken";
      // Comparing raw bytes also covers the parts of a record that describe() does not read, such
      // as padding or the unused part of a short value.
      EXPECT_EQ(std::memcmp(cell.data_pointer, fresh.data(), fresh.size()), 0)
          << describe(cell).substr(0, 60) << " on " << on;
      dereferencepoint(&cell);
    }
  }
  processors = THREADS;
}

}  // namespace
