// The dyadic scalar drivers' non-template parts: the checks and the storage
// decision, building the result cell, nested operands, the job of a split
// call and the cleanup after an error.
//
// Ownership: every holder of a data block also holds one count on each
// element's own block (a nested value, an octonion), so a block's elements
// are given up with each holder's count. An element overwritten in place
// gives up its old contents as it is overwritten; an argument the result
// does not take is given up whole at the end.
#include "scalar/dyadic.h"

#include <algorithm>
#include <cstring>

#include "foundation/builders.h"

#include "foundation/exception.h"
#include "foundation/records.h"
#include "machine/contexts.h"
#include "foundation/tokens.h"

namespace dyadic {

void operand(pointer *cell, const data &element) {
  if (record_type(&element) == SUBARRAY) {
    const auto *held = static_cast<const pointer *>(element.Subarray.pointer);
    *cell = *held;
    referencepoint(cell);
    return;
  }
  data copy = element;
  if (record_type(&copy) != OCTONION && record_type(&copy) != QUATERNION) {
    // The box owns no name: a named rank-0 value would give it up.
    copy.Filler.name_pointer = nullptr;
    copy.Filler.subdetail &= static_cast<uint16_t>(~NAMED);
  }
  pointer box = make_scalar(copy);
  // The box holds the octonion's block once more, as every holder does.
  if (record_type(&copy) == OCTONION) referencedataelems(static_cast<data *>(box.data_pointer), 1);
  *cell = box;
}

bool lend(pointer *cell, const data &element) {
  if (record_type(&element) != SUBARRAY) {
    operand(cell, element);
    return false;
  }
  *cell = *static_cast<const pointer *>(element.Subarray.pointer);
  return true;
}

void release_operands(pointer *cells, int n, unsigned lent) {
  for (int k = 0; k < n; ++k) {
    if (cells[k].type_details != 0 && !(lent & (1u << k))) dereferencepoint(&cells[k]);
    cells[k] = pointer{};
  }
}

namespace {

bool held_once(const pointer *cell) {
  return cell->data_pointer != nullptr && block_count(cell->data_pointer) == 1;
}

}  // namespace

// Only the kinds that hold a name beside their value and that a pair can
// overwrite have one to lose: a file value, say, is refused and must keep
// its own.
void unname(pointer *cell) {
  if (cell->rank != SCALAR || cell->data_pointer == nullptr) return;
  data *d = static_cast<data *>(cell->data_pointer);
  int32_t t = record_type(d);
  if (t < static_cast<int32_t>(ASCII) || t > static_cast<int32_t>(COMPLEX)) return;
  if ((d->Filler.subdetail & NAMED) && d->Filler.name_pointer != nullptr) {
    drop_block(d->Filler.name_pointer);
    d->Filler.name_pointer = nullptr;
    d->Filler.subdetail &= static_cast<uint16_t>(~NAMED);
  }
}

double read_tolerance(const pointer *quads) {
  return quads != nullptr ? tolerance_of(quads[QUADCT]) : DEFAULT_TOLERANCE;
}

plan prepare(pointer *L, pointer *R, uint32_t excluded, const scalar::call_kind &call,
             pointer **spp, pointer *pc) {
  if (L->type_details == END || R->type_details == END) raise(errors::no_meaning_yet, spp, pc);
  // Functions, addresses and other cells that are no values do not conform.
  if (L->rank < 0 || R->rank < 0) raise(errors::not_conformable, spp, pc);
  plan p;
  p.lent_left = call.lent_first;
  p.lent_right = call.lent_second;
  // Whether the cell's block can take the result: held once, and by the
  // cell itself rather than lent to it.
  auto own_once = [&](const pointer *cell) {
    return !(cell == L ? p.lent_left : p.lent_right) && held_once(cell);
  };
  p.left_details = L->type_details;
  p.right_details = R->type_details;
  p.compatibility = L->type_details | R->type_details | (L->rank == R->rank ? SAMERANK : 0u);
  uint32_t c = p.compatibility;
  if ((c & (SAMERANK | ISONEELEMENT | ISSCALAR)) == 0) raise(errors::not_conformable, spp, pc);
  if (c & excluded) raise(errors::not_conformable, spp, pc);
  constexpr uint32_t ONE = ISSCALAR | ISONEELEMENT;
  bool fresh = call.newalloc != scalar::IN_PLACE;
  if (c & ONE) {
    p.scalar_ext = true;
    if (R->type_details & ONE) {
      p.rightscalar = true;
      p.n = L->elements;
      p.one = static_cast<data *>(R->data_pointer);
      p.array = static_cast<data *>(L->data_pointer);
      if (!fresh && (L->type_details & ONE) && own_once(R)) p.result_from = 2;
      else if (!fresh && own_once(L)) p.result_from = 1;
    } else {
      p.n = R->elements;
      p.one = static_cast<data *>(L->data_pointer);
      p.array = static_cast<data *>(R->data_pointer);
      if (!fresh && own_once(R)) p.result_from = 2;
    }
  } else {
    if (L->shape_pointer != R->shape_pointer) {
      for (int32_t k = R->rank; k-- > 0;) {
        if (L->shape_pointer == nullptr || R->shape_pointer == nullptr ||
            L->shape_pointer[k].Integer.number != R->shape_pointer[k].Integer.number)
          raise(errors::not_conformable, spp, pc);
      }
    }
    p.n = R->elements;
    p.one = static_cast<data *>(L->data_pointer);
    p.array = static_cast<data *>(R->data_pointer);
    if (!fresh && own_once(L)) {
      p.result_from = own_once(R) && (R->type_details & (HASOCTONION | STRUCTURED)) ? 2 : 1;
    } else if (!fresh && own_once(R)) {
      p.result_from = 2;
    } else if (!p.lent_left && !p.lent_right && L->data_pointer != nullptr &&
               L->data_pointer == R->data_pointer && block_count(L->data_pointer) == 2) {
      p.result_from = 1;
      p.self = true;
    }
  }
  if (!p.scalar_ext) p.rightscalar = p.result_from == 2;
  if (p.result_from == 0) {
    p.fresh = true;
    p.newalloc = scalar::FRESH;
    p.result = allocate_records(p.n > 0 ? p.n : 1);
  } else {
    pointer *holder = p.result_from == 1 ? L : R;
    p.result = static_cast<data *>(holder->data_pointer);
    unname(holder);
  }
  if (p.self) {
    // The right cell's share goes now; from here the block is held once and
    // written in place like any other.
    if (walks_elements(R)) dereferencedataelems(p.result, R->elements);
    drop_block(p.result);
  }
  return p;
}

void commit(plan &p, pointer *L, pointer *R, uint64_t written) {
  constexpr uint32_t CLEARED = COMPLEXED | KIND_FLAGS | HASFILE;
  pointer res;
  bool shape_from_right;
  if (p.scalar_ext && p.rightscalar) {
    res = *L;
    shape_from_right = false;
    if ((L->type_details & ISSCALAR) &&
        ((R->type_details & ISONEELEMENT) || (L->rank == SCALAR && is_atom(*R)))) {
      // A scalar meeting a one-element array takes the array's shape whole,
      // and one meeting an atom stays enclosed as the atom is, so that the
      // order of the operands leaves the result's structure as it is.
      res.shape_pointer = R->shape_pointer;
      res.rank = R->rank;
      res.element.depth = R->element.depth;
      res.type_details = (L->type_details & ~SHAPE_FLAGS) | (R->type_details & SHAPE_FLAGS);
      shape_from_right = true;
    }
  } else {
    res = *R;
    shape_from_right = true;
    if (p.scalar_ext) res.type_details |= p.compatibility & ISPROBABLE;
  }
  if (written & STRUCTURED) {
    // The nested results say how deep the result is: an operand's depth
    // says it only where the result has that operand's structure, which a
    // scalar or an atom meeting an array does not give it.
    res.element.depth = depth_over(res, kinds_of(p.result, res.elements).deepest);
    // Each nested result holds what its operands' elements held.
    res.element.levels = static_cast<int16_t>(std::max(levels_of(*L), levels_of(*R)));
  }
  p.base = (res.type_details & ~CLEARED) | (p.compatibility & ISPROBABLE);
  res.type_details = result_flags(p.base | static_cast<uint32_t>(written), res.elements);
  res.data_pointer = p.result;

  pointer l = *L, r = *R;
  (shape_from_right ? r : l).shape_pointer = nullptr;
  if (p.result_from == 1 || p.self) l.data_pointer = nullptr;
  if (p.result_from == 2 || p.self) r.data_pointer = nullptr;
  if ((shape_from_right ? p.lent_right : p.lent_left) && res.shape_pointer != nullptr)
    take_block(res.shape_pointer);
  *L = res;
  *R = pointer{};
  if (!p.lent_left) dereferencepoint(&l);
  if (!p.lent_right) dereferencepoint(&r);
}

void after_error(const plan &p, pointer *L, pointer *R, uint64_t written, bool damaged) {
  if (p.fresh) {
    // Only the elements written hold anything, and only octonions and
    // nested ones hold blocks: without them nothing is walked.
    if (written & (HASOCTONION | STRUCTURED))
      for (uint32_t k = 0; k < p.n; ++k)
        if (record_type(&p.result[k]) != 0) dereferencedataelems(&p.result[k], 1);
    drop_block(p.result);
    return;
  }
  if (!damaged) {
    // The right cell takes its share back.
    if (p.self) {
      take_block(p.result);
      if (walks_elements(R)) referencedataelems(p.result, R->elements);
    }
    return;
  }
  pointer *holder = p.result_from == 2 ? R : L;
  if (p.self) {
    // The right cell gave its share of the block up: only its shape is
    // left to let go of.
    R->data_pointer = nullptr;
    make_empty_vector(R);
  }
  discard_damaged(holder, holder == L ? p.left_details : p.right_details, written);
}

void after_damage(const plan &p, pointer *L, pointer *R, uint64_t written) {
  if (!p.fresh) {
    // The records in place are part results, part the argument's own: the
    // holder announces both, so that both go.
    pointer *holder = p.result_from == 2 ? R : L;
    announce_records(holder, written);
    if (p.self) R->type_details = L->type_details;
  }
  after_error(p, L, R, written, false);
  dereferencepoint(R);
  *R = pointer{};
  make_empty_vector(L);
}

void after_split(const plan &p, pointer *L, pointer *R, uint64_t written, bool stopped,
                 pointer **spp) {
  if (stopped || A_Problem) {
    after_damage(p, L, R, written);
    *spp = L;
    return;
  }
  after_error(p, L, R, written, true);
}

void post(job_description &job, const plan &p, double tolerance, pointer *quads) {
  job.left = p.one;
  job.right = p.array;
  job.result = p.result;
  job.newalloc = p.newalloc;
  job.rightscalar = p.rightscalar;
  job.compatibility = p.compatibility;
  job.left_details = p.left_details;
  job.right_details = p.right_details;
  job.quads = quads;
  job.QuadCT = tolerance;
}

plan plan_of(const job_description &job) {
  plan p;
  p.scalar_ext = (job.compatibility & (ISSCALAR | ISONEELEMENT)) != 0;
  p.rightscalar = job.rightscalar != 0;
  p.fresh = job.newalloc != scalar::IN_PLACE;
  p.n = static_cast<uint32_t>(job.elements);
  p.compatibility = static_cast<uint32_t>(job.compatibility);
  p.left_details = job.left_details;
  p.right_details = job.right_details;
  p.one = job.left;
  p.array = job.right;
  p.result = job.result;
  p.newalloc = static_cast<uint8_t>(job.newalloc);
  return p;
}

}  // namespace dyadic
