// DEAL. The operands are read, never written: a real range or count is
// taken as the integer it stands for in a local, so that a body's constant
// or a variable's value keeps its records. A value drawn already, which a
// set tells rather than a scan, is drawn again; an element that keeps
// meeting drawn values (a nearly full range, a generator seeded into a
// fixed point) takes the next value not drawn yet, so that no count and no
// seed makes the instruction run without end.
#include "arrays/deal.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/prngs.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/statistics.h"

namespace {

// Draws for one element before it takes the next free value instead.
constexpr int REDRAWS = 64;

// The whole number of 0 or more that a real stands for within the
// tolerance ct. Beyond the integers a value can hold there is none.
bool whole_within(double x, double ct, int64_t *n) { return x >= 0 && near_integral(x, ct, n); }

// The values drawn so far, as offsets 0 .. n - 1 from #IO: a bit per value
// of a range not much larger than the count, else an open hash table.
class drawn {
 public:
  drawn(int64_t n, uint32_t k) : n_(n) {
    if (n <= (int64_t{1} << 20) || n / 64 <= static_cast<int64_t>(k)) {
      std::size_t words = static_cast<std::size_t>((n + 63) / 64);
      bits_.block = allocate_block(words * sizeof(uint64_t));
    } else {
      mask_ = std::bit_ceil(static_cast<uint64_t>(k) * 2 + 2) - 1;
      slots_.block = allocate_block((mask_ + 1) * sizeof(uint64_t));
    }
  }

  bool has(int64_t v) const {
    if (bits_.block != nullptr) return (words()[v >> 6] >> (v & 63)) & 1;
    const uint64_t *s = slots();
    for (uint64_t i = hash(v);; i = (i + 1) & mask_) {
      if (s[i] == 0) return false;
      if (s[i] == static_cast<uint64_t>(v) + 1) return true;
    }
  }

  void add(int64_t v) {
    if (bits_.block != nullptr) {
      words()[v >> 6] |= uint64_t{1} << (v & 63);
      return;
    }
    uint64_t *s = slots();
    uint64_t i = hash(v);
    while (s[i] != 0) i = (i + 1) & mask_;
    s[i] = static_cast<uint64_t>(v) + 1;
  }

  // The first value after v, cyclically, not drawn yet; one is left while
  // fewer than n values are drawn.
  int64_t next_free(int64_t v) const {
    do v = v + 1 < n_ ? v + 1 : 0;
    while (has(v));
    return v;
  }

 private:
  uint64_t hash(int64_t v) const {
    return (static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15u >> 17) & mask_;
  }
  uint64_t *words() const { return static_cast<uint64_t *>(bits_.block); }
  uint64_t *slots() const { return static_cast<uint64_t *>(slots_.block); }

  int64_t n_;
  uint64_t mask_ = 0;
  owned_block bits_{nullptr};
  owned_block slots_{nullptr};
};

// The offset from #IO of one draw u. With #IO 1 it lies below n as it is;
// any other origin could reach n or beyond, and is held to the range.
int64_t offset_of(int64_t n, uint64_t u, double denominator) {
  double x = std::trunc(static_cast<double>(n) * static_cast<double>(u) / denominator);
  if (!(x >= 0)) return 0;
  if (x >= TWO_63) return n - 1;
  auto o = static_cast<int64_t>(x);
  return o < n ? o : n - 1;
}

outcome deal(run &r) {
  pointer *right = live_top, *left = live_top - 1;
  if (left->type_details == END || right->type_details == END)
    return fail(r, errors::no_meaning_yet);
  const data *nd = static_cast<const data *>(left->data_pointer);
  const data *kd = static_cast<const data *>(right->data_pointer);
  if (!(left->type_details & ONE_ELEMENT) || !(right->type_details & ONE_ELEMENT) ||
      left->rank < 0 || right->rank < 0 || nd == nullptr || kd == nullptr)
    return fail(r, errors::deal_not_positive);
  int64_t n = 0, k = 0;
  int32_t tn = record_type(nd), tk = record_type(kd);
  if (tn == INTEGER && tk == INTEGER && nd->Integer.number >= 0 && kd->Integer.number >= 0) {
    n = nd->Integer.number;
    k = kd->Integer.number;
  } else if (tn == REAL) {
    double ct = tolerance_in(r.quads);
    if (!whole_within(nd->Real.number, ct, &n)) return fail(r, errors::deal_not_positive);
    if (tk == REAL) {
      if (!whole_within(kd->Real.number, ct, &k)) return fail(r, errors::deal_not_positive);
    } else if (tk == INTEGER && kd->Integer.number >= 0) {
      k = kd->Integer.number;
    } else {
      return fail(r, errors::deal_not_positive);
    }
  } else {
    return fail(r, errors::deal_type);
  }
  if (k > n) return fail(r, errors::deal_right_above_left);
  if (k > MOST_ELEMENTS) return fail(r, errors::implementation_restriction);
  const auto count = static_cast<uint32_t>(k);

  // The shape block of a one-element operand is reused when no one else
  // holds it.
  pointer *owner = nullptr;
  for (pointer *p : {left, right})
    if (owner == nullptr && p->rank >= 1 && p->shape_pointer != nullptr &&
        block_count(p->shape_pointer) == 1)
      owner = p;
  data *shape = owner != nullptr ? owner->shape_pointer : nullptr;
  data *values = nullptr;
  try {
    if (shape == nullptr) shape = allocate_records(1);
    if (count > 0) {
      values = allocate_records(count);
      drawn seen(n, count);
      const int64_t io = origin_in(r.quads);
      const double denominator = static_cast<double>(io) + 2147483647.0;
      for (uint32_t i = 0; i < count; ++i) {
        int64_t o = offset_of(n, PRNGS(&prngs_seed), denominator);
        for (int tries = 1; seen.has(o); ++tries) {
          if (tries == REDRAWS) {
            o = seen.next_free(o);
            break;
          }
          o = offset_of(n, PRNGS(&prngs_seed), denominator);
        }
        seen.add(o);
        values[i].Integer.type = INTEGER;
        values[i].Integer.number =
            static_cast<int64_t>(static_cast<uint64_t>(io) + static_cast<uint64_t>(o));
        if (poll_due(i + 1)) poll_signals();
      }
    }
  } catch (...) {
    if (values != nullptr) drop_block(values);
    if (owner == nullptr && shape != nullptr) drop_block(shape);
    throw;
  }
  // The operand gives its shape up to the result.
  if (owner != nullptr) owner->shape_pointer = nullptr;
  std::memset(static_cast<void *>(shape), 0, sizeof *shape);
  shape->Integer.type = INTEGER;
  shape->Integer.number = k;

  pop_top();
  dereferencepoint(left);
  *left = pointer{};
  left->rank = VECTOR;
  left->element.depth = 1;
  left->shape_pointer = shape;
  left->elements = count;
  set_domain(left);
  left->data_pointer = values;
  left->type_details = ISVECTOR | ISPROBABLE;
  if (count == 0) left->type_details |= ISEMPTY;
  else left->type_details |= HASINTEGER | (count == 1 ? uint32_t{ISONEELEMENT} : 0u);
  add_operations(static_cast<double>(count));
  return outcome::timed;
}

}  // namespace

void install_deal_handlers(handler *t) { t[DEAL] = deal; }
