// The coprocessors and their job protocol. One job at a time is described
// in `to_coprocessors`; the poster computes slice 0 itself and collects
// every worker before it returns.
//
// A poster follows one hand-off:
//   Communicator &job = begin_job(cell, top, n);   // a clean job
//   job.result = ...; job.right = ...; ...         // what the slices read
//   job_outcome o = hand_off([&] { ... slice 0, elements 0 .. UPPER(n, processors, 0) ... });
// and finishes its result from the outcome, or, after an error or an
// interrupt in any slice, leaves its arguments as a serial call leaves
// them and reports it. Until the collection, the job holds a count on every
// block it names (`left`, `right`, `result`, `parameters`).
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <type_traits>

#include "foundation/values.h"
#include "machine/machine.h"

struct Communicator {
  pointer *IP = nullptr;  // the job's instruction cell
  pointer *SP = nullptr;  // the job's top cell
  uint64_t newalloc = 0;
  uint64_t rightscalar = 0;
  uint64_t compatibility = 0;
  uint64_t datatype = 0;  // job: INTERVAL's element type; record: the slice's kinds
  uint16_t subtype = 0;
  int64_t elements = 0;
  data *parameters = nullptr;
  data *left = nullptr;
  data *right = nullptr;
  data *result = nullptr;
  pointer freesp{};
  pointer *quads = nullptr;
  double operats = 0, sum_op = 0;
  double floperats = 0;
  double sum_flop = 0;
  uint8_t computer_req = 0;
  void (*operation)() = nullptr;
  uint8_t waiting = 1;
  uint8_t sp_ack = 0;
  int32_t error_number = 0;
  uint8_t interrupted = 0;  // worker: its last slice stopped at an interrupt
  // Copies the slices read instead of the cells, which the main thread may
  // change once the poster has returned.
  uint32_t left_details = 0, right_details = 0;
  uint32_t seed = 0;  // SEED jobs
  uint32_t section = 0;  // a monadic scalar call's choice, made once
  int64_t QuadIO = 1;
  double QuadCT = 1e-15;
};

extern Communicator to_coprocessors;
extern Communicator *from_coprocessor;  // one record per processor, 0 the main thread's

extern uint32_t processors;    // threads taking part in parallel work
extern uint32_t cpus;          // threads started, the main thread included
extern int32_t thrds;          // threads per processor
extern int64_t MIN_PARALLEL;   // the element count above which work is split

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

// Whether a job has been posted and not yet collected.
bool job_pending();
// How many jobs have been posted to the workers since start.
uint64_t jobs_posted();
// Collects every busy coprocessor, completes the job's top cell, drops the
// job's counts and reports the first error a worker met, which unwinds.
// When a slice stopped at an interrupt, the job's result is damaged: its
// cell becomes the empty vector, wherever it stands, and a pending
// interrupt is reported (and unwinds) instead of the workers' errors.
void wait_for_coprocessors();
// The same after the poster's own slice failed: its error is the one
// reported, and the workers' are dropped.
void collect_without_report();

Communicator &begin_job(pointer *instruction, pointer *top, int64_t elements);
void post_job();

// What a job's slices left for the poster once they are all collected: the
// kinds the workers wrote (slice 0's are the poster's own), and the error
// of the lowest slice that met one, which is the one a serial run meets
// first, or whether a slice stopped at an interrupt.
struct job_outcome {
  uint64_t kinds = 0;
  int32_t error = 0;
  bool stopped = false;
};

// The hand-off of the job written since begin_job: posts it, computes the
// poster's own share (slice 0) as a slice, so that its error or interrupt is
// kept rather than reported, and collects every worker before it returns.
// Nothing is reported and no cell is touched: the poster finishes its
// result from the outcome, or puts its arguments back and reports.
job_outcome hand_off_with(void (*share)(void *), void *context);
// After an outcome that stopped: reports the interrupt, which unwinds.
[[noreturn]] void report_stopped_job();
template <class Share>
job_outcome hand_off(Share &&share) {
  return hand_off_with([](void *s) { (*static_cast<std::remove_reference_t<Share> *>(s))(); },
                       &share);
}

// Posts the end job to every thread started; the threads end. Does nothing
// the second time.
void end_coprocessors(pointer *instruction, pointer *top);

// The work of a slice: elements LOWER .. UPPER of the job for the calling
// processor. The random slices also get the worker's generator state.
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
void vector_coprocessor(pointer *Quads, uint32_t level, uint32_t this_processor);

// PARALLEL, SERIAL, SEED and RANDOMISE.
void install_coprocessor_handlers(handler *t);
