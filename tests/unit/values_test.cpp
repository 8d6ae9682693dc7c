// The codes and flags of the value model are a stored format: the loader,
// the key texts and saved files all depend on their exact values.
#include <gtest/gtest.h>

#include <cstddef>

#include "foundation/values.h"

namespace {

struct code {
  const char *name;
  int64_t value, expected;
};

#define C(name, expected) code{#name, static_cast<int64_t>(name), expected}

TEST(Values, CodesAndFlags) {
  const code table[] = {
      // types
      C(SUBARRAY, 1), C(ASCII, 2), C(UNI_CODE, 3), C(INTEGER, 4), C(REAL, 5),
      C(COMPLEX, 6), C(QUATERNION, 7), C(OCTONION, 8), C(APV, 9), C(SYMTAB, 10),
      C(HANDLE, 11), C(GEOPOSITION, 12), C(EPHEMERIS, 13),
      // typedetails
      C(END, 0), C(ISVARIABLE, 0x1), C(ISLOCAL, 0x2), C(ISADDRESS, 0x4),
      C(ISFUNCTION, 0x8), C(ISOPERATOR, 0x10), C(INOUT, 0x20), C(ISSET, 0x20),
      C(COMPLEXED, 0x40), C(STRUCTURED, 0x80), C(HASASCII, 0x100),
      C(HASUNICODE, 0x200), C(HASINTEGER, 0x400), C(HASREAL, 0x800),
      C(HASCOMPLEX, 0x1000), C(HASQUATERNION, 0x2000), C(HASOCTONION, 0x4000),
      C(HASFUNCTION, 0x8000), C(ISSCALAR, 0x10000), C(ISONEELEMENT, 0x20000),
      C(ISVECTOR, 0x40000), C(ISARRAY, 0x80000), C(ISSTRUCTURE, 0x100000),
      C(ISEMPTY, 0x200000), C(HASFILE, 0x400000), C(ISPROBABLE, 0x800000),
      C(SAMERANK, 0x1000000), C(LEFTSCALAR, 0x2000000), C(RIGHTSCALAR, 0x4000000),
      C(CONDITIONAL, 0x10000000), C(YES, 0x20000000), C(NO, 0),
      C(GLOBAL, 0x40000000), C(GLOBALCHANGE, 0x80000000),
      // subtype
      C(GENERIC_, 0), C(BOOLEAN_, 1), C(LOGICAL_, 2), C(BINARY_, 4), C(NUMBER_, 8),
      C(CARTESIAN_, 16), C(SPHERICAL_, 32), C(POLAR_, 64), C(DAVENPORT_, 128),
      C(DATE_, 256), C(JULIANDATE_, 512), C(OPERATION_, 4096), C(UNCERTAIN_, 32768),
      // subdetail
      C(MUTABLE, 0), C(PROBABLE_, 1), C(DEG_, 32), C(_r_, 256), C(NAMED, 16384),
      C(FIXED, 32768),
      // masks
      C(HAS, 0x407f00), C(SHAPE_FLAGS, 0x3f0000),
      // ranks
      C(LOCAL_VARIABLE, -9), C(LOCAL_ADDRESS, -8), C(ADDRESS, -7), C(OPERATOR, -6),
      C(FUNCTION, -5), C(VARIABLE, -4), C(LABEL, -3), C(UNUSED, -2), C(INVALID, -1),
      C(SCALAR, 0), C(VECTOR, 1), C(ARRAY, 1),
      // capacities
      C(MAXSTACK, 16584), C(MAXINSTRUCTIONS, 1024), C(MAXCONTEXTS, 2),
  };
  for (const code &c : table) EXPECT_EQ(c.value, c.expected) << c.name;
}

#undef C

TEST(Values, CellLayout) {
  EXPECT_EQ(sizeof(pointer), 40u);
  EXPECT_EQ(sizeof(data), 40u);
  EXPECT_EQ(offsetof(pointer, rank), 0u);
  EXPECT_EQ(offsetof(pointer, type_details), 4u);
  EXPECT_EQ(offsetof(pointer, shape_pointer), 8u);
  EXPECT_EQ(offsetof(pointer, element), 16u);
  EXPECT_EQ(offsetof(pointer, elements), 20u);
  EXPECT_EQ(offsetof(pointer, Named_Union), 24u);
  EXPECT_EQ(offsetof(pointer, data_pointer), 32u);
  // A quaternion keeps its components where the others keep their name.
  EXPECT_EQ(offsetof(quaternion, number), offsetof(integr, name_pointer));
  // The view of a real as bits shares the real's place.
  EXPECT_EQ(offsetof(binaryreal, number), offsetof(real, number));
}

TEST(Values, RecordTypeSeesEmbeddedCells) {
  data d{};
  d.Function.rank = FUNCTION;
  EXPECT_EQ(record_type(&d), FUNCTION);
  d.Integer.type = INTEGER;
  EXPECT_EQ(record_type(&d), INTEGER);
}

TEST(Values, ResultFlagsRule) {
  struct {
    uint32_t details, elements;
    bool complexed;
  } cases[] = {
      {HASINTEGER | HASREAL, 2, true},
      {HASINTEGER | HASREAL, 1, false},    // one element is one kind
      {HASINTEGER, 5, false},
      {HASINTEGER | HASFILE, 5, true},     // a file is a kind of its own
      {HASFILE, 5, false},
      {HASASCII | HASFUNCTION, 5, false},  // functions are nested: STRUCTURED says so
      {HASASCII | HASOCTONION, 3, true},
  };
  for (auto &c : cases)
    EXPECT_EQ((result_flags(c.details, c.elements) & COMPLEXED) != 0, c.complexed)
        << std::hex << c.details << " " << c.elements;
}

}  // namespace
