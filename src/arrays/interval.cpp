// INTERVAL. Each range is first described by its parameters (starts, steps
// and axis lengths, in the slots of a job's parameter block); one generator
// then writes any slice of its elements from them. The serial run, the main
// thread's slice and every worker's slice all go through it, so that an
// argument gives the same elements on any number of processors.
//
// Every check comes before the argument cell changes, and the new blocks are
// allocated before the old ones are released: a refused argument, or one
// whose allocation failed, stays as it was.
#include "arrays/interval.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/hypercomplex.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"

namespace {

// MOST_ELEMENTS as a real, for the counts a range computes in reals.
constexpr double MOST_COUNT = MOST_ELEMENTS;

[[noreturn]] void refuse(int32_t number, pointer **spp, pointer *pc) {
  exception(number, spp, pc);
  unwind_to_recovery(-1, number);
}

// The parameter block: 32 slots of 8 bytes, laid out for each kind as the
// INTERVAL job fixes it. A layout gives the first slot of the starts, of
// the steps and of the axis lengths, one slot an axis. The lengths leave
// out the last axis, so slot 31 is free in every layout; it holds the
// number of axes, so that a worker never reads the stack cell. Characters
// take the integers' layout, though they never go parallel.
constexpr std::size_t SLOTS = 32;
constexpr std::size_t AXES_SLOT = 31;

struct layout {
  std::size_t start, step, length;
};

// The job puts a number kind's start in record 0 of the block, its step in
// record 2 and a grid's axis lengths in record 3, each where that kind's
// record holds its number.
constexpr std::size_t START_RECORD = 0, STEP_RECORD = 2, LENGTHS_RECORD = 3;
constexpr layout numbers_at(std::size_t offset) {
  constexpr std::size_t per_record = sizeof(data) / sizeof(uint64_t);
  const std::size_t at = offset / sizeof(uint64_t);
  return {START_RECORD * per_record + at, STEP_RECORD * per_record + at,
          LENGTHS_RECORD * per_record + at};
}
// Integers, reals and complex numbers hold their number after the name; a
// quaternion, which has no name, holds it in the name's place.
constexpr layout NUMBERS = numbers_at(offsetof(complex, number));
constexpr layout QUATERNIONS = numbers_at(offsetof(quaternion, number));
static_assert(offsetof(integr, number) == offsetof(complex, number) &&
              offsetof(real, number) == offsetof(complex, number));
// The job fixes the octonions' slots as doubles: the starts from 0, the
// steps from 16 and the lengths from 24.
constexpr layout OCTONIONS = {0, 16, 24};

layout layout_of(uint32_t datatype) {
  switch (datatype) {
    case QUATERNION: return QUATERNIONS;
    case OCTONION: return OCTONIONS;
    default: return NUMBERS;
  }
}

// A range before it is built: its kind, the subtype of its elements when
// there are two or more, and per axis a length and the slots.
struct range {
  uint32_t datatype = INTEGER;
  uint16_t subtype = CARTESIAN_;
  uint32_t axes = 1;
  uint64_t length[8] = {};
  uint64_t slot[SLOTS] = {};

  void integers(int64_t start, int64_t step, uint64_t n) {
    slot[NUMBERS.start] = static_cast<uint64_t>(start);
    slot[NUMBERS.step] = static_cast<uint64_t>(step);
    length[0] = n;
    slot[AXES_SLOT] = 1;
  }
  void axis(uint32_t x, double start, double step, uint64_t n) {
    layout l = layout_of(datatype);
    slot[l.start + x] = std::bit_cast<uint64_t>(start);
    slot[l.step + x] = std::bit_cast<uint64_t>(step);
    if (x + 1 < axes) slot[l.length + x] = std::bit_cast<uint64_t>(static_cast<double>(n));
    length[x] = n;
    slot[AXES_SLOT] = axes;
  }
  uint64_t elements() const {
    uint64_t n = 1;
    for (uint32_t x = 0; x < axes; ++x) n *= length[x];
    return n;
  }
};

// An axis length as a worker reads it back; a broken slot still divides.
uint64_t axis_length(uint64_t slot) {
  double n = std::bit_cast<double>(slot);
  return n >= 1 && n <= MOST_COUNT ? static_cast<uint64_t>(n) : 1;
}

// The element block is zeroed when made, so a record takes only its head
// and its value, stored where they go: a record built aside and copied cost
// more than the rest of the loop.
void put_hypercomplex(data *to, uint32_t datatype, uint16_t subtype, const double *c) {
  switch (datatype) {
    case REAL:
      to->Real.type = REAL;
      to->Real.subtype = subtype;
      to->Real.number = c[0];
      return;
    case COMPLEX:
      to->Complex.type = COMPLEX;
      to->Complex.subtype = subtype;
      to->Complex.number = {c[0], c[1]};
      return;
    case QUATERNION:
      to->Quaternion.type = QUATERNION;
      to->Quaternion.subtype = subtype;
      to->Quaternion.number = {c[0], c[1], c[2], c[3]};
      return;
    default: {
      auto *o = static_cast<octonion *>(allocate_block(sizeof(octonion)));
      *o = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
      to->Subarray.type = OCTONION;
      to->Subarray.subtype = subtype;
      to->Subarray.pointer = o;
    }
  }
}

// A record of a range written whole, past the caches, into a block as
// large as a mapping, which may hold what a freed block left.
void stream_hypercomplex(data *to, uint32_t datatype, uint16_t subtype, const double *c) {
  auto bits = [c](int k) { return std::bit_cast<uint64_t>(c[k]); };
  uint64_t head = head_word(datatype, subtype);
  switch (datatype) {
    case REAL:
      return stream_record(to, head, 0, bits(0), 0, 0);
    case COMPLEX:
      return stream_record(to, head, 0, bits(0), bits(1), 0);
    default:  // QUATERNION; octonions go to a zeroed block
      return stream_record(to, head, bits(0), bits(1), bits(2), bits(3));
  }
}

// Whether the block of a range of n elements is written whole, past the
// caches: one as large as a mapping of its own, but for octonions, whose
// blocks a failed range gives back record by record.
bool written_whole(uint64_t n, uint32_t datatype) {
  return datatype != OCTONION && mapped_records(n);
}

// Writes elements lo .. hi of the range that `slot` describes. The first
// is computed from its axis digits (start + digit × step), and each next
// one by adding the step: an axis that wraps returns to its start, and the
// next axis advances. Integers (and characters) are exact either way. Once
// per block of elements, a serial run (`polled`) looks for a pending
// signal and a slice for the slices' interrupt; either stops there and
// returns false. A block written `whole` has every word of each record
// stored, past the caches.
bool generate(const uint64_t *slot, uint32_t datatype, uint16_t subtype, data *result,
              uint64_t lo, uint64_t hi, bool polled, bool whole) {
  auto interrupted = [polled](uint64_t done) {
    if (polled) return pending_signal != 0;
    share_poll(static_cast<int64_t>(done));
    return slice_interrupted();
  };
  if (datatype == INTEGER || datatype == ASCII) {
    uint64_t step = slot[NUMBERS.step];
    uint64_t v = slot[NUMBERS.start] + lo * step;
    if (whole) {
      uint64_t head = head_word(datatype, subtype);
      bool characters = datatype == ASCII;
      for (uint64_t k = lo;; ++k, v += step) {
        stream_record(&result[k], head, 0, characters ? uint64_t{static_cast<uint8_t>(v)} : v, 0,
                      0);
        if (k == hi) break;
        if (poll_due(k + 1 - lo) && interrupted(k + 1 - lo)) {
          end_streaming();
          return false;
        }
      }
      end_streaming();
      return true;
    }
    for (uint64_t k = lo;; ++k, v += step) {
      if (datatype == INTEGER) {
        result[k].Integer.type = INTEGER;
        result[k].Integer.subtype = subtype;
        result[k].Integer.number = static_cast<int64_t>(v);
      } else {
        result[k].Ascii.type = ASCII;
        result[k].Ascii.subtype = subtype;
        result[k].Ascii.character = static_cast<uint8_t>(v);
      }
      if (k == hi) return true;
      if (poll_due(k + 1 - lo) && interrupted(k + 1 - lo)) return false;
    }
  }

  layout l = layout_of(datatype);
  uint32_t r = datatype == REAL ? 1 : static_cast<uint32_t>(slot[AXES_SLOT]);
  if (r < 1 || r > 8) r = 1;
  double f[8], s[8], c[8] = {};
  uint64_t len[8], d[8];
  uint64_t q = lo;
  for (uint32_t x = 0; x < r; ++x) {
    f[x] = std::bit_cast<double>(slot[l.start + x]);
    s[x] = std::bit_cast<double>(slot[l.step + x]);
    len[x] = x + 1 < r ? axis_length(slot[l.length + x]) : 0;
    d[x] = x + 1 < r ? q % len[x] : q;
    if (x + 1 < r) q /= len[x];
    // A zero digit takes the start itself: an infinite step on an axis of
    // one value would otherwise make it NaN.
    c[x] = d[x] == 0 ? f[x] : f[x] + static_cast<double>(d[x]) * s[x];
  }
  uint64_t per = datatype == COMPLEX ? 2 : r;
  uint64_t done = 0;
  for (uint64_t k = lo;; ++k) {
    if (whole)
      stream_hypercomplex(&result[k], datatype, subtype, c);
    else
      put_hypercomplex(&result[k], datatype, subtype, c);
    ++done;
    if (k == hi) break;
    if (poll_due(done) && interrupted(done)) {
      if (whole) end_streaming();
      add_flops(done * per);
      return false;
    }
    uint32_t x = 0;
    while (x + 1 < r && d[x] + 1 == len[x]) {
      d[x] = 0;
      c[x] = f[x];
      ++x;
    }
    ++d[x];
    c[x] += s[x];
  }
  if (whole) end_streaming();
  add_flops(done * per);
  return true;
}

// Generates a slice of the job, the poster's share or another; the slice
// stops at an interrupt.
void generate_slice(const uint64_t *slot, slice_bounds b, uint32_t datatype, uint16_t subtype,
                    data *result, bool whole) {
  if (!b.empty() && !generate(slot, datatype, subtype, result, static_cast<uint64_t>(b.lo),
                              static_cast<uint64_t>(b.hi), false, whole))
    stop_slice();
}

data *shape_block(const uint64_t *length, uint32_t axes) {
  int64_t lengths[8];
  for (uint32_t x = 0; x < axes; ++x) lengths[x] = static_cast<int64_t>(length[x]);
  return make_shape(lengths, axes);
}

// The argument's blocks go and the cell takes the new ones.
void install(pointer *cell, data *shape, data *elements, int32_t rank, uint32_t n,
             uint32_t details) {
  pointer old = *cell;
  dereferencepoint(&old);
  *cell = pointer{};
  cell->rank = rank;
  cell->type_details = details;
  cell->shape_pointer = shape;
  cell->element.depth = rank == SCALAR ? 0 : 1;
  cell->elements = n;
  cell->Named_Union.Processor_Domain = {0, n > 0 ? n - 1 : 0};
  cell->data_pointer = elements;
}

// An empty argument gives the integer scalar 0.
void integer_zero(pointer *cell) {
  data zero{};
  zero.Integer.type = INTEGER;
  zero.Integer.subtype = NUMBER_;
  pointer made = make_scalar(zero);
  dereferencepoint(cell);
  *cell = made;
}

// A range without elements: the empty vector, or an empty grid that keeps
// its axes.
void empty_range(pointer *cell, const range &g) {
  bool grid = g.datatype >= COMPLEX;
  data *shape = shape_block(g.length, g.axes);
  install(cell, shape, nullptr, static_cast<int32_t>(g.axes), 0,
          (grid ? ISARRAY : ISVECTOR) | ISEMPTY);
}

// After an interrupt or a failed allocation part way through, the result
// becomes the empty vector, and the octonions made so far are released,
// the workers' too.
void abandon(pointer *cell) {
  data *d = static_cast<data *>(cell->data_pointer);
  if (d == nullptr) return;
  uint32_t n = cell->elements;
  if (cell->type_details & HASOCTONION)
    for (uint32_t i = 0; i < n; ++i)
      if (record_type(&d[i]) == OCTONION) dereferencedataelems(&d[i], 1);
  drop_block(d);
  cell->rank = VECTOR;
  cell->shape_pointer[0].Integer.number = 0;
  cell->elements = 0;
  cell->Named_Union.Processor_Domain = {0, 0};
  cell->type_details = ISVECTOR | ISEMPTY;
  cell->data_pointer = nullptr;
}

// Builds the range in the argument cell: serially, or handing all but the
// first slice to the workers.
void build(pointer **spp, pointer *pc, const range &g) {
  pointer *cell = *spp;
  uint64_t n = g.elements();
  if (n == 0) {
    empty_range(cell, g);
    return;
  }
  bool grid = g.datatype >= COMPLEX;
  bool multiple = g.datatype != ASCII && goes_parallel(static_cast<int64_t>(n));

  bool whole = written_whole(n, g.datatype);
  owned_block shape{shape_block(g.length, g.axes)};
  owned_block elements{whole ? records_to_fill(n) : allocate_records(n)};
  owned_block parameters{multiple ? allocate_block(SLOTS * sizeof(uint64_t)) : nullptr};
  if (multiple) std::memcpy(parameters.block, g.slot, sizeof g.slot);
  auto *result = static_cast<data *>(elements.block);
  install(cell, static_cast<data *>(shape.block), result, static_cast<int32_t>(g.axes),
          static_cast<uint32_t>(n),
          (grid ? ISARRAY : ISVECTOR) | kind_flag(g.datatype) | (n == 1 ? ISONEELEMENT : 0u));
  shape.block = elements.block = nullptr;

  uint16_t subtype = g.subtype;
  // A single number, unless its components are polar.
  if (n == 1 && g.datatype != ASCII)
    subtype = g.subtype == POLAR_ ? uint16_t{POLAR_} : uint16_t{NUMBER_};
  if (multiple) {
    job_description &job = begin_job(pc, cell, static_cast<int64_t>(n));
    job.result = result;
    job.parameters = static_cast<data *>(parameters.block);
    parameters.block = nullptr;
    job.datatype = g.datatype;
    job.subtype = subtype;
    const slice_bounds own = slice_of(0);
    job_outcome o =
        hand_off([&] { generate_slice(g.slot, own, g.datatype, subtype, result, whole); });
    settle_job(o, spp, pc, [&] { abandon(cell); });
    return;
  }
  bool done = true;
  try {
    done = generate(g.slot, g.datatype, subtype, result, 0, n - 1, true, whole);
  } catch (...) {
    abandon(cell);
    throw;
  }
  if (!done) {
    abandon(cell);
    poll_signals();
  }
}

// An element count beyond what a cell can hold; NaN and infinity too.
bool too_many(double n) { return !(n <= MOST_COUNT); }

void character_range(pointer **spp, pointer *pc) {
  pointer *cell = *spp;
  const auto *d = static_cast<const data *>(cell->data_pointer);
  uint32_t m = cell->elements;
  if (m == 3) refuse(errors::character_interval_step, spp, pc);
  range g;
  g.datatype = ASCII;
  g.subtype = GENERIC_;
  if (m == 1) {
    uint8_t c = d[0].Ascii.character;
    if (c <= 0x1F) refuse(errors::interval_infinite, spp, pc);
    g.integers(' ', 1, c - 0x1Fu);
  } else {
    if ((cell->type_details & COMPLEXED) || record_type(&d[1]) != ASCII)
      refuse(errors::character_interval_ends, spp, pc);
    uint8_t f = d[0].Ascii.character, t = d[1].Ascii.character;
    if (f <= t) g.integers(f, 1, t - f + 1u);
    else g.integers(f, -1, f - t + 1u);
  }
  build(spp, pc, g);
}

// The distance from f to t, exact for any two integers.
uint64_t distance(int64_t f, int64_t t) {
  return f <= t ? static_cast<uint64_t>(t) - static_cast<uint64_t>(f)
                : static_cast<uint64_t>(f) - static_cast<uint64_t>(t);
}

void numeric_range(pointer **spp, pointer *pc, int64_t io, double ct) {
  pointer *cell = *spp;
  const auto *d = static_cast<const data *>(cell->data_pointer);
  uint32_t m = cell->elements;
  if (m > 1) {
    if (cell->type_details & (HASCOMPLEX | HASQUATERNION | HASOCTONION))
      refuse(errors::interval_dimensionality, spp, pc);
    // A character (or anything else) behind a number has no numeric value.
    for (uint32_t i = 1; i < m; ++i)
      if (record_type(&d[i]) != INTEGER && record_type(&d[i]) != REAL)
        refuse(errors::interval_dimensionality, spp, pc);
  }
  // Integral elements count as integers until the first one that is not;
  // from there on the range is real, and those already read keep their
  // rounded values.
  int64_t k[3] = {};
  double x[3] = {};
  bool real = false;
  for (uint32_t i = 0; i < m; ++i) {
    bool integer = record_type(&d[i]) == INTEGER;
    double value = integer ? static_cast<double>(d[i].Integer.number) : d[i].Real.number;
    if (!real && integer) {
      k[i] = d[i].Integer.number;
      x[i] = value;
    } else if (!real && near_integral(value, ct, &k[i])) {
      x[i] = static_cast<double>(k[i]);
    } else {
      real = true;
      x[i] = value;
    }
  }

  range g;
  if (m == 1) {
    if (real) refuse(errors::interval_scalar_not_integer, spp, pc);
    int64_t v = k[0];
    uint64_t n = v >= 0 ? static_cast<uint64_t>(v) : 0 - static_cast<uint64_t>(v);
    if (n > MOST_COUNT) refuse(errors::array_too_big, spp, pc);
    if (v >= 0) g.integers(io, 1, n);
    else g.integers(static_cast<int64_t>(0 - static_cast<uint64_t>(io)), -1, n);
    build(spp, pc, g);
    return;
  }

  if (m == 3) {
    bool upwards = real ? x[0] <= x[1] : k[0] <= k[1];
    bool downwards = real ? x[0] > x[1] : k[0] > k[1];
    bool right = real ? (upwards && x[2] > 0) || (downwards && x[2] < 0)
                      : (upwards && k[2] > 0) || (downwards && k[2] < 0);
    if (!right) refuse(errors::interval_infinite, spp, pc);
  }
  if (!real) {
    uint64_t span = distance(k[0], k[1]);
    int64_t step = k[0] <= k[1] ? 1 : -1;
    if (m == 3) {
      step = k[2];
      span /= step < 0 ? 0 - static_cast<uint64_t>(step) : static_cast<uint64_t>(step);
    }
    if (span >= MOST_COUNT) refuse(errors::array_too_big, spp, pc);
    g.integers(k[0], step, span + 1);
  } else {
    double step = m == 3 ? x[2] : x[0] <= x[1] ? 1.0 : -1.0;
    double span = std::fabs(std::trunc(m == 3 ? (x[1] - x[0]) / step : x[1] - x[0]));
    if (too_many(span + 1)) refuse(errors::array_too_big, spp, pc);
    g.datatype = REAL;
    g.axis(0, x[0], step, static_cast<uint64_t>(span) + 1);
  }
  build(spp, pc, g);
}

// The argument a hypercomplex one reduces to when only its real parts are
// in use: the integer count, or the real parts. It keeps its rank and
// shape; an error from here on leaves it so.
void rewrite_argument(pointer *cell, const double (*c)[8], uint32_t m, bool count) {
  data *d = allocate_records(m);
  for (uint32_t i = 0; i < m; ++i) {
    if (count) {
      d[i].Integer.type = INTEGER;
      d[i].Integer.subtype = NUMBER_;
      d[i].Integer.number = static_cast<int64_t>(std::trunc(c[i][0]));
    } else {
      d[i].Real.type = REAL;
      d[i].Real.subtype = NUMBER_;
      d[i].Real.number = c[i][0];
    }
  }
  pointer old = *cell;
  old.shape_pointer = nullptr;
  dereferencepoint(&old);
  cell->data_pointer = d;
  cell->type_details = (cell->type_details & SHAPE_FLAGS) | (count ? HASINTEGER : HASREAL);
}

void components(const data *d, double *c) {
  switch (record_type(d)) {
    case COMPLEX:
      c[0] = d->Complex.number.real;
      c[1] = d->Complex.number.imaginary;
      break;
    case QUATERNION: {
      const quaternion_number &q = d->Quaternion.number;
      c[0] = q.real;
      c[1] = q.i;
      c[2] = q.j;
      c[3] = q.k;
      break;
    }
    default:
      if (const auto *o = static_cast<const octonion *>(d->Subarray.pointer))
        std::memcpy(c, o, sizeof *o);
  }
}

void to_polar(uint32_t kind, double *c) {
  if (kind == COMPLEX) {
    complex_number z{c[0], c[1]};
    add_flops(polarcomplex(&z, &z));
    c[0] = z.real;
    c[1] = z.imaginary;
  } else if (kind == QUATERNION) {
    quaternion_number q{c[0], c[1], c[2], c[3]};
    add_flops(polarquat(&q, &q));
    std::memcpy(c, &q, sizeof q);
  } else {
    octonion o{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    add_flops(polarocto(&o, &o));
    std::memcpy(c, &o, sizeof o);
  }
}

void hypercomplex_range(pointer **spp, pointer *pc, int64_t io, double ct) {
  pointer *cell = *spp;
  const auto *d = static_cast<const data *>(cell->data_pointer);
  uint32_t m = cell->elements;
  auto kind = static_cast<uint32_t>(record_type(d));
  if (m > 1) {
    if (cell->type_details & COMPLEXED) refuse(errors::interval_dimensionality, spp, pc);
    for (uint32_t i = 1; i < m; ++i)
      if (static_cast<uint32_t>(record_type(&d[i])) != kind)
        refuse(errors::interval_dimensionality, spp, pc);
  }
  double c[3][8] = {};
  uint16_t sub[3] = {};
  for (uint32_t i = 0; i < m; ++i) {
    components(&d[i], c[i]);
    sub[i] = d[i].Filler.subtype;
  }

  range g;
  if (m == 1) {
    for (double &v : c[0]) {
      if (!(std::fabs(v) < TWO_63)) refuse(errors::interval_scalar_not_integer, spp, pc);
      if (int64_t k; near_integral(v, ct, &k)) v = static_cast<double>(k);
    }
    g.subtype = sub[0];
  } else {
    bool polar;
    if (m == 2) {
      bool from = sub[0] == POLAR_, to = sub[1] == POLAR_;
      if (from && !to) to_polar(kind, c[1]);
      if (!from && to && sub[0] == CARTESIAN_) to_polar(kind, c[0]);
      polar = from || to;
    } else {
      polar = sub[0] == POLAR_ || sub[1] == POLAR_ || sub[2] == POLAR_;
      if (polar)
        for (uint32_t i = 0; i < 3; ++i)
          if (sub[i] == CARTESIAN_) to_polar(kind, c[i]);
    }
    g.subtype = polar ? uint16_t{POLAR_} : uint16_t{CARTESIAN_};
  }

  uint32_t dimensions = 1;
  for (uint32_t i = 0; i < m; ++i)
    for (uint32_t x = 1; x < 8; ++x)
      if (c[i][x] != 0 && x + 1 > dimensions) dimensions = x + 1;
  if (dimensions == 1) {
    rewrite_argument(cell, c, m, m == 1);
    numeric_range(spp, pc, io, ct);
    return;
  }
  g.datatype = dimensions == 2 ? COMPLEX : dimensions <= 4 ? QUATERNION : OCTONION;
  g.axes = dimensions;

  const double *f = c[0], *t = c[1], *s = c[2];
  if (m == 3)
    for (uint32_t x = 0; x < dimensions; ++x)
      if (!((f[x] <= t[x] && s[x] > 0) || (f[x] > t[x] && s[x] < 0)))
        refuse(errors::interval_infinite, spp, pc);
  double count[8], start[8], step[8];
  double product = 1;
  for (uint32_t x = 0; x < dimensions; ++x) {
    if (m == 1) {
      bool down = f[x] < 0;
      count[x] = std::fabs(std::trunc(f[x]));
      // An origin of 0 starts a downward axis at 0, not at -0.
      double origin = static_cast<double>(io);
      start[x] = down && io != 0 ? -origin : origin;
      step[x] = down ? -1.0 : 1.0;
    } else if (m == 2) {
      count[x] = std::fabs(std::trunc(t[x] - f[x])) + 1;
      start[x] = f[x];
      step[x] = f[x] > t[x] ? -1.0 : 1.0;
    } else {
      count[x] = std::fabs(std::trunc((t[x] - f[x]) / s[x])) + 1;
      start[x] = f[x];
      step[x] = s[x];
    }
    if (too_many(count[x])) refuse(errors::array_too_big, spp, pc);
    product *= count[x];
  }
  if (too_many(product)) refuse(errors::array_too_big, spp, pc);
  for (uint32_t x = 0; x < dimensions; ++x)
    g.axis(x, start[x], step[x], static_cast<uint64_t>(count[x]));
  build(spp, pc, g);
}

}  // namespace

void interval(pointer **spp, pointer *pc, pointer *quads) {
  pointer *cell = *spp;
  reset_thread_flops();
  int64_t io = origin_in(quads);
  double ct = tolerance_in(quads);
  if (cell->type_details == END) refuse(errors::no_meaning_yet, spp, pc);
  if (cell->rank < 0) refuse(errors::interval_type, spp, pc);
  if ((cell->type_details & ISEMPTY) || cell->elements == 0) {
    integer_zero(cell);
  } else {
    if (cell->elements > 3 || (cell->type_details & STRUCTURED))
      refuse(errors::interval_argument_shape, spp, pc);
    const auto *d = static_cast<const data *>(cell->data_pointer);
    switch (d == nullptr ? 0 : record_type(d)) {
      case ASCII:
        character_range(spp, pc);
        break;
      case INTEGER:
      case REAL:
        numeric_range(spp, pc, io, ct);
        break;
      case COMPLEX:
      case QUATERNION:
      case OCTONION:
        hypercomplex_range(spp, pc, io, ct);
        break;
      default:
        refuse(errors::interval_type, spp, pc);
    }
  }
  operations += (*spp)->elements;
  finish_flops(INTERVAL);
}

outcome interval_instruction(run &r) {
  interval(&live_top, r.cell, r.quads);
  return outcome::timed;
}

void vec_interval(pointer *, pointer *, pointer *, uint32_t this_processor) {
  const job_description &job = to_coprocessors;
  if (job.parameters == nullptr) return;
  uint64_t slot[SLOTS];
  std::memcpy(slot, job.parameters, sizeof slot);
  generate_slice(slot, slice_of(this_processor), job.datatype, job.subtype, job.result,
                 written_whole(static_cast<uint64_t>(job.elements), job.datatype));
}
