#include "runner/ScaledTrialTeam.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engines/base/BlockedSums.h"
#include "engines/base/MemoryBudget.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/PairTeam.h"
#include "runner/ParallelUnits.h"
#include "runner/ScaledEngineWorker.h"
#include "runner/ScaledRows.h"

namespace {

using Clock = std::chrono::steady_clock;

// A single-precision team records pieces of trials, each piece's terms
// (ScaledCorrelogram::RecordFullPiece), and adds them with the pair's adder.
struct SingleTrials {
  using Engine = ScaledCorrelogram;

  void Record(ScaledCorrelogram& engine, int64_t piece, int64_t buffer) const {
    engine.RecordFullPiece(a, countA, b, countB, fisherFlag, piece, Buffer(buffer));
  }
  void Add(int64_t buffer, int64_t /*piece*/, int32_t firstLag, int32_t endLag) const {
    adder.AddRecordedPiece(Buffer(buffer), firstLag, endLag, sums, counts);
  }
  float* Buffer(int64_t buffer) const { return records + buffer * recordLength; }

  const ScaledCorrelogram& adder;
  const float* a;
  int32_t countA;
  const float* b;
  int32_t countB;
  int32_t fisherFlag;
  float* records;  // the pool's buffers, one after another
  int64_t recordLength;
  float* sums;  // the pair's running sums and counts, zero before
  int32_t* counts;
};

// A double-precision team records whole trials, each trial's sums and
// counts of every bin (ScaledCorrelogramDouble::RecordFullTrial), and enters
// them into the pair's running sums in trial order.
struct DoubleTrials {
  using Engine = ScaledCorrelogramDouble;

  void Record(ScaledCorrelogramDouble& engine, int64_t trial, int64_t buffer) const {
    engine.RecordFullTrial(a, countA, b, countB, fisherFlag, trial, SumsOf(buffer),
                           CountsOf(buffer));
  }
  // Lag size m is bins W - m and W + m.
  void Add(int64_t buffer, int64_t trial, int32_t firstLag, int32_t endLag) const {
    const BinRange sides[2] = {{window - endLag + 1, window - firstLag + 1},
                               {window + std::max(firstLag, 1), window + endLag}};
    for (const BinRange side : sides) {
      if (side.first >= side.end) continue;
      pairSums.AddTrial(side, trial, SumsOf(buffer));
      const int64_t* trialCounts = CountsOf(buffer);
      for (int32_t k = side.first; k < side.end; ++k) pairCounts[k] += trialCounts[k];
    }
  }
  double* SumsOf(int64_t buffer) const { return recordSums + buffer * bins; }
  int64_t* CountsOf(int64_t buffer) const { return recordCounts + buffer * bins; }

  const double* a;
  int64_t countA;
  const double* b;
  int64_t countB;
  int32_t fisherFlag;
  int32_t window;
  int64_t bins;
  double* recordSums;  // the pool's buffers, bins values each
  int64_t* recordCounts;
  BlockedSums& pairSums;  // the pair's running sums and counts, zero before
  int64_t* pairCounts;
};

// Progress of the whole run from that of pair `pair`'s run.
RunProgress OfWholeRun(const RunProgress& ofPair, int64_t pair, int64_t pairs,
                       Clock::time_point start) {
  RunProgress whole;
  whole.pairs = pairs;
  whole.pairsDone = pair + ofPair.pairsDone;
  whole.shareDone = (static_cast<double>(pair) + ofPair.shareDone) / static_cast<double>(pairs);
  if (pairs == 1) {
    whole.trialsDone = ofPair.trialsDone;
    whole.trials = ofPair.trials;
  }
  whole.secondsSoFar = std::chrono::duration<double>(Clock::now() - start).count();
  whole.secondsLeft = -1.0;
  if (ofPair.secondsLeft >= 0.0) {
    const double perPair = ofPair.secondsSoFar + ofPair.secondsLeft;
    whole.secondsLeft =
        ofPair.secondsLeft + static_cast<double>(pairs - pair - 1) * perPair;
  }
  return whole;
}

// Runs pair p's team on the plan's threads, each with its own engine of
// type Trials::Engine.
template <class Trials>
void RunPairTeam(Trials& arithmetic, const ScaledPairsParameters& parameters,
                 const ScaledRunPlan& plan, int64_t p, int64_t pairCount, int64_t fullTrials,
                 const RunControl& control, Clock::time_point start) {
  const ScaledTrialTeamPlan& sizes = plan.team;
  PairTeam<Trials> team(arithmetic, sizes.trialsPerPair, parameters.window + 1, sizes.slots,
                        sizes.buffers);
  RunControl pairControl = control;
  pairControl.threads = plan.threads;
  if (control.progress) {
    pairControl.progress = [&](const RunProgress& ofPair) {
      return control.progress(OfWholeRun(ofPair, p, pairCount, start));
    };
  }
  UnitRun run;
  run.units = sizes.trialsPerPair;
  run.pairs = 1;
  // Units may be pieces of trials; progress in trials counts the full ones.
  run.trials = fullTrials;
  run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
    return std::make_unique<ScaledEngineWorker<PairTeam<Trials>, typename Trials::Engine>>(
        parameters, plan.engine.path, team);
  };
  RunUnits(run, pairControl);
  team.Finish();
}

void RunSingleTeams(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                    const ChannelPair* pairs, int64_t pairCount,
                    const ScaledPairsResults& results, const RunControl& control,
                    const ScaledRunPlan& plan) {
  const ScaledTrialTeamPlan& sizes = plan.team;
  const int64_t recordLength = plan.engine.recordLength;
  EnsureMemoryFor(sizes.ringBytes);
  const std::unique_ptr<float[]> records(new float[sizes.ringBytes / sizeof(float)]);
  int32_t refused = 0;
  ScaledCorrelogram adder(parameters.segmentSize, parameters.window,
                          parameters.trialLength, refused, plan.engine.path);
  RequireAccepted(refused);
  std::vector<float> sums(static_cast<size_t>(adder.BinCount()));
  std::vector<int32_t> counts(sums.size());

  const Clock::time_point start = Clock::now();
  const int32_t fisherFlag = parameters.fisher ? 1 : 0;
  for (int64_t p = 0; p < pairCount; ++p) {
    const ChannelPair pair = pairs[p];
    const float* a = signals.channels[pair.first];
    const float* b = signals.channels[pair.second];
    const int32_t countA = signals.CountOf(pair.first);
    const int32_t countB = signals.CountOf(pair.second);
    std::fill(sums.begin(), sums.end(), 0.0f);
    std::fill(counts.begin(), counts.end(), 0);
    SingleTrials arithmetic{adder,        a,           countA,      b,
                            countB,       fisherFlag,  records.get(), recordLength,
                            sums.data(), counts.data()};
    RunPairTeam(arithmetic, parameters, plan, p, pairCount,
                std::min(countA, countB) / parameters.trialLength, control, start);
    adder.ResumeAfterFullTrials(a, countA, b, countB, fisherFlag, sums.data(), counts.data());
    PublishScaledRow(adder, p, BinRange{0, adder.BinCount()}, results);
  }
}

void RunDoubleTeams(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                    const ChannelPair* pairs, int64_t pairCount,
                    const ScaledPairsResults& results, const RunControl& control,
                    const ScaledRunPlan& plan) {
  if (pairCount > 0 && signals.doubleChannels == nullptr)
    throw std::invalid_argument("a double-precision run needs the recording in double precision");
  const ScaledTrialTeamPlan& sizes = plan.team;
  const int64_t bins = plan.bins;
  EnsureMemoryFor(sizes.ringBytes);
  const size_t recordValues = static_cast<size_t>(sizes.buffers * bins);
  const std::unique_ptr<double[]> recordSums(new double[recordValues]);
  const std::unique_ptr<int64_t[]> recordCounts(new int64_t[recordValues]);
  int32_t refused = 0;
  ScaledCorrelogramDouble adder(parameters.segmentSize, parameters.window,
                                parameters.trialLength, refused, plan.engine.path);
  RequireAccepted(refused);
  BlockedSums pairSums(bins);
  std::vector<int64_t> counts(static_cast<size_t>(bins));

  const Clock::time_point start = Clock::now();
  const int32_t fisherFlag = parameters.fisher ? 1 : 0;
  const BinRange all{0, static_cast<int32_t>(bins)};
  for (int64_t p = 0; p < pairCount; ++p) {
    const ChannelPair pair = pairs[p];
    const double* a = signals.doubleChannels[pair.first];
    const double* b = signals.doubleChannels[pair.second];
    const int64_t countA = signals.CountOf(pair.first);
    const int64_t countB = signals.CountOf(pair.second);
    pairSums.Clear(all);
    std::fill(counts.begin(), counts.end(), int64_t{0});
    DoubleTrials arithmetic{a,          countA,           b,
                            countB,     fisherFlag,       parameters.window,
                            bins,       recordSums.get(), recordCounts.get(),
                            pairSums,   counts.data()};
    RunPairTeam(arithmetic, parameters, plan, p, pairCount, sizes.trialsPerPair, control,
                start);
    adder.FinishAfterFullTrials(a, countA, b, countB, fisherFlag, all, pairSums,
                                counts.data());
    PublishScaledRow(adder, p, all, results);
  }
}

}  // namespace

void RunScaledTrialTeam(const ScaledPairsParameters& parameters,
                        const ChannelSamples& signals, const ChannelPair* pairs,
                        int64_t pairCount, const ScaledPairsResults& results,
                        const RunControl& control, const ScaledRunPlan& plan) {
  if (!plan.team.Possible()) throw std::logic_error("trial team run without a plan for it");
  if (parameters.precision == Precision::Double)
    RunDoubleTeams(parameters, signals, pairs, pairCount, results, control, plan);
  else
    RunSingleTeams(parameters, signals, pairs, pairCount, results, control, plan);
}
