// The fixture of the array instruction tests: units run at level 1 on the
// test's stack, values of given records and axes, and the text of a value
// in one of two notations that tell every element's kind.
//
// `show` marks each kind: 3 an integer, 3r a real, 2i3 a complex number,
// 1i2j3k4 a quaternion, o(1 2 .. 8) an octonion, 'a' a character, (..) a
// nested value, an array's axes first as [3 2](..). `plain` writes numbers
// bare and joins the components of a hypercomplex one with `:`, an array's
// axes after it as (..)[3 2]; a file is `file` and a cell that is no value
// `cell` in both.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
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

inline const data *records_of(const pointer &p) { return static_cast<const data *>(p.data_pointer); }

// The two notations, as `show` and `plain` write them.
enum class notation { marked, plain };

inline std::string number(double x, notation n) {
  if (n == notation::marked) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", x);
    return b;
  }
  std::string s = std::to_string(x);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

inline std::string text_of(const pointer &p, notation n);

// The components c[0 .. count - 1], each after its separator.
inline std::string components(const double *c, int count, const char *const *separators,
                              notation n) {
  std::string s = number(c[0], n);
  for (int k = 1; k < count; ++k) s += separators[k - 1] + number(c[k], n);
  return s;
}

inline std::string element(const data &d, notation n) {
  static const char *const marks[] = {"i", "j", "k"};
  static const char *const blanks[] = {" ", " ", " ", " ", " ", " ", " "};
  static const char *const colons[] = {":", ":", ":", ":", ":", ":", ":"};
  const bool marked = n == notation::marked;
  switch (record_type(&d)) {
    case INTEGER: return std::to_string(d.Integer.number);
    case REAL: return number(d.Real.number, n) + (marked ? "r" : "");
    case COMPLEX: {
      const double c[] = {d.Complex.number.real, d.Complex.number.imaginary};
      return components(c, 2, marked ? marks : colons, n);
    }
    case QUATERNION: {
      const quaternion_number &q = d.Quaternion.number;
      const double c[] = {q.real, q.i, q.j, q.k};
      return components(c, 4, marked ? marks : colons, n);
    }
    case OCTONION: {
      const auto *o = static_cast<const double *>(d.Subarray.pointer);
      if (!marked) return components(o, 8, colons, n);
      return "o(" + components(o, 8, blanks, n) + ")";
    }
    case ASCII: return std::string("'") + static_cast<char>(d.Ascii.character) + "'";
    case SUBARRAY: return text_of(*static_cast<const pointer *>(d.Subarray.pointer), n);
    case HANDLE: return "file";
    default: return "?";
  }
}

inline std::string text_of(const pointer &p, notation n) {
  if (p.rank < 0) return "cell";
  const data *d = records_of(p);
  if (p.rank == SCALAR) return d != nullptr ? element(*d, n) : "?";
  std::string axes;
  if (p.rank >= 2) {
    axes = "[";
    for (int32_t k = 0; k < p.rank; ++k)
      axes += (k ? " " : "") + std::to_string(p.shape_pointer[k].Integer.number);
    axes += "]";
  }
  std::string s = "(";
  for (uint32_t i = 0; d != nullptr && i < p.elements; ++i) s += (i ? " " : "") + element(d[i], n);
  s += ")";
  return n == notation::marked ? axes + s : s + axes;
}

inline std::string show(const pointer &p) { return text_of(p, notation::marked); }
inline std::string plain(const pointer &p) { return text_of(p, notation::plain); }

class Arrays : public Running {
 protected:
  // A word at the very end of a text needs a blank after it.
  void run_text(const std::string &text, int64_t allocations = -1) override {
    run_at(text + " ", 1, allocations);
  }
  pointer &top() { return *top_; }
  pointer &at(int64_t i) { return stack_[static_cast<std::size_t>(i)]; }
  int64_t depth() const { return top_ - &stack_[0]; }
  // The stack bottom-up in the plain notation.
  std::string picture() const override { return picture_of(plain); }
  // The first line of the last report, or "".
  std::string first_error() const {
    std::size_t start = err.find_first_not_of('\n');
    if (start == std::string::npos) return "";
    return err.substr(start, err.find('\n', start) - start);
  }
  // The number of the first message a unit reported, or 0.
  int reported() const {
    if (err.size() < 2 || err[0] != '\n') return 0;
    return std::atoi(err.c_str() + 1);
  }

  // A unit that makes the operands, an instruction, and what it leaves
  // when none of its allocations fails.
  struct allocation_case {
    const char *setup, *instruction, *result;
  };
  // What a failed allocation must leave, looked at after error 27 of the
  // instruction with its k-th allocation failing.
  using failure_check = std::function<void(const allocation_case &, int64_t k)>;
  // Runs each instruction with its first, second, ... allocation failing
  // (up to `tries`) until it runs through, its result then as the case
  // says; each failure leaves the stack as the setup left it, or as
  // `check` wants it; at least one allocation fails.
  void expect_failed_allocations(std::span<const allocation_case> cases, int64_t tries,
                                 const failure_check &check = {}) {
    for (const allocation_case &c : cases) {
      int failures = 0;
      for (int64_t k = 0; k < tries; ++k) {
        run_text(c.setup);
        const std::string before = picture();
        run_text(std::string(c.instruction) + " .", k);
        if (reported() != 27) {
          EXPECT_EQ(picture(), c.result) << c.instruction << " " << k;
          break;
        }
        ++failures;
        if (check) {
          check(c, k);
        } else {
          EXPECT_EQ(picture(), before) << c.setup << " " << c.instruction << " " << k;
        }
        A_Problem = 0;
        clear_stack();
      }
      EXPECT_GE(failures, 1) << c.setup << " " << c.instruction;
      clear_stack();
    }
  }
};

}  // namespace arrays
