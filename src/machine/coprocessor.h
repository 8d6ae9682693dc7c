// The coprocessors and the job they share. One job at a time is described
// in `to_coprocessors`; its poster hands it off once:
//   job_description &job = begin_job(cell, top, n);  // a clean job
//   job.result = ...; job.right = ...; ...           // what the slices read
//   const slice_bounds own = slice_of(0);            // the poster's share
//   job_outcome o = hand_off([&] { ... own.lo .. own.hi ... });
//   settle_job(o, &top, cell, [&] { ... the cells as a serial call ... });
// hand_off posts the job, runs the poster's share on the main thread, then
// takes over every slice that no worker has begun, waits for the ones that
// workers have, and returns what the slices reported. No job is ever
// pending once its poster has returned. After an error or an interrupt in
// any slice, settle_job has the poster leave its arguments as a serial
// call leaves them, and reports it; else the poster finishes its result
// from the outcome.
//
// Slice p is always computed as processor p, whichever thread runs it: its
// bounds, its counts (record p) and its generator state are processor p's,
// so that every result, count and draw is the same whoever got there
// first. Until the job is collected it holds a count on every block it
// names (`left`, `right`, `result`, `parameters`).
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "foundation/elements.h"
#include "foundation/exception.h"
#include "foundation/values.h"
#include "machine/machine.h"

// What the slices of the job read: copies that the poster makes of
// everything they need, so that no slice reads a cell.
struct job_description {
  pointer *IP = nullptr;        // the instruction; its verb selects the slice
  pointer *SP = nullptr;        // the poster's top cell
  int64_t elements = 0;         // n, the larger argument's count
  uint64_t newalloc = 0;        // 1: the result block is fresh; 0: an argument's
  uint64_t rightscalar = 0;     // dyadic: which argument is the one element
  uint64_t compatibility = 0;   // dyadic: both arguments' flags; monadic: the argument's
  uint32_t left_details = 0, right_details = 0;
  uint32_t section = 0;         // a monadic call's choice, made once
  uint32_t datatype = 0;        // INTERVAL: the kind of the elements made
  uint16_t subtype = 0;         // INTERVAL: their subtype
  data *parameters = nullptr;   // INTERVAL: the ranges' starts, steps and lengths
  data *left = nullptr;
  data *right = nullptr;
  data *result = nullptr;
  pointer *quads = nullptr;
  int64_t QuadIO = 1;
  double QuadCT = DEFAULT_TOLERANCE;
};

// A processor's own record: its counts, its generator, and the report of
// the last slice computed as that processor. Only the thread computing the
// slice writes it while the job runs; the collector reads it after.
struct alignas(64) Communicator {
  double floperats = 0;   // floating-point operations of the current operation
  double sum_flop = 0;    // since start
  double operats = 0;     // element operations of the last slice's nested calls
  uint64_t kinds = 0;     // the kind flags and STRUCTURED of the elements written
  int32_t error_number = 0;
  uint8_t interrupted = 0;  // the slice stopped at an interrupt
  int64_t generator = 0;  // the state the random slices draw from
  // The claim on this processor's slice of the current job (coprocessor.cpp).
  std::atomic<uint32_t> slot{0};
};

extern job_description to_coprocessors;
extern Communicator *from_coprocessor;  // one record per processor, 0 the main thread's

extern uint32_t processors;    // threads taking part in parallel work
extern uint32_t cpus;          // threads started, the main thread included
extern int32_t thrds;          // threads per processor
extern int64_t MIN_PARALLEL;   // the element count above which work is split
// Start-up sets MIN_PARALLEL to this many elements for each processor.
constexpr int64_t PARALLEL_PER_PROCESSOR = 1001;

// A scalar cell boxing one element. A nested step boxes a simple operand
// in a counted block of its own, which holds its counts like any holder:
// no processor keeps a scratch element for it.
extern pointer summation;

// The first and the last element index of processor t's slice of `size`
// elements shared by `processors` threads. The slices are disjoint and
// together cover 0 .. size - 1; a slice may be empty (LOWER > UPPER), and
// every slice from `processors` on is.
int64_t LOWER(uint32_t size, uint32_t processors, uint32_t this_processor);
int64_t UPPER(uint32_t size, uint32_t processors, uint32_t this_processor);

// Processor p's slice of the posted job, elements lo .. hi; slice 0 is the
// poster's share. A job without a result block, or counting more elements
// than a cell holds, has only empty slices.
struct slice_bounds {
  int64_t lo = 0, hi = -1;
  bool empty() const { return lo > hi; }
};
slice_bounds slice_of(uint32_t p);

// Whether a job of n elements goes parallel: more than one processor, at
// least one element each and more than MIN_PARALLEL in all.
bool goes_parallel(int64_t n);

// Sizes the records for n processors (start-up); 1 means serial. Then
// starts the worker threads 1 .. processors - 1 and returns how many
// threads run, the main thread included.
void allocate_processor_records(uint32_t n);
uint32_t start_coprocessors();
// Joins the worker threads, posting the end job first when no ENDPROCESS
// did; then the records, which the exit report still reads, are freed.
void stop_coprocessors();
void free_processor_records();

// Whether a job has been posted and not yet collected: only inside its
// poster's hand_off.
extern bool job_under_way;
// How many jobs have been posted to the workers since start, and how
// often the main thread has woken workers for them.
uint64_t jobs_posted();
uint64_t workers_woken();

// A clean job for the instruction, its top cell and n elements.
job_description &begin_job(pointer *instruction, pointer *top, int64_t elements);

// What a job's slices left once all are done: the kinds the slices from 1
// on wrote (slice 0's are the poster's own), the error of the lowest slice
// that met one (the one a serial run meets first), or whether a slice
// stopped at an interrupt.
struct job_outcome {
  uint64_t kinds = 0;
  int32_t error = 0;
  bool stopped = false;
};

// The hand-off of the job written since begin_job (see the top). The share
// runs as a slice: its error or interrupt is kept, not reported, and no
// cell is touched here.
job_outcome hand_off_with(void (*share)(void *), void *context);
template <class Share>
job_outcome hand_off(Share &&share) {
  return hand_off_with([](void *s) { (*static_cast<std::remove_reference_t<Share> *>(s))(); },
                       &share);
}

// After the hand-off, a job whose slices all ended returns at once. After
// an interrupt or an error, `abandon` leaves the poster's cells as a
// serial call that met it leaves them, and the report unwinds. An error is
// reported first, so that `abandon` may read whether the report marked the
// top as damaged (A_Problem); an interrupt is reported last, for its
// report unwinds at once.
[[noreturn]] void abandon_job_with(const job_outcome &o, pointer **top, pointer *pc,
                                   void (*abandon)(void *), void *context);
template <class Abandon>
void settle_job(const job_outcome &o, pointer **top, pointer *pc, Abandon &&abandon) {
  if (o.stopped || o.error != 0)
    abandon_job_with(
        o, top, pc, [](void *a) { (*static_cast<std::remove_reference_t<Abandon> *>(a))(); },
        &abandon);
}

// The main thread wakes a job's workers once it has computed the first
// elements of its own share (GUESS_AFTER, a quarter of a POLL_BLOCK), or
// all of a shorter one, and only
// when the rest of the job would take it longer than a wake-up: a shorter
// call is over before the workers would have begun. `all` wakes every
// worker at once, else the last, who wakes the next. The loops tell how
// many elements of the share they have computed when they look.
// `workers_owed` is the main thread's; it is false on the workers.
constexpr int64_t GUESS_AFTER = POLL_BLOCK / 4;
extern thread_local bool workers_owed;
void wake_workers(bool all);
void share_guess(int64_t computed);
inline void share_poll(int64_t computed) {
  if (workers_owed) share_guess(computed);
}

// Posts the end job to every thread started; the threads end. Does nothing
// the second time.
void end_coprocessors();

// The work of a slice: processor p's slice of the job (slice_of). The
// random slices also get processor p's generator state.
using monadic_slice = void (*)(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor);
using dyadic_slice = void (*)(pointer **sp, pointer *pc, pointer *quads, uint32_t this_processor);
using random_slice = void (*)(pointer *sp, pointer *pc, pointer *quads, uint32_t this_processor,
                              int64_t *state);
void install_slice(uint16_t verb, monadic_slice slice);
void install_slice(uint16_t verb, dyadic_slice slice);
void install_slice(uint16_t verb, random_slice slice);

// The instruction whose slice a job's cell selects: the adverb of the
// operator instructions, POWER for POW2, POWE and POW10, LOGARITHM for LD
// and LOG10.
uint16_t job_verb(const pointer *instruction);

// The worker loop of processor i; returns only after the end job.
void vector_coprocessor(uint32_t this_processor);

// For the tests: worker p never begins a slice while it is held back, so
// that the main thread takes every one of its slices over.
void hold_back_worker(uint32_t p, bool held);

// PARALLEL, SERIAL, SEED and RANDOMISE.
void install_coprocessor_handlers(handler *t);
