// The value builders and the readers of #CT and #IO: the cells they make
// and what each system variable cell reads as.
#include "foundation/builders.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/elements.h"
#include "foundation/exception.h"
#include "support.h"

namespace {

// Checks the cells the builders return field by field, then the readers of system variable cells
// against a table of inputs. Each test owns the values it makes and releases them itself, through
// dereferencepoint for a cell and drop_block for a bare shape block. Tests that make allocation
// fail switch that off again before they go on.
class Builders : public Counted {};

TEST_F(Builders, CellsAsTheLoaderMakesThem) {
  pointer s = make_scalar(element_record::real(2.5));
  EXPECT_EQ(s.rank, SCALAR);
  EXPECT_EQ(s.type_details, ISSCALAR | HASREAL);
  EXPECT_EQ(s.elements, 1u);
  EXPECT_EQ(static_cast<data *>(s.data_pointer)->Real.number, 2.5);
  dereferencepoint(&s);

  // One element adds ISONEELEMENT and none adds ISEMPTY. An empty character vector still announces
  // HASASCII, while an empty REAL one announces no kind.
  struct shape_case {
    uint32_t type, n, flags;
  } cases[] = {{INTEGER, 3, ISVECTOR | HASINTEGER},
               {OCTONION, 1, ISVECTOR | ISONEELEMENT | HASOCTONION},
               {ASCII, 0, ISVECTOR | ISEMPTY | HASASCII},
               {REAL, 0, ISVECTOR | ISEMPTY}};
  for (const shape_case &c : cases) {
    pointer v = make_vector(c.type, c.n);
    EXPECT_EQ(v.type_details, c.flags) << c.type;
    EXPECT_EQ(v.rank, VECTOR);
    EXPECT_EQ(v.element.depth, 1);
    EXPECT_EQ(v.elements, c.n);
    // Even an empty vector has a shape block, holding the length 0; only its data pointer is null.
    // The assertion stops the test before the next line would read through a null shape.
    ASSERT_NE(v.shape_pointer, nullptr);
    EXPECT_EQ(v.shape_pointer[0].Integer.number, c.n);
    EXPECT_EQ(v.data_pointer == nullptr, c.n == 0);
    for (uint32_t i = 0; i < c.n; ++i)
      EXPECT_EQ(record_type(&static_cast<data *>(v.data_pointer)[i]), static_cast<int32_t>(c.type));
    dereferencepoint(&v);
  }

  pointer t = make_character_vector("abc", 3);
  EXPECT_EQ(t.type_details, ISVECTOR | HASASCII);
  EXPECT_EQ(static_cast<data *>(t.data_pointer)[2].Ascii.character, 'c');
  // A damaged value becomes the empty vector, and a character one stays one.
  make_empty_vector(&t);
  EXPECT_EQ(t.type_details, ISVECTOR | ISEMPTY | HASASCII);
  EXPECT_EQ(t.elements, 0u);
  EXPECT_EQ(t.data_pointer, nullptr);
  // The emptied vector still holds its shape block, so it has to be released like any other.
  dereferencepoint(&t);

  data *shape = make_shape({2, 3, 4});
  EXPECT_EQ(shape[2].Integer.number, 4);
  // The block size is in bytes: three dimensions take three records.
  EXPECT_EQ(block_size(shape), 3 * sizeof(data));
  drop_block(shape);
}

// The recoveries empty a damaged value after memory has run out: that
// needs no memory, and reports nothing.
TEST_F(Builders, EmptyingADamagedValueNeedsNoMemory) {
  pointer t = make_character_vector("abc", 3);
  // With 0 the very next allocation fails, so a single request for memory inside make_empty_vector
  // would show up as an error.
  fail_allocation_after(0, true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(recover([&] { make_empty_vector(&t); }), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  fail_allocation_after(-1);
  EXPECT_EQ(t.type_details, ISVECTOR | ISEMPTY | HASASCII);
  ASSERT_NE(t.shape_pointer, nullptr);
  EXPECT_EQ(t.shape_pointer[0].Integer.type, INTEGER);
  EXPECT_EQ(t.shape_pointer[0].Integer.number, 0);
  dereferencepoint(&t);
}

TEST_F(Builders, AFailedAllocationLeavesNothing) {
  // k is the number of allocations that succeed first. At k = 1 one block of the vector is already
  // held when the next request fails.
  for (int64_t k = 0; k < 2; ++k) {
    fail_allocation_after(k);
    testing::internal::CaptureStderr();
    // The release runs only if make_vector returns, which the expected error prevents.
    EXPECT_NE(recover([] { pointer v = make_vector(INTEGER, 5); dereferencepoint(&v); }), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("27 - out of main storage."),
              std::string::npos);
    fail_allocation_after(-1);
  }
}

// Cells that cannot serve give the defaults, 1e-15 for the tolerance and 1 for the origin. An
// integer 0 serves as both, whereas the real 1e-9 is a tolerance only and leaves the origin at 1.
TEST_F(Builders, WhatTheSystemVariablesReadAs) {
  struct reading {
    pointer cell;
    double tolerance;
    int64_t origin;
  };
  pointer unset{};
  // The 0 inside would give origin 0 if the readers looked into nested values; the expected 1
  // shows they do not.
  pointer nested = nested_vector({integer_scalar(0)});
  pointer mixed = integer_vector({0, 5});
  // The leading 0 becomes the real 0.25, so the tolerance is 0.25 and the origin falls back to 1;
  // the 5 behind it plays no part.
  static_cast<data *>(mixed.data_pointer)[0] = element_record::real(0.25);
  reading cases[] = {
      {make_scalar(element_record::real(1e-9)), 1e-9, 1},
      {integer_scalar(0), 0.0, 0},
      {make_vector(REAL, 0), 1e-15, 1},
      {unset, 1e-15, 1},
      {nested, 1e-15, 1},
      {make_character_vector("0", 1), 1e-15, 1},
      // The first element of a simple value counts, whatever follows.
      {mixed, 0.25, 1},
  };
  for (reading &c : cases) {
    EXPECT_EQ(tolerance_of(c.cell), c.tolerance);
    EXPECT_EQ(origin_of(c.cell), c.origin);
    if (c.cell.type_details != END) dereferencepoint(&c.cell);
  }
}

}  // namespace
