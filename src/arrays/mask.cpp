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
#include "foundation/records.h"
#include "machine/calls.h"
#include "machine/control.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "machine/statistics.h"
#include "scalar/dyadic.h"
#include "scalar/members.h"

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

// A scalar product in `slot` is the window element itself, as the
// product of a weight and a simple element is: an enclosed scalar gives
// its member, and a simple one its record, since a scalar boxed inside a
// vector is a value no literal makes. The slot is left empty. Returns the
// depth of the member it nests, -1 for a simple record; `levels` rises to
// what the record brings.
int16_t scalar_product(int &levels, data &out, pointer *slot) {
  out = *records(*slot);
  leave_scalar(out, false);
  referencedataelems(&out, 1);
  levels = std::max(levels, record_levels(out));
  pointer product = *slot;
  *slot = pointer{};
  live_top = slot - 1;
  dereferencepoint(&product);
  const pointer *member = nested(out);
  return member != nullptr ? member->element.depth : int16_t{-1};
}

// D × M for one window element through MULTIPLY: the two operands are
// pushed in the free slots from `slot` up, the product replaces them there
// and is then boxed into `out` (a scalar product is kept as it stands,
// scalar_product, but in a window that is an atom, `enclosing`, whose one
// element nests whatever it holds). Returns the depth of the value the
// element nests, -1 for none; `levels` rises to what the element brings.
int16_t through_multiply(int &levels, const data &m, const data &d, data &out, pointer *slot,
                         symtabs *variables, pointer *quads, uint32_t level,
                         uint32_t this_processor, pointer *pc, bool enclosing) {
  if (slot > stacktop) applied::refuse(errors::stack_full, pc);
  dyadic::operand(slot, d);
  live_top = slot;
  dyadic::operand(slot + 1, m);
  live_top = slot + 1;
  run r{nullptr, variables, slot, slot, quads, level, this_processor, multiply_cell(), -1,
        false, false, 0};
  // The function itself, not its handler, whose class checks would treat
  // an empty operand as the scalar extension's result.
  static const dyadic_function multiply = dyadic_of(MULTIPLY);
  if (multiply == nullptr) unwind_to_recovery(-1, errors::not_implemented);
  multiply(&live_top, r.cell, r.quads, scalar::IN_PLACE);
  if (live_top != slot) applied::refuse(errors::impossible_case, pc);
  if (slot->rank == SCALAR && slot->data_pointer != nullptr && !enclosing)
    return scalar_product(levels, out, slot);
  int brought = levels_of(*slot) + 1;
  if (slot->element.depth >= MAX_DEPTH || brought > MAX_DEPTH)
    applied::refuse(errors::implementation_restriction, pc);
  levels = std::max(levels, brought);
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

// The geometry of the windows: for each axis of D its length and stride,
// with M's half-width along it, and two odometers over the axes, the data
// position (in D's storage order) and the offset within the window (in
// M's); and what every window takes from M before its elements.
struct windows {
  std::vector<axis> axes;
  uint16_t edge;   // the edge rule
  int16_t depth;   // a window's depth before any nested product
  uint32_t base;   // M's flags less those its elements bring

  windows(const pointer &D, const pointer &M, uint16_t edge_rule)
      : edge(edge_rule),
        depth(applied::simple_depth(M)),
        base(M.type_details & ~(COMPLEXED | KIND_FLAGS | HASFILE | STRUCTURED | ISSTRUCTURE)) {
    const int32_t rank = D.rank;
    try {
      axes.resize(static_cast<std::size_t>(rank));
    } catch (const std::bad_alloc &) {
      exceptionjump(errors::out_of_storage);
    }
    int64_t stride = 1;
    for (int32_t k = 0; k < rank; ++k) {
      axis &a = axes[static_cast<std::size_t>(k)];
      a.x = M.shape_pointer[k].Integer.number / 2;
      a.extent = D.shape_pointer[k].Integer.number;
      a.stride = stride;
      a.position = 0;
      stride *= a.extent;
    }
  }

  void first_offset() {
    for (axis &a : axes) a.counter = -a.x;
  }
  void next_offset() {
    for (axis &a : axes) {
      if (++a.counter <= a.x) break;
      a.counter = -a.x;
    }
  }
  void next_position() {
    for (axis &a : axes) {
      if (++a.position < a.extent) break;
      a.position = 0;
    }
  }
  // The index in D of the element at the current position and offset, or
  // -1 where the edge rule puts it outside D.
  int64_t source() const {
    int64_t index = 0;
    for (const axis &a : axes) {
      int64_t c = edged(a.position + a.counter, a.extent, edge);
      if (c < 0) return -1;
      index += c * a.stride;
    }
    return index;
  }
};

// Where MULTIPLY runs for a product the weighting leaves to it, and
// whether the window is an atom (through_multiply).
struct multiply_site {
  pointer *slot;
  symtabs *variables;
  pointer *quads;
  uint32_t level, this_processor;
  pointer *pc;
  bool enclosing = false;
};

// Mask element m weighing D's element `index` into `out`, or 0 where the
// index is -1. Returns the flags `out` brings to its window, and raises
// `depth` to hold a nested product and `deepest` to its depth.
uint32_t weigh_element(const data &m, const data *dd, int64_t index, data &out, int16_t &depth,
                       int16_t &deepest, int &levels, const multiply_site &at) {
  if (index < 0) {
    out = data{};
    out.Integer.type = INTEGER;
    return HASINTEGER;
  }
  switch (masking::weigh(m, dd[index], out)) {
    case weighed::done:
      return kind_flag(static_cast<uint32_t>(record_type(&out)));
    case weighed::through_multiply: {
      int16_t inner = through_multiply(levels, m, dd[index], out, at.slot, at.variables, at.quads,
                                       at.level, at.this_processor, at.pc, at.enclosing);
      if (inner < 0) return record_flag(out);
      depth = std::max<int16_t>(depth, static_cast<int16_t>(inner + 1));
      deepest = std::max(deepest, inner);
      return STRUCTURED | ISSTRUCTURE;
    }
    case weighed::refused:
      break;
  }
  applied::refuse(errors::implementation_restriction, at.pc);
}

// No position to run on: D's empty value takes M's place.
pointer *empty_result(const pointer &D, pointer *sp) {
  pointer empty = D;
  referencepoint(&empty);
  dereferencepoint(sp);
  *sp = empty;
  return sp;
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

  // Takes M off the stack at `sp`; the results are to fill `records`,
  // starting from `depth`.
  mask_state(pointer *sp, data *records, int16_t depth) : slot(sp), m(*sp) {
    out.records = records;
    out.depth = depth;
    *sp = pointer{};
    live_top = sp - 1;
  }

  // The window at the current data position into `window`: M's header
  // over records of its own. `built` counts the records written, so that
  // an unwind releases just those.
  void build_window(windows &around, const data *dd, multiply_site at) {
    const uint32_t count = m.elements;
    const auto *md = static_cast<const data *>(m.data_pointer);
    // A window of one element takes the block of the last result where
    // that was a scalar that nothing else held.
    data *w = count == 1 && spare != nullptr ? std::exchange(spare, nullptr)
                                             : allocate_records(count);
    window = m;
    window.data_pointer = w;
    window.shape_pointer = nullptr;
    if (m.shape_pointer != nullptr) {
      take_block(m.shape_pointer);
      window.shape_pointer = m.shape_pointer;
    }
    uint32_t kinds = 0;
    int16_t depth = around.depth, deepest = -1;
    int levels = 0;
    at.enclosing = is_atom(m);
    around.first_offset();
    for (uint32_t j = 0; j < count; ++j) {
      kinds |= weigh_element(md[j], dd, around.source(), w[j], depth, deepest, levels, at);
      ++built;
      around.next_offset();
    }
    window.type_details = result_flags(around.base | kinds, count);
    window.element.depth = at.enclosing ? depth_over(window, deepest) : depth;
    set_levels(window, levels);
  }

  // The window built goes to the function in M's slot, and the function's
  // result into the next record of the results.
  void run_window(applied::runner &f, pointer *pc) {
    operations += m.elements;
    *slot = window;
    window = pointer{};
    built = 0;
    live_top = slot;
    f.run(slot);
    out.take(slot, pc, &spare);
  }

  // The n results as an array of D's shape in M's slot, and M let go.
  // Returns the new top.
  pointer *collect(const pointer &D, uint32_t n) {
    pointer result = D;
    if (result.shape_pointer != nullptr) take_block(result.shape_pointer);
    result.data_pointer = out.records;
    result.type_details = out.flags(D.type_details, n);
    result.element.depth = out.depth_of(result);
    set_levels(result, out.levels);
    made = true;
    recover([this] { dereferencepoint(&m); });
    *slot = result;
    live_top = slot;
    operations += n;
    return slot;
  }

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
  const pointer &D = sp[-1];
  const uint32_t n = D.elements;
  const auto *dd = static_cast<const data *>(D.data_pointer);
  if (sp->data_pointer == nullptr) applied::refuse(errors::implementation_restriction, pc);
  if (n == 0 || dd == nullptr) return empty_result(D, sp);

  windows around(D, *sp, pc->element.operator_.adverb);
  applied::runner f(function, variables, pc, quads, level, this_processor);
  mask_state s(sp, allocate_records(n), applied::simple_depth(D));
  s.out.enclosing = is_atom(D);
  const multiply_site at{sp, variables, quads, level, this_processor, pc};
  for (uint32_t p = 0; p < n; ++p) {
    poll_signals();
    s.build_window(around, dd, at);
    s.run_window(f, pc);
    around.next_position();
  }
  return s.collect(D, n);
}

namespace {

// The checks of MASK, then the windows.
outcome mask_instruction(run &r) {
  // The edge rule, read before a conditional cell is put back.
  pointer instruction = *r.cell;
  pointer *f = live_top;
  pointer *m = live_top - 1;
  pointer *d = live_top - 2;
  if (f->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (!runnable(f)) return fail(r, errors::mask_not_function);
  if (f->element.function.arguments != 1) return fail(r, errors::mask_not_monadic);
  if (m->type_details == 0 || d->type_details == 0) return fail(r, errors::no_meaning_yet);
  if (m->rank != d->rank) return fail(r, errors::mask_rank);
  if (m->rank < 0 || (m->rank > 0 && (m->shape_pointer == nullptr || d->shape_pointer == nullptr)))
    return fail(r, errors::implementation_restriction);
  restore_before_running(r);
  held_function held{take_top()};
  for (int32_t k = m->rank - 1; k >= 0; --k)
    if (m->shape_pointer[k].Integer.number % 2 == 0) return fail(r, errors::mask_length_even);
  live_top = mask(&held.cell, r.variables, r.frame, r.subframe, live_top, &instruction, r.quads,
                  r.level + 1, r.this_processor);
  return outcome::timed;
}

}  // namespace

void install_mask_handlers(handler *table) { table[MASK] = mask_instruction; }
