// The report fields, the per-unit reports and the exit report.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "foundation/tokens.h"
#include "machine/coprocessor.h"
#include "machine/statistics.h"

namespace {

// Pins the exact text of the timing reports, down to spaces and tabs. The first half feeds single
// numbers to the field formatters and compares the strings they return, through tables handed to
// check. The second half works on the program's own global state: the Reports fixture saves the
// counters and option switches and clears the timing records, a test plants figures by hand, and
// exit_report or unit_reports turns them into text. Figures are chosen so that rates, averages and
// spreads can be worked out on paper; parts that depend on the real clock are matched by pattern
// instead.
struct field_case {
  double v;
  const char *want;
};

// The formatter comes in as a function pointer, and its parameter list picks between this overload
// and the two-argument one, so a table can be written as a bare braced list. The string a
// formatter returns is compared with the literal by content, so one space too many fails the case,
// and the message names the input.
void check(std::string (*field)(double), const std::vector<field_case> &cases) {
  for (const field_case &c : cases) EXPECT_EQ(field(c.v), c.want) << "v = " << c.v;
}

struct pair_case {
  double a, b;
  const char *want;
};

void check(std::string (*field)(double, double), const std::vector<pair_case> &cases) {
  for (const pair_case &c : cases) EXPECT_EQ(field(c.a, c.b), c.want) << c.a << ", " << c.b;
}

// Each band once, and each threshold itself, which belongs to the band above.
TEST(ReportFields, Rate) {
  check(rate_field, {{2.5e9, "  2.500 Gop/S"},
                     {1e9, "  1.000 Gop/S"},
                     {1e6, "  1.000  Mop/S"},
                     {1e3, "  1.000   Kop/S"},
                     {999.0, "999.000    op/S"}});
}

// Here the unit takes the same width in each band, unlike the plain rate, whose prefix moves one
// place to the right with each lower band.
TEST(ReportFields, FlopRate) {
  check(flop_rate_field, {{2.5e9, "  2.500 Gflop/S"},
                          {1e9, "  1.000 Gflop/S"},
                          {1e6, "  1.000 Mflop/S"},
                          {1e3, "  1.000 Kflop/S"},
                          {999.0, "999.000  flop/S"}});
}

// The leading tab and the trailing spaces are part of the field: the blanks after G and M make up
// for the shifted prefix, so each string has the same length and what follows it on the line stays
// in its column.
TEST(ReportFields, TerseFlopRate) {
  check(terse_flop_rate_field, {{2.5e9, "\t  2.500 Gflop/S  "},
                                {1e9, "\t  1.000 Gflop/S  "},
                                {1e6, "\t  1.000  Mflop/S "},
                                {1e3, "\t  1.000   Kflop/S"},
                                {999.0, "\t999.000    flop/S"}});
}

TEST(ReportFields, SummaryFlopRate) {
  check(summary_flop_rate_field, {{2.5e9, "  2.500 Gflop/S"},
                                  {1e9, "  1.000 Gflop/S"},
                                  {1e6, "  1.000  Mflop/S"},
                                  {1e3, "  1.000   Kflop/S"},
                                  {999.0, "999.000    flop/S"}});
}

TEST(ReportFields, Count) {
  check(count_field, {{2.5e9, "  2.500 Gops"},
                      {1e9, "  1.000 Gops"},
                      {1e6, "  1.000  Mops"},
                      {1e3, "  1.000   Kops"},
                      {999.0, "999.000    ops"}});
}

TEST(ReportFields, FpCount) {
  check(fp_count_field, {{2.5e9, "        2.500 Gfpops  "},
                         {1e9, "        1.000 Gfpops  "},
                         {1e6, "        1.000  Mfpops "},
                         {1e3, "        1.000   Kfpops"},
                         {999.0, "      999.000    fpops"}});
}

TEST(ReportFields, SummaryFpCount) {
  check(summary_fp_count_field, {{2.5e9, "  2.500 Gfpops"},
                                 {1e9, "  1.000 Gfpops"},
                                 {1e6, "  1.000  Mfpops"},
                                 {1e3, "  1.000   Kfpops"},
                                 {999.0, "999.000    fpops"}});
}

// From 1000 up the count is scaled and gets three decimals; below that it is printed without any,
// in the same seven places: 999 gives "    999", not "999.000".
TEST(ReportFields, VerbCountIsWholeBelowAThousand) {
  check(verb_count_field, {{2.5e9, "  2.500 Gverbs"},
                           {1e9, "  1.000 Gverbs"},
                           {1e6, "  1.000  Mverbs"},
                           {1e3, "  1.000   Kverbs"},
                           {999.0, "    999    verbs"}});
}

// At exactly 1 the field still counts verbs per second. Below it the reciprocal is shown with the
// unit turned round, so 0.25 verbs a second reads as 4.000 seconds per verb.
TEST(ReportFields, VerbRateBelowOneIsSecondsPerVerb) {
  check(verb_rate_field, {{2.5e9, "  2.500 Gv/S"},
                          {1e9, "  1.000 Gv/S"},
                          {1e6, "  1.000  Mv/S"},
                          {1e3, "  1.000   Kv/S"},
                          {1.0, "  1.000    v/S"},
                          {0.25, "  4.000    S/v"}});
}

// From 60 up the value is split into whole minutes and the remaining seconds, which are not padded
// with a zero: 75 gives 1:15.000 and 60 gives 1:0.000. 59.5 is still in seconds, and 0.5 falls in
// the millisecond band.
TEST(ReportFields, TotalTimeFromSixtySecondsIsMinutes) {
  check(total_time_field, {{5e-7, " 500.000   nS,"},
                           {1e-6, "   1.000  uS,"},
                           {1e-3, "   1.000 mS,"},
                           {0.5, " 500.000 mS,"},
                           {1.0, "   1.000 S,"},
                           {59.5, "  59.500 S,"},
                           {60.0, "       1:0.000 m:S,"},
                           {75.0, "       1:15.000 m:S,"}});
}

// Unlike the total time, an average is not turned into minutes: 75 stays 75.000 S. The blanks
// between unit and "avg," shrink as the unit moves right, which keeps the width equal.
TEST(ReportFields, Average) {
  check(average_field, {{5e-7, " 500.000   nS avg,"},
                        {1e-6, "   1.000  uS  avg,"},
                        {1e-3, "   1.000 mS   avg,"},
                        {1.0, "   1.000 S    avg,"},
                        {75.0, "  75.000 S    avg,"}});
}

TEST(ReportFields, SummaryAverage) {
  check(summary_average_field, {{5e-7, "500.000   nS avg,"},
                                {1e-6, "  1.000  uS  avg,"},
                                {1e-3, "  1.000 mS   avg,"},
                                {1.0, "  1.000 S    avg,"}});
}

// Zero is a normal input, the spread of equal timings, and must come out in the lowest band as
// 0.000 nS.
TEST(ReportFields, Deviation) {
  check(deviation_field, {{0.0, "   0.000   nS sdev,"},
                          {1e-6, "   1.000  uS  sdev,"},
                          {1e-3, "   1.000 mS   sdev,"},
                          {1.0, "   1.000 S    sdev,"}});
}

// The argument is in millions of cycles, so 5e-4 is 500 cycles and 1000 is one Gcy. That is what
// seconds multiplied by a clock rate in MHz give.
TEST(ReportFields, CyclesPerOperation) {
  check(op_cycle_field, {{5e-4, "500.00     cy/op "},
                         {1e-3, "  1.00   Kcy/op  "},
                         {1.0, "  1.00  Mcy/op   "},
                         {999.0, "999.00  Mcy/op   "},
                         {1000.0, "  1.00 Gcy/op    "}});
}

TEST(ReportFields, CyclesPerFloatingPointOperation) {
  check(fp_cycle_field, {{5e-4, "500.00     cy/fp "},
                         {1e-3, "  1.00   Kcy/fp  "},
                         {1.0, "  1.00  Mcy/fp   "},
                         {999.0, "999.00  Mcy/fp   "},
                         {1000.0, "  1.00 Gcy/fp    "}});
}

TEST(ReportFields, SummaryCycles) {
  check(summary_cycle_field, {{5e-4, "500.00     cy/op\t"},
                              {1e-3, "  1.00   Kcy/op\t"},
                              {1.0, "  1.00  Mcy/op\t"},
                              {999.0, "999.00  Mcy/op\t"},
                              {1000.0, "  1.00 Gcy/op\t"}});
}

// (floating-point operations, element operations)
TEST(ReportFields, Ratio) {
  // At 1 or more the ratio is printed plainly. Below 1 the prefix follows the size of the inverse:
  // 1 in 2e9 gives 0.500 n, 1 in 4e6 gives 0.250 u and 1 in 2e3 gives 0.500 m, while 1 in 2 stays
  // 0.500 without a prefix. The scaled number can therefore be below 1.
  check(ratio_field, {{3, 2, "   1.500  fp/op"},
                      {2, 2, "   1.000  fp/op"},
                      {1, 2e9, "  0.500 n.fp/op"},
                      {1, 1e9, "  1.000 n.fp/op"},
                      {1, 4e6, "  0.250  u.fp/op"},
                      {1, 2e3, "  0.500   m.fp/op"},
                      {1, 2, "   0.500  fp/op"}});
}

// (element operations, floating-point operations of a processor)
TEST(ReportFields, ProcessorRatio) {
  // The larger count goes on top, so the number shown is not a fraction: 3 operations to 2 gives
  // 1.500 op/fp, whereas 1 to 2.5e3 is turned round into 2.500 Kfp/op.
  check(processor_ratio_field, {{3, 2, "   1.500  op/fp"},
                                {2, 2, "   1.000  op/fp"},
                                {1, 2e9, "  2.000 Gfp/op"},
                                {1, 4e6, "  4.000  Mfp/op"},
                                {1, 2.5e3, "  2.500   Kfp/op"},
                                {1, 2, "   2.000  fp/op"}});
}

// Saves and clears what the reports read; puts it all back afterwards.
class Reports : public testing::Test {
 protected:
  // The four figures of a timing record that the tests plant: the sum of the times in seconds, the
  // sum of their squares, the element operations and the floating-point operations. Initialisers
  // in the tests rely on this order.
  struct entry {
    double sum_x, sum_xx, operations, flopers;
  };

  void SetUp() override {
    for (const t_per_op &e : InstructionTiming)
      saved_.push_back({e.sum_x, e.sum_xx, e.operations, e.flopers});
    // Cleared only after all records are saved, so that instructions timed earlier in the process
    // cannot add lines or change the totals and percentages.
    for (int k = 0; k < CODES; ++k) set(k, {0, 0, 0, 0});
    // TearDown reads these back by index, so a switch added here needs the same place there.
    options_ = {timing, performance, processor_performance, opstime, flops, terse_ops, just_summary};
    timing = performance = processor_performance = flops = terse_ops = just_summary = 0;
    // The one switch left on; the tests of the exit report rely on it and turn on others as they
    // need them.
    opstime = 1;
  }
  void TearDown() override {
    for (int k = 0; k < CODES; ++k) set(k, saved_[k]);
    timing = options_[0];
    performance = options_[1];
    processor_performance = options_[2];
    opstime = options_[3];
    flops = options_[4];
    terse_ops = options_[5];
    just_summary = options_[6];
    MHz = MHz_;
    verbs = verbs_;
    operators = operators_;
    operations = operations_;
    tval = tval_;
    prevtime = prevtime_;
    duration = duration_;
    processors = processors_;
    // A test may have pointed this at an array on its own stack, which is gone by now, so the
    // former pointer has to come back before anything else reads the records.
    from_coprocessor = records_;
  }

  static void set(int code, entry e) {
    InstructionTiming[code].sum_x = e.sum_x;
    InstructionTiming[code].sum_xx = e.sum_xx;
    InstructionTiming[code].operations = e.operations;
    InstructionTiming[code].flopers = e.flopers;
  }

  static std::string report() {
    FILE *f = std::tmpfile();
    exit_report(f);
    std::string text;
    // A stream that was written to must be repositioned before it is read, and this also goes back
    // to the start of the report.
    std::rewind(f);
    // The character is kept as an int until it has been compared, since EOF lies outside the range
    // of byte values.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }

  // The text from `from` up to, not including, `to`.
  static std::string between(const std::string &text, const std::string &from, const std::string &to) {
    size_t b = text.find(from);
    // A missing start gives a text that names it, so the comparison fails with a readable message.
    // A missing end is not an error: the rest of the text is returned.
    if (b == std::string::npos) return "<no " + from + ">";
    size_t e = text.find(to, b);
    return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  }

  std::vector<entry> saved_;
  std::vector<uint8_t> options_;
  // These initialisers run when the fixture object is built, ahead of SetUp and the test body, and
  // so hold the values from before the test. Each test gets a fresh object.
  uint64_t MHz_ = MHz;
  double verbs_ = verbs, operators_ = operators, operations_ = operations;
  double tval_ = tval, prevtime_ = prevtime, duration_ = duration;
  uint32_t processors_ = processors;
  Communicator *records_ = from_coprocessor;
};

// Round brackets matter here: with braces the two values would be taken as a list of two
// characters instead of 80 dashes.
const std::string kRule(80, '-');

TEST_F(Reports, NothingWithoutATimedInstruction) {
  EXPECT_EQ(report(), "");
  set(NIHIL, {1, 1, 5, 0});  // never reported, nor counted in the totals
  flops = 1;
  EXPECT_EQ(report(), "");
}

TEST_F(Reports, PerInstructionRecordsAndTheSummary) {
  processors = 1;
  verbs = 10;
  set(SIGNUM, {2, 1, 4, 0});         // 6 letters: two tabs
  set(CEILING, {0.002, 8e-9, 1000, 0});  // 7 letters: one tab
  const std::string text = report();
  // SIGNUM took 2 S for 4 operations: 2 op/S, 500 mS on average, and a variance of 1/4 - 0.5² = 0.
  // For CEILING it is 8e-9/1000 - (2e-6)² = 4e-12, a spread of 2 uS. The summary pools the sums,
  // not the averages: 2.002 S over 1004 operations is 1.994 mS.
  EXPECT_EQ(text.substr(0, text.find("\nRaw timing:")),
            "\n\nExecution timing per operation:\n\n"
            "SIGNUM:\t\t  2.000    op/S\t\t\t   2.000 S,\t  99.900 %t\n"
            "\t 500.000 mS   avg,   0.000   nS sdev,  4.000    ops\n"
            "CEILING:\t500.000   Kop/S\t\t\t   2.000 mS,\t   0.100 %t\n"
            "\t   2.000  uS  avg,   2.000  uS  sdev,  1.000   Kops\n" +
                kRule + "\n" +
                "Summary:\t  1.994 mS   avg,  31.497 mS   sdev, n=1004\n"
                "\t\t501.499    op/S,     0.000    flop/S,   0.000    fpops\n");
  // The process times are measured; "real" is the instructions' total.
  const std::regex tail(
      "\nRaw timing:\t\n\t\t[^\n]+op/S,   [^\n]+flop/S\t\\(proc time\\)\n"
      "\tproc:\t *[0-9.]+ S \\(utime: *[0-9.]+ S, stime: *[0-9.]+ S\\)\n\treal:\t  2.002 S\n\n"
      "\n\tTamrin verbs per second:     4.995    v/S,      10    verbs\n");
  // The whole tail has to match, so extra text after the verbs line would fail too. The verb rate
  // is exact because it divides by the instructions' total: 10 / 2.002 = 4.995.
  EXPECT_TRUE(std::regex_match(text.substr(text.find("\nRaw timing:")), tail)) << text;
}

TEST_F(Reports, SummaryOnlyHasNoRecordsNorRules) {
  just_summary = 1;
  processors = 2;  // the per-processor part is left out too
  verbs = 1;  // fewer than one a second
  set(SIGNUM, {2, 0.5, 4, 0});  // a variance below 0 shows as no spread
  const std::string text = report();
  // The mean is 0.5 and the mean square 0.5/4 = 0.125, which makes the variance -0.125; its root
  // would be NaN, but the report shows 0.000. One verb in 2 S is printed as 2.000 S/v.
  EXPECT_EQ(text.substr(0, text.find("\nRaw timing:")),
            "\n\nExecution timing:\n-------------------------------\n"
            "Summary:\t500.000 mS   avg,   0.000   nS sdev, n=4\n"
            "\t\t  2.000    op/S,     0.000    flop/S,   0.000    fpops\n");
  EXPECT_EQ(text.find(kRule), std::string::npos);
  EXPECT_NE(text.find("\tTamrin verbs per second:     2.000    S/v,       1    verbs\n"), std::string::npos);
}

TEST_F(Reports, FlopsCyclesAndProcessors) {
  flops = 1;
  processor_performance = 1;
  MHz = 1000;
  Communicator records[3];
  records[0].sum_flop = 1e9;
  records[2].sum_flop = 3e9;  // record 1 did none and is left out
  from_coprocessor = records;
  processors = 3;
  set(ADD, {1, 5e-10, 2e9, 1});
  const std::string text = report();
  // One second at 1000 MHz is 1e9 cycles: over 2e9 operations 0.50 cy/op, over a single
  // floating-point operation 1.00 Gcy/fp. A processor's rate divides its sum_flop by that same
  // second, and its ratio sets the 2e9 operations against it: 2e9 to 1e9 is 2.000 op/fp, 2e9 to
  // 3e9 turns into 1.500 fp/op.
  EXPECT_EQ(between(text, "ADD:", "Summary:"),
            "ADD:\t\t  2.000 Gop/S\t  1.000  flop/S\t   1.000 S,\t 100.000 %t\n"
            "\t  0.50     cy/op    0.500   nS avg,   0.000   nS sdev,  2.000 Gops\n"
            "\t  1.00 Gcy/fp      0.500 n.fp/op\t\t        1.000    fpops\n" +
                kRule + "\nPer processor (thread) floating point perfomance:\n" +
                "Processor 0:\t\t  1.000 Gflop/S\t   2.000  op/fp\n"
                "Processor 2:\t\t  3.000 Gflop/S\t   1.500  fp/op\n" +
                kRule + "\n");
  EXPECT_NE(text.find("Summary:\t  0.50     cy/op\t  0.500   nS avg,"), std::string::npos) << text;
  EXPECT_NE(text.find("\nRaw timing:\t"), std::string::npos);
}

TEST_F(Reports, TerseRecordsAreOneLine) {
  flops = terse_ops = 1;
  processor_performance = 1;  // no cycle fields in the terse form
  MHz = 1000;
  processors = 1;
  set(ADD, {1, 1, 4, 2});
  set(CEILING, {1, 1, 4, 0});
  // An instruction without floating-point operations leaves its rate column to tabs and has no
  // ratio at the end. ADD did 2 in 4 operations, hence 0.500 fp/op. Both took 1 S, so each has
  // half of the total.
  EXPECT_EQ(between(report(), "CEILING:", kRule),
            "CEILING:\t  4.000    op/S\t\t\t   1.000 S,\t  50.000 %t\n"
            "ADD:\t\t  4.000    op/S\t\t  2.000    flop/S\t   1.000 S,\t  50.000 %t\t   0.500  fp/op\n");
}

TEST_F(Reports, PerformanceOfAUnit) {
  performance = 1;
  operators = 0;
  prevtime = clock_seconds();
  testing::internal::CaptureStdout();
  unit_reports();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");  // no cell ran

  operators = 3;
  operations = 5;
  processor_performance = 1;
  MHz = 1000;
  testing::internal::CaptureStdout();
  unit_reports();
  const std::string out = testing::internal::GetCapturedStdout();
  // Holds for a unit that took any time only if this report leaves prevtime at the mark set above;
  // the timing report, tested below, moves it.
  EXPECT_DOUBLE_EQ(duration, tval - prevtime);
  EXPECT_TRUE(std::regex_match(
      out, std::regex("\n\n-->\tExecuted 3 operators, 5 operations.\n-->\tPerformance:\t[0-9.]+ Tamrin "
                      "operators/sec,\n\t\t\t[0-9.]+ scalar operations/sec.\n"
                      "\n-->\tProcessor performance: [-+0-9.e]+ Tamrin operations per Mhz\n")))
      << out;
}

// A unit quicker than the clock's microsecond: nothing done is a rate of
// 0, never 0/0.
TEST_F(Reports, AUnitTooQuickForTheClockHasNoNaNRate) {
  performance = 1;
  operators = 1;
  operations = 0;
  // Whether the clock ticks between the mark and the report is chance, so many rounds are run to
  // make a zero duration likely. With operations at 0 that would be 0/0, while the one operator
  // gives no NaN even then.
  for (int i = 0; i < 200; ++i) {
    prevtime = clock_seconds();
    testing::internal::CaptureStdout();
    unit_reports();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    EXPECT_NE(out.find("\t0.00 scalar operations/sec."), std::string::npos) << out;
  }
}

TEST_F(Reports, TimingOfAUnitMarksTheTimeAgain) {
  timing = 1;
  // The mark is set a second into the past, so the last check can tell a freshly read time from
  // the old one left in place.
  prevtime = tval = clock_seconds() - 1;
  testing::internal::CaptureStdout();
  unit_reports();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, 5), "\n--> ");
  EXPECT_EQ(out.back(), '\n');
  // Both times must agree after the report, so that the next unit is measured from the end of this
  // one.
  EXPECT_EQ(prevtime, tval);
  EXPECT_GT(tval, clock_seconds() - 1);
}

}  // namespace
