// Every engine asks its PieceWatch between pieces of work: the answers stop
// a Compute, the questions never change its bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engines/base/NoValue.h"
#include "engines/base/PieceWatch.h"
#include "engines/base/SimdPath.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"

namespace {

// Runs the single and double precision engines of both families over the same noise, with and
// without a watch, and compares their results bit for bit. AnyEngine hides which engine a case
// uses, and RecordingWatch keeps each question and can answer stop at a chosen one. The
// parameterized tests check progress, stopping and reuse of a stopped engine through Compute. A
// separate test does the same for RecordFullTrial, which writes into arrays of the caller instead
// of the engine's own results.
enum class Kind { Scaled, ScaledDouble, Classic, ClassicDouble };

struct WatchCase {
  const char* name;
  Kind kind;
  SimdPath path;
  int32_t window;
  int32_t trialLength;
  int64_t samples;
  // Whether the engine also asks within a trial of these sizes on this path.
  bool asksWithinTrials;
};

// Trials of more than one piece of work at 81 lags: two full ones and a
// short one after them.
constexpr int32_t Long = 70000;
constexpr int64_t LongRecording = 2 * int64_t{Long} + 500;

// The short cases cut 20500 samples into 20 trials of 1000 and one of 500. Each such trial is a
// single piece of work, so questions may come only between trials.
const WatchCase Cases[] = {
    {"ScaledPlainLong", Kind::Scaled, SimdPath::Plain, 40, Long, LongRecording, true},
    {"ScaledFastShort", Kind::Scaled, SimdPath::Avx2, 40, 1000, 20500, false},
    {"ScaledFastLong", Kind::Scaled, SimdPath::Avx2, 40, Long, LongRecording, true},
    {"ScaledDoublePlainLong", Kind::ScaledDouble, SimdPath::Plain, 40, Long, LongRecording, true},
    {"ScaledDoubleFastLong", Kind::ScaledDouble, SimdPath::Avx2, 40, Long, LongRecording, true},
    {"ClassicPlainLong", Kind::Classic, SimdPath::Plain, 40, Long, LongRecording, true},
    {"ClassicLanesLong", Kind::Classic, SimdPath::Avx2, 40, Long, LongRecording, true},
    {"ClassicLanesShort", Kind::Classic, SimdPath::Avx2, 40, 1000, 20500, false},
    {"ClassicDoubleLanesLong", Kind::ClassicDouble, SimdPath::Avx2, 40, Long, LongRecording,
     true},
};

constexpr int32_t Segment = 25;
constexpr int32_t Fisher = 1;
constexpr int32_t Normalize = 3;

// One engine of a case behind one interface: Compute with a watch (or
// none), and every result it holds, as doubles, NoValue and NaN alike.
class AnyEngine {
 public:
  // Creates just the engine that matches kind and leaves the other three pointers null, so every
  // switch below must go by kind before it touches one.
  explicit AnyEngine(const WatchCase& c) : kind(c.kind) {
    int32_t refused = 0;
    switch (kind) {
      case Kind::Scaled:
        scaled = std::make_unique<ScaledCorrelogram>(Segment, c.window, c.trialLength, refused,
                                                     c.path);
        break;
      case Kind::ScaledDouble:
        scaledDouble = std::make_unique<ScaledCorrelogramDouble>(Segment, c.window,
                                                                 c.trialLength, refused, c.path);
        break;
      case Kind::Classic:
        classic = std::make_unique<ClassicCorrelogram>(c.window, c.trialLength, refused, c.path);
        break;
      case Kind::ClassicDouble:
        classicDouble =
            std::make_unique<ClassicCorrelogramDouble>(c.window, c.trialLength, refused, c.path);
        break;
    }
    // A constructor can't use the ASSERT macros, since they return on failure, so a refusal is
    // only recorded here.
    EXPECT_EQ(refused, 0);
  }

  // Takes the samples in both widths and hands each engine the one it reads. The watch is set anew
  // before every call, null included, so an engine used twice never asks the watch of its earlier
  // run.
  bool Compute(PieceWatch* watch, const std::vector<float>& a, const std::vector<float>& b,
               const std::vector<double>& wideA, const std::vector<double>& wideB) {
    const auto na = static_cast<int32_t>(a.size());
    const auto nb = static_cast<int32_t>(b.size());
    switch (kind) {
      case Kind::Scaled:
        scaled->WatchPieces(watch);
        return scaled->Compute(a.data(), na, b.data(), nb, Fisher);
      case Kind::ScaledDouble:
        scaledDouble->WatchPieces(watch);
        return scaledDouble->Compute(wideA.data(), na, wideB.data(), nb, Fisher);
      case Kind::Classic:
        classic->WatchPieces(watch);
        return classic->Compute(a.data(), na, b.data(), nb, Normalize);
      case Kind::ClassicDouble:
        classicDouble->WatchPieces(watch);
        return classicDouble->Compute(wideA.data(), na, wideB.data(), nb, Normalize);
    }
    return false;
  }

  std::vector<double> Results() const {
    std::vector<double> out;
    // Widening a float to double is exact, so single precision results that differ still differ
    // after the conversion, and one comparison serves all engines.
    auto add = [&out](const auto* values, int32_t n) {
      for (int32_t k = 0; k < n; ++k) out.push_back(static_cast<double>(values[k]));
    };
    // The order matters to WithoutValues: averages, then sums, then counts for the scaled kinds,
    // and one block of averages or sums alone for the classic ones.
    switch (kind) {
      case Kind::Scaled:
        add(scaled->GetCorrelogram(), scaled->BinCount());
        add(scaled->GetCoefficientSums(), scaled->BinCount());
        add(scaled->GetCoefficientCounts(), scaled->BinCount());
        break;
      case Kind::ScaledDouble:
        add(scaledDouble->GetCorrelogram(), scaledDouble->BinCount());
        add(scaledDouble->GetCoefficientSums(), scaledDouble->BinCount());
        add(scaledDouble->GetCoefficientCounts(), scaledDouble->BinCount());
        break;
      case Kind::Classic:
        add(classic->GetCorrelogram(), classic->BinCount());
        break;
      case Kind::ClassicDouble:
        add(classicDouble->GetCorrelogram(), classicDouble->BinCount());
        break;
    }
    return out;
  }

  // Every value without one (NoValue or NaN) and every count 0, as a
  // stopped Compute leaves them.
  bool WithoutValues() const {
    const std::vector<double> values = Results();
    // With a window of 40 there are 81 bins: a scaled engine gives 243 values, of which those from
    // index 162 on are counts, while a classic one gives 81 and no counts.
    const size_t bins = kind == Kind::Scaled || kind == Kind::ScaledDouble ? values.size() / 3
                                                                           : values.size();
    for (size_t k = 0; k < values.size(); ++k) {
      const bool count = k >= 2 * bins && bins != values.size();
      if (count ? values[k] != 0.0 : !(std::isnan(values[k]) || values[k] == NoValue))
        return false;
    }
    return true;
  }

 private:
  Kind kind;
  std::unique_ptr<ScaledCorrelogram> scaled;
  std::unique_ptr<ScaledCorrelogramDouble> scaledDouble;
  std::unique_ptr<ClassicCorrelogram> classic;
  std::unique_ptr<ClassicCorrelogramDouble> classicDouble;
};

// Records what it is told, and stops at question `stopAt` (never when 0).
class RecordingWatch final : public PieceWatch {
 public:
  // Questions are numbered from 1: with stopAt 2 the first is answered go on and the second stop.
  explicit RecordingWatch(int64_t stopAt = 0) : stopAt(stopAt) {}
  bool Continue(const PieceProgress& progress) override {
    // Recorded before the answer is given, so the question that stops the engine is counted, and
    // so is one wrongly asked after it.
    asked.push_back(progress);
    return stopAt == 0 || static_cast<int64_t>(asked.size()) < stopAt;
  }
  std::vector<PieceProgress> asked;

 private:
  int64_t stopAt;
};

// Compares bytes because == would call a NaN unequal to itself and would take 0.0 and -0.0 for the
// same value.
bool SameBits(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

class PieceWatchTest : public ::testing::TestWithParam<WatchCase> {
 protected:
  void SetUp() override {
    const WatchCase& c = GetParam();
    // The fixed seed gives every engine of a case, and every run, the same samples. Half of a goes
    // into b so that the two signals are correlated.
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    a.resize(static_cast<size_t>(c.samples));
    b.resize(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = noise(gen);
      b[i] = 0.5f * a[i] + noise(gen);
    }
    // Widened from the floats, not drawn again, so both precisions work on equal sample values.
    wideA.assign(a.begin(), a.end());
    wideB.assign(b.begin(), b.end());
  }
  std::vector<float> a, b;
  std::vector<double> wideA, wideB;
};

TEST_P(PieceWatchTest, AskingChangesNoBitAndTellsHowFarItCame) {
  const WatchCase& c = GetParam();
  AnyEngine unwatched(c);
  ASSERT_TRUE(unwatched.Compute(nullptr, a, b, wideA, wideB));
  // A second engine, so that nothing left from the first run can make the results agree.
  AnyEngine watched(c);
  RecordingWatch watch;
  ASSERT_TRUE(watched.Compute(&watch, a, b, wideA, wideB));
  EXPECT_TRUE(SameBits(watched.Results(), unwatched.Results()));

  // Rounds up to count the short last trial: 140500 samples in trials of 70000 give 3, and 20500
  // in trials of 1000 give 21.
  const int64_t trials = (c.samples + c.trialLength - 1) / c.trialLength;
  ASSERT_FALSE(watch.asked.empty());
  double share = 0.0;
  bool within = false;
  for (const PieceProgress& p : watch.asked) {
    EXPECT_EQ(p.trials, trials);
    // Progress may stand still between two questions but must never go back.
    EXPECT_GE(p.Share(), share);
    share = p.Share();
    within = within || p.ofTrial > 0.0;
  }
  // The last question comes after the last trial, so a watch that shows progress sees it reach
  // exactly 1.
  EXPECT_EQ(watch.asked.back().trialsDone, trials);
  EXPECT_EQ(share, 1.0);
  // Checked both ways: long trials must be interrupted within, and short ones must not be.
  EXPECT_EQ(within, c.asksWithinTrials);
}

TEST_P(PieceWatchTest, AStoppedComputeLeavesNoValuesAndTheNextOneIsWhole) {
  const WatchCase& c = GetParam();
  AnyEngine unwatched(c);
  ASSERT_TRUE(unwatched.Compute(nullptr, a, b, wideA, wideB));
  AnyEngine engine(c);
  // Stopping at the second question means the engine was told to go on once before, so the stop
  // falls inside a run already under way.
  RecordingWatch stopping(2);
  EXPECT_FALSE(engine.Compute(&stopping, a, b, wideA, wideB));
  EXPECT_EQ(stopping.asked.size(), 2u) << "asked again after it said stop";
  EXPECT_TRUE(engine.WithoutValues());
  RecordingWatch goingOn;
  // The same engine runs again on purpose: sums or counts left over from the stopped run would
  // change the bits compared below.
  ASSERT_TRUE(engine.Compute(&goingOn, a, b, wideA, wideB));
  EXPECT_TRUE(SameBits(engine.Results(), unwatched.Results()));
}

// A trial team records a whole trial of the double-precision engine as one
// unit: a long one is watched within, as the one trial of a Compute, stops
// when told, and the questions change no bit of the record.
TEST(PieceWatch, DoublePrecisionRecordsOfLongTrialsAskAndStop) {
  std::mt19937 gen(9);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> a(static_cast<size_t>(LongRecording)), b(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = noise(gen);
    b[i] = 0.5 * a[i] + noise(gen);
  }
  const int64_t n = LongRecording;
  for (SimdPath path : {SimdPath::Plain, SimdPath::Avx2}) {
    SCOPED_TRACE(SimdPathName(path));
    int32_t refused = 0;
    ScaledCorrelogramDouble engine(Segment, 40, Long, refused, path);
    ASSERT_EQ(refused, 0);
    const auto bins = static_cast<size_t>(engine.BinCount());
    std::vector<double> sums(bins), watchedSums(bins);
    std::vector<int64_t> counts(bins), watchedCounts(bins);
    // Runs before any watch is set and so gives the reference record. The same engine can serve
    // for all three calls because the sums and counts go to the caller's arrays.
    ASSERT_TRUE(engine.RecordFullTrial(a.data(), n, b.data(), n, Fisher, 1, sums.data(),
                                       counts.data()));
    RecordingWatch watch;
    engine.WatchPieces(&watch);
    ASSERT_TRUE(engine.RecordFullTrial(a.data(), n, b.data(), n, Fisher, 1,
                                       watchedSums.data(), watchedCounts.data()));
    EXPECT_TRUE(SameBits(watchedSums, sums));
    EXPECT_EQ(watchedCounts, counts);
    ASSERT_FALSE(watch.asked.empty()) << "never asked within the trial";
    for (const PieceProgress& p : watch.asked) {
      // The record counts as a run of one trial that isn't done yet, so the position within it is
      // the only progress a watch can see.
      EXPECT_EQ(p.trials, 1);
      EXPECT_EQ(p.trialsDone, 0);
      EXPECT_GT(p.ofTrial, 0.0);
    }
    // Each question recorded above came with part of the trial done, so stopping at the first one
    // already interrupts the trial midway.
    RecordingWatch stopping(1);
    engine.WatchPieces(&stopping);
    EXPECT_FALSE(engine.RecordFullTrial(a.data(), n, b.data(), n, Fisher, 1,
                                        watchedSums.data(), watchedCounts.data()));
    EXPECT_EQ(stopping.asked.size(), 1u) << "asked again after it said stop";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, PieceWatchTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<WatchCase>& info) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // or underscores, which a new case's name must keep to.
                           return std::string(info.param.name);
                         });

}  // namespace
