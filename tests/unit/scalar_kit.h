// The test kit of the scalar functions: values of any records, flagged as
// the loader flags them; records and values as text; a stack of the test's
// own; and one run of a function that a test compares with another,
// serially and on 1, 2, 4 and 8 workers, record by record.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/builders.h"
#include "foundation/elements.h"
#include "foundation/exception.h"
#include "machine/statistics.h"
#include "machine/coprocessor.h"
#include "machine/machine.h"
#include "scalar/members.h"
#include "support.h"
#include "threads_support.h"

namespace scalar_kit {

// A value of the records given, which it takes over: a scalar for rank 0
// (one record), else a vector; its flags announce the kinds it holds and
// its depth counts its nesting.
inline pointer value_of(const std::vector<data> &records, int rank = 1) {
  if (rank == 0) return make_scalar(records.at(0));
  pointer p = make_vector(INTEGER, static_cast<uint32_t>(records.size()));
  uint32_t kinds = 0;
  int16_t depth = 0;
  auto *d = static_cast<data *>(p.data_pointer);
  for (std::size_t i = 0; i < records.size(); ++i) {
    d[i] = records[i];
    auto k = static_cast<uint32_t>(record_type(&records[i]));
    kinds |= kind_flag(k);
    if (k == SUBARRAY) {
      kinds |= ISSTRUCTURE;
      const auto *member = static_cast<const pointer *>(records[i].Subarray.pointer);
      if (member != nullptr && member->element.depth > depth) depth = member->element.depth;
    }
  }
  p.type_details = result_flags((p.type_details & ~uint32_t{HAS}) | kinds, p.elements);
  p.element.depth = static_cast<int16_t>(depth + 1);
  return p;
}

// A record as text: kind, subtype, subdetail and value, every double to
// the last bit.
inline std::string text(const data &d) {
  char b[64];
  auto number = [&](double x) {
    std::snprintf(b, sizeof b, " %.17g", x);
    return std::string(std::isnan(x) ? (std::signbit(x) ? " -nan" : " nan") : b);
  };
  int32_t t = record_type(&d);
  std::snprintf(b, sizeof b, "/%u/%u:", d.Filler.subtype, d.Filler.subdetail);
  std::string head = b;
  switch (t) {
    case ASCII: return "A" + head + std::to_string(d.Ascii.character);
    case UNI_CODE: return "U" + head + std::to_string(d.Unicode.character);
    case INTEGER: return "I" + head + std::to_string(d.Integer.number);
    case REAL: return "R" + head + number(d.Real.number);
    case COMPLEX: return "C" + head + number(d.Complex.number.real) + number(d.Complex.number.imaginary);
    case QUATERNION: {
      const quaternion_number &q = d.Quaternion.number;
      return "Q" + head + number(q.real) + number(q.i) + number(q.j) + number(q.k);
    }
    case OCTONION: {
      std::string s = "O" + head;
      double c[8];
      components(d, c);
      for (double x : c) s += number(x);
      return s;
    }
    case SUBARRAY: return "N" + head;
    default: return "kind " + std::to_string(t);
  }
}

// Every record of a value, nested ones in brackets.
inline std::string flat(const pointer &p) {
  std::string s = "(";
  const auto *d = static_cast<const data *>(p.data_pointer);
  for (uint32_t k = 0; k < p.elements && d != nullptr; ++k) {
    s += record_type(&d[k]) == SUBARRAY
             ? flat(*static_cast<const pointer *>(d[k].Subarray.pointer))
             : text(d[k]);
    s += k + 1 < p.elements ? ", " : "";
  }
  return s + ")";
}

// What one run of a function left: its error number (0 for none) and, when
// it ran to its end, the result's rank, flags and records as text.
struct run_result {
  int error = 0;
  int32_t rank = 0;
  uint32_t flags = 0;
  std::vector<std::string> records;
};

// Runs `call`, which leaves its result in `cell`, then collects the job
// and releases the cell. After an error only the number counts.
inline run_result finish_run(const std::function<void()> &call, pointer &cell) {
  run_result r;
  testing::internal::CaptureStderr();
  recover(
      [&] {
        call();
      },
      &r.error);
  testing::internal::GetCapturedStderr();
  if (r.error == 0) {
    r.rank = cell.rank;
    r.flags = cell.type_details;
    const auto *d = static_cast<const data *>(cell.data_pointer);
    for (uint32_t k = 0; k < cell.elements && d != nullptr; ++k)
      r.records.push_back(record_type(&d[k]) == SUBARRAY
                              ? flat(*static_cast<const pointer *>(d[k].Subarray.pointer))
                              : text(d[k]));
  }
  return r;
}

// A fixture whose stack is the test's own: the calls a test makes push
// on it as on the machine's, whose scalar handlers it installs.
class OwnStack : public Counted {
 protected:
  void SetUp() override {
    Counted::SetUp();
    install_scalar_handlers(handlers);
    saved_top_ = stacktop;
    stacktop = &stack_[30];
  }
  void TearDown() override {
    stacktop = saved_top_;
    Counted::TearDown();
  }

  pointer stack_[32]{};
  pointer *saved_top_ = nullptr;
};

// The instruction cell of `verb`.
inline pointer instruction(uint16_t verb) {
  pointer c{};
  c.rank = OPERATOR;
  c.element.operator_.verb = verb;
  return c;
}

// A monadic function on `argument`, which it consumes. Its nested calls
// push on the cells above the argument, as on the machine's stack.
inline run_result run_monadic(monadic_function f, uint16_t verb, pointer argument,
                              pointer *quads = nullptr) {
  pointer stack[64]{};
  stack[0] = argument;
  pointer pc = instruction(verb);
  pointer *saved = stacktop;
  stacktop = &stack[62];
  run_result r = finish_run([&] { f(&stack[0], &pc, quads, 0); }, stack[0]);
  stacktop = saved;
  dereferencepoint(&stack[0]);
  return r;
}

// A drawing function on `argument`, which it consumes, drawing from `seed`.
inline run_result run_drawing(drawing_function f, uint16_t verb, pointer argument, int64_t *seed) {
  pointer stack[64]{};
  stack[0] = argument;
  pointer pc = instruction(verb);
  pointer *saved = stacktop;
  stacktop = &stack[62];
  run_result r = finish_run([&] { f(&stack[0], &pc, nullptr, 0, seed); }, stack[0]);
  stacktop = saved;
  dereferencepoint(&stack[0]);
  return r;
}

// A dyadic function on `left` and `right`, which it consumes.
inline run_result run_dyadic(dyadic_function f, uint16_t verb, pointer left, pointer right,
                             pointer *quads = nullptr) {
  pointer stack[3]{};
  stack[0] = left;
  stack[1] = right;
  pointer *top = &stack[1];
  pointer pc = instruction(verb);
  run_result r = finish_run([&] { f(&top, &pc, quads, 0); }, stack[0]);
  while (top >= &stack[0]) dereferencepoint(top--);
  return r;
}

// A scalar of one record and a vector of records, for tables of calls.
inline pointer S(const data &d) { return value_of({d}, 0); }
inline pointer V(const std::vector<data> &d) { return value_of(d); }

// A file value of no stream, as a scalar.
inline pointer file_scalar() {
  pointer p = S(element_record::file());
  p.type_details = ISSCALAR | HASFILE;
  return p;
}

// What one call of a dyadic function left: "error N", or its records
// joined by "; "; the operations counted, its start of 1 included; and
// the result's flags (0 after an error).
struct outcome {
  std::string records;
  double flops;
  uint32_t flags;
};
inline outcome apply(dyadic_function f, uint16_t verb, pointer left, pointer right) {
  run_result r = run_dyadic(f, verb, left, right);
  if (r.error != 0) return {"error " + std::to_string(r.error), flopos, 0};
  std::string s;
  for (const std::string &t : r.records) s += (s.empty() ? "" : "; ") + t;
  return {s, flopos, r.flags};
}

// A call and what it must leave, as `apply` writes it; a count or kinds
// of 0 are not looked at (the kinds: the result's kind flags and
// COMPLEXED).
struct call_row {
  const char *what;
  pointer left, right;
  const char *records;
  double flops;
  uint32_t kinds = 0;
};
inline void check(dyadic_function f, uint16_t verb, const std::vector<call_row> &rows) {
  for (const call_row &w : rows) {
    SCOPED_TRACE(w.what);
    const outcome o = apply(f, verb, w.left, w.right);
    EXPECT_EQ(o.records, w.records);
    if (w.flops != 0) {
      EXPECT_EQ(o.flops, w.flops);
    }
    if (w.kinds != 0) {
      EXPECT_EQ(o.flags & (COMPLEXED | KIND_FLAGS), w.kinds);
    }
  }
}

// The same result on any number of workers: `run` (which builds its
// arguments anew each time) gives the same error, flags and records
// serially and on 1, 2, 4 and 8 workers, where every value above
// `min_parallel` elements is split. The worker threads are started and
// stopped here.
inline void expect_same_on_workers(const std::string &what, const std::function<run_result()> &run,
                                   int64_t min_parallel = 50) {
  const run_result serial = run();
  for (uint32_t workers : {1u, 2u, 4u, 8u}) {
    worker_threads threads;
    ASSERT_EQ(threads.start(workers), workers) << what;
    MIN_PARALLEL = min_parallel;
    const run_result split = run();
    threads.stop();
    SCOPED_TRACE(what + " on " + std::to_string(workers) + " workers");
    EXPECT_EQ(split.error, serial.error);
    EXPECT_EQ(split.rank, serial.rank);
    EXPECT_EQ(split.flags, serial.flags);
    ASSERT_EQ(split.records.size(), serial.records.size());
    for (std::size_t k = 0; k < serial.records.size(); ++k)
      ASSERT_EQ(split.records[k], serial.records[k]) << "record " << k;
  }
}

}  // namespace scalar_kit
