// The ways a large block could be made and given back, each measured in a
// process of its own, since what a fresh page costs depends on what the
// kernel (and the host of a virtual machine) has at hand when the process
// starts. A block as large as 10^7 element records (400 MB) is made, every
// word of it written once as INTERVAL writes its result, read back, and
// freed. Beside them, the interpreter's own work on fresh memory: its way
// of making a block (`by-cost`), `10000000 INTERVAL` and a fresh 10^7 ADD
// (`DUPLICATE 1 ADD` of the vector, whose sum is a block of its own), each
// timed alone, serially and on 8 threads, the same ADD written over its
// argument (its work without fresh memory), and the plain programs they
// are held against: 400 MB mapped with huge-page advice and written once
// (`plain`), and a plain loop that adds 1 to 10^7 records into such a
// mapping (`plain-add`, the fresh ADD's work at the machine's limit, its
// argument too on huge pages). Each round runs every way once, in an order
// shuffled from a fixed seed; at the end the median and slowest seconds of
// each, the spread between them, and what stays resident once the block is
// freed and the mappings kept for reuse are given back, as before the
// interpreter waits for input; beside the wall times the user and system seconds, which waiting for a
// processor on a busy machine does not inflate, and a stall in the kernel
// does.
//   fresh_blocks [RUNS [FRAGMENT_MB [PAUSE]]]
//     RUNS         rounds, default 15
//     FRAGMENT_MB  before the rounds, a process takes this many MB in small
//                  pages and gives back every other one, holding the rest
//                  until the end: memory as a run that fragmented it leaves
//                  it (default 0, none)
//     PAUSE        seconds of rest before every way, default 0: what a
//                  fresh page costs after the machine has been idle
#include <signal.h>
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
#include <string>
#include <thread>
#include <vector>

#include "foundation/blocks.h"
#include "session.h"
#include "threads.h"

namespace {

constexpr std::size_t BYTES = 400003072;  // 10^7 records and a header, in pages
constexpr std::size_t PAYLOAD = BYTES - 16;  // of a block the interpreter makes
constexpr std::size_t RECORDS = 10000000;
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
constexpr std::size_t STRETCH = std::size_t{8} << 20;

double seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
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

// A block as the interpreter makes one: its payload.
char *interpreters_block() { return static_cast<char *>(allocate_block(PAYLOAD)); }

// Every word written once, on `threads` threads in equal slices.
void fill(char *p, unsigned threads, std::size_t bytes = BYTES) {
  auto *w = reinterpret_cast<int64_t *>(p);
  std::size_t words = bytes / sizeof(int64_t);
  auto slice = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) w[i] = static_cast<int64_t>(i);
  };
  if (threads <= 1) return slice(0, words);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back(slice, words * t / threads, words * (t + 1) / threads);
  for (auto &t : workers) t.join();
}

int64_t sum(const char *p, std::size_t bytes = BYTES) {
  const auto *w = reinterpret_cast<const int64_t *>(p);
  int64_t s = 0;
  for (std::size_t i = 0; i < bytes / sizeof(int64_t); ++i) s += w[i];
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

void finish_interpreters() {
  total += sum(sink, PAYLOAD);
  drop_block(sink);
}

// The wall and processor seconds of a part of a way.
struct part {
  double seconds, cpu;
};
part begin_part() { return part{seconds(), cpu_seconds()}; }
void end_part(part &p) { p = part{seconds() - p.seconds, cpu_seconds() - p.cpu}; }

// A unit run on `threads` threads, timed alone: `before` first, untimed,
// and its values go on the stack of the timed one. Run `times` times, its
// results released after each, it takes the run of median wall seconds.
part unit_seconds(const char *before, const char *timed, uint32_t threads, int times = 1) {
  use_threads(threads);
  std::vector<part> parts;
  {
    session first(std::string(before) + " .");
    pointer *top = first.run(first.base());
    session second(std::string(timed) + " .");
    pointer *stack = second.base();
    for (pointer *v = first.base() + 1; v <= top; ++v) {
      *++stack = *v;
      *v = pointer{};
    }
    for (int k = 0; k < times; ++k) {
      part p = begin_part();
      pointer *after = second.run(stack);
      end_part(p);
      parts.push_back(p);
      while (after > stack) dereferencepoint(after--);
    }
    second.release(stack);
  }
  leave_threads();
  std::sort(parts.begin(), parts.end(),
            [](const part &a, const part &b) { return a.seconds < b.seconds; });
  return parts[parts.size() / 2];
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
    {"by-cost", "made as the interpreter makes a block", [] {
       sink = interpreters_block();
       fill(sink, 1, PAYLOAD);
       finish_interpreters();
     }},
    {"huge-touch-8", "huge-page advice, faulted in by 8 writers", [] {
       make_touch(MADV_HUGEPAGE, 8);
       finish();
     }},
    {"small-touch-8", "no huge pages, faulted in by 8 writers", [] {
       make_touch(MADV_NOHUGEPAGE, 8);
       finish();
     }},
    {"by-cost-8", "made as the interpreter makes a block, filled by 8 writers", [] {
       sink = interpreters_block();
       fill(sink, 8, PAYLOAD);
       finish_interpreters();
     }},
};

// The interpreter's work on fresh memory, and the plain program it is held
// against; each reports the wall and processor seconds of its own part.
struct timed_way {
  const char *name;
  const char *what;
  part (*run)();
};
const timed_way timed_ways[] = {
    {"plain", "400 MB mapped with huge-page advice and written once", [] {
       part p = begin_part();
       make_touch(MADV_HUGEPAGE, 1);
       end_part(p);
       finish();
       return p;
     }},
    {"plain-add", "a plain loop adding 1 to 10^7 records into 400 MB mapped with huge-page advice",
     [] {
       // The fresh ADD's work at the machine's limit: its argument is made
       // untimed, on huge pages as the interpreter's is, so that the sum
       // finds what is left of the memory at hand as the interpreter's
       // does; the sum goes to fresh memory written once.
       auto *from = reinterpret_cast<data *>(map_aligned());
       madvise(from, BYTES, MADV_HUGEPAGE);
       for (std::size_t k = 0; k < RECORDS; ++k) {
         from[k].Integer.type = INTEGER;
         from[k].Integer.number = static_cast<int64_t>(k + 1);
       }
       part p = begin_part();
       sink = map_aligned();
       madvise(sink, BYTES, MADV_HUGEPAGE);
       auto *to = reinterpret_cast<data *>(sink);
       for (std::size_t k = 0; k < RECORDS; ++k) {
         to[k].Integer.type = from[k].Integer.type;
         to[k].Integer.subtype = from[k].Integer.subtype;
         to[k].Integer.number = from[k].Integer.number + 1;
       }
       end_part(p);
       munmap(from, BYTES);
       finish();
       return p;
     }},
    {"interval", "10000000 INTERVAL", [] { return unit_seconds("", "10000000 INTERVAL", 1); }},
    {"interval-8", "10000000 INTERVAL on 8 threads",
     [] { return unit_seconds("", "10000000 INTERVAL", 8); }},
    {"fresh-add", "DUPLICATE 1 ADD of 10000000 INTERVAL, the sum a fresh block",
     [] { return unit_seconds("10000000 INTERVAL", "DUPLICATE 1 ADD", 1); }},
    {"fresh-add-8", "the same on 8 threads",
     [] { return unit_seconds("10000000 INTERVAL", "DUPLICATE 1 ADD", 8); }},
    {"fresh-add-again", "the same fresh ADD five times in one process, each sum freed: the median",
     [] { return unit_seconds("10000000 INTERVAL", "DUPLICATE 1 ADD", 1, 5); }},
    {"in-place-add", "1 ADD of 10000000 INTERVAL written over it: the ADD without fresh memory",
     [] { return unit_seconds("10000000 INTERVAL", "1 ADD", 1); }},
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
    {"again-fresh", "second block: the first freed, a fresh one made as the interpreter makes it",
     FRESH},
    {"again-reuse-zeroed", "second block: the first's mapping kept and zeroed", ZEROED},
    {"again-reuse-as-is", "second block: the first's mapping kept, not zeroed", AS_IS},
};

// The first block, made, written, read and left mapped.
char *first_block() {
  char *first = interpreters_block();
  fill(first, 1, PAYLOAD);
  total += sum(first, PAYLOAD);
  return first;
}

struct result {
  double seconds, cpu;
  long resident_after_kb;
};

// Runs one way in a child of its own: a way, a second block or a timed way.
result measure(const way *w, const second_way *again, const timed_way *timed) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(4);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    part p = begin_part();
    if (again != nullptr) {
      char *first = first_block();
      p = begin_part();
      if (again->kind == FRESH) {
        // Unmapped, not kept for the next block as the interpreter keeps it.
        keep_mappings(0);
        drop_block(first);
        sink = interpreters_block();
      } else {
        sink = first;
        if (again->kind == ZEROED) std::memset(sink, 0, PAYLOAD);
      }
      fill(sink, 1, PAYLOAD);
      total += sum(sink, PAYLOAD);
      if (again->kind == FRESH) drop_block(sink);
      else madvise(sink - 16, BYTES, MADV_DONTNEED);
      end_part(p);
    } else if (timed != nullptr) {
      p = timed->run();
    } else {
      w->run();
      end_part(p);
    }
    // What stays once the interpreter waits for input, its kept mappings
    // given back.
    give_back_kept();
    result o{p.seconds, p.cpu, resident_kb()};
    if (total == 42) o.seconds += 1;  // keeps the sums
    if (write(fds[1], &o, sizeof o) != sizeof o) _exit(5);
    _exit(0);
  }
  close(fds[1]);
  result o{-1, -1, -1};
  if (read(fds[0], &o, sizeof o) != sizeof o) o = {-1, -1, -1};
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return o;
}

// The free huge pages the kernel reports (blocks of 2 MB or more, DMA zone
// aside).
long free_huge_pages() {
  FILE *info = std::fopen("/proc/buddyinfo", "r");
  if (info == nullptr) return -1;
  long pages = 0;
  char line[512];
  while (std::fgets(line, sizeof line, info) != nullptr) {
    char zone[32];
    int at = 0;
    if (std::sscanf(line, "Node %*d, zone %31s%n", zone, &at) != 1 || std::strcmp(zone, "DMA") == 0)
      continue;
    long count = 0;
    int used = 0;
    for (int order = 0; std::sscanf(line + at, "%ld%n", &count, &used) == 1; ++order, at += used)
      if (order >= 9) pages += count << (order - 9);
  }
  std::fclose(info);
  return pages;
}

// A process that takes `megabytes` in small pages, gives back every other
// one and holds the rest until it is killed.
pid_t fragment(long megabytes) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(4);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    auto bytes = static_cast<std::size_t>(megabytes) << 20;
    auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) _exit(2);
    char *c = static_cast<char *>(p);
    madvise(c, bytes, MADV_NOHUGEPAGE);
    for (std::size_t k = 0; k < bytes; k += page) c[k] = 1;
    for (std::size_t k = 0; k < bytes; k += 2 * page) madvise(c + k, page, MADV_DONTNEED);
    char done = 1;
    if (write(fds[1], &done, 1) != 1) _exit(5);
    for (;;) pause();
  }
  close(fds[1]);
  char done = 0;
  if (read(fds[0], &done, 1) != 1) std::exit(6);
  close(fds[0]);
  return child;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  long fragment_mb = argc > 2 ? std::atol(argv[2]) : 0;
  double pause_seconds = argc > 3 ? std::atof(argv[3]) : 0;
  struct entry {
    const char *name, *what;
    const way *w;
    const second_way *again;
    const timed_way *timed;
    std::vector<double> times, cpu;
    long resident;
  };
  std::vector<entry> all;
  for (const way &w : ways) all.push_back({w.name, w.what, &w, nullptr, nullptr, {}, {}, 0});
  for (const second_way &w : second_ways)
    all.push_back({w.name, w.what, nullptr, &w, nullptr, {}, {}, 0});
  for (const timed_way &w : timed_ways)
    all.push_back({w.name, w.what, nullptr, nullptr, &w, {}, {}, 0});
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("load before: %.2f %.2f %.2f; free huge pages: %ld\n", load[0], load[1], load[2],
              free_huge_pages());
  std::fflush(stdout);
  pid_t holder = 0;
  if (fragment_mb > 0) {
    holder = fragment(fragment_mb);
    std::printf("%ld MB taken in small pages, every other one given back; free huge pages: %ld\n",
                fragment_mb, free_huge_pages());
    std::fflush(stdout);
  }
  std::mt19937 shuffle(1);
  std::vector<std::size_t> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (int r = 0; r < runs; ++r) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (std::size_t i : order) {
      if (pause_seconds > 0) usleep(static_cast<useconds_t>(pause_seconds * 1e6));
      result o = measure(all[i].w, all[i].again, all[i].timed);
      all[i].times.push_back(o.seconds);
      all[i].cpu.push_back(o.cpu);
      all[i].resident = std::max(all[i].resident, o.resident_after_kb);
    }
  }
  if (holder > 0) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  getloadavg(load, 3);
  std::printf("load after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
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
