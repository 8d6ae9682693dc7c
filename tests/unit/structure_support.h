// Runs units that build and take arrays apart, and writes the values they
// leave in a short form of their own: a scalar as its element, a vector in
// parentheses, an array with its shape after it ("(1 2 3 4)[2 2]"), a
// character as 'c', a hypercomplex number as its components joined by `:`.
#pragma once

#include <string>

#include "foundation/tokens.h"
#include "running_support.h"

class Arrays : public Running {
 protected:
  // A word at the very end of a text needs a blank after it.
  void run_text(const std::string &text, int64_t allocations = -1) {
    run_at(text + " ", 1, allocations);
  }

  static std::string number(double x) {
    std::string s = std::to_string(x);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  static std::string element(const data &d) {
    switch (record_type(&d)) {
      case INTEGER: return std::to_string(d.Integer.number);
      case REAL: return number(d.Real.number);
      case ASCII: return std::string("'") + static_cast<char>(d.Ascii.character) + "'";
      case COMPLEX: return number(d.Complex.number.real) + ":" + number(d.Complex.number.imaginary);
      case QUATERNION: {
        const quaternion_number &q = d.Quaternion.number;
        return number(q.real) + ":" + number(q.i) + ":" + number(q.j) + ":" + number(q.k);
      }
      case OCTONION: {
        const auto *o = static_cast<const double *>(d.Subarray.pointer);
        std::string s = number(o[0]);
        for (int k = 1; k < 8; ++k) s += ":" + number(o[k]);
        return s;
      }
      case SUBARRAY: return show(*static_cast<const pointer *>(d.Subarray.pointer));
      case HANDLE: return "file";
      default: return "?";
    }
  }
  static std::string show(const pointer &p) {
    if (p.rank < 0) return "cell";
    const data *d = static_cast<const data *>(p.data_pointer);
    if (p.rank == SCALAR) return d != nullptr ? element(*d) : "?";
    std::string s = "(";
    for (uint32_t i = 0; d != nullptr && i < p.elements; ++i) s += (i ? " " : "") + element(d[i]);
    s += ")";
    if (p.rank >= 2) {
      s += "[";
      for (int32_t k = 0; k < p.rank; ++k)
        s += (k ? " " : "") + std::to_string(p.shape_pointer[k].Integer.number);
      s += "]";
    }
    return s;
  }
  std::string picture() const { return picture_of(show); }
  std::string top() const { return top_ > &stack_[0] ? show(*top_) : ""; }

  // The number of the first message a unit reported, or 0.
  int reported() const {
    if (err.size() < 2 || err[0] != '\n') return 0;
    return std::atoi(err.c_str() + 1);
  }
};
