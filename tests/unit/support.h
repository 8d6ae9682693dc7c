// Builders of small values for the unit tests, a fixture that fails a test
// that leaves blocks behind, and a fault that the sanitizers let through.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/streams.h"
#include "foundation/values.h"

// TAMRIN_ASAN is set in a build under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define TAMRIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMRIN_ASAN 1
#endif
#endif

// A fault's jump to the innermost recovery point, as the fault handler
// makes it, sent on a signal that the sanitizers leave alone (they own
// SIGSEGV): `std::signal(FAULT, fault_jump)`, and the seam's
// sys::signal_at_call_after(..., FAULT) faults just before a file call.
inline constexpr int FAULT = SIGURG;
inline void fault_jump(int) {
  error_jump->value = -1000 - SIGSEGV;
  siglongjmp(error_jump->jump, 1);
}

// Element records to build values of. The defaults are the subtypes the
// loader gives numbers; a test of records with none passes GENERIC_.
namespace element_record {

inline data integer(int64_t n, uint16_t subtype = NUMBER_, uint16_t subdetail = 0) {
  data d{};
  d.Integer.type = INTEGER;
  d.Integer.subtype = subtype;
  d.Integer.subdetail = subdetail;
  d.Integer.number = n;
  return d;
}

inline data real(double x, uint16_t subtype = NUMBER_, uint16_t subdetail = 0) {
  data d{};
  d.Real.type = REAL;
  d.Real.subtype = subtype;
  d.Real.subdetail = subdetail;
  d.Real.number = x;
  return d;
}

inline data ascii(uint8_t c, uint16_t subtype = GENERIC_, uint16_t subdetail = 0) {
  data d{};
  d.Ascii.type = ASCII;
  d.Ascii.subtype = subtype;
  d.Ascii.subdetail = subdetail;
  d.Ascii.character = c;
  return d;
}

inline data unicode(uint16_t c) {
  data d{};
  d.Unicode.type = UNI_CODE;
  d.Unicode.character = c;
  return d;
}

inline data complex(double re, double im, uint16_t subtype = CARTESIAN_,
                    uint16_t subdetail = 0) {
  data d{};
  d.Complex.type = COMPLEX;
  d.Complex.subtype = subtype;
  d.Complex.subdetail = subdetail;
  d.Complex.number = {re, im};
  return d;
}

inline data quaternion(double r, double i, double j, double k, uint16_t subtype = CARTESIAN_,
                       uint16_t subdetail = 0) {
  data d{};
  d.Quaternion.type = QUATERNION;
  d.Quaternion.subtype = subtype;
  d.Quaternion.subdetail = subdetail;
  d.Quaternion.number = {r, i, j, k};
  return d;
}

// An octonion of the leading components given, the rest 0, in a block of
// its own.
inline data octonion(std::initializer_list<double> parts, uint16_t subtype = CARTESIAN_,
                     uint16_t subdetail = 0) {
  data d{};
  d.Subarray.type = OCTONION;
  d.Subarray.subtype = subtype;
  d.Subarray.subdetail = subdetail;
  auto *o = static_cast<double *>(allocate_block(sizeof(::octonion)));
  std::copy(parts.begin(), parts.end(), o);
  d.Subarray.pointer = o;
  return d;
}

// A record holding member, moved into a block of its own.
inline data nested(pointer member) {
  data d{};
  d.Subarray.type = SUBARRAY;
  pointer *box = allocate_cells(1);
  *box = member;
  d.Subarray.pointer = box;
  return d;
}

// A file element of no stream: a kind that is no number.
inline data file() {
  data d{};
  d.File.type = HANDLE;
  return d;
}

// The flag of the record's kind in a value that holds it, as the loader
// sets it: a nested record also makes its value ISSTRUCTURE.
inline uint32_t kind_flag(const data &d) {
  int32_t t = record_type(&d);
  return ::kind_flag(static_cast<uint32_t>(t)) | (t == SUBARRAY ? uint32_t{ISSTRUCTURE} : 0u);
}

// The record again, an octonion's components in a block of its own.
inline data copy(const data &d) {
  data c = d;
  if (record_type(&d) == OCTONION) {
    auto *o = static_cast<::octonion *>(allocate_block(sizeof(::octonion)));
    *o = *static_cast<const ::octonion *>(d.Subarray.pointer);
    c.Subarray.pointer = o;
  }
  return c;
}

// Drops what a record holds that no value took over.
inline void release(data &d) { dereferencedataelems(&d, 1); }

}  // namespace element_record

// The same records by the letter of their kind, for tables that hold many:
// I an integer, R a real, A a character, U a UNI_CODE one, C a complex
// number, Q a quaternion, O an octonion, N a nested value.
namespace element_letters {

inline data I(int64_t n, uint16_t subtype = NUMBER_, uint16_t subdetail = 0) {
  return element_record::integer(n, subtype, subdetail);
}
inline data R(double x, uint16_t subtype = NUMBER_, uint16_t subdetail = 0) {
  return element_record::real(x, subtype, subdetail);
}
inline data A(uint8_t c, uint16_t subtype = GENERIC_, uint16_t subdetail = 0) {
  return element_record::ascii(c, subtype, subdetail);
}
inline data U(uint16_t c) { return element_record::unicode(c); }
inline data C(double re, double im, uint16_t subtype = CARTESIAN_, uint16_t subdetail = 0) {
  return element_record::complex(re, im, subtype, subdetail);
}
inline data Q(double r, double i, double j, double k, uint16_t subtype = CARTESIAN_,
              uint16_t subdetail = 0) {
  return element_record::quaternion(r, i, j, k, subtype, subdetail);
}
inline data O(std::initializer_list<double> parts, uint16_t subtype = CARTESIAN_,
              uint16_t subdetail = 0) {
  return element_record::octonion(parts, subtype, subdetail);
}
inline data N(pointer member) { return element_record::nested(member); }

}  // namespace element_letters

// Each test starts with no mapping kept from the tests before it.
class Counted : public testing::Test {
 protected:
  void SetUp() override {
    give_back_kept();
    before_ = live_blocks();
  }
  void TearDown() override {
    fail_allocation_after(-1);
    EXPECT_EQ(live_blocks(), before_) << "blocks left behind";
  }

 private:
  int64_t before_ = 0;
};

// The bound of the mappings kept for reuse, set for the holder's scope (0
// keeps none).
struct kept_bound {
  std::size_t before;
  explicit kept_bound(std::size_t bytes) : before(keep_mappings(bytes)) {}
  ~kept_bound() { keep_mappings(before); }
  kept_bound(const kept_bound &) = delete;
  kept_bound &operator=(const kept_bound &) = delete;
};

// The bytes this process holds in memory.
inline std::size_t resident_bytes() {
  long size = 0, resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
  std::fclose(statm);
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A shape block as the instructions make theirs, GENERIC_.
inline data *shape_of(std::initializer_list<int64_t> axes) {
  return make_shape(axes.begin(), static_cast<uint32_t>(axes.size()), GENERIC_);
}

inline pointer integer_scalar(int64_t n) { return make_scalar(element_record::integer(n, GENERIC_)); }

inline pointer integer_vector(std::vector<int64_t> v) {
  pointer p{};
  p.rank = VECTOR;
  p.type_details = ISVECTOR | HASINTEGER | (v.empty() ? uint32_t{ISEMPTY} : 0u) |
                   (v.size() == 1 ? uint32_t{ISONEELEMENT} : 0u);
  p.elements = static_cast<uint32_t>(v.size());
  p.element.depth = 1;
  p.shape_pointer = shape_of({static_cast<int64_t>(v.size())});
  data *d = allocate_records(v.empty() ? 1 : v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    d[i].Integer.type = INTEGER;
    d[i].Integer.number = v[i];
  }
  p.data_pointer = d;
  return p;
}

inline pointer char_vector(std::string_view text) {
  std::size_t n = text.size();
  pointer p{};
  p.rank = VECTOR;
  p.type_details = ISVECTOR | HASASCII | (n == 0 ? uint32_t{ISEMPTY} : 0u);
  p.elements = static_cast<uint32_t>(n);
  p.element.depth = 1;
  p.shape_pointer = shape_of({static_cast<int64_t>(n)});
  data *d = allocate_records(n == 0 ? 1 : n);
  for (std::size_t i = 0; i < n; ++i) {
    d[i].Ascii.type = ASCII;
    d[i].Ascii.character = static_cast<uint8_t>(text[i]);
  }
  p.data_pointer = d;
  return p;
}

// A vector whose elements are the given values, each moved into a block of
// its own.
inline pointer nested_vector(std::vector<pointer> members) {
  pointer p{};
  p.rank = VECTOR;
  p.type_details = ISVECTOR | STRUCTURED | ISSTRUCTURE;
  p.elements = static_cast<uint32_t>(members.size());
  p.shape_pointer = shape_of({static_cast<int64_t>(members.size())});
  data *d = allocate_records(members.size());
  int16_t depth = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    pointer *box = allocate_cells(1);
    *box = members[i];
    if (box->element.depth > depth) depth = box->element.depth;
    d[i].Subarray.type = SUBARRAY;
    d[i].Subarray.pointer = box;
  }
  p.element.depth = static_cast<int16_t>(depth + 1);
  p.data_pointer = d;
  return p;
}

inline pointer octonion_scalar(double first) {
  data d{};
  d.Subarray.type = OCTONION;
  octonion *o = static_cast<octonion *>(allocate_block(sizeof(octonion)));
  o->real = first;
  d.Subarray.pointer = o;
  return make_scalar(d);
}

// A file value on `stream` holding `name`, a block that every copy of the
// record shares; the stream is not counted as open.
inline pointer file_value(FILE *stream, char *name) {
  data d{};
  d.File.type = HANDLE;
  d.File.name_pointer = name;
  d.File.pointer = stream;
  pointer file = make_scalar(d);
  file.type_details |= record_flag(d);
  return file;
}

// A file value on an open stream as OPEN leaves it: the stream counts as
// open, so that the last holder closes it.
inline pointer file_on(FILE *stream, char *name) {
  pointer file = file_value(stream, name);
  stream_opened(static_cast<data *>(file.data_pointer)->File);
  return file;
}
