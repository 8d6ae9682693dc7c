// The coprocessor threads, the hand-off of a job and its collection, and
// the instructions that choose how work is split.
#include "machine/coprocessor.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/prngs.h"
#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "foundation/unfinished.h"
#include "machine/classes.h"
#include "machine/contexts.h"
#include "machine/machine.h"
#include "machine/statistics.h"

uint32_t processors = 0;
uint32_t cpus = 0;
int32_t thrds = 1;
int64_t MIN_PARALLEL = PARALLEL_PER_PROCESSOR;

job_description to_coprocessors;
bool job_under_way = false;
pointer summation{};
thread_local bool workers_owed = false;


namespace {

// Until start-up sizes them, the main thread's record alone.
Communicator main_record[1];

uint32_t records = 1;
pthread_t *threads = nullptr;
uint32_t *thread_numbers = nullptr;
uint32_t started = 1;  // threads running, the main thread included
bool ended = false;    // the end job has been posted

uint64_t posted_jobs = 0;
uint64_t wake_calls = 0;
std::atomic<uint64_t> held_back{0};

// When the job was posted, for the main thread's guess of how long the
// rest of it will take.
std::chrono::steady_clock::time_point posted_at;
// A wake-up takes the kernel tens of microseconds, and longer when the
// machine is busy or, on a virtual machine, idle; the main thread then
// waits as long again to be woken at the collection. A job whose rest
// takes the main thread less is over before the workers would have helped,
// so it is left to the main thread.
constexpr double WAKE_WORTH = 150e-6;  // seconds
// A job whose rest takes longer wakes all its workers at once.
constexpr double WAKE_ALL_WORTH = 1e-3;

// A job's number, which a worker waits to see change; the end job raises
// `ending` before it. A worker about to sleep sets its bit in `asleep`
// (workers from 64 on count as always asleep), so that a wake-up calls the
// kernel only for a worker that sleeps. Each worker sleeps on its own bit
// of the job number's futex, so that one can be woken without the others.
std::atomic<uint32_t> job_number{0};
std::atomic<uint64_t> asleep{0};
std::atomic<bool> ending{false};
// The slices of the current job, processor 0's included, for the workers,
// which do not read `processors`.
std::atomic<uint32_t> slice_count{1};
// The slot of the processor whose slice the main thread sleeps on, plus 1.
std::atomic<uint32_t> collector_waits{0};

// A slot holds the number of the job it belongs to and, in its low bits,
// who has its slice: nobody yet, a worker, the main thread, or a worker
// that is done. Job numbers wrap within the bits above those.
enum : uint32_t { UNTAKEN = 0, WORKER_HAS = 1, MAIN_HAS = 2, WORKER_DONE = 3 };
constexpr uint32_t STATE_BITS = 2;
constexpr uint32_t slot_of(uint32_t job, uint32_t state) { return (job << STATE_BITS) | state; }
constexpr uint32_t number_after(uint32_t job) { return (job + 1) & (UINT32_MAX >> STATE_BITS); }

long futex(std::atomic<uint32_t> *word, int op, uint32_t value, uint32_t bits) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), op, value, nullptr, nullptr, bits);
}
void futex_wait(std::atomic<uint32_t> *word, uint32_t value) {
  futex(word, FUTEX_WAIT_PRIVATE, value, 0);
}
void futex_wake(std::atomic<uint32_t> *word, uint32_t count) {
  futex(word, FUTEX_WAKE_PRIVATE, count, 0);
}
// Worker i's bit among those that sleep on the job number (shared by the
// workers 32 apart, whom a wake-up of one also wakes, harmlessly).
uint32_t worker_bit(uint32_t i) { return uint32_t{1} << (i & 31); }
bool maybe_asleep(uint32_t i) {
  return i >= 64 || ((asleep.load(std::memory_order_seq_cst) >> i) & 1) != 0;
}
// Wakes worker i if it sleeps on the job number.
void wake_worker(uint32_t i) {
  if (maybe_asleep(i))
    futex(&job_number, FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, worker_bit(i));
}

inline void relax() { __builtin_ia32_pause(); }

struct slice_entry {
  monadic_slice monadic = nullptr;
  dyadic_slice dyadic = nullptr;
  random_slice random = nullptr;
};
slice_entry slices[CODES];

}  // namespace

Communicator *from_coprocessor = main_record;

bool goes_parallel(int64_t n) {
  // A call made while a job runs (within a slice the main thread computes)
  // stays on its thread, as calls for nested elements do.
  return processors > 1 && n >= static_cast<int64_t>(processors) && n > MIN_PARALLEL && !job_under_way;
}

void install_slice(uint16_t verb, monadic_slice slice) {
  if (verb < CODES) slices[verb].monadic = slice;
}
void install_slice(uint16_t verb, dyadic_slice slice) {
  if (verb < CODES) slices[verb].dyadic = slice;
}
void install_slice(uint16_t verb, random_slice slice) {
  if (verb < CODES) slices[verb].random = slice;
}

uint16_t job_verb(const pointer *instruction) {
  uint16_t v = instruction->element.operator_.verb;
  if (instruction->rank != OPERATOR) return v;
  switch (v) {
    case OUTERPRODUCT: case SCAN: case SCANAXIS: case SCANLASTAXIS: case REDUCE:
    case REDUCEAXIS: case REDUCELASTAXIS: case REDUCENWISE: case REDUCENWISEAXIS:
    case REDUCENWISELASTAXIS:
      return instruction->element.operator_.adverb;
    case POW2: case POWE: case POW10:
      return POWER;
    case LD: case LOG10:
      return LOGARITHM;
    default:
      return v;
  }
}

void hold_back_worker(uint32_t p, bool held) {
  if (p >= 64) return;
  if (held) held_back.fetch_or(uint64_t{1} << p);
  else held_back.fetch_and(~(uint64_t{1} << p));
}

namespace {

// The slice the job's verb names, as processor p; an error ends it there.
// Its count goes to the entry of the instruction that posted the job,
// which may run another's slice (POW2 runs POWER's, a reduction its
// function's), and it goes there after an error too.
void run_job(uint32_t p) {
  const job_description &job = to_coprocessors;
  Communicator &own = from_coprocessor[p];
  const uint16_t v = job_verb(job.IP);
  const uint16_t posted = job.IP->element.operator_.verb;
  const slice_entry &s = v < CODES ? slices[v] : slices[0];
  if (s.monadic == nullptr && s.random == nullptr && s.dyadic == nullptr) {
    if (!never_posted(v)) exception(errors::not_implemented, nullptr, job.IP);
    return;
  }
  try {
    if (s.monadic != nullptr) {
      s.monadic(job.SP, job.IP, job.quads, p);
    } else if (s.random != nullptr) {
      s.random(job.SP, job.IP, job.quads, p, &own.generator);
    } else {
      pointer *top = job.SP;
      s.dyadic(&top, job.IP, job.quads, p);
    }
  } catch (...) {
    finish_flops(posted);
    throw;
  }
  finish_flops(posted);
}

// Computes slice p on the calling thread as processor p: its counts go to
// record p, and its error or its stop at an interrupt to its report.
void run_slice(uint32_t p) {
  Communicator &own = from_coprocessor[p];
  own.floperats = 0;
  own.operats = 0;
  own.kinds = 0;
  own.error_number = 0;
  own.interrupted = 0;
  try {
    run_job(p);
  } catch (const Unwind &u) {
    if (u.value == SLICE_STOPPED) own.interrupted = 1;
    else own.error_number = u.number > 0 ? u.number : errors::impossible_case;
  } catch (const std::bad_alloc &) {
    own.error_number = errors::out_of_storage;
  } catch (...) {
    own.error_number = errors::impossible_case;
  }
}

// The main thread computing a worker's slice is that worker for the time
// being: its counts go to the worker's record, and it takes errors and
// interrupts as a slice does.
void take_over(uint32_t p) {
  slice_mode as_slice;
  set_own_record(p);
  run_slice(p);
  set_own_record(0);
}

// Waits until the job number differs from `seen`, and returns it. A
// worker about to sleep marks itself asleep first, so that a post that
// finds it awake needs no call into the kernel.
uint32_t next_job(uint32_t i, uint32_t seen) {
  const uint64_t bit = i < 64 ? uint64_t{1} << i : 0;
  asleep.fetch_or(bit, std::memory_order_seq_cst);
  uint32_t now;
  while ((now = job_number.load(std::memory_order_seq_cst)) == seen)
    futex(&job_number, FUTEX_WAIT_BITSET_PRIVATE, seen, worker_bit(i));
  asleep.fetch_and(~bit, std::memory_order_relaxed);
  return now;
}

bool held(uint32_t p) { return p < 64 && ((held_back.load(std::memory_order_relaxed) >> p) & 1) != 0; }

// Whether a slice below p of job `number` is still open to a worker.
bool open_below(uint32_t p, uint32_t number) {
  for (uint32_t q = p; q-- > 1;)
    if (!held(q) && from_coprocessor[q].slot.load(std::memory_order_relaxed) == slot_of(number, UNTAKEN))
      return true;
  return false;
}

}  // namespace

// A worker takes the open slices from the last down, as the main thread
// takes them from the first up once its own share is done. Woken in a
// chain (wake_workers), each worker wakes the next before it starts on a
// slice, so that the main thread's post costs one wake-up however many
// workers there are: a wake-up costs its caller several microseconds a
// worker.
void vector_coprocessor(uint32_t this_processor) {
  const uint32_t i = this_processor;
  uint32_t seen = 0;
  for (;;) {
    seen = next_job(i, seen);
    if (ending.load(std::memory_order_acquire)) return;
    const uint32_t count = slice_count.load(std::memory_order_relaxed);
    if (i >= count) continue;
    bool passed_on = false;
    for (uint32_t p = count; p-- > 1;) {
      if (held(i)) break;
      if (held(p)) continue;
      std::atomic<uint32_t> &slot = from_coprocessor[p].slot;
      uint32_t open = slot_of(seen, UNTAKEN);
      if (!slot.compare_exchange_strong(open, slot_of(seen, WORKER_HAS), std::memory_order_acq_rel,
                                        std::memory_order_relaxed))
        continue;
      if (!passed_on && i > 1 && open_below(p, seen)) wake_worker(i - 1);
      passed_on = true;
      set_own_record(p);
      run_slice(p);
      set_own_record(i);
      slot.store(slot_of(seen, WORKER_DONE), std::memory_order_seq_cst);
      if (collector_waits.load(std::memory_order_seq_cst) == p + 1) futex_wake(&slot, 1);
    }
    // A worker that found nothing to do still passes the wake-up on.
    if (!passed_on && i > 1 && open_below(count, seen)) wake_worker(i - 1);
  }
}

namespace {

void *vector_coprocessor_thread(void *number) {
  uint32_t i = *static_cast<uint32_t *>(number);
  mark_coprocessor_thread();
  set_own_record(i);
  vector_coprocessor(i);
  return nullptr;
}

}  // namespace

void allocate_processor_records(uint32_t n) {
  if (n < 1) n = 1;
  summation = pointer{};
  summation.rank = SCALAR;
  summation.type_details = ISSCALAR;
  summation.elements = 1;
  records = n;
  if (n > 1) {
    from_coprocessor = new Communicator[n];
    threads = new pthread_t[n];
    thread_numbers = new uint32_t[n];
  } else {
    from_coprocessor = main_record;
  }
}

uint32_t start_coprocessors() {
  to_coprocessors = job_description{};
  to_coprocessors.quads = &quads[0][0];
  Communicator &main = from_coprocessor[0];
  main.floperats = main.sum_flop = 0;
  started = 1;
  ended = false;
  ending.store(false);
  job_number.store(0);
  // Every processor's generator, whichever thread draws from it.
  for (uint32_t p = 1; p < records; ++p) {
    Communicator &r = from_coprocessor[p];
    r.floperats = r.sum_flop = r.operats = 0;
    r.slot.store(slot_of(0, MAIN_HAS));
    SEED_PRNGS(p, &r.generator, -1);
  }
  // The threads start with the asynchronous signals blocked, so that an
  // interrupt always reaches the main thread, and so does a signal that
  // ends the program, whose handler undoes the main thread's write.
  sigset_t async = ending_signal_set(), before;
  sigaddset(&async, SIGINT);
  sigaddset(&async, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &async, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  for (uint32_t p = 1; p < processors && p < records; ++p) {
    thread_numbers[p] = p;
    if (pthread_create(&threads[p], &attributes, vector_coprocessor_thread, &thread_numbers[p]) != 0)
      break;
    started = p + 1;
  }
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void stop_coprocessors() {
  if (!ended) end_coprocessors();
  for (uint32_t p = 1; p < started; ++p) pthread_join(threads[p], nullptr);
  started = 1;
}

void free_processor_records() {
  if (records > 1) {
    delete[] from_coprocessor;
    delete[] threads;
    delete[] thread_numbers;
    threads = nullptr;
    thread_numbers = nullptr;
  }
  from_coprocessor = main_record;
  records = 1;
}


uint64_t jobs_posted() { return posted_jobs; }
uint64_t workers_woken() { return wake_calls; }

job_description &begin_job(pointer *instruction, pointer *top, int64_t elements) {
  job_description &job = to_coprocessors;
  pointer *kept = job.quads;
  job = job_description{};
  job.quads = kept;
  job.IP = instruction;
  job.SP = top;
  job.elements = elements;
  return job;
}

namespace {

// Opens slices 1 .. processors - 1 of the job under a new number and wakes
// the workers that take part.
uint32_t post_job() {
  job_description &job = to_coprocessors;
  // Before the workers start: the job number orders it before their polls.
  arm_slice_interrupt();
  // The parameter block is the job's own; the others are held for it.
  for (data *held : {job.left, job.right, job.result})
    if (held != nullptr) take_block(held);
  job_under_way = true;
  ++posted_jobs;
  share_counts(true);
  const uint32_t number = number_after(job_number.load(std::memory_order_relaxed));
  for (uint32_t p = 1; p < processors; ++p)
    from_coprocessor[p].slot.store(slot_of(number, UNTAKEN), std::memory_order_relaxed);
  slice_count.store(processors, std::memory_order_relaxed);
  job_number.store(number, std::memory_order_seq_cst);
  // The workers wait to be woken until the main thread has seen how long
  // its own share takes; with no share of its own it wakes them at once.
  posted_at = std::chrono::steady_clock::now();
  workers_owed = true;
  if (UPPER(static_cast<uint32_t>(job.elements), processors, 0) < 0) wake_workers(true);
  return number;
}

}  // namespace

// The last worker of the job starts the chain. A job long enough that its
// workers' arrival matters more than the main thread's time in the kernel
// wakes them all at once instead: a chain takes a hop per worker, each
// tens of microseconds and more on a busy machine.
void wake_workers(bool all) {
  workers_owed = false;
  if (processors <= 1) return;
  ++wake_calls;
  if (!all) return wake_worker(processors - 1);
  uint32_t bits = 0;
  for (uint32_t p = 1; p < processors; ++p) bits |= worker_bit(p);
  futex(&job_number, FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, bits);
}

// The main thread, having computed `computed` elements of the job, wakes
// the workers when the rest would take it longer than waking them.
void share_guess(int64_t computed) {
  workers_owed = false;
  if (computed < 1) computed = 1;
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - posted_at).count();
  const double rest = spent / static_cast<double>(computed) *
                      static_cast<double>(to_coprocessors.elements - computed);
  if (rest > WAKE_WORTH) wake_workers(rest > WAKE_ALL_WORTH);
}

namespace {

// A slice about to end is waited for with this many pauses, some
// microseconds, before the main thread sleeps on it.
constexpr int SPINS_BEFORE_SLEEP = 500;

// Waits until the worker that began slice p is done with it.
void wait_for_slice(uint32_t p, uint32_t number) {
  std::atomic<uint32_t> &slot = from_coprocessor[p].slot;
  const uint32_t busy = slot_of(number, WORKER_HAS);
  for (int k = 0; k < SPINS_BEFORE_SLEEP; ++k) {
    if (slot.load(std::memory_order_acquire) != busy) return;
    relax();
  }
  collector_waits.store(p + 1, std::memory_order_seq_cst);
  while (slot.load(std::memory_order_seq_cst) == busy) futex_wait(&slot, busy);
  collector_waits.store(0, std::memory_order_relaxed);
}

// The collection: once the main thread's own share is done, it computes
// every slice no worker has begun, in order, and waits for the others. A
// slice after one that failed, or begun after an interrupt, is not worth
// computing: the result is given up.
job_outcome wait_for_coprocessors(uint32_t number, bool failed) {
  job_outcome o;
  // A share shorter than a block has not guessed yet. One that failed
  // first leaves the rest unwanted: the workers are not woken for it.
  const int64_t own = UPPER(static_cast<uint32_t>(to_coprocessors.elements), processors, 0) + 1;
  if (workers_owed && failed) workers_owed = false;
  else if (workers_owed) share_guess(own);
  for (uint32_t p = 1; p < processors; ++p) {
    std::atomic<uint32_t> &slot = from_coprocessor[p].slot;
    uint32_t open = slot_of(number, UNTAKEN);
    if (!slot.compare_exchange_strong(open, slot_of(number, MAIN_HAS), std::memory_order_acq_rel,
                                      std::memory_order_acquire))
      continue;
    if (failed || slice_interrupted()) {
      Communicator &r = from_coprocessor[p];
      r.kinds = 0;
      r.operats = 0;
      r.error_number = 0;
      r.interrupted = failed ? 0 : 1;
      continue;
    }
    take_over(p);
    failed = from_coprocessor[p].error_number != 0;
  }
  double nested = 0;
  for (uint32_t p = 1; p < processors; ++p) {
    wait_for_slice(p, number);
    Communicator &r = from_coprocessor[p];
    // Standard output is flushed as each worker is collected.
    if (r.slot.load(std::memory_order_relaxed) == slot_of(number, WORKER_DONE)) std::fflush(stdout);
    o.kinds |= r.kinds;
    nested += r.operats;
    r.operats = 0;
    o.stopped = o.stopped || r.interrupted != 0;
    r.interrupted = 0;
    if (o.error == 0) o.error = r.error_number;
    r.error_number = 0;
  }
  // The slices' nested calls count as the poster's, as they would have
  // serially.
  operations += nested;
  return o;
}

}  // namespace

job_outcome hand_off_with(void (*share)(void *), void *context) {
  const uint32_t number = post_job();
  int32_t error = 0;
  bool stopped = false;
  {
    slice_mode as_slice;
    try {
      share(context);
    } catch (const Unwind &u) {
      if (u.value == SLICE_STOPPED) stopped = true;
      else error = u.number > 0 ? u.number : errors::impossible_case;
    } catch (const std::bad_alloc &) {
      error = errors::out_of_storage;
    } catch (...) {
      error = errors::impossible_case;
    }
  }
  job_outcome o = wait_for_coprocessors(number, error != 0 || stopped);
  job_under_way = false;
  share_counts(false);
  job_description &job = to_coprocessors;
  for (data **held : {&job.left, &job.right, &job.result, &job.parameters}) {
    if (*held != nullptr) drop_block(*held);
    *held = nullptr;
  }
  // Slice 0 is the lowest: its error is the one a serial run meets first.
  if (error != 0) o.error = error;
  o.stopped = o.stopped || stopped;
  return o;
}

void abandon_job_with(const job_outcome &o, pointer **top, pointer *pc, void (*abandon)(void *),
                      void *context) {
  if (o.stopped) {
    abandon(context);
    poll_signals();
    // A slice stops only at an interrupt, which is pending until taken here.
    signalexception(SIGINT);
  }
  exception(o.error, top, pc);
  abandon(context);
  unwind_to_recovery(-1, o.error);
}

void end_coprocessors() {
  if (ended) return;
  ending.store(true, std::memory_order_seq_cst);
  job_number.store(number_after(job_number.load()), std::memory_order_seq_cst);
  futex(&job_number, FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, FUTEX_BITSET_MATCH_ANY);
  ended = true;
}

namespace {

// A scalar or one-element value whose one element is an integer, or, with
// `or_real`, a real.
bool single(const pointer *cell, bool or_real) {
  if (cell->type_details == 0 || cell->elements != 1 || cell->data_pointer == nullptr ||
      cell->rank < 0 || (cell->type_details & STRUCTURED))
    return false;
  int32_t t = record_type(static_cast<const data *>(cell->data_pointer));
  return t == INTEGER || (or_real && t == REAL);
}

int64_t integer_of(const pointer *cell) {
  return static_cast<const data *>(cell->data_pointer)->Integer.number;
}

// The seed a SEED argument stands for: an integer's low 32 bits, or those
// of a real times a million, truncated. A real beyond any integer seeds
// with its low bits too, and one that is no number with 0.
uint32_t seed_of(const pointer *cell) {
  constexpr double SEEDS = 4294967296.0;  // 2^32
  const data *d = static_cast<const data *>(cell->data_pointer);
  if (record_type(d) == INTEGER) return static_cast<uint32_t>(static_cast<uint64_t>(d->Integer.number));
  double x = std::trunc(d->Real.number * 1e6);
  if (!std::isfinite(x)) return 0;
  double low = std::fmod(x, SEEDS);
  if (low < 0) low += SEEDS;
  return static_cast<uint32_t>(low);
}

// Seeds the generator of every processor taking part from x as SEED_PRNGS
// does (-1: the time of day), each with its own number. No job is running:
// the generators are the processors' records, not the threads'.
void seed_everywhere(int64_t x) {
  SEED_PRNGS(0, &prngs_seed, x);
  for (uint32_t p = 1; p < processors && p < records; ++p)
    SEED_PRNGS(p, &from_coprocessor[p].generator, x);
}

outcome parallel(run &r) {
  if (!single(live_top, false)) return fail(r, errors::parallel_argument);
  int64_t m = integer_of(live_top);
  if (m <= 0) m = 1;
  if (m > static_cast<int64_t>(cpus)) {
    std::fflush(stdout);
    std::fprintf(stderr, texts::more_than_started, static_cast<long>(cpus));
    exception(errors::parallel_cap, &live_top, r.cell);  // a warning: the run goes on
    processors = cpus;
  } else {
    processors = static_cast<uint32_t>(m);
  }
  pop_top();
  return outcome::timed;
}

// A negative threshold means none, and one past the 32-bit counts means
// that nothing is split.
outcome serial(run &r) {
  if (!single(live_top, false)) return fail(r, errors::serial_argument);
  int64_t m = integer_of(live_top);
  if (m < 0) m = 0;
  if (m > static_cast<int64_t>(UINT32_MAX)) m = UINT32_MAX;
  MIN_PARALLEL = m > static_cast<int64_t>(processors) ? m : static_cast<int64_t>(processors);
  pop_top();
  return outcome::timed;
}

outcome seed(run &r) {
  if (!single(live_top, true)) return fail(r, errors::seed_argument);
  seed_everywhere(seed_of(live_top));
  pop_top();
  return outcome::timed;
}

outcome randomise(run &) {
  seed_everywhere(-1);
  return outcome::timed;
}

}  // namespace

void install_coprocessor_handlers(handler *t) {
  t[PARALLEL] = parallel;
  t[SERIAL] = serial;
  t[SEED] = seed;
  t[RANDOMISE] = randomise;
}

namespace {

// Where slice t begins. With more than two processors, each of which would
// get more than MIN_PARALLEL, the main thread keeps MIN_PARALLEL - 1
// elements; else the elements are dealt out evenly, a chunk rounded up
// from a fraction of 0.75. The starts are clamped to the elements, so that
// no slice reaches past the last one and none overlaps the next.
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

slice_bounds slice_of(uint32_t p) {
  const job_description &job = to_coprocessors;
  if (job.result == nullptr || job.elements <= 0 || job.elements > int64_t{MOST_ELEMENTS}) return {};
  const auto n = static_cast<uint32_t>(job.elements);
  return {LOWER(n, processors, p), UPPER(n, processors, p)};
}
