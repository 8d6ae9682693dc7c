#include "machine/coprocessor.h"

uint32_t processors = 0;
uint32_t cpus = 0;
int32_t thrds = 1;
int64_t MIN_PARALLEL = 1001;

void wait_for_coprocessors() {}
void end_coprocessors(pointer *, pointer *) {}

namespace {

// Where slice t begins. The main thread keeps MIN_PARALLEL - 1 elements when
// each thread would get more than MIN_PARALLEL, else the elements are dealt
// out evenly, a chunk rounded up from a fraction of 0.75. The starts are
// clamped to the elements, so that no slice reaches past the last one and
// none overlaps the next.
int64_t slice_start(uint32_t size, uint32_t p, uint32_t t) {
  int64_t n = size;
  if (t == 0) return 0;
  if (p <= 1 || t >= p) return n;
  double q = static_cast<double>(n) / p;
  int64_t m = MIN_PARALLEL;
  int64_t start;
  if (p > 2 && q > static_cast<double>(m)) {
    auto c = static_cast<int64_t>(0.25 + static_cast<double>(n - m) / (p - 1));
    start = m - 1 + (static_cast<int64_t>(t) - 1) * c;
  } else {
    auto c = static_cast<int64_t>(q + 0.25);
    start = static_cast<int64_t>(t) * c;
  }
  return start < 0 ? 0 : (start > n ? n : start);
}

}  // namespace

int64_t LOWER(uint32_t size, uint32_t processors, uint32_t this_processor) {
  return slice_start(size, processors, this_processor);
}

int64_t UPPER(uint32_t size, uint32_t processors, uint32_t this_processor) {
  // The last slice ends with the elements; those after it are empty.
  if (this_processor + 1 >= processors) return static_cast<int64_t>(size) - 1;
  return slice_start(size, processors, this_processor + 1) - 1;
}
