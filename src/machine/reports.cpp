// The per-unit and exit reports of the statistics.
#include <sys/resource.h>

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/texts.h"
#include "foundation/tokens.h"
#include "foundation/values.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"
#include "printers/ranks.h"

namespace {

// Rounding can leave the variance a hair below 0; its root would print as
// "nan", so such a spread shows as 0.
double deviation(double sum_xx, double sum_x, double n) {
  // The spread comes from running sums alone, so no single timing need be kept: the mean of the
  // squares less the square of the mean. Timings 1 and 3 give sum_x 4, sum_xx 10 and n 2, so 10 /
  // 2 - 2 * 2 = 1, whose root is 1. The caller must pass a nonzero n.
  double mean = sum_x / n;
  double variance = sum_xx / n - mean * mean;
  return variance > 0 ? std::sqrt(variance) : 0;
}

const char *const kRule =
    "--------------------------------------------------------------------------------\n";

double seconds(const timeval &t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

// The unit is chosen before rounding: 1500000 gives 1.500 Mop/S, while 999.9996 still prints as
// 1000.000 op/S. A count over zero time is infinite and takes the first branch.
std::string rate_field(double v) {
  if (v >= 1e9) return formatted("%7.3lf Gop/S", v / 1e9);
  if (v >= 1e6) return formatted("%7.3lf  Mop/S", v / 1e6);
  if (v >= 1e3) return formatted("%7.3lf   Kop/S", v / 1e3);
  return formatted("%7.3lf    op/S", v);
}

std::string flop_rate_field(double v) {
  if (v >= 1e9) return formatted("%7.3lf Gflop/S", v / 1e9);
  if (v >= 1e6) return formatted("%7.3lf Mflop/S", v / 1e6);
  if (v >= 1e3) return formatted("%7.3lf Kflop/S", v / 1e3);
  return formatted("%7.3lf  flop/S", v);
}

// The blanks around the unit give the four forms one width, so that the column after it stays
// aligned.
std::string terse_flop_rate_field(double v) {
  if (v >= 1e9) return formatted("\t%7.3lf Gflop/S  ", v / 1e9);
  if (v >= 1e6) return formatted("\t%7.3lf  Mflop/S ", v / 1e6);
  if (v >= 1e3) return formatted("\t%7.3lf   Kflop/S", v / 1e3);
  return formatted("\t%7.3lf    flop/S", v);
}

std::string summary_flop_rate_field(double v) {
  if (v >= 1e9) return formatted("%7.3lf Gflop/S", v / 1e9);
  if (v >= 1e6) return formatted("%7.3lf  Mflop/S", v / 1e6);
  if (v >= 1e3) return formatted("%7.3lf   Kflop/S", v / 1e3);
  return formatted("%7.3lf    flop/S", v);
}

std::string count_field(double v) {
  if (v >= 1e9) return formatted("%7.3lf Gops", v / 1e9);
  if (v >= 1e6) return formatted("%7.3lf  Mops", v / 1e6);
  if (v >= 1e3) return formatted("%7.3lf   Kops", v / 1e3);
  return formatted("%7.3lf    ops", v);
}

std::string fp_count_field(double v) {
  if (v >= 1e9) return formatted("      %7.3lf Gfpops  ", v / 1e9);
  if (v >= 1e6) return formatted("      %7.3lf  Mfpops ", v / 1e6);
  if (v >= 1e3) return formatted("      %7.3lf   Kfpops", v / 1e3);
  return formatted("      %7.3lf    fpops", v);
}

std::string summary_fp_count_field(double v) {
  if (v >= 1e9) return formatted("%7.3lf Gfpops", v / 1e9);
  if (v >= 1e6) return formatted("%7.3lf  Mfpops", v / 1e6);
  if (v >= 1e3) return formatted("%7.3lf   Kfpops", v / 1e3);
  return formatted("%7.3lf    fpops", v);
}

// Below 1000 the count prints whole with its fraction cut, where the other count fields keep three
// decimals.
std::string verb_count_field(double v) {
  if (v >= 1e9) return formatted("%7.3lf Gverbs", v / 1e9);
  if (v >= 1e6) return formatted("%7.3lf  Mverbs", v / 1e6);
  if (v >= 1e3) return formatted("%7.3lf   Kverbs", v / 1e3);
  // Below 1e3 here, so the conversion cannot overflow (a NaN shows as 0).
  return formatted("%7d    verbs", v == v ? static_cast<int32_t>(v) : 0);
}

// A rate below one verb a second is turned over into seconds per verb: 0.25 prints as 4.000 S/v,
// and a rate of 0 as infinity.
std::string verb_rate_field(double v) {
  if (v >= 1e9) return formatted("%7.3lf Gv/S", v / 1e9);
  if (v >= 1e6) return formatted("%7.3lf  Mv/S", v / 1e6);
  if (v >= 1e3) return formatted("%7.3lf   Kv/S", v / 1e3);
  if (v >= 1) return formatted("%7.3lf    v/S", v);
  return formatted("%7.3lf    S/v", 1 / v);
}

// From a minute up the time splits into whole minutes and the remaining seconds: 125.5 gives
// 2:5.500. The seconds are not padded with a zero.
std::string total_time_field(double v) {
  if (v < 1e-6) return formatted(" %7.3lf   nS,", v * 1e9);
  if (v < 1e-3) return formatted(" %7.3lf  uS,", v * 1e6);
  if (v < 1) return formatted(" %7.3lf mS,", v * 1e3);
  if (v < 60) return formatted(" %7.3lf S,", v);
  // Minutes beyond an int (4000 years) or an infinite time: stop at the limit.
  double minutes = std::trunc(v / 60);
  // The test is negated so that a NaN, for which the comparison is false, also takes the limit
  // before the conversion to int.
  if (!(minutes < 2147483647.0)) minutes = 2147483647.0;
  return formatted(" %7d:%.3lf m:S,", static_cast<int>(minutes), v - 60 * minutes);
}

// There is no form in minutes here: an average of 90 seconds stays 90.000 S.
std::string average_field(double v) {
  if (v < 1e-6) return formatted(" %7.3lf   nS avg,", v * 1e9);
  if (v < 1e-3) return formatted(" %7.3lf  uS  avg,", v * 1e6);
  if (v < 1) return formatted(" %7.3lf mS   avg,", v * 1e3);
  return formatted(" %7.3lf S    avg,", v);
}

std::string summary_average_field(double v) {
  if (v < 1e-6) return formatted("%7.3lf   nS avg,", v * 1e9);
  if (v < 1e-3) return formatted("%7.3lf  uS  avg,", v * 1e6);
  if (v < 1) return formatted("%7.3lf mS   avg,", v * 1e3);
  return formatted("%7.3lf S    avg,", v);
}

std::string deviation_field(double v) {
  if (v < 1e-6) return formatted(" %7.3lf   nS sdev,", v * 1e9);
  if (v < 1e-3) return formatted(" %7.3lf  uS  sdev,", v * 1e6);
  if (v < 1) return formatted(" %7.3lf mS   sdev,", v * 1e3);
  return formatted(" %7.3lf S    sdev,", v);
}

// The value arrives in millions of cycles, since callers multiply MHz by seconds. At 3000 MHz a
// mean of 1e-8 s is 0.00003, which prints as 30.00 cy/op. The two cycle fields below take the same
// unit.
std::string op_cycle_field(double v) {
  if (v < 0.001) return formatted("%6.2lf     cy/op ", v * 1e6);
  if (v < 1) return formatted("%6.2lf   Kcy/op  ", v * 1e3);
  if (v < 1000) return formatted("%6.2lf  Mcy/op   ", v);
  return formatted("%6.2lf Gcy/op    ", v / 1e3);
}

std::string fp_cycle_field(double v) {
  if (v < 0.001) return formatted("%6.2lf     cy/fp ", v * 1e6);
  if (v < 1) return formatted("%6.2lf   Kcy/fp  ", v * 1e3);
  if (v < 1000) return formatted("%6.2lf  Mcy/fp   ", v);
  return formatted("%6.2lf Gcy/fp    ", v / 1e3);
}

std::string summary_cycle_field(double v) {
  if (v < 0.001) return formatted("%6.2lf     cy/op\t", v * 1e6);
  if (v < 1) return formatted("%6.2lf   Kcy/op\t", v * 1e3);
  if (v < 1000) return formatted("%6.2lf  Mcy/op\t", v);
  return formatted("%6.2lf Gcy/op\t", v / 1e3);
}

// Below one, the unit is picked by the inverse ratio. 5 flopers in 20000 ops make r 0.00025 and s
// 4000, so it prints 0.250 m.fp/op. Both arguments must be nonzero; exit_report sees to that
// before it calls.
std::string ratio_field(double flopers, double ops) {
  double r = flopers / ops;
  if (r >= 1) return formatted(" %7.3lf  fp/op", r);
  double s = ops / flopers;
  if (s >= 1e9) return formatted("%7.3lf n.fp/op", r * 1e9);
  if (s >= 1e6) return formatted("%7.3lf  u.fp/op", r * 1e6);
  if (s >= 1e3) return formatted("%7.3lf   m.fp/op", r * 1e3);
  return formatted(" %7.3lf  fp/op", r);
}

std::string processor_ratio_field(double ops, double sum_flop) {
  double o = ops / sum_flop;
  if (o >= 1) return formatted(" %7.3lf  op/fp", o);
  double r = sum_flop / ops;
  if (r >= 1e9) return formatted("%7.3lf Gfp/op", r / 1e9);
  if (r >= 1e6) return formatted("%7.3lf  Mfp/op", r / 1e6);
  if (r >= 1e3) return formatted("%7.3lf   Kfp/op", r / 1e3);
  return formatted(" %7.3lf  fp/op", r);
}

// A count over a time too short for the clock: nothing done is no rate at
// all rather than 0/0.
namespace {
double per_second(double count, double seconds) { return count == 0 ? 0.0 : count / seconds; }
}  // namespace

void unit_reports() {
  if (performance || processor_performance) {
    // With performance on, writetime reuses this reading, so both reports cover the same interval.
    // prevtime is not moved here; writetime does that.
    tval = clock_seconds();
    duration = tval - prevtime;
    std::printf("\n");
    const double cells = static_cast<double>(operators);
    if (performance && operators != 0)
      std::printf(
          "\n-->\tExecuted %.0lf operators, %.0lf operations.\n-->\tPerformance:\t%.2lf Tamrin "
          "operators/sec,\n\t\t\t%.2lf scalar operations/sec.\n",
          cells, operations, per_second(cells, duration), per_second(operations, duration));
    if (processor_performance)
      std::printf("\n-->\tProcessor performance: %lg Tamrin operations per Mhz\n",
                  per_second(cells + operations, duration) / static_cast<double>(MHz));
  }
  // The -1 asks for the interval alone, with no instruction name after it.
  if (timing) writetime(OPERATOR, -1);
}

void exit_report(FILE *out) {
  double T = 0, S2 = 0, N = 0, F = 0;
  // The totals are needed before the first row, which shows its share of T. Code 0 is left out
  // here and in the rows alike.
  for (int k = 1; k < CODES; ++k) {
    const t_per_op &e = InstructionTiming[k];
    if (e.operations > 0) {
      T += e.sum_x;
      S2 += e.sum_xx;
      N += e.operations;
      F += e.flopers.load();
    }
  }
  // With nothing timed the report prints nothing, and the divisions by N below rely on this
  // return.
  if (N == 0) return;
  const double mhz = static_cast<double>(MHz);
  auto put = [out](const std::string &s) { std::fputs(s.c_str(), out); };

  std::fprintf(out, "\n\nExecution timing%s\n",
               just_summary ? ":\n-------------------------------" : " per operation:\n");
  if (!just_summary) {
    for (int k = 1; k < CODES; ++k) {
      const t_per_op &e = InstructionTiming[k];
      const double n = e.operations, flopers = e.flopers.load();
      if (!(n > 0)) continue;
      const double mean = e.sum_x / n;
      // A nonzero count is part of the test because the ratio and cycle fields below divide by
      // flopers.
      const bool with_flops = flops && flopers != 0;
      std::fprintf(out, "%s:\t", Instructions[k]);
      // A name of up to six letters and its colon end before column 8, so a second tab is needed
      // to reach the column where longer names land.
      if (std::strlen(Instructions[k]) <= 6) put("\t");
      put(rate_field(n / e.sum_x));
      put("\t");
      if (with_flops)
        put(terse_ops ? terse_flop_rate_field(flopers / e.sum_x) : flop_rate_field(flopers / e.sum_x));
      else
        put("\t");
      put("\t");
      put(total_time_field(e.sum_x));
      put("\t");
      std::fprintf(out, " %7.3lf %%t", e.sum_x / T * 100);
      if (!terse_ops) {
        put("\n\t");
        if (processor_performance) put(op_cycle_field(mhz * mean));
        put(average_field(mean));
        put(deviation_field(deviation(e.sum_xx, e.sum_x, n)));
        put(count_field(n));
        put("\n");
      }
      // In terse mode the row is still open here, so the ratio joins it and ends the line; without
      // flops the branch below ends it. In full mode this starts a third line.
      if (with_flops) {
        put("\t");
        if (!terse_ops && processor_performance) put(fp_cycle_field(mhz * e.sum_x / flopers));
        put(ratio_field(flopers, n));
        if (!terse_ops) put("\t\t" + fp_count_field(flopers));
        put("\n");
      } else if (terse_ops) {
        put("\n");
      }
    }
    if (processors > 1) {
      put(kRule);
      put("Per processor (thread) floating point perfomance:\n");
      if (flops) {
        for (uint32_t p = 0; p < processors; ++p) {
          const double sum_flop = from_coprocessor[p].sum_flop;
          if (!(sum_flop > 0)) continue;
          std::fprintf(out, "Processor %d:\t", static_cast<int>(p));
          put("\t");
          // The thread's flops are divided by T, the time of all instructions together, not by a
          // time of its own. The ratio below likewise sets N, the count over all threads, against
          // this thread's flops.
          put(summary_flop_rate_field(sum_flop / T));
          put("\t");
          put(processor_ratio_field(N, sum_flop));
          put("\n");
        }
      }
    }
    put(kRule);
  }

  put("Summary:\t");
  if (processor_performance) put(summary_cycle_field(mhz * T / N));
  put(summary_average_field(T / N));
  put(deviation_field(deviation(S2, T, N)));
  std::fprintf(out, " n=%.0lf\n", N);
  put("\t\t" + rate_field(N / T) + ",   " + summary_flop_rate_field(F / T) + ", " +
      summary_fp_count_field(F) + "\n");

  rusage usage{};
  // These figures count the processor time of the whole process, all threads and untimed work
  // included, so proc may differ widely from T, which the line marked real shows.
  getrusage(RUSAGE_SELF, &usage);
  const double user = seconds(usage.ru_utime), system = seconds(usage.ru_stime);
  const double proc = user + system;
  put("\nRaw timing:\t");
  if (processor_performance) put(summary_cycle_field(mhz * proc / N));
  put("\n\t\t" + rate_field(N / proc) + ",   " + summary_flop_rate_field(F / proc) +
      "\t(proc time)\n\t");
  std::fprintf(out, "proc:\t%7.3lf S", proc);
  std::fprintf(out, " (utime: %7.3lf S, stime: %7.3lf S)", user, system);
  std::fprintf(out, "\n\treal:\t%7.3lf S", T);
  put("\n\n");

  put("\n\tTamrin verbs per second:   " + verb_rate_field(verbs / T) + ", " + verb_count_field(verbs) +
      "\n");
}

void writetime(int rank, int operator_) {
  // With performance on, tval is taken as it stands, normally from unit_reports.
  if (!performance) tval = clock_seconds();
  std::fputs("\n--> ", stdout);
  // The wall clock may step back; a negative or huge interval must not
  // reach the conversion to an unsigned count.
  double span = (tval - prevtime) * 1000000.0;
  uint64_t u = 0;
  // The bound is 2 to the 64th, the first value that no longer fits; UINT64_MAX itself has no
  // exact double.
  if (span >= 18446744073709551616.0)
    u = UINT64_MAX;
  else if (span > 0)
    u = static_cast<uint64_t>(span);
  // The microseconds split into minutes, seconds, milliseconds and the rest: 83456789 prints as
  // 01.23 456mS 789uS. The precisions pad with zeros.
  std::printf("\t\xE4t = %.2" PRIu64 ".%.2" PRIu64 " %.3" PRIu64 "mS %.3" PRIu64 "uS",
              u / 60000000, u % 60000000 / 1000000, u % 1000000 / 1000, u % 1000);
  if (operator_ == -1) {
    std::fputs("\n", stdout);
  } else {
    std::printf("\n\n%s:  ", rank_name(rank));
    // The bounds are checked before the name table is indexed; a code outside it leaves just the
    // rank name.
    if (rank == OPERATOR && operator_ >= 0 && static_cast<std::size_t>(operator_) < TOKEN_CODES)
      std::fputs(Instructions[operator_], stdout);
  }
  // The clock is read again after printing, so that the time spent on this report is not charged
  // to the next interval.
  tval = clock_seconds();
  prevtime = tval;
}
