// RESHAPE: the result's shape, elements, flags and depth; who holds which
// block afterwards; and the errors, each of which leaves both cells as they
// were.
#include "foundation/reshape.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Element records, with no subtype.
data I(int64_t n) { return element_record::integer(n, GENERIC_); }
data R(double x) { return element_record::real(x, GENERIC_); }
data A(char c) { return element_record::ascii(static_cast<uint8_t>(c)); }
data Cx(double re, double im) { return element_record::complex(re, im, GENERIC_); }
data Q(double r, double i, double j, double k) {
  return element_record::quaternion(r, i, j, k, GENERIC_);
}
data O(double re, double i = 0) { return element_record::octonion({re, i}, GENERIC_); }
data N(pointer member) { return element_record::nested(member); }
data H(const char *name) {  // a file element whose stream is closed
  data d{};
  d.File.type = HANDLE;
  d.File.name_pointer = stringdup(name);
  return d;
}
pointer scalar(data record);
// A file scalar as OPEN leaves it: its element named, the name counted once
// by the scalar and once by the element.
pointer opened(const char *name) {
  data d = H(name);
  d.File.subdetail = NAMED;
  take_block(d.File.name_pointer);
  return scalar(d);
}

// A value of the given records and axes (none: a scalar), flagged as the
// builders of the system flag it.
pointer value(std::vector<data> records, std::vector<int64_t> axes = {-1}) {
  // The default {-1} stands for "one axis as long as the record list", so value({I(5), I(6)}) gets
  // axes {2}. An explicit {} keeps rank 0, which is how scalar() asks for a scalar. The product of
  // explicit axes is not checked against the number of records.
  if (axes.size() == 1 && axes[0] == -1) axes = {static_cast<int64_t>(records.size())};
  pointer p{};
  p.rank = static_cast<int32_t>(axes.size());
  p.elements = static_cast<uint32_t>(records.size());
  uint32_t flags = 0;
  int16_t deepest = 0;
  for (const data &d : records) {
    switch (record_type(&d)) {
      case ASCII: flags |= HASASCII; break;
      case INTEGER: flags |= HASINTEGER; break;
      case REAL: flags |= HASREAL; break;
      case COMPLEX: flags |= HASCOMPLEX; break;
      case QUATERNION: flags |= HASQUATERNION; break;
      case OCTONION: flags |= HASOCTONION; break;
      case HANDLE: flags |= HASFILE; break;
      case SUBARRAY: {
        flags |= STRUCTURED | ISSTRUCTURE;
        // A nested record points at a whole cell, and that cell's depth feeds the depth of the
        // value around it. With value({N(value({I(1)}))}) the inner vector has depth 1, so the
        // outer one gets 2.
        int16_t d2 = static_cast<const pointer *>(d.Subarray.pointer)->element.depth;
        if (d2 > deepest) deepest = d2;
        break;
      }
    }
  }
  if (p.rank == 0) {
    flags |= ISSCALAR;
    // A plain scalar has depth 0, while a scalar holding a nested value is one deeper than that
    // value. Arrays take deepest + 1 in either case, so a plain or empty vector has depth 1.
    p.element.depth = (flags & STRUCTURED) ? static_cast<int16_t>(deepest + 1) : 0;
  } else {
    flags |= p.rank == 1 ? ISVECTOR : ISARRAY;
    if (records.empty()) flags |= ISEMPTY;
    if (records.size() == 1) flags |= ISONEELEMENT;
    p.element.depth = static_cast<int16_t>(deepest + 1);
    // Axes are stored as INTEGER records in a block of the same form as a data block. This is what
    // lets reshape turn the right cell's data block into the left cell's shape block without
    // copying.
    data *s = allocate_records(axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i) s[i] = I(axes[i]);
    p.shape_pointer = s;
  }
  p.type_details = result_flags(flags, p.elements);
  // An empty value still gets a block, with room for one record, so its data pointer is not null
  // here. An empty result of reshape differs: the Table test expects a null data pointer for it.
  data *d = allocate_records(records.empty() ? 1 : records.size());
  for (std::size_t i = 0; i < records.size(); ++i) d[i] = records[i];
  p.data_pointer = d;
  return p;
}
pointer scalar(data record) { return value({record}, {}); }

const data *records(const pointer &p) { return static_cast<const data *>(p.data_pointer); }

// The elements as text, apart by blanks: integers, reals, characters (a run
// of them as one word), "o" and the real part of an octonion, a nested value
// in parentheses, "file".
std::string render(const pointer &p) {
  // The text goes by the records alone and leaves out shape, flags and names, so those need checks
  // of their own. Nested values are rendered by recursion, so depth shows as brackets: "((1)) 7".
  std::string s;
  for (uint32_t i = 0; i < p.elements; ++i) {
    const data &d = records(p)[i];
    // The default text stands for the kinds without a case below, such as complex numbers and
    // quaternions.
    char text[64] = "?";
    switch (record_type(&d)) {
      case INTEGER: std::snprintf(text, sizeof text, "%" PRId64, d.Integer.number); break;
      case ASCII: std::snprintf(text, sizeof text, "%c", d.Ascii.character); break;
      case REAL: std::snprintf(text, sizeof text, "%g", d.Real.number); break;
      case OCTONION:
        // An octonion is too large for the record and lives in a block reached through the same
        // pointer field as a nested value. The record type alone tells which of the two the
        // pointer leads to.
        std::snprintf(text, sizeof text, "o%g",
                      static_cast<const octonion *>(d.Subarray.pointer)->real);
        break;
      case HANDLE: std::snprintf(text, sizeof text, "file"); break;
      case SUBARRAY:
        s += (i ? " (" : "(") + render(*static_cast<const pointer *>(d.Subarray.pointer)) + ")";
        continue;
    }
    // A blank is left out only between two neighbouring characters: 'a', 'b' gives "ab", while 1,
    // 'a', 2.5 gives "1 a 2.5".
    bool run = i > 0 && record_type(&d) == ASCII && record_type(&records(p)[i - 1]) == ASCII;
    s += (i && !run ? " " : "") + std::string(text);
  }
  return s;
}

std::vector<int64_t> axes_of(const pointer &p) {
  std::vector<int64_t> axes;
  const data *s = p.shape_pointer;
  for (int32_t i = 0; i < p.rank; ++i) {
    // EXPECT is used since this helper returns a value; googletest's ASSERT macros return from the
    // function without one and would not compile here.
    EXPECT_EQ(record_type(&s[i]), INTEGER);
    axes.push_back(s[i].Integer.number);
  }
  return axes;
}

pointer instruction() {
  // The text is static because the returned cell keeps just its address, which must outlast this
  // call.
  static char text[] = "RESHAPE";
  pointer pc{};
  pc.rank = OPERATOR;
  pc.type_details = ISOPERATOR;
  pc.shape_pointer = reinterpret_cast<data *>(text);
  return pc;
}

// Gives each test an instruction cell to pass to reshape, and clears two globals afterwards so
// that what one test leaves in them does not reach the next.
class Reshape : public Counted {
 protected:
  void TearDown() override {
    stepping = 0;
    A_Problem = 0;
    Counted::TearDown();
  }
  pointer pc = instruction();
};

// One successful reshape: how to build both arguments and what the left cell must hold afterwards.
// The arguments are functions rather than cells because a run uses its cells up and every row is
// run twice.
struct row {
  const char *name;
  std::function<pointer()> data, shape;
  std::vector<int64_t> axes;
  uint32_t flags;
  int16_t depth;
  const char *elements;
};

// NEST is the pair of flags that value() sets for a nested record.
const uint32_t V = ISVECTOR, M = ISARRAY, E = ISEMPTY, ONE = ISONEELEMENT,
               NEST = STRUCTURED | ISSTRUCTURE;

const row rows[] = {
    {"matrix from a vector", [] { return value({I(1), I(2), I(3), I(4)}); },
     [] { return value({I(2), I(3)}); }, {2, 3}, M | HASINTEGER, 1, "1 2 3 4 1 2"},
    {"characters cut", [] { return value({A('a'), A('b'), A('c'), A('d'), A('e'), A('f'), A('g'), A('h')}); },
     [] { return value({I(6)}); }, {6}, V | HASASCII, 1, "abcdef"},
    {"scalar by a scalar", [] { return scalar(I(7)); }, [] { return scalar(I(4)); },
     {4}, V | HASINTEGER, 1, "7 7 7 7"},
    {"one element", [] { return value({I(5), I(6)}); }, [] { return value({I(1)}); },
     {1}, V | ONE | HASINTEGER, 1, "5"},
    {"scalar into three axes", [] { return scalar(I(3)); }, [] { return value({I(2), I(1), I(2)}); },
     {2, 1, 2}, M | HASINTEGER, 1, "3 3 3 3"},
    {"real shape", [] { return value({I(1), I(2), I(3)}); }, [] { return value({R(2.0), R(3.0)}); },
     {2, 3}, M | HASINTEGER, 1, "1 2 3 1 2 3"},
    {"real zero shape", [] { return value({I(1), I(2), I(3)}); }, [] { return value({R(0.0)}); },
     {0}, V | E, 1, ""},
    {"real scalar zero", [] { return value({I(1), I(2), I(3)}); }, [] { return scalar(R(0.0)); },
     {0}, V | E, 1, ""},
    {"negative real zero", [] { return value({I(1), I(2), I(3)}); }, [] { return value({R(-0.0)}); },
     {0}, V | E, 1, ""},
    {"real zero axis", [] { return value({I(1), I(2), I(3)}); },
     [] { return value({R(2.0), R(0.0)}); }, {2, 0}, M | E, 1, ""},
    {"real one", [] { return value({I(1), I(2), I(3)}); }, [] { return value({R(1.0)}); },
     {1}, V | ONE | HASINTEGER, 1, "1"},
    {"complex zero", [] { return value({I(1), I(2)}); }, [] { return value({Cx(0, 0)}); },
     {0}, V | E, 1, ""},
    {"hypercomplex shape", [] { return value({I(1), I(2), I(3)}); },
     [] { return value({Cx(2, 0), Q(1, 0, 0, 0), O(2)}); }, {2, 1, 2}, M | HASINTEGER, 1, "1 2 3 1"},
    {"octonion scalar shape", [] { return value({I(1), I(2)}); }, [] { return scalar(O(3)); },
     {3}, V | HASINTEGER, 1, "1 2 1"},
    {"empty vector", [] { return value({I(1), I(2)}); }, [] { return value({I(0)}); },
     {0}, V | E, 1, ""},
    {"empty matrix", [] { return value({A('a')}); }, [] { return value({I(0), I(3)}); },
     {0, 3}, M | E, 1, ""},
    {"empty from empty", [] { return value({}); }, [] { return value({I(0)}); },
     {0}, V | E, 1, ""},
    {"mixed, grown", [] { return value({I(1), A('a'), R(2.5)}); }, [] { return value({I(5)}); },
     {5}, V | HASINTEGER | HASASCII | HASREAL | COMPLEXED, 1, "1 a 2.5 1 a"},
    {"mixed, cut", [] { return value({I(1), A('a'), R(2.5)}); }, [] { return value({I(2)}); },
     {2}, V | HASINTEGER | HASASCII | COMPLEXED, 1, "1 a"},
    {"mixed, cut to one kind", [] { return value({I(1), A('a'), R(2.5)}); },
     [] { return value({I(1)}); }, {1}, V | ONE | HASINTEGER, 1, "1"},
    {"nested, grown", [] { return value({N(value({I(1), I(2)})), N(value({A('a'), A('b')}))}); },
     [] { return value({I(3)}); }, {3}, V | NEST, 2, "(1 2) (ab) (1 2)"},
    {"nested, cut to simple", [] { return value({I(7), N(value({N(value({I(1)}))}))}); },
     [] { return value({I(1)}); }, {1}, V | ONE | HASINTEGER, 1, "7"},
    {"nested, cut", [] { return value({N(value({N(value({I(1)}))})), I(7), N(value({I(2)}))}); },
     [] { return value({I(2), I(1)}); }, {2, 1}, M | NEST | HASINTEGER, 3, "((1)) 7"},
    {"octonions", [] { return value({O(1), O(2)}); }, [] { return value({I(3)}); },
     {3}, V | HASOCTONION, 1, "o1 o2 o1"},
    {"octonions, cut", [] { return value({O(1), O(2), O(3)}); }, [] { return value({I(2)}); },
     {2}, V | HASOCTONION, 1, "o1 o2"},
    {"same count", [] { return value({I(1), I(2), I(3), I(4)}); }, [] { return value({I(2), I(2)}); },
     {2, 2}, M | HASINTEGER, 1, "1 2 3 4"},
    {"file scalar, same count", [] { return opened("f"); }, [] { return value({I(1)}); },
     {1}, V | ONE | HASFILE, 1, "file"},
};

// Each row twice: with the data block held by the left cell alone, and
// shared with another holder, which must not see any change.
TEST_F(Reshape, Table) {
  for (bool shared : {false, true}) {
    for (const row &r : rows) {
      SCOPED_TRACE(std::string(r.name) + (shared ? ", shared" : ""));
      // The copy in holder is bitwise and counts for nothing until referencepoint is called on it,
      // so in the private pass it must be neither read nor released after the reshape.
      pointer left = r.data(), right = r.shape(), holder = left;
      if (shared) referencepoint(&holder);
      std::string before = render(left);
      uint32_t before_flags = left.type_details;
      void *old_block = left.data_pointer;
      // The address is kept because a successful reshape clears the right cell, and the block is
      // expected to turn up again as the left cell's shape.
      data *shape_block = static_cast<data *>(right.data_pointer);

      ASSERT_EQ(reshape(&left, &right, &pc), 0);
      EXPECT_EQ(left.rank, static_cast<int32_t>(r.axes.size()));
      EXPECT_EQ(axes_of(left), r.axes);
      uint32_t product = 1;
      for (int64_t a : r.axes) product *= static_cast<uint32_t>(a);
      EXPECT_EQ(left.elements, product);
      EXPECT_EQ(left.type_details, r.flags);
      EXPECT_EQ(left.element.depth, r.depth);
      EXPECT_EQ(render(left), r.elements);
      EXPECT_EQ(left.Named_Union.Processor_Domain.first, 0u);
      // The domain is an inclusive range of element positions: six elements give 0 to 5. An empty
      // result gives 0 to 0, since product - 1 would wrap around in unsigned arithmetic.
      EXPECT_EQ(left.Named_Union.Processor_Domain.last, product ? product - 1 : 0);
      // Success uses the right cell up: its blocks are handed over or released and both pointers
      // are nulled. That is why the test does not release it.
      EXPECT_EQ(right.data_pointer, nullptr);
      EXPECT_EQ(right.shape_pointer, nullptr);
      if (product == 0) {
        EXPECT_EQ(left.data_pointer, nullptr);
      } else if (left.data_pointer != old_block) {
        EXPECT_EQ(block_count(left.data_pointer), 1);
      }
      EXPECT_EQ(left.shape_pointer, shape_block);  // adopted, not copied
      if (shared) {
        EXPECT_EQ(render(holder), before);
        EXPECT_EQ(holder.type_details, before_flags);
        dereferencepoint(&holder);
      }
      dereferencepoint(&left);
    }
  }
}

// A real shape has to become integers before it can serve as axes. When a variable shares the
// block, the conversion must go into another block, and the left argument's hold on the shared one
// must be given up, which brings its count from 2 back to 1.
TEST_F(Reshape, RealShapeHeldElsewhereIsNotConverted) {
  pointer left = value({I(1), I(2)}), right = value({R(2.0), R(2.0)}), variable = right;
  referencepoint(&variable);
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  EXPECT_EQ(axes_of(left), (std::vector<int64_t>{2, 2}));
  EXPECT_NE(left.shape_pointer, variable.data_pointer);
  EXPECT_EQ(record_type(&records(variable)[0]), REAL);
  EXPECT_EQ(block_count(variable.data_pointer), 1);
  dereferencepoint(&variable);
  dereferencepoint(&left);
}

TEST_F(Reshape, PrivateRealShapeBecomesIntegersInPlace) {
  pointer left = value({I(1)}), right = value({R(3.0), O(1)});
  data *block = static_cast<data *>(right.data_pointer);
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  EXPECT_EQ(left.shape_pointer, block);
  EXPECT_EQ(axes_of(left), (std::vector<int64_t>{3, 1}));
  // R and O build their records with GENERIC_, so NUMBER_ here shows that the conversion writes
  // the subtype as well as the number.
  EXPECT_EQ(block[0].Integer.subtype, NUMBER_);
  dereferencepoint(&left);  // the octonion's block was released with the conversion
}

TEST_F(Reshape, NestedValueHeldByAVariableKeepsItsCounts) {
  pointer left = value({N(value({I(1), I(2)})), N(value({A('a'), A('b')}))});
  pointer variable = left;
  referencepoint(&variable);
  // The addresses are noted beforehand so that the counts can be read on the same blocks later.
  // Five elements out of two put the first member at positions 0, 2 and 4, hence the three copies
  // counted below. The count must also rise on the member's own data block, not just on its box.
  void *member = records(variable)[0].Subarray.pointer;
  void *member_data = static_cast<pointer *>(member)->data_pointer;
  pointer right = value({I(5)});
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  EXPECT_EQ(render(left), "(1 2) (ab) (1 2) (ab) (1 2)");
  // The variable's hold, and one for each of the three copies.
  EXPECT_EQ(block_count(member), 4);
  EXPECT_EQ(block_count(member_data), 4);
  dereferencepoint(&left);
  EXPECT_EQ(block_count(member), 1);
  EXPECT_EQ(block_count(member_data), 1);
  EXPECT_EQ(render(variable), "(1 2) (ab)");
  dereferencepoint(&variable);
}

TEST_F(Reshape, CutPrivateNestedValueReleasesTheDroppedMembers) {
  pointer left = value({N(value({I(1)})), N(value({I(2), I(3)})), O(4)});
  // Taken before the right cell is built, so the expected number below has to add that cell's two
  // blocks first. The net change is four blocks fewer.
  int64_t held = live_blocks();
  pointer right = value({I(1)});
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  // Of the right cell's two blocks one is now the shape. Gone: both old
  // shape blocks, the second member's box, shape and data, the octonion.
  EXPECT_EQ(live_blocks(), held + 2 - 2 - 3 - 1);
  EXPECT_EQ(render(left), "(1)");
  dereferencepoint(&left);
}

// Nested members may be shared by raising a count, but octonions may not: five elements made from
// two need five distinct blocks, each held once.
TEST_F(Reshape, EveryOctonionCopyHasABlockOfItsOwn) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "private");
    pointer left = value({O(1, 0.5), O(2, -1)}), holder = left, right = value({I(5)});
    if (shared) referencepoint(&holder);
    ASSERT_EQ(reshape(&left, &right, &pc), 0);
    for (uint32_t i = 0; i < 5; ++i) {
      const void *o = records(left)[i].Subarray.pointer;
      EXPECT_EQ(block_count(o), 1) << i;
      // The i part tells which source an element came from: positions 0, 2 and 4 repeat the first
      // octonion with 0.5, positions 1 and 3 the second with -1.
      EXPECT_EQ(static_cast<const octonion *>(o)->i, i % 2 == 0 ? 0.5 : -1) << i;
      for (uint32_t j = 0; j < i; ++j) EXPECT_NE(o, records(left)[j].Subarray.pointer);
      if (shared) {
        // With another holder alive, even the first two elements need new blocks, since the old
        // ones still belong to that holder.
        for (uint32_t j = 0; j < 2; ++j) EXPECT_NE(o, records(holder)[j].Subarray.pointer);
      }
    }
    if (shared) dereferencepoint(&holder);
    dereferencepoint(&left);
  }
}

pointer named_five() {
  data d = I(5);
  d.Integer.subdetail = NAMED;
  d.Integer.name_pointer = stringdup("five");
  return scalar(d);
}

// A scalar owns a count on its element's name; the array made of it does
// not, so the name must go with the rank.
TEST_F(Reshape, NamedScalarLosesItsName) {
  // A count of 3 makes the value grow. A count of 1 leaves the number of elements as it was, where
  // the old block could be kept as it is, and the name must go there too.
  for (uint32_t count : {3u, 1u})
  for (bool shared : {false, true}) {
    SCOPED_TRACE(std::to_string(count) + (shared ? ", shared" : ""));
    pointer left = named_five(), holder = left, right = value({I(count)});
    char *name = records(left)[0].Integer.name_pointer;
    if (shared) referencepoint(&holder);
    ASSERT_EQ(reshape(&left, &right, &pc), 0);
    EXPECT_EQ(render(left), count == 3 ? "5 5 5" : "5");
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(records(left)[i].Integer.name_pointer, nullptr);
      EXPECT_EQ(records(left)[i].Integer.subdetail & NAMED, 0);
    }
    if (shared) {
      // The name started with two counts, one for each cell. One left means that reshape gave up
      // the left cell's count and did not touch the holder's. Without a holder the name's block
      // may be gone, so it is looked at only here.
      EXPECT_EQ(block_count(name), 1);
      EXPECT_EQ(records(holder)[0].Integer.name_pointer, name);
      dereferencepoint(&holder);
    }
    dereferencepoint(&left);
  }
}

// The integer 2 needs no conversion, yet its record cannot become an axis unchanged: the name has
// to be taken out of it first.
TEST_F(Reshape, NamedShapeScalarLeavesNoNameBehind) {
  data d = I(2);
  d.Integer.subdetail = NAMED;
  d.Integer.name_pointer = stringdup("two");
  pointer left = value({I(1), I(2)}), right = scalar(d);
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  EXPECT_EQ(axes_of(left), (std::vector<int64_t>{2}));
  EXPECT_EQ(left.shape_pointer[0].Integer.name_pointer, nullptr);
  dereferencepoint(&left);
}

pointer empty_shape() { return value({}); }

TEST_F(Reshape, EmptyShapeLeavesThePrivateValueAndMarksIt) {
  pointer left = value({I(1), I(2), I(3)}), right = empty_shape();
  void *block = left.data_pointer;
  data *shape = left.shape_pointer;
  uint32_t flags = left.type_details;
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  // With an empty shape the value keeps its rank, shape and data block, and ISSET is the one flag
  // added. The right cell is still used up.
  EXPECT_EQ(left.type_details, flags | ISSET);
  EXPECT_EQ(left.rank, 1);
  EXPECT_EQ(left.shape_pointer, shape);
  EXPECT_EQ(left.data_pointer, block);
  EXPECT_EQ(right.shape_pointer, nullptr);
  EXPECT_EQ(right.data_pointer, nullptr);
  dereferencepoint(&left);
}

// A shared value gets a data block of its own in place of the mark, and the two cells end up with
// one count each on separate blocks. The nested member and the octonion must survive the release
// of either cell.
TEST_F(Reshape, EmptyShapeGivesASharedValueABlockOfItsOwn) {
  pointer left = value({N(value({I(1)})), O(2)}), holder = left, right = empty_shape();
  referencepoint(&holder);
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  EXPECT_EQ(left.type_details, holder.type_details);  // no mark
  EXPECT_NE(left.data_pointer, holder.data_pointer);
  EXPECT_EQ(block_count(left.data_pointer), 1);
  EXPECT_EQ(block_count(holder.data_pointer), 1);
  EXPECT_EQ(render(left), "(1) o2");
  dereferencepoint(&holder);
  dereferencepoint(&left);
}

// The value stays a scalar here, so unlike in NamedScalarLosesItsName its name stays too. The two
// scalars now have separate records that both point at the name, hence a count of 2.
TEST_F(Reshape, EmptyShapeKeepsANamedScalarsName) {
  pointer left = named_five(), holder = left, right = empty_shape();
  referencepoint(&holder);
  char *name = records(left)[0].Integer.name_pointer;
  ASSERT_EQ(reshape(&left, &right, &pc), 0);
  EXPECT_EQ(records(left)[0].Integer.name_pointer, name);
  EXPECT_EQ(block_count(name), 2);
  dereferencepoint(&holder);
  dereferencepoint(&left);
}

TEST_F(Reshape, EmptyShapeLeavesAFunctionAlone) {
  pointer function{};
  function.rank = FUNCTION;
  function.type_details = ISFUNCTION;
  pointer copy = function, right = empty_shape();
  ASSERT_EQ(reshape(&function, &right, &pc), 0);
  // The whole cell is compared, so even the ISSET mark given to a private value would fail this.
  EXPECT_EQ(std::memcmp(&function, &copy, sizeof copy), 0);
}

// What a cell holds, to show that a refused reshape changed nothing.
struct snapshot {
  pointer cell;
  std::vector<data> records, shape;
  int64_t data_count = 0, shape_count = 0;

  explicit snapshot(const pointer &p) : cell(p) {
    // A cell with a negative rank is not read as an array, because its pointers need not lead to
    // records; an instruction's shape pointer, for one, leads to text.
    if (p.rank >= 0 && p.data_pointer != nullptr) {
      const data *d = static_cast<const data *>(p.data_pointer);
      // Records are copied byte for byte without taking a hold. A nested member or octonion is
      // therefore compared by address, and its own contents and count are not looked at.
      records.assign(d, d + p.elements);
      data_count = block_count(p.data_pointer);
    }
    if (p.rank > 0 && p.shape_pointer != nullptr) {
      shape.assign(p.shape_pointer, p.shape_pointer + p.rank);
      shape_count = block_count(p.shape_pointer);
    }
  }
  // Contents and counts; a block held once may have moved.
  bool operator==(const snapshot &o) const {
    pointer a = cell, b = o.cell;
    // Just the data pointer is left out of the comparison. The shape pointer stays in, so a shape
    // block that has moved counts as a change even when its axes are equal.
    a.data_pointer = b.data_pointer = nullptr;
    return std::memcmp(&a, &b, sizeof a) == 0 && same(records, o.records) &&
           same(shape, o.shape) && data_count == o.data_count && shape_count == o.shape_count;
  }
  static bool same(const std::vector<data> &x, const std::vector<data> &y) {
    // The test for empty comes first because data() of an empty vector may be null, which memcmp
    // must not be given.
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(data)) == 0);
  }
};

pointer function_cell() {
  pointer f{};
  f.rank = FUNCTION;
  f.type_details = ISFUNCTION;
  return f;
}

struct refusal {
  const char *name;
  std::function<pointer()> data, shape;
  bool shared;
  int32_t number;
};

// The right argument's kinds are judged before its numbers: 2.5 followed by 'a' reports 1102, not
// the 113 a fraction gives alone. 65536 by 65536 is 4294967296 elements, one more than the 32-bit
// count can hold, and the same number as a single axis is refused alike. Making three elements
// from an empty value is an error, while the Table test makes an empty result from one. With files
// the number depends on the path: 994 where they would be copied into another block or lie among
// other kinds, 991 where a private vector of files would grow.
const refusal refusals[] = {
    {"matrix shape", [] { return value({I(1)}); }, [] { return value({I(1), I(2), I(3), I(4)}, {2, 2}); }, false, 10},
    {"function shape", [] { return value({I(1)}); }, function_cell, false, 10},
    {"nested shape", [] { return value({I(1)}); }, [] { return value({N(value({I(2)}))}); }, false, 1101},
    {"character shape", [] { return value({I(1)}); }, [] { return value({R(2.5), A('a')}); }, false, 1102},
    {"fraction", [] { return value({I(1)}); }, [] { return value({I(2), R(2.5)}); }, false, 113},
    {"negative", [] { return value({I(1)}); }, [] { return value({I(-1)}); }, false, 113},
    {"negative real", [] { return value({I(1)}); }, [] { return value({R(-2.0)}); }, false, 113},
    {"NaN", [] { return value({I(1)}); }, [] { return value({R(std::nan(""))}); }, false, 113},
    {"huge real", [] { return value({I(1)}); }, [] { return value({R(1e300)}); }, false, 113},
    {"imaginary part", [] { return value({I(1)}); }, [] { return value({Cx(2, 1)}); }, false, 113},
    {"octonion part", [] { return value({I(1)}); }, [] { return value({O(2, 1)}); }, false, 113},
    {"from nothing", [] { return value({}); }, [] { return value({I(3)}); }, false, 11},
    {"too many elements", [] { return value({I(1)}); }, [] { return value({I(65536), I(65536)}); }, false, 994},
    {"too long an axis", [] { return value({I(1)}); }, [] { return value({I(4294967296)}); }, false, 994},
    {"not a value", function_cell, [] { return value({I(2)}); }, false, 994},
    {"file copied by its kind", [] { return value({I(1), R(2), H("f")}); }, [] { return value({I(4)}); }, false, 994},
    {"files into a block of their own", [] { return value({H("f"), H("g")}); }, [] { return value({I(1)}); }, true, 994},
    {"files added", [] { return value({H("f"), H("g")}); }, [] { return value({I(3)}); }, false, 991},
    {"unset data", [] { pointer p{}; p.rank = ADDRESS; return p; }, [] { return value({I(2)}); }, false, 23},
};

// A result as large as a mapping is written whole over the bytes a freed
// block left in it: grown from a block held once, or made for a shared one.
TEST_F(Reshape, ALargeResultOverAFreedBlockIsWrittenWhole) {
  constexpr uint32_t m = 1000, P = 900000;
  std::vector<data> cycle;
  // Reals and integers alternate and every number differs, so a record written to the wrong place
  // or with the wrong kind shows up in the byte comparison.
  for (uint32_t i = 0; i < m; ++i) cycle.push_back(i % 2 ? I(i) : R(i + 0.5));
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    void *freed = allocate_block(std::size_t{P} * sizeof(data));
    std::memset(freed, 0xff, std::size_t{P} * sizeof(data));
    // The block is filled with 0xff and then released so that the result is built over bytes that
    // are not zero. The test relies on the allocator handing the same block out again, which is
    // checked after the reshape.
    drop_block(freed);
    pointer left = value(cycle), right = value({I(P)});
    // Only the data block gets a second count, so it is released later with drop_block through the
    // saved address, not with dereferencepoint.
    if (shared) take_block(left.data_pointer);
    void *held = left.data_pointer;
    ASSERT_EQ(reshape(&left, &right, &pc), 0);
    EXPECT_EQ(left.data_pointer, freed);
    // The outcome is gathered in one flag so that a fault gives a single failure rather than up to
    // 900000. Each record is compared in full, unused bytes included, with the record at k % 1000
    // of the source.
    bool whole = true;
    for (uint32_t k = 0; k < P; ++k)
      whole = whole && std::memcmp(&records(left)[k], &cycle[k % m], sizeof(data)) == 0;
    EXPECT_TRUE(whole);
    if (shared) drop_block(held);
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
}

TEST_F(Reshape, RefusalsReportAndChangeNothing) {
  for (const refusal &r : refusals) {
    SCOPED_TRACE(r.name);
    pointer left = r.data(), right = r.shape(), holder = left;
    if (r.shared) referencepoint(&holder);
    // Taken after the extra hold, so the counts recorded include the holder's and can be compared
    // directly afterwards.
    snapshot before_left(left), before_right(right);
    CaptureStderr();
    int32_t status = reshape(&left, &right, &pc);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 1);
    std::string heading = "\n" + std::string(errors(r.number)) + "\n\nInstruction:\n";
    // Only the start of the report is compared: the message between blank lines, then the heading
    // of the instruction. What is printed after that is left open.
    EXPECT_EQ(err.substr(0, heading.size()), heading);
    EXPECT_TRUE(snapshot(left) == before_left);
    EXPECT_TRUE(snapshot(right) == before_right);
    if (r.shared) dereferencepoint(&holder);
    dereferencepoint(&left);
    // A refused reshape uses nothing up, so the right cell still has its blocks and has to be
    // released here, unlike after a success.
    dereferencepoint(&right);
  }
}

// The refusals above compare the report with whatever errors() returns, so a changed text would
// pass there. The wording itself is fixed here.
TEST_F(Reshape, MessagesAreTheirOwn) {
  EXPECT_STREQ(errors(10), "10 - right argument to reshape must be of rank 0 or 1.");
  EXPECT_STREQ(errors(11), "11 - can't reshape something from nothing.");
  EXPECT_STREQ(errors(113), "113 - right argument to reshape must contain only zero or positive integers.");
  EXPECT_STREQ(errors(1101), "1101 - Reshape can not make structured shapes. They do not exist.");
  EXPECT_STREQ(errors(1102), "1102 - Reshape can not make spaces in the form of characters!");
  EXPECT_STREQ(errors(991), "991 - an impossible case occured -- something is not as it should be.");
  EXPECT_STREQ(errors(994), "994 - implementation restriction.");
}

// The two flags say which arguments get a second holder before the call, since sharing decides
// whether a block may be changed in place or has to be copied.
struct failing {
  const char *name;
  std::function<pointer()> data, shape;
  bool shared_data, shared_shape;
};

const failing failings[] = {
    {"octonions copied", [] { return value({O(1), O(2)}); }, [] { return value({R(5.0)}); }, true, true},
    {"octonions grown in place", [] { return value({O(1), O(2)}); }, [] { return value({I(4)}); }, false, false},
    {"nested grown in place", [] { return value({N(value({I(1)}))}); }, [] { return value({I(3)}); }, false, false},
    {"nested cut", [] { return value({N(value({I(1)})), N(value({I(2)}))}); }, [] { return value({I(1)}); }, false, false},
    {"simple cut", [] { return value({I(1), I(2), I(3)}); }, [] { return value({I(2)}); }, false, false},
    {"simple grown", [] { return value({I(1), I(2), I(3)}); }, [] { return value({I(7)}); }, false, false},
    {"empty shape, shared", [] { return value({O(1), O(2)}); }, empty_shape, true, false},
};

// Every allocation in turn fails: each time the unwind leaves both cells as
// they were and nothing behind.
TEST_F(Reshape, FailedAllocationLeavesBothCellsAsTheyWere) {
  for (const failing &f : failings) {
    SCOPED_TRACE(f.name);
    // Here n is the number of allocations that succeed before one fails. If a case needs three,
    // the rounds with n = 0, 1 and 2 unwind and the round with n = 3 completes and ends the loop.
    for (int64_t n = 0;; ++n) {
      // Bounds the loop, which would otherwise run on if reshape never came to complete.
      ASSERT_LT(n, 20);
      pointer left = f.data(), right = f.shape(), data_holder = left, shape_holder = right;
      if (f.shared_data) referencepoint(&data_holder);
      if (f.shared_shape) referencepoint(&shape_holder);
      snapshot before_left(left), before_right(right);
      int32_t status = -5;
      // Set only after the cells and snapshots exist, because building them allocates too and
      // would use up the count.
      fail_allocation_after(n);
      CaptureStderr();
      // A result of 0 means the call returned normally. Otherwise the unwind skipped the
      // assignment, so status still holds -5 and is not examined.
      int unwound = recover([&] { status = reshape(&left, &right, &pc); });
      std::string err = GetCapturedStderr();
      // Failing is switched off before anything else is done with the cells, so that releasing
      // them and building the next round's cells are not affected.
      fail_allocation_after(-1);
      bool done = unwound == 0;
      if (done) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(err, "");
      } else {
        EXPECT_EQ(err, "\n27 - out of main storage.\n");
        EXPECT_TRUE(snapshot(left) == before_left) << n;
        EXPECT_TRUE(snapshot(right) == before_right) << n;
        // After an unwind the right cell still owns its blocks; after a success it has been used
        // up. The left cell is released in both cases, further down.
        dereferencepoint(&right);
      }
      if (f.shared_data) dereferencepoint(&data_holder);
      if (f.shared_shape) dereferencepoint(&shape_holder);
      dereferencepoint(&left);
      if (done) break;
    }
  }
}

}  // namespace
