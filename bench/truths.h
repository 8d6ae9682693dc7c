// The operands of the logic benchmarks: vectors of truths, either
// integers marked _BOOLEAN_, 0 and 1, or reals graded in [0, 1] with some
// beyond.
#pragma once

#include <cstdint>

#include "foundation/blocks.h"
#include "foundation/elements.h"

enum class kind { booleans, graded };

// A vector of n booleans or graded reals, held once; `shift` makes the
// right operand differ from the left.
inline pointer truths(int64_t n, kind k, int64_t shift) {
  pointer p{};
  p.rank = VECTOR;
  p.elements = static_cast<uint32_t>(n);
  p.element.depth = 1;
  p.type_details = ISVECTOR | (k == kind::graded ? HASREAL : HASINTEGER);
  p.shape_pointer = allocate_records(1);
  p.shape_pointer->Integer.type = INTEGER;
  p.shape_pointer->Integer.number = n;
  data *d = allocate_records(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    int64_t j = i + shift;
    if (k == kind::graded) {
      d[i].Real.type = REAL;
      d[i].Real.subtype = LOGICAL_;
      d[i].Real.number = static_cast<double>((j * 7) % 11) / 8.0 - 0.1;
    } else {
      d[i].Integer.type = INTEGER;
      d[i].Integer.subtype = BOOLEAN_;
      d[i].Integer.number = j % 3 == 0 ? 0 : 1;
    }
  }
  p.data_pointer = d;
  return p;
}

// The same truths as NumPy's a and b (b shifted by one) of n elements:
// bool or float64.
inline const char *numpy_truths(kind k) {
  return k == kind::graded ? "a = (np.arange(n) * 7 % 11) / 8.0 - 0.1\n"
                             "b = ((np.arange(n) + 1) * 7 % 11) / 8.0 - 0.1\n"
                           : "a = np.arange(n) % 3 != 0; b = (np.arange(n) + 1) % 3 != 0\n";
}
