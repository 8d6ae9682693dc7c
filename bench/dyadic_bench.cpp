// The dyadic scalar functions over N elements, serially and split across
// 2, 4 and 8 threads (as many as the machine has), beside a plain copy of
// the same records (the memory-bandwidth limit) and the same work done by
// NumPy and A+ where they are installed, each timing its own repetitions.
// Each family is named after the benchmark it was, and
// --benchmark_filter=compare_bench/ runs one:
//   add_bench           ADD of integer vectors of 10^4 to 10^7 elements:
//                       InPlace, a vector added to itself and written in
//                       place (N INTERVAL DUPLICATE ADD); OverLeft, two
//                       vectors that only the stack holds, the sum written
//                       over the left one and the right one released within
//                       the timing; Fresh, two vectors that variables hold
//                       too, pushed as a name pushes its value, the sum a
//                       new block;
//   compare_bench       LESS and NOTGREATER of 10^7 integers and reals, 1 ..
//                       N against N .. 1 (the reals each half a unit above),
//                       over the left one or fresh; NumPy into a boolean
//                       vector made once (out=) and into a fresh one;
//   equiv_bench         EQUIVALENT and IDENTICAL of 10^6 and 10^7 equal
//                       integers or reals (so that EQUIVALENT of reals
//                       grades every pair), over the left one or fresh;
//   muldiv_bench        MULTIPLY, DIVIDE, MINIMUM and RESIDUE of 10^7
//                       integers (1 .. N and N .. 1) and reals (the same
//                       plus 0.5), over the left one;
//   power_bench         POWER, LOGARITHM and BINOMIAL on 10^7 elements, each
//                       run timed by its own clock;
//   logic_bench         AND and NOR of 10^6 and 10^7 boolean integers and
//                       graded reals, over the left one, beside ADD of the
//                       same integers;
//   strong_logic_bench  STRONGAND and STRONGOR of 10^7 of the same truths;
//   circular_bench      1, 2 and 7 CIRCULAR of 10^7 reals from -3 to 3 and
//                       of 10^6 complex numbers, each written over its own
//                       values.
// Each reports elements per second, on threads the speed-up over the serial
// run, and where it says so bytes of element records moved per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "arrays/interval.h"
#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/tokens.h"
#include "machine/contexts.h"
#include "machine/coprocessor.h"
#include "others.h"
#include "scalar/members.h"
#include "threads.h"
#include "truths.h"

namespace {

constexpr int64_t N = 10000000;

// The operands.

// The vector 1 .. n, as INTERVAL makes it.
pointer range(int64_t n) {
  static pointer cell = operator_cell(INTERVAL);
  pointer stack[1]{integer_cell(n)};
  pointer *top = &stack[0];
  interval(&top, &cell, &quads[0][0]);
  return stack[0];
}

// 1 .. n rising or n .. 1 falling, as integers or as reals (each half a
// unit above).
pointer ordered(uint32_t kind, int64_t n, bool rising) {
  pointer p = make_vector(kind, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(p.data_pointer);
  for (int64_t i = 0; i < n; ++i) {
    int64_t v = rising ? i + 1 : n - i;
    if (kind == INTEGER) d[i].Integer.number = v;
    else d[i].Real.number = static_cast<double>(v) + 0.5;
  }
  return p;
}

// A vector of 1 .. n, as integers or as reals (each plus 0.5).
pointer equal_numbers(int64_t n, bool reals) {
  pointer p{};
  p.rank = VECTOR;
  p.elements = static_cast<uint32_t>(n);
  p.element.depth = 1;
  p.type_details = ISVECTOR | (reals ? HASREAL : HASINTEGER);
  p.shape_pointer = allocate_records(1);
  p.shape_pointer->Integer.type = INTEGER;
  p.shape_pointer->Integer.number = n;
  data *d = allocate_records(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    if (reals) {
      d[i].Real.type = REAL;
      d[i].Real.number = static_cast<double>(i + 1) + 0.5;
    } else {
      d[i].Integer.type = INTEGER;
      d[i].Integer.number = i + 1;
    }
  }
  p.data_pointer = d;
  return p;
}

// The records of the two operands of MULTIPLY and its kin, made once for
// a kind (one kind at a time, 800 MB) and copied into fresh cells before
// each run.
struct records {
  data *left = nullptr, *right = nullptr;
  bool reals = false;
};
records records_of(bool reals) {
  static records made;
  if (made.left != nullptr && made.reals == reals) return made;
  std::free(made.left);
  std::free(made.right);
  made = {static_cast<data *>(std::malloc(N * sizeof(data))),
          static_cast<data *>(std::malloc(N * sizeof(data))), reals};
  for (int64_t i = 0; i < N; ++i) {
    made.left[i] = data{};
    made.right[i] = data{};
    if (reals) {
      made.left[i].Real = real{REAL, NUMBER_, 0, nullptr, static_cast<double>(i + 1) + 0.5};
      made.right[i].Real = real{REAL, NUMBER_, 0, nullptr, static_cast<double>(N - i) + 0.5};
    } else {
      made.left[i].Integer = integr{INTEGER, NUMBER_, 0, nullptr, i + 1};
      made.right[i].Integer = integr{INTEGER, NUMBER_, 0, nullptr, N - i};
    }
  }
  return made;
}
pointer copied(bool reals, bool left) {
  const records r = records_of(reals);
  pointer v = make_vector(reals ? REAL : INTEGER, static_cast<uint32_t>(N));
  std::memcpy(static_cast<void *>(v.data_pointer), left ? r.left : r.right, N * sizeof(data));
  return v;
}

// The reals 0.5, 0.5 + 1e-6, ... in a vector that only its cell holds.
pointer graded_reals(int64_t n) {
  pointer v = make_vector(REAL, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(v.data_pointer);
  for (int64_t i = 0; i < n; ++i) {
    d[i].Real.subtype = NUMBER_;
    d[i].Real.number = 0.5 + 1e-6 * static_cast<double>(i);
  }
  return v;
}

pointer real_cell(double x) {
  data d{};
  d.Real.type = REAL;
  d.Real.subtype = NUMBER_;
  d.Real.number = x;
  return make_scalar(d);
}

// n values evenly from -3 to 3, complex ones with imaginary parts from -1
// to 1, as NumPy's linspace makes them.
pointer spread(int64_t n, bool complex) {
  pointer p = make_vector(complex ? COMPLEX : REAL, static_cast<uint32_t>(n));
  auto *d = static_cast<data *>(p.data_pointer);
  double step = 1.0 / static_cast<double>(n - 1);
  for (int64_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) * step;
    if (complex)
      d[i].Complex.number = {-3 + 6 * t, -1 + 2 * t};
    else
      d[i].Real.number = -3 + 6 * t;
  }
  return p;
}

// The rows.

using maker = std::function<pointer(int64_t n)>;

// Who holds the operands.
enum class form {
  own,   // only the stack, made before each run: the result is written over
         // the left one, the right one released within the timing
  same,  // the stack holds one vector twice, written in place
  held,  // variables too, made once: the result must be a new block
};

// A run of the interpreter's function, serially and on each thread count.
struct split {
  const char *name;
  uint16_t verb;
  maker left, right;  // right: none for form::same
  form how = form::own;
  bool booleans = false;  // the result must hold booleans
  int records = 3;        // element records moved per element; 0: no bytes/s
  int timed = 0;          // iterations timed by the run's own clock; 0: real
                          // time, the operands made with the timing paused
  int64_t n = N;          // elements, where the family has no sizes
};

// What is measured beside the runs: the copy of one vector's records, or
// the same work by another system, its `setup` making the operands of n
// elements and `work` done `repeat` times (0: repetitions(n)).
enum class peer_kind { copy, numpy, numpy_and_math, aplus };
struct peer {
  const char *name;
  peer_kind kind;
  std::string setup = "", work = "";
  int64_t repeat = 0;
  int64_t bytes = 0;   // bytes it moves per element; 0: none reported
  bool sized = true;   // over the family's sizes, else on n elements
  int64_t n = N;
};

// One family: the sizes of N its runs and peers take as an argument (none:
// N is each row's n), its runs, and its peers.
struct family {
  const char *name;
  std::vector<int64_t> sizes;
  std::vector<split> runs;
  std::vector<peer> peers;
};

maker same_kind(uint32_t kind, bool rising) {
  return [=](int64_t n) { return ordered(kind, n, rising); };
}
maker equal(bool reals) {
  return [=](int64_t n) { return equal_numbers(n, reals); };
}
maker products(bool reals, bool left) {
  return [=](int64_t) { return copied(reals, left); };
}
maker spread_of(bool complex) {
  return [=](int64_t n) { return spread(n, complex); };
}
maker truth(kind k, int64_t shift) {
  return [=](int64_t n) { return truths(n, k, shift); };
}
maker integer_of(int64_t x) {
  return [=](int64_t) { return integer_cell(x); };
}
maker real_of(double x) {
  return [=](int64_t) { return real_cell(x); };
}

const char *const NUMPY_VECTORS =
    "a = np.arange(1, n + 1, dtype=np.int64); c = np.arange(n, 0, -1, dtype=np.int64)\n";
const char *const APLUS_VECTORS = "a := 1 + iota n\nc := n - iota n\n";
const char *const APLUS_ORDERED = "a := 1.0 + iota n\nb := n - iota n\n";

std::string numpy_ordered(const std::string &function, const std::string &dtype) {
  return "a = np.arange(1, n + 1).astype(np." + dtype + ")\n"
         "b = np.arange(n, 0, -1).astype(np." + dtype + ")\n"
         "o = np.empty(n, dtype=bool)\n"
         "np." + function + "(a, b, out=o)\n";
}
std::string numpy_equal(const std::string &dtype) {
  return "a = np.arange(1, n + 1, dtype=np." + dtype + "); c = np.arange(1, n + 1, dtype=np." +
         dtype + ")\n";
}
// The operands of multiply and its kin, and a result of the kind divide
// makes.
std::string numpy_products(bool divide, bool reals) {
  const std::string dtype = reals ? "np.float64" : "np.int64";
  const std::string shift = reals ? " + 0.5" : "";
  return "a = np.arange(1, n + 1, dtype=np.int64).astype(" + dtype + ")" + shift + "\n"
         "c = np.arange(n, 0, -1, dtype=np.int64).astype(" + dtype + ")" + shift + "\n"
         "b = np.empty(n, dtype=" + (divide && !reals ? "np.float64" : dtype) + ")\n";
}
std::string numpy_truths_into(kind k, const char *result) {
  return std::string(numpy_truths(k)) + result;
}
std::string numpy_circular(int64_t number, bool complex) {
  return "a = np.linspace(-3, 3, n)\n" +
         std::string(complex ? "a = a + 1j * np.linspace(-1, 1, n)\n" : "") +
         "b = np.empty_like(a); b[:] = 0\n"
         "f = np." + (number == 1 ? "sin" : number == 2 ? "cos" : "tanh") + "\n"
         "f(a, out=b)\n";
}
const char *const NUMPY_REALS = "a = 0.5 + 1e-6 * np.arange(n, dtype=np.float64)\n";
const char *const NUMPY_INTEGERS = "a = np.arange(1, n + 1, dtype=np.int64)\n";
const char *const APLUS_TRUTHS = "p := 0 < 3 | iota n\nq := 0 < 3 | 1 + iota n\n";
const char *const APLUS_GRADED = "a := ((7 * iota n) | 11) % 8\nb := ((7 * 1 + iota n) | 11) % 8\n";
const char *const APLUS_SPREAD = "a := -3 + 6 * (iota n) % n - 1\n";

const peer COPY{"Copy", peer_kind::copy};

peer aplus(const char *name, const std::string &setup, const char *work) {
  return {name, peer_kind::aplus, setup, work, 3, 0, false};
}

// CIRCULAR with `number` on the left, on 10^7 reals or 10^6 complex numbers.
int64_t circular_length(bool complex) { return complex ? 1000000 : N; }
split circle(const char *name, int64_t number, bool complex) {
  return {name, CIRCULAR, spread_of(complex), integer_of(number), form::own, false, 0, 0,
          circular_length(complex)};
}
peer numpy_circle(const char *name, int64_t number, bool complex) {
  return {name, peer_kind::numpy, numpy_circular(number, complex), "f(a, out=b)", 10, 0, false,
          circular_length(complex)};
}

const std::vector<family> FAMILIES = {
    {"add_bench",
     {10000, 100000, 1000000, 10000000},
     {
         {"InPlace", ADD, range, {}, form::same, false, 2},
         {"OverLeft", ADD, range, range},
         {"Fresh", ADD, range, range, form::held},
     },
     {
         COPY,
         {"NumPyInPlace", peer_kind::numpy, NUMPY_VECTORS, "np.add(a, a, out=a)", 0, 2 * 8},
         {"NumPyFresh", peer_kind::numpy, NUMPY_VECTORS, "b = np.add(a, c)", 0, 3 * 8},
         {"APlusInPlace", peer_kind::aplus, APLUS_VECTORS, "a := a + a"},
         {"APlusFresh", peer_kind::aplus, APLUS_VECTORS, "b := a + c"},
     }},
    // Half the pairs are ordered each way; NumPy writes one byte a result.
    {"compare_bench",
     {N},
     {
         {"LessIntegersOverLeft", LESS, same_kind(INTEGER, true), same_kind(INTEGER, false),
          form::own, true},
         {"NotGreaterIntegersOverLeft", NOTGREATER, same_kind(INTEGER, true),
          same_kind(INTEGER, false), form::own, true},
         {"LessRealsOverLeft", LESS, same_kind(REAL, true), same_kind(REAL, false), form::own,
          true},
         {"NotGreaterRealsOverLeft", NOTGREATER, same_kind(REAL, true), same_kind(REAL, false),
          form::own, true},
         {"LessIntegersFresh", LESS, same_kind(INTEGER, true), same_kind(INTEGER, false),
          form::held, true},
         {"NotGreaterIntegersFresh", NOTGREATER, same_kind(INTEGER, true),
          same_kind(INTEGER, false), form::held, true},
         {"LessRealsFresh", LESS, same_kind(REAL, true), same_kind(REAL, false), form::held, true},
         {"NotGreaterRealsFresh", NOTGREATER, same_kind(REAL, true), same_kind(REAL, false),
          form::held, true},
     },
     {
         COPY,
         {"NumPyLessIntegers", peer_kind::numpy, numpy_ordered("less", "int64"),
          "np.less(a, b, out=o)", 20, 17},
         {"NumPyLessEqualIntegers", peer_kind::numpy, numpy_ordered("less_equal", "int64"),
          "np.less_equal(a, b, out=o)", 20, 17},
         {"NumPyLessReals", peer_kind::numpy, numpy_ordered("less", "float64"),
          "np.less(a, b, out=o)", 20, 17},
         {"NumPyLessEqualReals", peer_kind::numpy, numpy_ordered("less_equal", "float64"),
          "np.less_equal(a, b, out=o)", 20, 17},
         {"NumPyLessIntegersFresh", peer_kind::numpy, numpy_ordered("less", "int64"),
          "o = np.less(a, b)", 20, 17},
         {"NumPyLessRealsFresh", peer_kind::numpy, numpy_ordered("less", "float64"),
          "o = np.less(a, b)", 20, 17},
         aplus("APlusLess", APLUS_ORDERED, "c := a < b"),
         aplus("APlusNotGreater", APLUS_ORDERED, "c := a <= b"),
     }},
    {"equiv_bench",
     {1000000, 10000000},
     {
         {"EquivalentIntegers", EQUIVALENT, equal(false), equal(false)},
         {"EquivalentReals", EQUIVALENT, equal(true), equal(true)},
         {"IdenticalIntegers", IDENTICAL, equal(false), equal(false)},
         {"IdenticalReals", IDENTICAL, equal(true), equal(true)},
         {"EquivalentRealsFresh", EQUIVALENT, equal(true), equal(true), form::held},
         {"IdenticalIntegersFresh", IDENTICAL, equal(false), equal(false), form::held},
     },
     {
         COPY,
         {"NumPyEqualInt64", peer_kind::numpy, numpy_equal("int64"), "b = np.equal(a, c)", 0, 17},
         {"NumPyEqualFloat64", peer_kind::numpy, numpy_equal("float64"), "b = np.equal(a, c)", 0,
          17},
         {"NumPyIscloseFloat64", peer_kind::numpy, numpy_equal("float64"),
          "b = np.isclose(a, c, rtol=0, atol=1e-15)", 0, 17},
         aplus("APlusEqual", "a := 1.0 + iota n\nb := 1.0 + iota n\n", "c := a = b"),
     }},
    {"muldiv_bench",
     {},
     {
         {"MULTIPLY/integers", MULTIPLY, products(false, true), products(false, false)},
         {"MULTIPLY/reals", MULTIPLY, products(true, true), products(true, false)},
         {"DIVIDE/integers", DIVIDE, products(false, true), products(false, false)},
         {"DIVIDE/reals", DIVIDE, products(true, true), products(true, false)},
         {"MINIMUM/integers", MINIMUM, products(false, true), products(false, false)},
         {"MINIMUM/reals", MINIMUM, products(true, true), products(true, false)},
         {"RESIDUE/integers", RESIDUE, products(false, true), products(false, false)},
         {"RESIDUE/reals", RESIDUE, products(true, true), products(true, false)},
     },
     {
         COPY,
         {"NumPy multiply/int64", peer_kind::numpy, numpy_products(false, false),
          "np.multiply(a, c, out=b)", 10, 3 * 8},
         {"NumPy multiply/float64", peer_kind::numpy, numpy_products(false, true),
          "np.multiply(a, c, out=b)", 10, 3 * 8},
         {"NumPy divide/int64", peer_kind::numpy, numpy_products(true, false),
          "np.divide(a, c, out=b)", 10, 3 * 8},
         {"NumPy divide/float64", peer_kind::numpy, numpy_products(true, true),
          "np.divide(a, c, out=b)", 10, 3 * 8},
         {"NumPy minimum/int64", peer_kind::numpy, numpy_products(false, false),
          "np.minimum(a, c, out=b)", 10, 3 * 8},
         {"NumPy minimum/float64", peer_kind::numpy, numpy_products(false, true),
          "np.minimum(a, c, out=b)", 10, 3 * 8},
         {"NumPy mod/int64", peer_kind::numpy, numpy_products(false, false),
          "np.mod(a, c, out=b)", 10, 3 * 8},
         {"NumPy mod/float64", peer_kind::numpy, numpy_products(false, true),
          "np.mod(a, c, out=b)", 10, 3 * 8},
         aplus("APlusMultiply", APLUS_ORDERED, "c := a * b"),
         aplus("APlusDivide", APLUS_ORDERED, "c := a % b"),
         aplus("APlusMinimum", APLUS_ORDERED, "c := a min b"),
         aplus("APlusResidue", APLUS_ORDERED, "c := b | a"),
     }},
    // Reals from 0.5 to 10.5 to the real exponent 1.7 (pow per element), the
    // integers 1 .. N to 2 (a real result through pow), the reals to the
    // base 10 (two logarithms and a quotient), 3 over each of 1 .. N (three
    // factors over 3!). NumPy has no binomial coefficient: Python's
    // math.comb over a list.
    {"power_bench",
     {},
     {
         {"PowerReals", POWER, graded_reals, real_of(1.7), form::own, false, 0, 5},
         {"IntegersSquared", POWER, range, integer_of(2), form::own, false, 0, 5},
         {"Logarithm", LOGARITHM, graded_reals, real_of(10.0), form::own, false, 0, 5},
         {"Binomial", BINOMIAL, integer_of(3), range, form::own, false, 0, 5},
     },
     {
         {"NumPyPower", peer_kind::numpy_and_math, NUMPY_REALS, "z = np.power(a, 1.7)", 5},
         {"NumPyIntegersSquared", peer_kind::numpy_and_math, NUMPY_INTEGERS, "z = np.power(a, 2)",
          5},
         {"NumPyLogQuotient", peer_kind::numpy_and_math, NUMPY_REALS,
          "z = np.log(a) / np.log(10.0)", 5},
         {"PythonCombOverAList", peer_kind::numpy_and_math, "a = range(1, n + 1)\n",
          "z = [math.comb(k, 3) for k in a]", 1},
         aplus("APlusPower", "a := 0.5 + 1e-6 * iota n\n", "c := a ^ 1.7"),
         aplus("APlusLogarithm", "a := 0.5 + 1e-6 * iota n\n", "c := 10 log a"),
     }},
    // Integers marked _BOOLEAN_, 0 and 1, and reals graded in [0, 1], some
    // beyond; NumPy of bool and float64 into a result made beforehand.
    {"logic_bench",
     {1000000, 10000000},
     {
         {"AndBooleans", AND, truth(kind::booleans, 0), truth(kind::booleans, 1)},
         {"AndGraded", AND, truth(kind::graded, 0), truth(kind::graded, 1)},
         {"NorBooleans", NOR, truth(kind::booleans, 0), truth(kind::booleans, 1)},
         {"NorGraded", NOR, truth(kind::graded, 0), truth(kind::graded, 1)},
         // The figure to meet.
         {"AddIntegers", ADD, truth(kind::booleans, 0), truth(kind::booleans, 1)},
     },
     {
         COPY,
         {"NumPyAndBool", peer_kind::numpy,
          numpy_truths_into(kind::booleans, "c = np.empty(n, dtype=bool)\n"),
          "np.logical_and(a, b, out=c)", 0, 1 * 2 + 1},
         {"NumPyAndFloat", peer_kind::numpy,
          numpy_truths_into(kind::graded, "c = np.empty(n, dtype=bool)\n"),
          "np.logical_and(a, b, out=c)", 0, 8 * 2 + 1},
         {"NumPyNorBool", peer_kind::numpy,
          numpy_truths_into(kind::booleans, "c = np.empty(n, dtype=bool)\n"),
          "np.logical_or(a, b, out=c); np.logical_not(c, out=c)", 0, 1 * 2 + 1},
         {"NumPyNorFloat", peer_kind::numpy,
          numpy_truths_into(kind::graded, "c = np.empty(n, dtype=bool)\n"),
          "np.logical_or(a, b, out=c); np.logical_not(c, out=c)", 0, 8 * 2 + 1},
         aplus("APlusAnd", APLUS_TRUTHS, "c := p & q"),
         aplus("APlusNor", APLUS_TRUTHS, "c := ~ p ? q"),
     }},
    // NumPy's fmin and fmax, and its bounded forms of float64.
    {"strong_logic_bench",
     {},
     {
         {"StrongAndBooleans", STRONGAND, truth(kind::booleans, 0), truth(kind::booleans, 1)},
         {"StrongAndGraded", STRONGAND, truth(kind::graded, 0), truth(kind::graded, 1)},
         {"StrongOrBooleans", STRONGOR, truth(kind::booleans, 0), truth(kind::booleans, 1)},
         {"StrongOrGraded", STRONGOR, truth(kind::graded, 0), truth(kind::graded, 1)},
         {"AddIntegers", ADD, truth(kind::booleans, 0), truth(kind::booleans, 1)},
     },
     {
         COPY,
         {"NumPyFminBool", peer_kind::numpy,
          numpy_truths_into(kind::booleans, "c = np.empty(n, dtype=bool)\n"),
          "np.fmin(a, b, out=c)", 20, 1 * 3},
         {"NumPyFminFloat", peer_kind::numpy, numpy_truths_into(kind::graded, "c = np.empty(n)\n"),
          "np.fmin(a, b, out=c)", 20, 8 * 3},
         {"NumPyFmaxBool", peer_kind::numpy,
          numpy_truths_into(kind::booleans, "c = np.empty(n, dtype=bool)\n"),
          "np.fmax(a, b, out=c)", 20, 1 * 3},
         {"NumPyFmaxFloat", peer_kind::numpy, numpy_truths_into(kind::graded, "c = np.empty(n)\n"),
          "np.fmax(a, b, out=c)", 20, 8 * 3},
         {"NumPyBoundedAndFloat", peer_kind::numpy,
          numpy_truths_into(kind::graded, "c = np.empty(n)\n"),
          "np.add(a, b, out=c); np.subtract(c, 1, out=c); np.maximum(c, 0, out=c)", 20, 8 * 3},
         {"NumPyBoundedOrFloat", peer_kind::numpy,
          numpy_truths_into(kind::graded, "c = np.empty(n)\n"),
          "np.add(a, b, out=c); np.minimum(c, 1, out=c)", 20, 8 * 3},
         aplus("APlusBoundedOr", APLUS_GRADED, "c := 1 min a + b"),
         aplus("APlusBoundedAnd", APLUS_GRADED, "c := 0 max (a + b) - 1"),
     }},
    // The sine, the cosine and the hyperbolic tangent; NumPy's sin, cos and
    // tanh of float64 and complex128 into a vector made beforehand.
    {"circular_bench",
     {},
     {
         circle("Circular/number:1/complex:0", 1, false),
         circle("Circular/number:2/complex:0", 2, false),
         circle("Circular/number:7/complex:0", 7, false),
         circle("Circular/number:1/complex:1", 1, true),
         circle("Circular/number:2/complex:1", 2, true),
         circle("Circular/number:7/complex:1", 7, true),
     },
     {
         numpy_circle("NumPy/number:1/complex:0", 1, false),
         numpy_circle("NumPy/number:2/complex:0", 2, false),
         numpy_circle("NumPy/number:7/complex:0", 7, false),
         numpy_circle("NumPy/number:1/complex:1", 1, true),
         numpy_circle("NumPy/number:2/complex:1", 2, true),
         numpy_circle("NumPy/number:7/complex:1", 7, true),
         aplus("APlusSine", APLUS_SPREAD, "c := 1 pi a"),
         aplus("APlusCosine", APLUS_SPREAD, "c := 2 pi a"),
         aplus("APlusTanh", APLUS_SPREAD, "c := 7 pi a"),
     }},
};

// The runners.

// Serial seconds per run, by row and N, for the speed-up.
std::map<std::pair<const split *, int64_t>, double> serial_seconds;

void run(benchmark::State &state, const split &row, bool sized) {
  const int64_t n = sized ? state.range(0) : row.n;
  const auto threads = static_cast<uint32_t>(state.range(sized ? 1 : 0));
  use_threads(threads);
  dyadic_function f = dyadic_of(row.verb);
  pointer cell = operator_cell(row.verb);
  pointer held[2]{};
  if (row.how == form::held) {
    held[0] = row.left(n);
    held[1] = row.right(n);
  }
  const bool paused = row.timed == 0;
  double seconds = 0;
  for (auto _ : state) {
    if (paused) state.PauseTiming();
    pointer stack[3]{};
    switch (row.how) {
      case form::own:
        stack[1] = row.left(n);
        stack[2] = row.right(n);
        break;
      case form::same:
        stack[1] = row.left(n);
        stack[2] = stack[1];
        referencepoint(&stack[2]);
        break;
      case form::held:
        for (int k = 0; k < 2; ++k) {
          stack[k + 1] = held[k];
          referencepoint(&stack[k + 1]);
        }
        break;
    }
    pointer *top = &stack[2];
    if (paused) state.ResumeTiming();
    auto began = std::chrono::steady_clock::now();
    f(&top, &cell, &quads[0][0], 0);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    seconds += took;
    if (paused) state.PauseTiming();
    else state.SetIterationTime(took);
    if (row.how == form::held && top->data_pointer == held[0].data_pointer) {
      state.SkipWithError("the result was written over a held value");
      break;
    }
    const auto *d = static_cast<const data *>(top->data_pointer);
    if (row.booleans && (record_type(&d[0]) != INTEGER || record_type(&d[n - 1]) != INTEGER)) {
      state.SkipWithError("the result holds no booleans");
      break;
    }
    dereferencepoint(top);
    if (paused) state.ResumeTiming();
  }
  for (pointer &v : held) dereferencepoint(&v);
  report_split(state, serial_seconds, std::make_pair(&row, n), threads, n, seconds);
  if (row.records > 0)
    state.SetBytesProcessed(state.iterations() * n * row.records *
                            static_cast<int64_t>(sizeof(data)));
  leave_threads();
}

void measure(benchmark::State &state, const peer &p, bool sized) {
  const int64_t n = sized ? state.range(0) : p.n;
  const int64_t r = p.repeat != 0 ? p.repeat : repetitions(n);
  switch (p.kind) {
    case peer_kind::copy:
      copy_benchmark(state, n, static_cast<std::size_t>(n) * sizeof(data));
      break;
    case peer_kind::numpy:
      numpy_benchmark(state, n, p.setup, p.work, r, n * p.bytes);
      break;
    case peer_kind::numpy_and_math:
      report_other(state, python_timed("math, numpy as np", n, p.setup, p.work, r), n, 0,
                   NO_NUMPY);
      break;
    case peer_kind::aplus:
      aplus_benchmark(state, n, p.setup, p.work, r);
      break;
  }
}

// Each family in turn, in the order of the table: its runs, then its peers.
const bool registered = [] {
  for (const family &fam : FAMILIES) {
    const bool sized = !fam.sizes.empty();
    for (const split &row : fam.runs) {
      auto *b = benchmark::RegisterBenchmark(
          (std::string(fam.name) + "/" + row.name).c_str(),
          [&row, sized](benchmark::State &s) { run(s, row, sized); });
      if (sized) {
        for (int64_t n : fam.sizes)
          for (int64_t p : thread_counts()) b->Args({n, p});
        b->ArgNames({"N", "threads"});
      } else {
        threads_only(b);
        b->ArgName("threads");
      }
      if (row.timed != 0) b->UseManualTime()->Iterations(row.timed);
      else b->UseRealTime();
      b->Unit(benchmark::kMillisecond);
    }
    for (const peer &p : fam.peers) {
      const bool over_sizes = sized && p.sized;
      auto *b = benchmark::RegisterBenchmark((std::string(fam.name) + "/" + p.name).c_str(),
                                             [&p, over_sizes](benchmark::State &s) {
                                               measure(s, p, over_sizes);
                                             });
      if (over_sizes) {
        for (int64_t n : fam.sizes) b->Arg(n);
        b->ArgName("N");
      }
      if (p.kind != peer_kind::copy) b->UseManualTime()->Iterations(1);
      b->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
