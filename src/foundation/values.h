// The value model: the one cell type `pointer` that serves as stack value,
// instruction, variable value cell and nested member, and the element
// records `data` that a value's data block holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

struct pointer;
struct symtabs;
union data;

struct complex_number {
  double real, imaginary;
};
struct quaternion_number {
  double real, i, j, k;
};
struct octonion {
  double real, i, j, k, l, m, n, o;
};

// Element kinds, the `type` of a record.
enum types : uint32_t {
  SUBARRAY = 1,
  ASCII = 2,
  UNI_CODE = 3,
  INTEGER = 4,
  REAL = 5,
  COMPLEX = 6,
  QUATERNION = 7,
  OCTONION = 8,
  APV = 9,
  SYMTAB = 10,
  HANDLE = 11,
  GEOPOSITION = 12,
  EPHEMERIS = 13,
};

// Flags of a cell's `type_details`.
enum typedetails : uint32_t {
  END = 0,
  ISVARIABLE = 0x1,
  ISLOCAL = 0x2,
  ISADDRESS = 0x4,
  ISFUNCTION = 0x8,
  ISOPERATOR = 0x10,
  // One bit, two meanings that never meet: INOUT on instruction cells and
  // function headers (the body reads or writes), ISSET on values given an
  // empty shape. No value is ever tested for it.
  INOUT = 0x20,
  ISSET = 0x20,
  COMPLEXED = 0x40,
  STRUCTURED = 0x80,
  HASASCII = 0x100,
  HASUNICODE = 0x200,
  HASINTEGER = 0x400,
  HASREAL = 0x800,
  HASCOMPLEX = 0x1000,
  HASQUATERNION = 0x2000,
  HASOCTONION = 0x4000,
  HASFUNCTION = 0x8000,
  ISSCALAR = 0x10000,
  ISONEELEMENT = 0x20000,
  ISVECTOR = 0x40000,
  ISARRAY = 0x80000,
  ISSTRUCTURE = 0x100000,
  ISEMPTY = 0x200000,
  HASFILE = 0x400000,
  ISPROBABLE = 0x800000,
  SAMERANK = 0x1000000,
  LEFTSCALAR = 0x2000000,
  RIGHTSCALAR = 0x4000000,
  CONDITIONAL = 0x10000000,
  YES = 0x20000000,
  NO = 0,
  GLOBAL = 0x40000000,
  GLOBALCHANGE = 0x80000000,
};

// Flags of a record's `subtype`.
enum subtype : uint16_t {
  GENERIC_ = 0,
  BOOLEAN_ = 1,
  LOGICAL_ = 2,
  BINARY_ = 4,
  NUMBER_ = 8,
  CARTESIAN_ = 16,
  SPHERICAL_ = 32,
  POLAR_ = 64,
  DAVENPORT_ = 128,
  DATE_ = 256,
  JULIANDATE_ = 512,
  OPERATION_ = 4096,
  UNCERTAIN_ = 32768,
};

// Flags of a record's `subdetail`.
enum subdetail : uint16_t {
  MUTABLE = 0,
  PROBABLE_ = 1,
  DEG_ = 32,
  _r_ = 256,
  NAMED = 16384,
  FIXED = 32768,
};

// Cell kinds: the negative values of `rank`.
enum ranks : int32_t {
  LOCAL_VARIABLE = -9,
  LOCAL_ADDRESS = -8,
  ADDRESS = -7,
  OPERATOR = -6,
  FUNCTION = -5,
  VARIABLE = -4,
  LABEL = -3,
  UNUSED = -2,
  INVALID = -1,
  SCALAR = 0,
  VECTOR = 1,
  ARRAY = 1,
};

// The capacities the instruction set fixes: the cells of a context's value
// stack (cell 0 is the empty stack's base, so one value fewer fits), of a
// top-level instruction array or a function body, and the contexts.
enum { MAXSTACK = 16584, MAXINSTRUCTIONS = 1024, MAXCONTEXTS = 2 };

// A cell counts its elements in 32 bits: no value holds more than this.
constexpr uint32_t MOST_ELEMENTS = UINT32_MAX;

// Values nest at most this deep: the walkers, printers and element loops
// recurse once per level.
constexpr int16_t MAX_DEPTH = 255;

struct pointer {
  int32_t rank;
  uint32_t type_details;
  // Values: the shape block. Name, OPERATOR and comment cells: the counted
  // text of the word (see cell_text).
  data *shape_pointer;
  union {
    struct {
      int16_t depth;
      // Values holding nested elements or files: the levels a walk of the
      // value goes down, which `depth` does not count for an atom (see
      // levels_of in records.h).
      int16_t levels;
    };
    struct {
      int16_t arguments;
      uint16_t locals;
    } function;
    struct {
      uint16_t verb;
      uint16_t adverb;
    } operator_;
  } element;
  uint32_t elements;
  union {
    struct {
      uint32_t first, last;
    } Processor_Domain;
    data *ConTinue;    // FUNCTION cells: the saved continuation block
    symtabs *ConText;  // name cells, FUNCTIONEND: the scope
  } Named_Union;
  void *data_pointer;
};

// Empties a cell, as `*p = pointer{}` does, in a few wide stores.
inline void clear_cell(pointer *p) { std::memset(static_cast<void *>(p), 0, sizeof *p); }

// Every record but the whole cell starts with this head, so the head and
// `name_pointer` of the named kinds form a common initial sequence.
struct ascii {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
  uint8_t character;
};
struct unicode {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
  uint16_t character;
};
struct integr {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
  int64_t number;
};
struct real {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
  double number;
};
struct binaryreal {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
  uint64_t number;
};
struct complex {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
  complex_number number;
};
struct quaternion {
  uint32_t type;
  uint16_t subtype, subdetail;
  quaternion_number number;  // in the name's place: a quaternion has no name
};
struct subarray {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;  // OCTONION: may hold a counted block
  void *pointer;       // SUBARRAY: block of one cell; OCTONION: block of one octonion
};
struct continuation {
  uint32_t type;
  uint16_t subtype, subdetail;
  void *stack, *pc;
  uint32_t pcpoint, sppoint, framepoint, subframepoint;
};
struct a_file {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
  FILE *pointer;
  char *scanformat;
  void *substructure;  // block of one cell, or none
};
struct filler {
  uint32_t type;
  uint16_t subtype, subdetail;
  char *name_pointer;
};

union data {
  pointer Function;
  ascii Ascii;
  unicode Unicode;
  integr Integer;
  binaryreal BinaryReal;
  real Real;
  complex Complex;
  quaternion Quaternion;
  subarray Subarray;
  continuation Continuation;
  a_file File;
  filler Filler;
};

static_assert(sizeof(pointer) == 40, "a cell is five words");
static_assert(sizeof(data) == sizeof(pointer), "a record holds a whole cell");

// A record's kind, read without type-punning: negative means an embedded
// cell of that rank.
inline int32_t record_type(const data *d) {
  int32_t t;
  std::memcpy(&t, d, sizeof t);
  return t;
}

// The text held by name, OPERATOR and comment cells.
inline char *cell_text(const pointer *p) {
  return reinterpret_cast<char *>(p->shape_pointer);
}

// 2^63: a real converts to an integer only below it in magnitude.
constexpr double TWO_63 = 9223372036854775808.0;
// Pi, the double 0x400921FB54442D18 that #PI names.
constexpr double PI = 3.141592653589793;
// e, the base of the natural logarithms, as #E holds it.
constexpr double EULER_E = 2.718281828459045;

// The HAS flags of the seven element kinds that count towards COMPLEXED.
constexpr uint32_t KIND_FLAGS = HASASCII | HASUNICODE | HASINTEGER | HASREAL |
                                HASCOMPLEX | HASQUATERNION | HASOCTONION;

// The shape group of a value's flags.
constexpr uint32_t SHAPE_FLAGS =
    ISSCALAR | ISONEELEMENT | ISVECTOR | ISARRAY | ISSTRUCTURE | ISEMPTY;
// The shape flags that a new shape decides: ISSTRUCTURE goes with the
// nested elements, not the shape.
constexpr uint32_t AXIS_FLAGS = SHAPE_FLAGS & ~uint32_t{ISSTRUCTURE};
// Every HAS flag a value's records set.
constexpr uint32_t HAS = KIND_FLAGS | HASFILE;
// The flags that tell what a value's elements are.
constexpr uint32_t ELEMENT_FLAGS = KIND_FLAGS | HASFILE | STRUCTURED | COMPLEXED;
// The kinds of the numbers.
constexpr uint32_t NUMERIC_KINDS = HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION;
// A value of one element, whatever its rank.
constexpr uint32_t ONE_ELEMENT = ISSCALAR | ISONEELEMENT;

// The result flags rule: COMPLEXED when two or more kinds are held by a
// value of more than one element.
inline uint32_t result_flags(uint32_t details, uint32_t elements) {
  uint32_t kinds = details & HAS;
  if (elements > 1 && (kinds & (kinds - 1)) != 0) return details | COMPLEXED;
  return details;
}
