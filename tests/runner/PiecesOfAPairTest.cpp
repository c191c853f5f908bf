// A run of one pair advances, and stops, between the pieces of the pair:
// its trials, and pieces of a long trial, on one thread or many, in every
// strategy a single pair can take.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runner/ClassicPairs.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "tests/runner/PairsFixtures.h"

namespace {

// Runs a single pair through the scaled or the classic runner with a progress callback that asks
// to stop at the first report from inside the pair. The run must then end in RunCancelled, and the
// test judges it by the reports the callback kept, not by the output buffer. The sizes, thread
// count and precision of a case select how the pair is divided, and googletest runs the test once
// per case under a name made from the case's text.
struct OnePairCase {
  const char* name;
  bool scaled;
  Precision precision;
  int32_t threads;
  int32_t window;
  int32_t trialLength;
  int32_t samples;
};

// Each takes tens of milliseconds or more, so that reports every
// millisecond come while the pair is under way.
const OnePairCase Cases[] = {
    {"scaled, trials, one thread", true, Precision::Single, 1, 40, 2000, 1000000},
    {"scaled, trials shared out", true, Precision::Single, 4, 40, 2000, 1000000},
    {"scaled, one long trial, one thread", true, Precision::Single, 1, 40, 1000000, 1000000},
    {"scaled, pieces of one long trial shared out", true, Precision::Single, 4, 40, 1000000,
     1000000},
    {"scaled double, one long trial", true, Precision::Double, 1, 40, 300000, 300000},
    {"scaled double, long trials, lags shared out", true, Precision::Double, 4, 200, 250000,
     500000},
    {"classic, one long trial", false, Precision::Single, 1, 400, 1000000, 1000000},
    {"classic double, one long trial, lags shared out", false, Precision::Double, 4, 400,
     1000000, 1000000},
};

// Reports every millisecond, kept; asks to stop at the first one that
// comes in the middle of the pair.
struct StopInThePair {
  std::vector<RunProgress> reports;
  // The callback holds a pointer to this object, so the object must stay in place and outlive the
  // run that uses the control.
  RunControl Control(int32_t threads) {
    RunControl control;
    control.threads = threads;
    control.progressInterval = std::chrono::milliseconds(1);
    control.progress = [this](const RunProgress& p) {
      // Kept before the decision, so that the report that stops the run is the last one in the
      // list. Shares of exactly 0 or 1 let the run go on; if no other share is ever reported, the
      // run completes and the expected exception is missing.
      reports.push_back(p);
      return !(p.shareDone > 0.0 && p.shareDone < 1.0);
    };
    return control;
  }
};

class PiecesOfAPair : public ::testing::TestWithParam<OnePairCase> {};

TEST_P(PiecesOfAPair, ProgressMovesWithinThePairAndStopsIt) {
  const OnePairCase& c = GetParam();
  const Recording rec = MakeRecording(2, c.samples, 11);
  // Double rows are attached in every case, next to the single ones, and the precision passed to
  // the run tells the cases apart. The view holds only pointers, so these vectors must live until
  // the run ends.
  std::vector<std::vector<double>> wide;
  std::vector<const double*> wideRows;
  for (const std::vector<float>& x : rec.data) wide.emplace_back(x.begin(), x.end());
  for (const std::vector<double>& x : wide) wideRows.push_back(x.data());
  ChannelSamples signals = rec.View();
  signals.doubleChannels = wideRows.data();

  const ChannelPair pair{0, 1};
  const int32_t bins = 2 * c.window + 1;
  // Room for the three scaled results, one row each: with a window of 40, 3 * 81 = 243 values. The
  // classic run uses only the first row.
  std::vector<double> out(3 * static_cast<size_t>(bins));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  StopInThePair stop;
  const RunControl control = stop.Control(c.threads);
  if (c.scaled) {
    const ScaledPairsResults results{RowMajorResult(out.data(), bins),
                                     RowMajorResult(out.data() + bins, bins),
                                     RowMajorResult(out.data() + 2 * bins, bins), nan};
    EXPECT_THROW(RunScaledPairs({25, c.window, c.trialLength, false, c.precision}, signals,
                                &pair, 1, results, control),
                 RunCancelled);
  } else {
    EXPECT_THROW(RunClassicPairs({c.window, c.trialLength, 3, c.precision}, signals, &pair, 1,
                                 RowMajorResult(out.data(), bins), nan, control),
                 RunCancelled);
  }

  ASSERT_FALSE(stop.reports.empty());
  const RunProgress& last = stop.reports.back();
  EXPECT_GT(last.shareDone, 0.0);
  EXPECT_LT(last.shareDone, 1.0);
  EXPECT_EQ(last.pairs, 1);
  // The only pair was interrupted, so it must not count as done although its share has moved.
  EXPECT_EQ(last.pairsDone, 0);
  // Rounds up, so that a shorter last trial would count: 1000000 samples in trials of 2000 give
  // 500, and 500000 in trials of 250000 give 2.
  const int64_t trials = (c.samples + c.trialLength - 1) / c.trialLength;
  EXPECT_EQ(last.trials, trials);
  // Where the pair is one long trial this means 0 trials done, so the share above can only have
  // come from pieces within that trial.
  EXPECT_LT(last.trialsDone, trials);
  EXPECT_GE(last.secondsLeft, 0.0);
  double share = 0.0;
  for (const RunProgress& p : stop.reports) {
    // The share may stand still between two reports but must not fall back.
    EXPECT_GE(p.shareDone, share);
    share = p.shareDone;
  }
}

INSTANTIATE_TEST_SUITE_P(OnePair, PiecesOfAPair, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<OnePairCase>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "scaled,
                           // trials, one thread" becomes "scaledtrialsonethread". Case names must
                           // still differ once their spaces and commas are gone.
                           for (const char* s = info.param.name; *s != '\0'; ++s)
                             if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
                           return name;
                         });

}  // namespace
