// MASK: the windows are built off the stack, one at a time, and run in the
// one slot M stood in. Simple products are formed here; nested ones, and
// the hypercomplex pairs without a product of their own here, go through
// MULTIPLY's handler, so that they are MULTIPLY's products wherever
// MULTIPLY stands.
#include "arrays/mask.h"

#include <cstring>
#include <utility>
#include <vector>

#include "arrays/each.h"
#include "foundation/blocks.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/tokens.h"
#include "foundation/products.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "scalar/dyadic.h"

namespace masking {

namespace {

constexpr uint8_t BLANK = ' ';

// The components of a numeric element, cartesian: a polar element is
// turned cartesian first, since its products are written without a form.
int cartesian_parts(const data &d, double *c) {
  int n = components(d, c);
  if (d.Filler.subtype != POLAR_) return n;
  if (n == 2) {
    complex_number z{c[0], c[1]};
    add_flops(cartesiancomplex(&z, &z));
    c[0] = z.real, c[1] = z.imaginary;
  } else if (n == 4) {
    quaternion_number q{c[0], c[1], c[2], c[3]};
    add_flops(cartesianquat(&q, &q));
    c[0] = q.real, c[1] = q.i, c[2] = q.j, c[3] = q.k;
  } else if (n == 8) {
    octonion o{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    add_flops(cartesianocto(&o, &o));
    const double parts[8] = {o.real, o.i, o.j, o.k, o.l, o.m, o.n, o.o};
    std::memcpy(c, parts, sizeof parts);
  }
  return n;
}

void put_integer(data &out, int64_t n) {
  out.Integer.type = INTEGER;
  out.Integer.number = n;
}
void put_real(data &out, double x) {
  out.Real.type = REAL;
  out.Real.number = x;
}
void put_character(data &out, uint8_t c) {
  out.Ascii.type = ASCII;
  out.Ascii.character = c;
}
// n components (2, 4 or 8) as a complex number, a quaternion or an
// octonion in a block of its own.
void put_components(data &out, const double *c, int n) {
  if (n == 2) {
    out.Complex.type = COMPLEX;
    out.Complex.number = {c[0], c[1]};
  } else if (n == 4) {
    out.Quaternion.type = QUATERNION;
    out.Quaternion.number = {c[0], c[1], c[2], c[3]};
  } else {
    auto *o = static_cast<octonion *>(allocate_block(sizeof(octonion)));
    *o = octonion{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    out.Subarray.type = OCTONION;
    out.Subarray.pointer = o;
  }
}

// Each of the n components times x; all zero when the weight is zero.
void scaled(data &out, const double *c, int n, double x, bool zero) {
  double r[8] = {};
  if (!zero)
    for (int k = 0; k < n; ++k) r[k] = c[k] * x;
  put_components(out, r, n);
}

// The product d·m of two quaternions, d the left factor.
void hamilton(const double *d, const double *m, double *r) { products::product<4, 4>(d, m, r); }

// Mask a + bi times data c + ei: zero for a zero weight, else MULTIPLY's
// complex product.
void complex_product(double a, double b, double c, double e, double *r) {
  if (a == 0 && b == 0) r[0] = r[1] = 0;
  else products::complex_product(a, b, c, e, r);
}

bool above_half(double x) { return x > 0.5; }  // NaN and negatives are not

}  // namespace

weighed weigh(const data &m, const data &d, data &out) {
  const int32_t tm = record_type(&m), td = record_type(&d);
  out = data{};
  if (tm == SUBARRAY || td == SUBARRAY) {
    if (tm == UNI_CODE || td == UNI_CODE) return weighed::refused;
    if (tm == SUBARRAY && (numeric(static_cast<uint32_t>(td)) || td == ASCII || td == SUBARRAY))
      return weighed::through_multiply;
    if (td == SUBARRAY && numeric(static_cast<uint32_t>(tm))) return weighed::through_multiply;
    return weighed::refused;
  }
  const bool m_number = tm == INTEGER || tm == REAL;
  const bool d_number = td == INTEGER || td == REAL;
  const bool d_hyper = td == COMPLEX || td == QUATERNION || td == OCTONION;

  if (m_number) {
    const double x = dyadic::number_of(m);
    const bool zero = x == 0;
    if (td == INTEGER && tm == INTEGER) {
      if (zero) put_integer(out, 0);
      else  // wraps on overflow, as the element operation does
        put_integer(out, static_cast<int64_t>(static_cast<uint64_t>(m.Integer.number) *
                                              static_cast<uint64_t>(d.Integer.number)));
      return weighed::done;
    }
    if (d_number) {
      put_real(out, zero ? 0.0 : x * dyadic::number_of(d));
      return weighed::done;
    }
    if (td == ASCII) {
      bool kept = tm == INTEGER ? m.Integer.number != 0 : above_half(x);
      put_character(out, kept ? d.Ascii.character : BLANK);
      return weighed::done;
    }
    if (d_hyper) {
      double c[8];
      int n = cartesian_parts(d, c);
      scaled(out, c, n, x, zero);
      return weighed::done;
    }
    return weighed::refused;
  }

  if (tm == ASCII) {
    if (td == INTEGER) {
      put_character(out, d.Integer.number != 0 ? m.Ascii.character : BLANK);
    } else if (td == REAL) {
      put_character(out, above_half(d.Real.number) ? m.Ascii.character : BLANK);
    } else if (td == ASCII) {
      put_character(out, m.Ascii.character > 32 ? d.Ascii.character : BLANK);
    } else {
      return weighed::refused;
    }
    return weighed::done;
  }

  if (tm == COMPLEX || tm == QUATERNION || tm == OCTONION) {
    double w[8];
    const int nm = cartesian_parts(m, w);
    if (d_number) {
      const double x = dyadic::number_of(d);
      // A complex weight of zero gives zero; the others are scaled as
      // they stand.
      bool zero = tm == COMPLEX && w[0] == 0 && w[1] == 0;
      scaled(out, w, nm, x, zero);
      return weighed::done;
    }
    if (tm == OCTONION || !d_hyper || td == OCTONION) {
      return tm != OCTONION && td == OCTONION ? weighed::through_multiply : weighed::refused;
    }
    double c[8] = {};
    const int nd = cartesian_parts(d, c);
    double r[8] = {};
    if (tm == COMPLEX && nd == 2) {
      complex_product(w[0], w[1], c[0], c[1], r);
      put_components(out, r, 2);
      return weighed::done;
    }
    if (tm == COMPLEX && w[0] == 0 && w[1] == 0) {
      put_components(out, r, 4);
      return weighed::done;
    }
    // Quaternion products: a complex factor is the quaternion (a, b, 0, 0).
    double q[4] = {w[0], w[1], nm == 4 ? w[2] : 0, nm == 4 ? w[3] : 0};
    hamilton(c, q, r);
    put_components(out, r, 4);
    return weighed::done;
  }
  return weighed::refused;
}

}  // namespace masking

namespace {

using masking::weighed;

// The instruction cell MULTIPLY's handler runs under: its slice, should it
// go parallel, is MULTIPLY's, and its messages name MULTIPLY.
pointer *multiply_cell() {
  static pointer cell = [] {
    pointer c{};
    c.rank = OPERATOR;
    c.element.operator_.verb = MULTIPLY;
    char *text = stringdup("MULTIPLY");
    make_permanent(text);
    c.shape_pointer = reinterpret_cast<data *>(text);
    return c;
  }();
  return &cell;
}

// D × M for one window element through MULTIPLY: the two operands are
// pushed in the free slots from `slot` up, the product replaces them there
// and is then boxed into `out`. Returns the product's depth.
int16_t through_multiply(const data &m, const data &d, data &out, pointer *slot,
                         symtabs *variables, pointer *quads, uint32_t level,
                         uint32_t this_processor, pointer *pc) {
  if (slot > stacktop) applied::refuse(806, pc);
  dyadic::operand(slot, d);
  live_top = slot;
  dyadic::operand(slot + 1, m);
  live_top = slot + 1;
  run r{nullptr, variables, slot, slot, quads, level, this_processor, multiply_cell(), -1,
        false, false, 0};
  // Until MULTIPLY is built its handler reports 993 and returns.
  if (handlers[MULTIPLY](r) == outcome::failed) unwind_to_recovery(-1, 993);
  if (job_pending()) wait_for_coprocessors();
  if (live_top != slot) applied::refuse(991, pc);
  if (slot->element.depth >= MAX_DEPTH) applied::refuse(994, pc);
  pointer *box = allocate_cells(1);
  *box = *slot;
  *slot = pointer{};
  live_top = slot - 1;
  out = data{};
  out.Subarray.type = SUBARRAY;
  out.Subarray.pointer = box;
  return box->element.depth;
}

struct axis {
  int64_t counter;   // the window's offset along this axis
  int64_t x;         // the half-width
  int64_t extent;    // D's length
  int64_t stride;    // the distance of neighbours along this axis in D
  int64_t position;  // the data position's coordinate, from 0
};

// The coordinate c of an axis of length n under the edge rule, or -1 when
// it lies outside D.
int64_t edged(int64_t c, int64_t n, uint16_t edge) {
  if (c >= 0 && c < n) return c;
  if (edge == 0) return -1;
  if (edge == WRAP)
    c = c < 0 ? c + n : c - n;
  else
    c = c < 0 ? -c : 2 * n - c - 2;
  return c >= 0 && c < n ? c : -1;
}

// The windows and results while they are off the stack; when the result
// is not made, they are released and M goes back to its place.
struct mask_state {
  pointer *slot;
  pointer m;
  applied::results out;
  pointer window{};
  uint32_t built = 0;
  data *spare = nullptr;  // a result's block, for a window of one element
  bool made = false;

  void drop_window() {
    if (auto *d = static_cast<data *>(window.data_pointer)) {
      dereferencedataelems(d, built);
      drop_block(d);
    }
    if (window.shape_pointer != nullptr) drop_block(window.shape_pointer);
    window = pointer{};
    built = 0;
  }

  ~mask_state() {
    if (spare != nullptr) drop_block(spare);
    if (made) return;
    recover([this] {
      while (live_top >= slot) pop_top();
      drop_window();
      out.release();
    });
    *slot = m;
    live_top = slot;
  }
};

}  // namespace

pointer *mask(const pointer *function, symtabs *variables, pointer *, pointer *, pointer *sp,
              pointer *pc, pointer *quads, uint32_t level, uint32_t this_processor) {
  if (job_pending()) wait_for_coprocessors();
  const pointer &D = sp[-1];
  const uint32_t n = D.elements;
  const uint32_t count = sp->elements;
  const uint16_t edge = pc->element.operator_.adverb;
  const auto *dd = static_cast<const data *>(D.data_pointer);
  const auto *md = static_cast<const data *>(sp->data_pointer);
  if (md == nullptr) applied::refuse(994, pc);

  if (n == 0 || dd == nullptr) {
    // No position to run on: the result is D's empty value.
    pointer empty = D;
    referencepoint(&empty);
    dereferencepoint(sp);
    *sp = empty;
    return sp;
  }

  const int32_t rank = D.rank;
  std::vector<axis> axes;
  try {
    axes.resize(static_cast<std::size_t>(rank));
  } catch (const std::bad_alloc &) {
    exceptionjump(27);
  }
  int64_t stride = 1;
  for (int32_t k = 0; k < rank; ++k) {
    axis &a = axes[static_cast<std::size_t>(k)];
    a.x = sp->shape_pointer[k].Integer.number / 2;
    a.extent = D.shape_pointer[k].Integer.number;
    a.stride = stride;
    a.position = 0;
    stride *= a.extent;
  }

  applied::runner f(function, variables, pc, quads, level, this_processor);
  data *records = allocate_records(n);
  mask_state s{sp, *sp, {}};
  s.out.records = records;
  s.out.depth = applied::simple_depth(D);
  *sp = pointer{};
  live_top = sp - 1;
  const pointer &M = s.m;
  const int16_t window_depth = applied::simple_depth(M);
  const uint32_t window_base = M.type_details & ~(COMPLEXED | KIND_FLAGS | HASFILE |
                                                  STRUCTURED | ISSTRUCTURE);

  for (uint32_t p = 0; p < n; ++p) {
    poll_signals();
    // A window of one element takes the block of the last result where
    // that was a scalar that nothing else held.
    data *w = count == 1 && s.spare != nullptr ? std::exchange(s.spare, nullptr)
                                                : allocate_records(count);
    s.window = M;
    s.window.data_pointer = w;
    s.window.shape_pointer = nullptr;
    if (M.shape_pointer != nullptr) {
      take_block(M.shape_pointer);
      s.window.shape_pointer = M.shape_pointer;
    }
    uint32_t kinds = 0;
    int16_t depth = window_depth;
    for (axis &a : axes) a.counter = -a.x;
    for (uint32_t j = 0; j < count; ++j) {
      int64_t index = 0;
      bool outside = false;
      for (const axis &a : axes) {
        int64_t c = edged(a.position + a.counter, a.extent, edge);
        if (c < 0) {
          outside = true;
          break;
        }
        index += c * a.stride;
      }
      if (outside) {
        w[j] = data{};
        w[j].Integer.type = INTEGER;
        kinds |= HASINTEGER;
      } else {
        switch (masking::weigh(md[j], dd[index], w[j])) {
          case weighed::done:
            kinds |= kind_flag(static_cast<uint32_t>(record_type(&w[j])));
            break;
          case weighed::through_multiply: {
            int16_t inner = through_multiply(md[j], dd[index], w[j], sp, variables, quads, level,
                                             this_processor, pc);
            depth = std::max<int16_t>(depth, static_cast<int16_t>(inner + 1));
            kinds |= STRUCTURED | ISSTRUCTURE;
            break;
          }
          case weighed::refused:
            applied::refuse(994, pc);
        }
      }
      ++s.built;
      for (axis &a : axes) {
        if (++a.counter <= a.x) break;
        a.counter = -a.x;
      }
    }
    s.window.type_details = result_flags(window_base | kinds, count);
    s.window.element.depth = depth;
    operations += count;
    *sp = s.window;
    s.window = pointer{};
    s.built = 0;
    live_top = sp;
    f.run(sp);
    s.out.take(sp, pc, &s.spare);
    for (axis &a : axes) {
      if (++a.position < a.extent) break;
      a.position = 0;
    }
  }

  pointer result = D;
  if (result.shape_pointer != nullptr) take_block(result.shape_pointer);
  result.data_pointer = s.out.records;
  result.type_details = s.out.flags(D.type_details, n);
  result.element.depth = s.out.depth;
  s.made = true;
  recover([&] { dereferencepoint(&s.m); });
  *sp = result;
  live_top = sp;
  operations += n;
  return sp;
}
