// The coprocessor threads, the job they share and its collection, and the
// instructions that choose how work is split.
#include "machine/coprocessor.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#include "foundation/blocks.h"
#include "foundation/builders.h"
#include "foundation/exception.h"
#include "foundation/prngs.h"
#include "foundation/tokens.h"
#include "machine/classes.h"
#include "machine/contexts.h"
#include "machine/machine.h"
#include "machine/statistics.h"

uint32_t processors = 0;
uint32_t cpus = 0;
int32_t thrds = 1;
int64_t MIN_PARALLEL = 1001;

Communicator to_coprocessors;
pointer summation{};

namespace {

// Until start-up sizes them, the main thread's record alone.
Communicator main_record[1];

uint32_t records = 1;
sem_t *coprocess = nullptr;
sem_t *mainprocess = nullptr;
pthread_t *threads = nullptr;
uint32_t *thread_numbers = nullptr;
uint32_t started = 1;  // threads running, the main thread included
bool ended = false;    // the end job has been posted

// The job's state on the main thread: posted to how many processors, and
// the kind of the blocks it holds.
bool pending = false;
uint32_t posted_to = 1;
uint32_t result_details = 0;
uint32_t result_elements = 0;

struct slice_entry {
  monadic_slice monadic = nullptr;
  dyadic_slice dyadic = nullptr;
  random_slice random = nullptr;
};
slice_entry slices[CODES];

// An interrupt that comes meanwhile has already told the slices to stop,
// so the wait goes on only until they have.
void wait_on(sem_t *s) {
  while (sem_wait(s) != 0 && errno == EINTR) {
  }
}

}  // namespace

Communicator *from_coprocessor = main_record;

bool goes_parallel(int64_t n) {
  return processors > 1 && n >= static_cast<int64_t>(processors) && n > MIN_PARALLEL;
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

namespace {

// The seed a SEED argument stands for: an integer's low 32 bits, or those
// of a real times a million, truncated. A real beyond any integer seeds
// with its low bits too, and one that is no number with 0.
uint32_t seed_of(const pointer *cell) {
  const data *d = static_cast<const data *>(cell->data_pointer);
  if (record_type(d) == INTEGER) return static_cast<uint32_t>(static_cast<uint64_t>(d->Integer.number));
  double x = std::trunc(d->Real.number * 1e6);
  if (!std::isfinite(x)) return 0;
  double low = std::fmod(x, 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<uint32_t>(low);
}

// One job on worker i; an error ends the work and leaves its number. The
// slice's count goes to the entry of the instruction that posted the job,
// which may run another's slice (POW2 runs POWER's, a reduction its
// function's), and it goes there after an error too.
void run_job(Communicator &own, uint32_t i, int64_t *state) {
  Communicator &job = to_coprocessors;
  uint16_t v = job_verb(own.IP);
  const uint16_t posted = own.IP->element.operator_.verb;
  if (v == SEED) {
    SEED_PRNGS(i, state, static_cast<int64_t>(job.seed));
    return;
  }
  if (v == RANDOMISE) {
    SEED_PRNGS(i, state, -1);
    return;
  }
  const slice_entry &s = v < CODES ? slices[v] : slices[0];
  if (s.monadic == nullptr && s.random == nullptr && s.dyadic == nullptr) {
    if (!never_posted(v)) exception(993, nullptr, own.IP);
    return;
  }
  try {
    if (s.monadic != nullptr) {
      s.monadic(own.SP, own.IP, own.quads, i);
    } else if (s.random != nullptr) {
      s.random(own.SP, own.IP, own.quads, i, state);
    } else {
      pointer *top = own.SP;
      s.dyadic(&top, own.IP, own.quads, i);
    }
  } catch (...) {
    finish_flops(posted);
    throw;
  }
  finish_flops(posted);
}

}  // namespace

void vector_coprocessor(pointer *, uint32_t, uint32_t this_processor) {
  const uint32_t i = this_processor;
  Communicator &own = from_coprocessor[i];
  int64_t state = 0;
  SEED_PRNGS(i, &state, -1);
  for (;;) {
    own.sp_ack = 0;
    wait_on(&coprocess[i]);
    own.IP = to_coprocessors.IP;
    own.floperats = 0;
    own.error_number = 0;
    own.interrupted = 0;
    own.datatype = 0;
    // A job without an instruction is still answered, so that the
    // collector never waits for nothing.
    if (own.IP != nullptr) {
      own.SP = to_coprocessors.SP;
      own.sp_ack = 1;
      own.quads = to_coprocessors.quads;
      if (own.IP->element.operator_.verb == ENDPROCESS && own.IP->rank == OPERATOR) {
        sem_post(&mainprocess[i]);
        return;
      }
      int number = 0;
      int value = 0;
      try {
        value = recover([&] { run_job(own, i, &state); }, &number);
      } catch (const std::bad_alloc &) {
        value = -1;
        number = 27;
      }
      if (value == SLICE_STOPPED) own.interrupted = 1;
      else if (value != 0) own.error_number = number > 0 ? number : 991;
    }
    sem_post(&mainprocess[i]);
  }
}

namespace {

void *vector_coprocessor_thread(void *number) {
  uint32_t i = *static_cast<uint32_t *>(number);
  mark_coprocessor_thread();
  set_own_record(i);
  vector_coprocessor(&quads[0][0], 0, i);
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
    coprocess = new sem_t[n];
    mainprocess = new sem_t[n];
    threads = new pthread_t[n];
    thread_numbers = new uint32_t[n];
    for (uint32_t i = 1; i < n; ++i) {
      sem_init(&coprocess[i], 0, 0);
      sem_init(&mainprocess[i], 0, 0);
    }
  } else {
    from_coprocessor = main_record;
  }
}

uint32_t start_coprocessors() {
  to_coprocessors.quads = &quads[0][0];
  to_coprocessors.parameters = nullptr;
  Communicator &main = from_coprocessor[0];
  main.operats = main.sum_op = main.floperats = main.sum_flop = 0;
  started = 1;
  ended = false;
  // The threads start with the asynchronous signals blocked, so that an
  // interrupt always reaches the main thread.
  sigset_t async, before;
  sigemptyset(&async);
  sigaddset(&async, SIGINT);
  sigaddset(&async, SIGQUIT);
  sigaddset(&async, SIGTERM);
  sigaddset(&async, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &async, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  for (uint32_t p = 1; p < processors && p < records; ++p) {
    thread_numbers[p] = p;
    Communicator &r = from_coprocessor[p];
    r.waiting = 1;
    r.sp_ack = 0;
    r.computer_req = 0;
    r.IP = nullptr;
    r.SP = nullptr;
    r.operats = r.sum_op = r.floperats = r.sum_flop = 0;
    if (pthread_create(&threads[p], &attributes, vector_coprocessor_thread, &thread_numbers[p]) != 0)
      break;
    started = p + 1;
  }
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void stop_coprocessors() {
  if (!ended) end_coprocessors(nullptr, nullptr);
  for (uint32_t p = 1; p < started; ++p) pthread_join(threads[p], nullptr);
  for (uint32_t i = 1; i < records; ++i) {
    sem_destroy(&coprocess[i]);
    sem_destroy(&mainprocess[i]);
  }
  started = 1;
}

void free_processor_records() {
  if (records > 1) {
    delete[] from_coprocessor;
    delete[] coprocess;
    delete[] mainprocess;
    delete[] threads;
    delete[] thread_numbers;
    coprocess = mainprocess = nullptr;
    threads = nullptr;
    thread_numbers = nullptr;
  }
  from_coprocessor = main_record;
  records = 1;
}

bool job_pending() { return pending; }

namespace {

// The job's counts go once every worker is done. Were the job the last
// holder of the result (its cell released meanwhile), the elements go too.
void drop_job_blocks(Communicator &job) {
  if (job.result != nullptr) {
    if (block_count(job.result) == 1) {
      pointer cell{};
      cell.rank = VECTOR;
      cell.type_details = result_details;
      cell.elements = result_elements;
      cell.data_pointer = job.result;
      dereferencepoint(&cell);
    } else {
      drop_block(job.result);
    }
    job.result = nullptr;
  }
  for (data **held : {&job.left, &job.right, &job.parameters}) {
    if (*held != nullptr) drop_block(*held);
    *held = nullptr;
  }
  if (job.freesp.type_details != 0) {
    dereferencepoint(&job.freesp);
    job.freesp = pointer{};
  }
}

// A result whose slices stopped part way: the elements written go, the
// unwritten ones (zeroed records) are never looked at, and the cell
// becomes the empty vector. The job's own count has gone already.
void abandon_result(pointer *cell) {
  auto *d = static_cast<data *>(cell->data_pointer);
  if (walks_elements(cell))
    for (uint32_t k = 0; k < cell->elements; ++k)
      if (record_type(&d[k]) != 0) dereferencedataelems(&d[k], 1);
  cell->type_details &= ~static_cast<uint32_t>(STRUCTURED | HASOCTONION | HASFILE);
  make_empty_vector(cell);
}

// Collects the job; a worker's error is reported and unwinds when `report`.
void collect(bool report) {
  if (!pending) return;
  uint64_t kinds = 0;
  double nested = 0;
  bool stopped = false;
  for (uint32_t p = posted_to; p-- > 1;) {
    Communicator &r = from_coprocessor[p];
    if (r.waiting == 0) {
      wait_on(&mainprocess[p]);
      r.waiting = 1;
      kinds |= r.datatype;
      nested += r.operats;
      r.operats = 0;
      stopped = stopped || r.interrupted != 0;
      r.interrupted = 0;
      std::fflush(stdout);
    }
  }
  pending = false;
  share_counts(false);
  Communicator &job = to_coprocessors;
  uint16_t v = job.IP != nullptr ? job_verb(job.IP) : 0;
  uint16_t c = v < CODES ? Types[v] : uint16_t{Neadic_control};
  // The workers' nested calls count as the poster's, as they would have
  // serially.
  operations += nested;
  if (opstime && v < TIMED_CODES) InstructionTiming[v].operations += nested;
  if ((c == Monadic_scalar || c == Dyadic_scalar) && job.SP != nullptr &&
      job.SP->data_pointer == job.result) {
    pointer *top = job.SP;
    top->type_details |= static_cast<uint32_t>(kinds);
    top->type_details = result_flags(top->type_details, top->elements);
  }
  // The lowest slice's error is the one a serial run meets first.
  int32_t number = 0;
  for (uint32_t p = 1; p < posted_to; ++p) {
    Communicator &r = from_coprocessor[p];
    if (number == 0) number = r.error_number;
    r.error_number = 0;
  }
  pointer *cell = job.SP != nullptr && job.result != nullptr && job.SP->data_pointer == job.result
                      ? job.SP
                      : nullptr;
  // Slices that stopped part way leave records unwritten, or, in place,
  // the argument's own of kinds the cell no longer announces.
  if (cell != nullptr && (number != 0 || stopped)) announce_records(cell);
  pointer *damaged = stopped ? cell : nullptr;
  drop_job_blocks(job);
  if (damaged != nullptr) abandon_result(damaged);
  if (stopped) {
    // The interrupt ends the unit; what the workers met on the way does not.
    if (report) poll_signals();
    return;
  }
  if (number != 0 && report) {
    pointer *top = job.SP;
    exception(number, &top, job.IP);
    unwind_to_recovery(-1, number);
  }
}

}  // namespace

void wait_for_coprocessors() { collect(true); }

void collect_without_report() { collect(false); }

Communicator &begin_job(pointer *instruction, pointer *top, int64_t elements) {
  wait_for_coprocessors();
  Communicator &job = to_coprocessors;
  pointer *kept = job.quads;
  job = Communicator{};
  job.quads = kept;
  job.IP = instruction;
  job.SP = top;
  job.elements = elements;
  return job;
}

void post_job() {
  Communicator &job = to_coprocessors;
  // Before the workers start: the semaphores order it before their polls.
  arm_slice_interrupt();
  for (data *held : {job.left, job.right, job.result})
    if (held != nullptr) take_block(held);
  result_details = job.SP != nullptr ? job.SP->type_details : 0;
  result_elements = job.SP != nullptr ? job.SP->elements : 0;
  posted_to = processors < started ? processors : started;
  pending = true;
  share_counts(true);
  for (uint32_t p = posted_to; p-- > 1;) {
    from_coprocessor[p].waiting = 0;
    sem_post(&coprocess[p]);
  }
}

void end_coprocessors(pointer *instruction, pointer *top) {
  if (ended) return;
  // The end job may only be written once the last job is collected.
  recover([] { wait_for_coprocessors(); });
  static pointer end_cell = [] {
    pointer c{};
    c.rank = OPERATOR;
    c.element.operator_.verb = ENDPROCESS;
    return c;
  }();
  // The workers read the cell after the program has moved on, so the job
  // names a cell of its own, not the unit's.
  (void)instruction;
  Communicator &job = to_coprocessors;
  job.IP = &end_cell;
  job.SP = top;
  for (uint32_t p = started; p-- > 1;) {
    from_coprocessor[p].waiting = 0;
    sem_post(&coprocess[p]);
  }
  ended = true;
}

namespace {

// A scalar or one-element value whose one element is of kind `kind`, or,
// with `or_real`, a real.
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

// Posts the job written to every processor taking part and collects them.
void post_and_collect() {
  post_job();
  wait_for_coprocessors();
}

outcome parallel(run &r) {
  if (!single(live_top, false)) return fail(r, 202);
  int64_t m = integer_of(live_top);
  if (m <= 0) m = 1;
  if (m > static_cast<int64_t>(cpus)) {
    std::fflush(stdout);
    std::fprintf(stderr, "WARNING: 204 - requested more than started processors (%ld):",
                 static_cast<long>(cpus));
    exception(204, &live_top, r.cell);  // a warning: the run goes on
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
  if (!single(live_top, false)) return fail(r, 203);
  wait_for_coprocessors();
  int64_t m = integer_of(live_top);
  if (m < 0) m = 0;
  if (m > static_cast<int64_t>(UINT32_MAX)) m = UINT32_MAX;
  MIN_PARALLEL = m > static_cast<int64_t>(processors) ? m : static_cast<int64_t>(processors);
  pop_top();
  return outcome::timed;
}

outcome seed(run &r) {
  if (!single(live_top, true)) return fail(r, 850);
  uint32_t x = seed_of(live_top);
  wait_for_coprocessors();
  SEED_PRNGS(0, &prngs_seed, x);
  if (processors > 1) {
    Communicator &job = begin_job(r.cell, live_top, 0);
    job.seed = x;
    post_and_collect();
  }
  pop_top();
  return outcome::timed;
}

outcome randomise(run &r) {
  wait_for_coprocessors();
  if (processors > 1) {
    begin_job(r.cell, live_top, 0);
    post_job();
  }
  SEED_PRNGS(0, &prngs_seed, -1);
  if (processors > 1) wait_for_coprocessors();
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
