// Reversal, transposition and catenation. The elements are checked before
// anything changes; a new block is filled aside and put in place only once
// it is complete, so that an unwind (an interrupt, a failed allocation)
// leaves the operands whole.
#include "arrays/reorder.h"

#include <algorithm>
#include <cstring>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/records.h"
#include "foundation/tokens.h"
#include "machine/statistics.h"

namespace {

constexpr uint32_t POLL = 0xFFFF;  // elements between two looks at the signals

void swap_records(data *a, data *b) {
  data t;
  std::memcpy(static_cast<void *>(&t), a, sizeof t);
  std::memcpy(static_cast<void *>(a), b, sizeof t);
  std::memcpy(static_cast<void *>(b), &t, sizeof t);
}

// MIRROR and REVERSE: element k becomes element n - 1 - k, whatever the
// rank. A block held once is reversed where it is: the same records, each
// with what it holds, only in other places.
outcome reverse(run &r) {
  pointer *p = live_top;
  if (int32_t n = refusal(*p)) return fail(r, n);
  uint32_t n = p->elements;
  data *d = records(*p);
  if (n == 0 || d == nullptr) return outcome::timed;
  if (!copyable_records(*p, 0, n)) return fail(r, errors::implementation_restriction);
  if (block_count(d) == 1) {
    for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
      if ((i & POLL) == POLL) poll_signals();
      swap_records(&d[i], &d[j]);
    }
  } else {
    data *to = allocate_records(n);
    if (!walks_elements(p)) {
      for (uint32_t k = 0; k < n; ++k) {
        if ((k & POLL) == POLL) {
          try {
            poll_signals();
          } catch (...) {
            drop_block(to);
            throw;
          }
        }
        std::memcpy(static_cast<void *>(&to[k]), &d[n - 1 - k], sizeof(data));
      }
    } else {
      uint32_t k = 0;
      try {
        for (; k < n; ++k) {
          if ((k & POLL) == POLL) poll_signals();
          copy_record(&to[k], d[n - 1 - k], octonions::fresh);
        }
      } catch (...) {
        dereferencedataelems(to, k);
        drop_block(to);
        throw;
      }
    }
    release_hold(*p, d);
    p->data_pointer = to;
    // The hold on a scalar's name went with the old block; the copy is
    // the scalar's element now.
    enter_scalar(*p);
  }
  operations += n;
  return outcome::timed;
}

constexpr int32_t MAX_TRANSPOSED_RANK = 8;

outcome transpose(run &r) {
  pointer *p = live_top;
  if (p->type_details == END) return fail(r, errors::no_meaning_yet);
  if (p->type_details & ISADDRESS) return fail(r, errors::transpose_address);
  if (int32_t n = refusal(*p)) return fail(r, n);
  if (p->data_pointer == nullptr) return outcome::timed;
  int32_t rank = p->rank;
  if (rank <= 1) return outcome::timed;
  if (rank > MAX_TRANSPOSED_RANK) return fail(r, errors::transpose_rank_limit);
  uint32_t n = p->elements;
  const data *d = records(*p);
  uint64_t length[MAX_TRANSPOSED_RANK], stride[MAX_TRANSPOSED_RANK], count = 1;
  for (int32_t k = 0; k < rank; ++k) {
    int64_t a = axis(*p, k);
    if (a < 0) return fail(r, errors::impossible_case);
    length[k] = static_cast<uint64_t>(a);
    stride[k] = count;
    count *= length[k];
    if (count > MOST_ELEMENTS) return fail(r, errors::impossible_case);
  }
  if (count != n) return fail(r, errors::impossible_case);
  bool walks = walks_elements(p) || (p->type_details & HASFUNCTION);
  for (uint32_t i = 0; walks && i < n; ++i)
    if (!counted_kind(d[i])) return fail(r, errors::impossible_case);

  owned_block shape{allocate_records(static_cast<std::size_t>(rank))};
  auto *axes = static_cast<data *>(shape.block);
  for (int32_t k = 0; k < rank; ++k) {
    axes[k].Integer.type = INTEGER;
    axes[k].Integer.number = static_cast<int64_t>(length[rank - 1 - k]);
  }
  data *to = n > 0 ? allocate_records(n) : nullptr;
  // The result is written in order: the operand's last axis fastest, its
  // first axis slowest.
  uint64_t index[MAX_TRANSPOSED_RANK] = {};
  uint64_t from = 0;
  uint32_t k = 0;
  try {
    for (; k < n; ++k) {
      if ((k & POLL) == POLL) poll_signals();
      if (walks)
        copy_record(&to[k], d[from], octonions::fresh);
      else
        std::memcpy(static_cast<void *>(&to[k]), &d[from], sizeof(data));
      for (int32_t a = rank - 1; a >= 0; --a) {
        from += stride[a];
        if (++index[a] < length[a]) break;
        from -= stride[a] * length[a];
        index[a] = 0;
      }
    }
  } catch (...) {
    if (walks) dereferencedataelems(to, k);
    if (to != nullptr) drop_block(to);
    throw;
  }
  release_hold(*p, p->data_pointer);
  drop_block(p->shape_pointer);
  p->shape_pointer = axes;
  shape.block = nullptr;
  p->data_pointer = to;
  operations += n;
  return outcome::timed;
}

// How an operand's elements go into the catenation: 0, or the error that
// refuses them.
int32_t joining_refusal(const pointer &p) {
  uint32_t n = p.data_pointer != nullptr ? p.elements : 0;
  if (n == 0) return 0;
  const data *d = records(p);
  if (p.type_details & (STRUCTURED | COMPLEXED))
    return copyable_records(p, 0, n) ? 0 : errors::implementation_restriction;
  int32_t t = record_type(d);
  bool runs = t >= static_cast<int32_t>(ASCII) && t <= static_cast<int32_t>(QUATERNION);
  return runs || t == OCTONION ? 0 : errors::impossible_case;
}

// Copies an operand's n elements into `to`, in a result of `total`
// records: a homogeneous one of simple records in runs (past the caches
// into a result as large as a mapping), anything else record by record.
// An interrupt stops either part way; an unwind releases the copies made.
void join(data *to, const pointer &p, uint32_t n, uint32_t total) {
  if (n == 0) return;
  const data *d = records(p);
  if (!walks_elements(&p) && !(p.type_details & HASFUNCTION)) {
    if (mapped_records(total))
      stream_run(to, d, n);
    else
      copy_run(to, d, n);
  } else {
    copy_records(to, d, n, octonions::fresh);
  }
  // A scalar's record in an array keeps no count on the scalar's name.
  if (p.rank == SCALAR) leave_scalar(*to, false);
}

outcome catenate(run &r) {
  pointer *left = live_top - 1, *right = live_top;
  if (int32_t n = refusal(*left)) return fail(r, n);
  if (int32_t n = refusal(*right)) return fail(r, n);
  if (left->data_pointer == nullptr) {
    if (right->data_pointer == nullptr) {
      pop_top();
    } else {
      dereferencepoint(left);
      *left = *right;
      *right = pointer{};
      --live_top;
    }
    return outcome::timed;
  }
  if (left->rank >= 2 || right->rank >= 2) return fail(r, errors::implementation_restriction);
  if (left->rank == 1 && right->rank == 1 && right->elements == 0) {
    pop_top();
    return outcome::timed;
  }
  uint32_t nl = left->elements;
  uint32_t nr = right->data_pointer != nullptr ? right->elements : 0;
  if (static_cast<uint64_t>(nl) + nr > MOST_ELEMENTS)
    return fail(r, errors::implementation_restriction);
  uint32_t total = nl + nr;
  if (int32_t n = joining_refusal(*left)) return fail(r, n);
  if (int32_t n = joining_refusal(*right)) return fail(r, n);

  // The shape: the left vector's own, or the right's, or a new one.
  data *shape = nullptr;
  bool own_left = left->rank == 1 && left->shape_pointer != nullptr &&
                  block_count(left->shape_pointer) == 1;
  bool take_right = !own_left && right->rank == 1 && right->shape_pointer != nullptr &&
                    block_count(right->shape_pointer) == 1;
  owned_block made{nullptr};
  if (own_left)
    shape = left->shape_pointer;
  else if (take_right)
    shape = right->shape_pointer;
  else
    made.block = shape = vector_shape(total);

  data *ld = records(*left);
  data *result;
  bool grown = block_count(ld) == 1;
  if (grown) {
    // In place: the left's records stay where they are, with what they hold.
    // The right's plain records, in a block of their own held once, are
    // taken over with their pages; the right then holds nothing. No job is
    // pending here, so nothing else reads either block as it moves.
    result = nullptr;
    if (right->rank == VECTOR && nr > 0 && !walks_elements(right) &&
        !(right->type_details & HASFUNCTION))
      result = static_cast<data *>(joined(ld, static_cast<std::size_t>(nl) * sizeof(data),
                                          right->data_pointer,
                                          static_cast<std::size_t>(nr) * sizeof(data)));
    if (result != nullptr) {
      left->data_pointer = result;
      right->data_pointer = nullptr;
    } else {
      result =
          static_cast<data *>(Reallocate(ld, static_cast<int64_t>(total) * sizeof(data), true));
      left->data_pointer = result;
      try {
        join(result + nl, *right, nr, total);
      } catch (...) {
        // The left keeps its elements, in a block given back what it grew
        // by where that can be had.
        left->data_pointer = trimmed(result, static_cast<std::size_t>(nl) * sizeof(data));
        throw;
      }
    }
    if (left->rank == SCALAR && holds_name(*left)) leave_scalar(*result, true);
  } else {
    result = records_to_fill(total);
    try {
      join(result, *left, nl, total);
      try {
        join(result + nl, *right, nr, total);
      } catch (...) {
        if (walks_elements(left) || (left->type_details & HASFUNCTION))
          dereferencedataelems(result, nl);
        throw;
      }
    } catch (...) {
      drop_block(result);
      throw;
    }
    release_hold(*left, ld);
  }

  // Nothing fails from here on.
  uint32_t ld_flags = left->type_details, rd_flags = right->type_details;
  // An atom gives the result the value it holds, one level down: a level
  // deeper than the atom's own depth, which is that value's.
  auto depth_given = [](const pointer &p, uint32_t n) {
    return p.element.depth + (n > 0 && is_atom(p) ? 1 : 0);
  };
  auto depth = static_cast<int16_t>(std::max({1, depth_given(*left, nl), depth_given(*right, nr)}));
  // The records keep the levels they bring: no operand goes a level down.
  int levels = std::max(std::max(1, nl > 0 ? levels_of(*left) : 0), nr > 0 ? levels_of(*right) : 0);
  if (take_right) right->shape_pointer = nullptr;
  if (!own_left && left->shape_pointer != nullptr) drop_block(left->shape_pointer);
  shape->Integer.type = INTEGER;
  shape->Integer.number = total;
  made.block = nullptr;
  pop_top();

  // An operand that adds no elements adds no kinds: its flags would
  // announce elements the result does not hold.
  if (nl == 0) ld_flags &= ~ELEMENT_FLAGS;
  if (nr == 0) rd_flags &= ~ELEMENT_FLAGS;
  uint32_t details = (ld_flags & ~SHAPE_FLAGS) | (rd_flags & (KIND_FLAGS | HASFILE | STRUCTURED)) |
                     ISVECTOR;
  uint32_t both = ld_flags | rd_flags;
  if (both & COMPLEXED) details |= COMPLEXED;
  if (both & STRUCTURED)
    details |= STRUCTURED | ISSTRUCTURE;
  else
    details |= mixture(details, total);
  if (total == 1) details |= ISONEELEMENT;
  if (total == 0) details |= ISEMPTY;
  left->rank = VECTOR;
  left->shape_pointer = shape;
  left->elements = total;
  left->data_pointer = result;
  left->element.depth = depth;
  left->element.levels = static_cast<int16_t>(levels);
  left->type_details = details;
  set_domain(left);
  operations += total;
  return outcome::timed;
}

}  // namespace

void install_reorder_handlers(handler *table) {
  table[MIRROR] = reverse;
  table[REVERSE] = reverse;
  table[TRANSPOSE] = transpose;
  table[CATENATE] = catenate;
}
