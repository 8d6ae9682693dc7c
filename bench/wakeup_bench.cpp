// The ways a posted job can wake the workers, side by side in one run: a
// semaphore per worker posted by the main thread; one futex word woken for
// all at once; the same word woken one worker at a time, each woken worker
// waking the next (a chain), or two more (a tree); and a bounded spin on
// the word before the futex. A round posts a job to 1, 3 or 7 sleeping
// workers; each checks in once it runs. Reported per round: `post`, the
// main thread's own time in the post (what it cannot spend on its share),
// and the real time until the last worker has checked in. `gap` is the
// main thread's rest between rounds in microseconds: 0 finds spinning
// workers still spinning, 2000 finds every worker asleep. `load` is the
// machine's load average over the last minute, since the machine is shared.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include "threads.h"

namespace {

enum way : int64_t { SEMAPHORE, BROADCAST, CHAIN, TREE, SPIN };

long futex(std::atomic<uint32_t> *word, int op, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), op, value, nullptr, nullptr, 0);
}

using clock_type = std::chrono::steady_clock;

struct crew {
  way how;
  std::atomic<uint32_t> job{0};
  std::atomic<uint32_t> sleepers{0};
  std::atomic<uint32_t> checked_in{0};
  std::atomic<bool> ending{false};
  std::vector<sem_t> semaphores;
  std::vector<std::thread> threads;

  crew(way w, int workers) : how(w), semaphores(static_cast<std::size_t>(workers)) {
    for (auto &s : semaphores) sem_init(&s, 0, 0);
    for (int i = 0; i < workers; ++i) threads.emplace_back([this, i] { work(i); });
  }
  ~crew() {
    ending = true;
    job.fetch_add(1);
    futex(&job, FUTEX_WAKE_PRIVATE, INT_MAX);
    for (auto &s : semaphores) sem_post(&s);
    for (auto &t : threads) t.join();
    for (auto &s : semaphores) sem_destroy(&s);
  }

  // The spin lasts about 50 microseconds before the worker sleeps.
  static constexpr int SPINS = 2000;

  uint32_t wait_for(uint32_t seen) {
    uint32_t now;
    if (how == SPIN)
      for (int k = 0; k < SPINS; ++k) {
        if ((now = job.load(std::memory_order_acquire)) != seen) return now;
        __builtin_ia32_pause();
      }
    sleepers.fetch_add(1);
    while ((now = job.load()) == seen) futex(&job, FUTEX_WAIT_PRIVATE, seen);
    sleepers.fetch_sub(1);
    return now;
  }

  void work(int i) {
    uint32_t seen = 0;
    for (;;) {
      if (how == SEMAPHORE) {
        while (sem_wait(&semaphores[static_cast<std::size_t>(i)]) != 0) {
        }
      } else {
        seen = wait_for(seen);
      }
      if (ending) return;
      if (how == CHAIN && sleepers.load() > 0) futex(&job, FUTEX_WAKE_PRIVATE, 1);
      if (how == TREE && sleepers.load() > 0) futex(&job, FUTEX_WAKE_PRIVATE, 2);
      checked_in.fetch_add(1);
    }
  }

  void post() {
    checked_in = 0;
    if (how == SEMAPHORE) {
      for (auto &s : semaphores) sem_post(&s);
      return;
    }
    job.fetch_add(1);
    if (sleepers.load() == 0) return;
    futex(&job, FUTEX_WAKE_PRIVATE, how == BROADCAST || how == SPIN ? INT_MAX : 1);
  }
};

void Wakeup(benchmark::State &state) {
  const auto how = static_cast<way>(state.range(0));
  const auto workers = static_cast<int>(state.range(1));
  const auto gap = std::chrono::microseconds(state.range(2));
  crew c(how, workers);
  double posting = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (gap.count() > 0) std::this_thread::sleep_for(gap);
    state.ResumeTiming();
    auto began = clock_type::now();
    c.post();
    posting += std::chrono::duration<double>(clock_type::now() - began).count();
    while (c.checked_in.load() < static_cast<uint32_t>(workers)) __builtin_ia32_pause();
  }
  state.counters["post_us"] = posting / static_cast<double>(state.iterations()) * 1e6;
  report_load(state);
}

void ways(benchmark::internal::Benchmark *b) {
  const auto cores = static_cast<int64_t>(std::thread::hardware_concurrency());
  for (int64_t gap : {0, 2000})
    for (int64_t workers : {1, 3, 7})
      if (workers < cores)
        for (int64_t how : {SEMAPHORE, BROADCAST, CHAIN, TREE, SPIN}) b->Args({how, workers, gap});
}

// Rounds enough for a median, few enough that the rests stay short.
constexpr int64_t ROUNDS = 500;

}  // namespace

BENCHMARK(Wakeup)
    ->Apply(ways)
    ->ArgNames({"way", "workers", "gap"})
    ->Iterations(ROUNDS)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
