// The dyadic template's short path: two one-element operands, integers or
// reals (or characters, for the members that take them), as every step of a
// counting loop, a LOOP body or a reduction of scalars meets them. It leaves
// the cells, blocks, counts and errors the full path leaves, without the
// set-up long arguments need; anything else it leaves untouched to the full
// path.
#pragma once

#include "scalar/dyadic.h"

namespace dyadic {

// Off where a test compares the two paths; on for good in a build that is
// no test build.
#ifdef TAMRIN_TEST_BUILD
inline bool one_element_path = true;
#else
constexpr bool one_element_path = true;
#endif

// Where the result of such a call lies: a fresh block, or the block of
// the left or the right argument.
enum class held_by : uint8_t { fresh, left, right };

// Builds the result cell of such a call as the full path's commit does,
// from `result` and `flags` (the kinds written, and ISPROBABLE when an
// argument has it), and releases what it does not take. The cells are read
// and written word by word: the right one was pushed a moment ago, and
// reading it back whole before its words reach memory would stall.
inline void commit_one(pointer *L, pointer *R, data *result, held_by where, uint32_t flags) {
  constexpr uint32_t CLEARED = COMPLEXED | KIND_FLAGS | HASFILE;
  const uint32_t ld = L->type_details, rd = R->type_details;
  // What the left cell gives up: its block unless the result is written
  // there, and its shape when it takes the right one's.
  pointer left{};
  left.rank = L->rank;
  left.type_details = ld;
  left.elements = L->elements;
  if (where != held_by::left) left.data_pointer = L->data_pointer;
  uint32_t details = ld;
  if ((rd & ISONEELEMENT) && (ld & ISSCALAR)) {
    // A scalar meeting a one-element array takes the array's shape whole.
    left.shape_pointer = L->shape_pointer;
    L->shape_pointer = R->shape_pointer;
    L->rank = R->rank;
    L->element.depth = R->element.depth;
    R->shape_pointer = nullptr;
    details = (ld & ~SHAPE_FLAGS) | (rd & SHAPE_FLAGS);
  }
  // One element holds one kind: never COMPLEXED.
  L->type_details = (details & ~CLEARED) | flags;
  L->data_pointer = result;
  if (where == held_by::right) R->data_pointer = nullptr;
  // A value cell that holds no block has nothing to give up.
  if (left.data_pointer != nullptr || left.shape_pointer != nullptr) dereferencepoint(&left);
  if (R->data_pointer != nullptr || R->shape_pointer != nullptr) dereferencepoint(R);
  *R = pointer{};
}

// The storage decision of the full path, for its cleanup after an error.
plan one_element_plan(pointer *L, pointer *R, data *result, held_by where);

// The kinds the short path takes, and the call of f(kind<k>{}) for one.
template <class M>
constexpr bool short_kind(uint32_t k) {
  return k == INTEGER || k == REAL || (M::characters && k == ASCII);
}
template <class M, class F>
[[gnu::always_inline]] inline void with_short_kind(uint32_t k, F &&f) {
  if (k == INTEGER) f(scalar::kind<INTEGER>{});
  else if (k == REAL) f(scalar::kind<REAL>{});
  else if constexpr (M::characters) f(scalar::kind<ASCII>{});
}

// The call a counting loop or a LOOP body makes at every step: two scalars
// of integers or reals at top level, one of whose blocks is held once to
// take the result, made with nothing but its checks, pair, store and counts.
// It leaves what the short path leaves, and hands anything else, an error of
// the pair included, to the short path before it changes anything.
// `Machine` is a handler's call, on the main thread between jobs, whose
// counts are its own.
template <class M, bool Machine>
[[gnu::always_inline]] inline bool two_scalars(pointer **spp, pointer *quads) {
  constexpr uint32_t CLEARED = COMPLEXED | KIND_FLAGS | HASFILE;
  // An empty operand is the class prelude's to take, though a scalar is
  // never empty.
  constexpr uint32_t REFUSED =
      M::EXCLUDED | engine<M>::MIXED | STRUCTURED | HASOCTONION | HASFILE | ISEMPTY;
  pointer *R = *spp;
  pointer *L = R - 1;
  const uint32_t ld = L->type_details, rd = R->type_details;
  if (!(ld & rd & ISSCALAR) || ((ld | rd) & REFUSED) || !one_element_path) [[unlikely]]
    return false;
  // Rank 0, one element, no shape block, on both sides.
  if ((L->rank | R->rank) != 0 || ((L->elements ^ 1) | (R->elements ^ 1)) != 0 ||
      (reinterpret_cast<uintptr_t>(L->shape_pointer) |
       reinterpret_cast<uintptr_t>(R->shape_pointer)) != 0) [[unlikely]]
    return false;
  auto *ls = static_cast<data *>(L->data_pointer);
  auto *rs = static_cast<data *>(R->data_pointer);
  if (ls == nullptr || rs == nullptr || ((ls->Filler.subdetail | rs->Filler.subdetail) & NAMED) ||
      (!Machine && block_counts::shared.load(std::memory_order_relaxed))) [[unlikely]]
    return false;
  const auto kl = static_cast<uint32_t>(record_type(ls));
  const auto kr = static_cast<uint32_t>(record_type(rs));
  // The storage rule of a scalar extension whose right side is the scalar.
  int64_t *right_count = Machine ? block_counts::machine_value_block(rs) : block_counts::count_word(rs);
  int64_t *left_count = Machine ? block_counts::machine_value_block(ls) : block_counts::count_word(ls);
  const bool right = *right_count == 1;
  if (!right && *left_count != 1) [[unlikely]]
    return false;
  bool made = false;
  auto pair = [&](auto A, auto S) {
    constexpr uint32_t KA = decltype(A)::value, KS = decltype(S)::value;
    constexpr uint32_t K1 = M::ordered ? KA : KS, K2 = M::ordered ? KS : KA;
    if constexpr (M::accepts(K1, K2)) {
      const pair_context ctx{true, true, M::tolerance ? read_tolerance(quads) : 0.0};
      value v{};
      uint64_t flops;
      if constexpr (M::ordered)
        flops = M::template pair<layout::scalar_homogeneous, K1, K2>(*ls, *rs, v, ctx);
      else
        flops = M::template pair<layout::scalar_homogeneous, K1, K2>(*rs, *ls, v, ctx);
      if (v.error != 0) [[unlikely]]
        return;
      data *result = right ? rs : ls;
      scalar::store<KA == KS ? KA : 0>(result, v, true);
      const uint32_t written = kind_flag(M::result_kind != 0 ? M::result_kind : v.type);
      L->type_details = (ld & ~CLEARED) | written | ((ld | rd) & ISPROBABLE);
      L->data_pointer = result;
      if constexpr (Machine)
        count_machine_call(flops);
      else
        count_top_call(M::verb, flops);
      made = true;
    }
  };
  using I = scalar::kind<INTEGER>;
  using F = scalar::kind<REAL>;
  if (kl == INTEGER && kr == INTEGER) pair(I{}, I{});
  else if (kl == REAL && kr == REAL) pair(F{}, F{});
  else if (kl == INTEGER && kr == REAL) pair(I{}, F{});
  else if (kl == REAL && kr == INTEGER) pair(F{}, I{});
  if (!made) return false;
  // The block the result does not lie in is given up.
  drop_counted(right ? left_count : right_count, right ? ls : rs);
  clear_cell(R);
  *spp = L;
  return true;
}

template <class M>
[[gnu::always_inline]] inline bool one_element(pointer **spp, pointer *pc, pointer *quads,
                                              uint8_t newalloc) {
  using E = engine<M>;
  constexpr uint32_t ONE = ISSCALAR | ISONEELEMENT;
  pointer *R = *spp;
  pointer *L = R - 1;
  const uint32_t ld = L->type_details, rd = R->type_details;
  if (!(ld & ONE) || !(rd & ONE) || ((ld | rd) & (M::EXCLUDED | E::MIXED)) || !one_element_path)
    return false;
  if (L->rank < 0 || R->rank < 0 || L->elements != 1 || R->elements != 1) return false;
  auto *ls = static_cast<data *>(L->data_pointer);
  auto *rs = static_cast<data *>(R->data_pointer);
  if (ls == nullptr || rs == nullptr) return false;
  // The right argument is the scalar, and the pair is in argument order
  // only for an ordered member.
  const auto kl = static_cast<uint32_t>(record_type(ls));
  const auto kr = static_cast<uint32_t>(record_type(rs));
  if (!short_kind<M>(kl) || !short_kind<M>(kr) ||
      !(M::ordered ? M::accepts(kl, kr) : M::accepts(kr, kl)))
    return false;

  // A lent operand is nested, so never one of these; the check keeps the
  // short path from ever writing into one.
  const scalar::call_kind call = scalar::kind_of_call(newalloc);
  if (call.lent_first || call.lent_second) return false;
  const bool nested = call.nested;
  scalar::depth_guard depth(nested, R, pc);
  newalloc = call.newalloc;
  // The storage rule of a scalar extension whose right side is the scalar.
  held_by where = held_by::fresh;
  if (newalloc == scalar::IN_PLACE && block_count(rs) == 1) where = held_by::right;
  else if (newalloc == scalar::IN_PLACE && block_count(ls) == 1) where = held_by::left;
  const pair_context ctx{true, true, M::tolerance ? read_tolerance(quads) : 0.0};
  data *result = nullptr;
  uint64_t flops = 0;
  uint32_t written = 0;
  try {
    if (where == held_by::fresh) {
      result = allocate_records(1);
    } else {
      pointer *holder = where == held_by::left ? L : R;
      result = static_cast<data *>(holder->data_pointer);
      if (result->Filler.subdetail & NAMED) unname(holder);
    }
  } catch (...) {
    // A top-level call has counted itself by now, and nothing more.
    if (!nested) {
      reset_thread_flops();
      add_flops(1);
    }
    throw;
  }
  try {
    with_short_kind<M>(kr, [&](auto S) {
      with_short_kind<M>(kl, [&](auto A) {
        constexpr uint32_t KS = decltype(S)::value, KA = decltype(A)::value;
        constexpr uint32_t K1 = M::ordered ? KA : KS, K2 = M::ordered ? KS : KA;
        if constexpr (M::accepts(K1, K2)) {
          // Zeroed, as a loop's is (see engine::pair_at): the store reads
          // only the fields of the kind made, which the compiler cannot
          // follow out of an operation it does not inline.
          value v{};
          if constexpr (M::ordered)
            flops = M::template pair<layout::scalar_homogeneous, K1, K2>(*ls, *rs, v, ctx);
          else
            flops = M::template pair<layout::scalar_homogeneous, K1, K2>(*rs, *ls, v, ctx);
          if (v.error != 0) raise(v.error, spp, pc);
          scalar::store(result, v, where != held_by::fresh);
          written = kind_flag(M::result_kind != 0 ? M::result_kind : v.type);
        }
      });
    });
  } catch (...) {
    if (!nested) {
      reset_thread_flops();
      add_flops(1);
    }
    const plan p = one_element_plan(L, R, result, where);
    if (nested || !A_Problem) {
      after_error(p, L, R, 0, true);
      throw;
    }
    after_damage(p, L, R, 0);
    *spp = L;
    throw;
  }
  commit_one(L, R, result, where, written | ((ld | rd) & ISPROBABLE));
  *spp = L;
  // The counts written once: the call itself (at the top level) and its
  // pair.
  if (nested) {
    add_flops(flops);
  } else {
    reset_thread_flops();
    add_flops(1 + flops);
    finish_flops(M::verb);
  }
  add_operations(1.0);
  return true;
}

}  // namespace dyadic
