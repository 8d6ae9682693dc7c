// ENLIST and MATCH. The walks descend into every nested record, whatever
// the flags of the cell that holds it, so that counting and copying always
// agree; values nest at most MAX_DEPTH deep, which bounds the recursion.
#include "arrays/enlist.h"

#include <algorithm>

#include "arrays/structure.h"
#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/statistics.h"
#include "scalar/identity.h"

namespace {

// The walks look at the signals once per block of records visited, at
// whatever level of nesting the records lie, so that an interrupt stops a
// walk over many small nested values as well as over one long one.
struct visits {
  uint32_t count = 0;
  void one() {
    if ((++count & (POLL_RECORDS - 1)) == 0) poll_signals();
  }
};

uint64_t count_leaves(pointer *newp, const pointer *point, uint64_t sum, visits &v) {
  const data *d = records(*point);
  for (uint32_t i = 0; i < held(*point); ++i) {
    v.one();
    const pointer *n = nested(d[i]);
    if (record_type(&d[i]) != SUBARRAY) continue;
    uint64_t c = n != nullptr ? count_leaves(newp, n, held(*n), v) : 0;
    sum = sum - 1 + c;
    if (n != nullptr) newp->type_details |= n->type_details;
  }
  return sum;
}

data *copy_leaves(data *to, const data *from, uint32_t elems, bool from_scalar, visits &v) {
  for (uint32_t i = 0; i < elems; ++i) {
    v.one();
    if (record_type(&from[i]) == SUBARRAY) {
      if (const pointer *n = nested(from[i]))
        to = copy_leaves(to, records(*n), held(*n), n->rank == SCALAR, v);
      continue;
    }
    *to = from[i];
    if (from_scalar) leave_scalar(*to, false);
    ++to;
  }
  return to;
}

// The leaves take their own counts, a block at a time between looks at
// the signals, and their kinds are gathered on the way; an interrupt gives
// back the counts taken so far.
record_kinds hold_leaves(data *d, uint32_t n) {
  record_kinds all{0, -1, 0};
  uint32_t done = 0;
  try {
    while (done < n) {
      if (done > 0) poll_signals();
      uint32_t m = std::min(n - done, POLL_RECORDS);
      referencedataelems(d + done, m);
      done += m;
      record_kinds k = kinds_of(d + done - m, m);
      all.flags |= k.flags;
      all.deepest = std::max(all.deepest, k.deepest);
      all.levels = std::max(all.levels, k.levels);
    }
  } catch (...) {
    dereferencedataelems(d, done);
    throw;
  }
  return all;
}

const octonion *octonion_of(const data &d) {
  return static_cast<const octonion *>(d.Subarray.pointer);
}

// Whether two records of the same kind hold the same value, by the
// relation of IDENTICAL; false for a kind without a value to compare.
// Each component of a floating kind counts as one comparison.
bool same_value(const data &l, const data &r) {
  auto t = static_cast<uint32_t>(record_type(&l));
  if (t == OCTONION && (octonion_of(l) == nullptr || octonion_of(r) == nullptr))
    return octonion_of(l) == octonion_of(r);
  if (numeric(t) && t != INTEGER) add_flops(static_cast<uint64_t>(component_count(t)));
  return identity::identical_elements(l, r);
}

outcome enlist(run &r) {
  pointer *p = live_top;
  if (int32_t n = refusal(*p)) return fail(r, n);
  if (!(p->type_details & STRUCTURED)) return ravel(r);
  pointer gathered{};
  gathered.type_details = p->type_details;
  visits v;
  uint64_t count = count_leaves(&gathered, p, held(*p), v);
  if (count > MOST_ELEMENTS) return fail(r, errors::implementation_restriction);
  auto n = static_cast<uint32_t>(count);
  owned_block shape{vector_shape(n)};
  owned_block leaves_block{n > 0 ? allocate_records(n) : nullptr};
  auto *d = static_cast<data *>(leaves_block.block);
  if (n > 0) copy_leaves(d, records(*p), held(*p), false, v);
  // The leaves outlive the operand: each takes its own counts.
  record_kinds leaves = hold_leaves(d, n);
  leaves_block.block = nullptr;
  uint32_t details = (gathered.type_details & ~(STRUCTURED | SHAPE_FLAGS | COMPLEXED)) |
                     leaves.flags | shape_flags(1, n, false);
  details |= mixture(details, n);
  dereferencepoint(p);
  *p = pointer{};
  p->rank = VECTOR;
  p->shape_pointer = static_cast<data *>(shape.block);
  shape.block = nullptr;
  p->element.depth = 1;
  set_levels(*p, leaves.levels);  // a file's kept structure is a leaf's
  p->elements = n;
  p->data_pointer = d;
  p->type_details = details;
  set_domain(p);
  operations += n;
  return outcome::timed;
}

// The points earned for equal depths, ranks and leading extents.
uint64_t shape_points(const pointer &l, const pointer &r) {
  uint64_t points = (l.element.depth == r.element.depth) + (l.rank == r.rank);
  int32_t common = std::min(l.rank, r.rank);
  for (int32_t k = 0; k < common; ++k) points += axis(l, k) == axis(r, k);
  return points;
}

bool same_shape(const pointer &l, const pointer &r) {
  if (l.rank != r.rank || l.element.depth != r.element.depth || l.elements != r.elements)
    return false;
  for (int32_t k = 0; k < l.rank; ++k)
    if (axis(l, k) != axis(r, k)) return false;
  return true;
}

outcome match_(run &r) {
  pointer *left = live_top - 1, *right = live_top;
  if (int32_t n = refusal(*left)) return fail(r, n);
  if (int32_t n = refusal(*right)) return fail(r, n);
  data e{};
  reset_thread_flops();
  if (r.cell->element.operator_.adverb == EXACT) {
    operations += std::max(left->elements, right->elements);
    bool equal = same_shape(*left, *right) && exactmatch(left, right) == 1;
    e.Integer.type = INTEGER;
    e.Integer.subtype = BOOLEAN_;
    e.Integer.number = equal ? 1 : 0;
  } else {
    add_flops(1);
    matchstruct m = match(left, right);
    operations += static_cast<double>(m.elements) * 0.5;
    uint64_t total = m.elements + static_cast<uint64_t>(std::max(left->rank, right->rank)) + 2;
    uint64_t earned = m.matching + shape_points(*left, *right);
    e.Real.type = REAL;
    e.Real.subtype = LOGICAL_;
    e.Real.number = static_cast<double>(earned) / static_cast<double>(total);
  }
  finish_flops(MATCH);
  pointer made = make_scalar(e);
  pop_top();
  dereferencepoint(left);
  *left = made;
  return outcome::timed;
}

}  // namespace

uint64_t enlist1(pointer *newp, const pointer *point, uint64_t sum) {
  visits v;
  return count_leaves(newp, point, sum, v);
}

data *enlist2(data *to, const data *from, uint32_t elems) {
  visits v;
  return copy_leaves(to, from, elems, false, v);
}

namespace {

matchstruct match_in(const pointer *left, const pointer *right, visits &v) {
  uint32_t nl = held(*left), nr = held(*right);
  matchstruct m{2 * static_cast<uint64_t>(std::max(nl, nr)), 0};
  if (nl == 0 || nr == 0) return m;
  const data *l = records(*left), *r = records(*right);
  for (uint32_t i = 0, n = std::min(nl, nr); i < n; ++i) {
    v.one();
    bool ln = record_type(&l[i]) == SUBARRAY, rn = record_type(&r[i]) == SUBARRAY;
    if (ln && rn) {
      const pointer *a = nested(l[i]), *b = nested(r[i]);
      if (a == nullptr || b == nullptr) continue;
      matchstruct sub = match_in(a, b, v);
      m.elements = m.elements + sub.elements - 2;
      m.matching += sub.matching;
    } else if (ln || rn) {
      const pointer *one = nested(ln ? l[i] : r[i]);
      if (one != nullptr) m.elements += 2 * static_cast<uint64_t>(held(*one));
    } else if (record_type(&l[i]) == record_type(&r[i])) {
      m.matching += 1 + (same_value(l[i], r[i]) ? 1 : 0);
    }
  }
  return m;
}

uint8_t exactmatch_in(const pointer *left, const pointer *right, visits &v) {
  uint32_t n = held(*left);
  if (n != held(*right)) return 0;
  const data *l = records(*left), *r = records(*right);
  for (uint32_t i = 0; i < n; ++i) {
    v.one();
    int32_t t = record_type(&l[i]);
    if (t != record_type(&r[i])) return 0;
    if (t == SUBARRAY) {
      const pointer *a = nested(l[i]), *b = nested(r[i]);
      if (a == nullptr || b == nullptr) {
        if (a != b) return 0;
        continue;
      }
      if (exactmatch_in(a, b, v) == 0) return 0;
      continue;
    }
    if (t == UNI_CODE || !same_value(l[i], r[i])) return 0;
  }
  return 1;
}

}  // namespace

matchstruct match(const pointer *left, const pointer *right) {
  visits v;
  return match_in(left, right, v);
}

uint8_t exactmatch(const pointer *left, const pointer *right) {
  visits v;
  return exactmatch_in(left, right, v);
}

void install_enlist_handlers(handler *table) {
  table[ENLIST] = enlist;
  table[MATCH] = match_;
}
