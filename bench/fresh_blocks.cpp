// The ways a large block could be made and given back, each measured in a
// process of its own, since what a fresh page costs depends on what the
// kernel has at hand when the process starts. A block as large as 10^7
// element records (400 MB) is made, every word of it written once as
// INTERVAL writes its result, read back, and freed. Each round runs every
// way once, in an order shuffled from a fixed seed; at the end the median
// and slowest seconds of each, the spread between them, and what stays
// resident once the block is freed; beside the wall times the user and
// system seconds, which waiting for a processor on a busy machine does not
// inflate, and a stall in the kernel does.
//   fresh_blocks [RUNS]   (default 15)
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t BYTES = 400003072;  // 10^7 records and a header, in pages
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
constexpr std::size_t STRETCH = std::size_t{8} << 20;

double seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// User and system seconds of the whole process, every thread's.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto of = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return of(u.ru_utime) + of(u.ru_stime);
}

long resident_kb() {
  long size = 0, resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A mapping of BYTES on a huge-page boundary, as the interpreter makes one.
char *map_aligned() {
  std::size_t room = BYTES + HUGE_PAGE;
  void *p = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::exit(2);
  auto first = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = (first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (start > first) munmap(p, start - first);
  if (first + room > start + BYTES)
    munmap(reinterpret_cast<void *>(start + BYTES), first + room - (start + BYTES));
  return reinterpret_cast<char *>(start);
}

void populate(char *p, std::size_t n) {
  if (madvise(p, n, MADV_POPULATE_WRITE) != 0) std::exit(3);
}

// Each stretch on the page size that cost less per byte when last tried.
void populate_by_cost(char *p) {
  double cost[2] = {-1, -1};
  p[0] = 0;
  for (std::size_t done = 0; done < BYTES;) {
    std::size_t n = std::min(STRETCH, BYTES - done);
    int huge = cost[0] < 0 ? 0 : cost[1] < 0 || cost[1] <= cost[0] ? 1 : 0;
    madvise(p + done, n, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    double began = thread_seconds();
    populate(p + done, n);
    cost[huge] = (thread_seconds() - began) / static_cast<double>(n);
    done += n;
  }
  madvise(p, BYTES, MADV_NOHUGEPAGE);
}

// Every word written once, on `threads` threads in equal slices.
void fill(char *p, unsigned threads) {
  auto *w = reinterpret_cast<int64_t *>(p);
  std::size_t words = BYTES / sizeof(int64_t);
  auto slice = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) w[i] = static_cast<int64_t>(i);
  };
  if (threads <= 1) return slice(0, words);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back(slice, words * t / threads, words * (t + 1) / threads);
  for (auto &t : workers) t.join();
}

int64_t sum(const char *p) {
  const auto *w = reinterpret_cast<const int64_t *>(p);
  int64_t s = 0;
  for (std::size_t i = 0; i < BYTES / sizeof(int64_t); ++i) s += w[i];
  return s;
}

struct way {
  const char *name;
  const char *what;
  void (*run)();
};

char *sink;
int64_t total;

void make_touch(int advice, unsigned threads) {
  sink = map_aligned();
  madvise(sink, BYTES, advice);
  fill(sink, threads);
}

void finish() {
  total += sum(sink);
  munmap(sink, BYTES);
}

const way ways[] = {
    {"huge-touch", "huge-page advice, pages faulted in by the writer", [] {
       make_touch(MADV_HUGEPAGE, 1);
       finish();
     }},
    {"small-touch", "no huge pages, pages faulted in by the writer", [] {
       make_touch(MADV_NOHUGEPAGE, 1);
       finish();
     }},
    {"huge-populate", "huge-page advice, populated on creation", [] {
       sink = map_aligned();
       madvise(sink, BYTES, MADV_HUGEPAGE);
       populate(sink, BYTES);
       fill(sink, 1);
       finish();
     }},
    {"small-populate", "no huge pages, populated on creation", [] {
       sink = map_aligned();
       madvise(sink, BYTES, MADV_NOHUGEPAGE);
       populate(sink, BYTES);
       fill(sink, 1);
       finish();
     }},
    {"by-cost", "populated on creation, each 8 MB on the cheaper page size", [] {
       sink = map_aligned();
       populate_by_cost(sink);
       fill(sink, 1);
       finish();
     }},
    {"huge-touch-8", "huge-page advice, faulted in by 8 writers", [] {
       make_touch(MADV_HUGEPAGE, 8);
       finish();
     }},
    {"small-touch-8", "no huge pages, faulted in by 8 writers", [] {
       make_touch(MADV_NOHUGEPAGE, 8);
       finish();
     }},
    {"by-cost-8", "populated by cost on creation, filled by 8 writers", [] {
       sink = map_aligned();
       populate_by_cost(sink);
       fill(sink, 8);
       finish();
     }},
};

// A second block after a first one freed: fresh again, or the first's
// mapping kept and reused, zeroed or (were every writer to fill it) not.
// Only the second is timed, its giving back included: a kept mapping is
// given back with MADV_DONTNEED once the interpreter would go idle.
enum reuse { FRESH, ZEROED, AS_IS };
struct second_way {
  const char *name;
  const char *what;
  reuse kind;
};
const second_way second_ways[] = {
    {"again-fresh", "second block: the first unmapped, a fresh one populated by cost", FRESH},
    {"again-reuse-zeroed", "second block: the first's mapping kept and zeroed", ZEROED},
    {"again-reuse-as-is", "second block: the first's mapping kept, not zeroed", AS_IS},
};

// The first block, made, written, read and left mapped.
char *first_block() {
  char *first = map_aligned();
  populate_by_cost(first);
  fill(first, 1);
  total += sum(first);
  return first;
}

struct outcome {
  double seconds, cpu;
  long resident_after_kb;
};

// Runs one way in a child of its own.
outcome measure(const way *w, const second_way *again) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(4);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    double began = seconds(), cpu = cpu_seconds();
    if (again != nullptr) {
      char *first = first_block();
      began = seconds();
      cpu = cpu_seconds();
      if (again->kind == FRESH) {
        munmap(first, BYTES);
        populate_by_cost(sink = map_aligned());
      } else {
        sink = first;
        if (again->kind == ZEROED) std::memset(sink, 0, BYTES);
      }
      fill(sink, 1);
      total += sum(sink);
      if (again->kind == FRESH) munmap(sink, BYTES);
      else madvise(sink, BYTES, MADV_DONTNEED);
    } else {
      w->run();
    }
    outcome o{seconds() - began, cpu_seconds() - cpu, resident_kb()};
    if (total == 42) o.seconds += 1;  // keeps the sums
    if (write(fds[1], &o, sizeof o) != sizeof o) _exit(5);
    _exit(0);
  }
  close(fds[1]);
  outcome o{-1, -1, -1};
  if (read(fds[0], &o, sizeof o) != sizeof o) o = {-1, -1, -1};
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  struct entry {
    const char *name, *what;
    const way *w;
    const second_way *again;
    std::vector<double> times, cpu;
    long resident;
  };
  std::vector<entry> all;
  for (const way &w : ways) all.push_back({w.name, w.what, &w, nullptr, {}, {}, 0});
  for (const second_way &w : second_ways) all.push_back({w.name, w.what, nullptr, &w, {}, {}, 0});
  std::mt19937 shuffle(1);
  std::vector<std::size_t> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (int r = 0; r < runs; ++r) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (std::size_t i : order) {
      outcome o = measure(all[i].w, all[i].again);
      all[i].times.push_back(o.seconds);
      all[i].cpu.push_back(o.cpu);
      all[i].resident = std::max(all[i].resident, o.resident_after_kb);
    }
  }
  std::printf("%-20s %8s %8s %7s %8s %8s %7s %8s  %s\n", "way", "median", "slowest", "spread",
              "cpu", "slowest", "spread", "kept MB", "what");
  for (entry &e : all) {
    std::sort(e.times.begin(), e.times.end());
    std::sort(e.cpu.begin(), e.cpu.end());
    double median = e.times[e.times.size() / 2], cpu = e.cpu[e.cpu.size() / 2];
    std::printf("%-20s %7.3fs %7.3fs %6.2fx %7.3fs %7.3fs %6.2fx %8ld  %s\n", e.name, median,
                e.times.back(), e.times.back() / median, cpu, e.cpu.back(), e.cpu.back() / cpu,
                e.resident / 1024, e.what);
  }
}
