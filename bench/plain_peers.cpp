// Plain C++ programs of the work that peers.sh times where fresh memory
// decides it, the bound of what a program that knows its own memory pays:
// records of 40 bytes, as the interpreter's, in mappings on a huge-page
// boundary whose pages are put in place when they are made.
//   plain_peers K INDEX:WORK ...
// Does each work K times, untimed set-up and release around each, and
// prints "INDEX seconds" for each time, as the peers in peers.sh do:
//   catenate          two vectors of 10^7 records, the right's pages moved in
//                     behind the left's (mremap at their huge-page phase) and
//                     its records moved down by the seam's offset
//   catenate-shared   one vector catenated with itself: a fresh mapping with
//                     huge-page advice, the records copied in twice
//   interval-again    10^7 records written into the mapping that a freed
//                     vector of as many left, which the program keeps
//   reshape-again     10^3 records cycled into 10^7 in such a mapping
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t N = 10000000;
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
constexpr std::size_t HEADER = 16;

struct record {
  uint32_t type;
  uint16_t subtype, subdetail;
  void *name;
  int64_t number;
  int64_t rest[2];
};
static_assert(sizeof(record) == 40, "a record of the interpreter's size");

double seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::size_t pages(std::size_t bytes) { return (bytes + 4095) & ~std::size_t{4095}; }

char *aligned(std::size_t length) {
  std::size_t room = length + HUGE_PAGE;
  void *p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::exit(2);
  auto first = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = (first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (start > first) munmap(p, start - first);
  if (first + room > start + length)
    munmap(reinterpret_cast<void *>(start + length), first + room - (start + length));
  return reinterpret_cast<char *>(start);
}

// A vector of n records 1 .. n behind a header, its pages in place.
char *vector_of(std::size_t n) {
  std::size_t length = pages(HEADER + n * sizeof(record));
  char *p = aligned(length);
  madvise(p, length, MADV_HUGEPAGE);
  madvise(p, length, MADV_POPULATE_WRITE);
  auto *r = reinterpret_cast<record *>(p + HEADER);
  for (std::size_t k = 0; k < n; ++k) r[k] = record{4, 2, 0, nullptr, static_cast<int64_t>(k + 1), {0, 0}};
  return p;
}

void write_records(record *r, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) r[k] = record{4, 2, 0, nullptr, static_cast<int64_t>(k + 1), {0, 0}};
}

int64_t check(const char *p, std::size_t n) {
  const auto *r = reinterpret_cast<const record *>(p + HEADER);
  return r[0].number + r[n / 2].number + r[n - 1].number;
}

double catenate() {
  std::size_t one = pages(HEADER + N * sizeof(record));
  char *left = vector_of(N), *right = vector_of(N);
  double began = seconds();
  std::size_t at = (one + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  char *room = aligned(at + one);
  mremap(left, one, one, MREMAP_MAYMOVE | MREMAP_FIXED, room);
  mremap(right, one, one, MREMAP_MAYMOVE | MREMAP_FIXED, room + at);
  std::size_t kept = HEADER + N * sizeof(record);
  std::memmove(room + kept, room + at + HEADER, N * sizeof(record));
  std::size_t length = pages(kept + N * sizeof(record));
  munmap(room + length, at + one - length);
  double took = seconds() - began;
  if (check(room, 2 * N) == 0) std::exit(3);
  munmap(room, length);
  return took;
}

double catenate_shared() {
  std::size_t one = pages(HEADER + N * sizeof(record));
  char *a = vector_of(N);
  double began = seconds();
  std::size_t length = pages(HEADER + 2 * N * sizeof(record));
  char *c = aligned(length);
  madvise(c, length, MADV_HUGEPAGE);
  std::memcpy(c + HEADER, a + HEADER, N * sizeof(record));
  std::memcpy(c + HEADER + N * sizeof(record), a + HEADER, N * sizeof(record));
  double took = seconds() - began;
  if (check(c, 2 * N) == 0) std::exit(3);
  munmap(c, length);
  munmap(a, one);
  return took;
}

double interval_again() {
  std::size_t one = pages(HEADER + N * sizeof(record));
  char *freed = vector_of(N);
  double began = seconds();
  write_records(reinterpret_cast<record *>(freed + HEADER), N);
  double took = seconds() - began;
  if (check(freed, N) == 0) std::exit(3);
  munmap(freed, one);
  return took;
}

double reshape_again() {
  std::size_t one = pages(HEADER + N * sizeof(record));
  char *freed = vector_of(N);
  record cycle[1000];
  write_records(cycle, 1000);
  double began = seconds();
  auto *r = reinterpret_cast<record *>(freed + HEADER);
  for (std::size_t k = 0; k < N; k += 1000) std::memcpy(r + k, cycle, sizeof cycle);
  double took = seconds() - began;
  if (check(freed, N) == 0) std::exit(3);
  munmap(freed, one);
  return took;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int k = std::atoi(argv[1]);
  for (int a = 2; a < argc; ++a) {
    std::string spec = argv[a];
    std::size_t colon = spec.find(':');
    if (colon == std::string::npos) return 1;
    std::string index = spec.substr(0, colon), work = spec.substr(colon + 1);
    double (*way)() = work == "catenate"          ? catenate
                      : work == "catenate-shared" ? catenate_shared
                      : work == "interval-again"  ? interval_again
                      : work == "reshape-again"   ? reshape_again
                                                  : nullptr;
    if (way == nullptr) return 1;
    for (int j = 0; j < k; ++j) std::printf("%s %.6f\n", index.c_str(), way());
  }
  return 0;
}
