// Values of given records and axes for the array instruction tests, and a
// text of a value that tells every element's kind: 3 an integer, 3r a real,
// 2i3 a complex number, 1i2j3k4 a quaternion, o(1 2 .. 8) an octonion, 'a'
// a character, (..) a nested value; an array's axes come first as [3 2].
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "running_support.h"
#include "support.h"

namespace arrays {

// A value of the records with the axes given ({-1}: a vector of them, {}:
// a scalar), flagged as the loader flags it.
inline pointer value(std::vector<data> records, std::vector<int64_t> axes = {-1}) {
  if (axes.size() == 1 && axes[0] == -1) axes = {static_cast<int64_t>(records.size())};
  pointer p{};
  p.rank = static_cast<int32_t>(axes.size());
  p.elements = static_cast<uint32_t>(records.size());
  uint32_t flags = 0;
  int16_t depth = 0;
  for (const data &d : records) {
    flags |= element_record::kind_flag(d);
    if (record_type(&d) == SUBARRAY) {
      int16_t inner = static_cast<const pointer *>(d.Subarray.pointer)->element.depth;
      if (inner > depth) depth = inner;
    }
  }
  if (p.rank == 0) {
    flags |= ISSCALAR;
  } else {
    flags |= p.rank == 1 ? ISVECTOR : ISARRAY;
    if (records.empty()) flags |= ISEMPTY;
    if (records.size() == 1) flags |= ISONEELEMENT;
    p.element.depth = static_cast<int16_t>(depth + 1);
    p.shape_pointer = allocate_records(axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i)
      p.shape_pointer[i] = element_record::integer(axes[i], GENERIC_);
  }
  uint32_t kinds = flags & KIND_FLAGS;
  if (p.elements > 1 && ((kinds & (kinds - 1)) != 0 || ((flags & STRUCTURED) && kinds != 0)))
    flags |= COMPLEXED;
  p.type_details = flags;
  p.Named_Union.Processor_Domain = {0, p.elements > 0 ? p.elements - 1 : 0};
  if (!records.empty()) {
    data *d = allocate_records(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) d[i] = records[i];
    p.data_pointer = d;
  }
  return p;
}

inline std::string number(double x) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", x);
  return b;
}

inline std::string show(const pointer &p);

inline std::string element(const data &d) {
  switch (record_type(&d)) {
    case INTEGER: return std::to_string(d.Integer.number);
    case REAL: return number(d.Real.number) + "r";
    case COMPLEX: return number(d.Complex.number.real) + "i" + number(d.Complex.number.imaginary);
    case QUATERNION: {
      const quaternion_number &q = d.Quaternion.number;
      return number(q.real) + "i" + number(q.i) + "j" + number(q.j) + "k" + number(q.k);
    }
    case OCTONION: {
      std::string s = "o(";
      const auto *o = static_cast<const double *>(d.Subarray.pointer);
      for (int k = 0; k < 8; ++k) s += (k ? " " : "") + number(o[k]);
      return s + ")";
    }
    case ASCII: return std::string("'") + static_cast<char>(d.Ascii.character) + "'";
    case SUBARRAY: return show(*static_cast<const pointer *>(d.Subarray.pointer));
    default: return "?";
  }
}

inline std::string show(const pointer &p) {
  const data *d = static_cast<const data *>(p.data_pointer);
  if (p.rank == SCALAR) return d != nullptr ? element(*d) : "?";
  std::string s;
  if (p.rank >= 2) {
    s = "[";
    for (int32_t k = 0; k < p.rank; ++k)
      s += (k ? " " : "") + std::to_string(p.shape_pointer[k].Integer.number);
    s += "]";
  }
  s += "(";
  for (uint32_t i = 0; i < p.elements; ++i) s += (i ? " " : "") + element(d[i]);
  return s + ")";
}

inline const data *records_of(const pointer &p) { return static_cast<const data *>(p.data_pointer); }

// Units run at level 1 on the test's stack, and values pushed there.
class Arrays : public Running {
 protected:
  void run_text(const std::string &text, int64_t allocations = -1) {
    run_at(text, 1, allocations);
  }
  void push(pointer v) { *++top_ = v; }
  pointer &top() { return *top_; }
  pointer &at(int64_t i) { return stack_[static_cast<std::size_t>(i)]; }
  int64_t depth() const { return top_ - &stack_[0]; }
  // The first line of the last report, or "".
  std::string first_error() const {
    std::size_t start = err.find_first_not_of('\n');
    if (start == std::string::npos) return "";
    return err.substr(start, err.find('\n', start) - start);
  }
};

}  // namespace arrays
