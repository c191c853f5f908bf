#include "runner/ScaledTrialTeam.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engines/base/BlockedSums.h"
#include "engines/base/MemoryBudget.h"
#include "engines/base/PieceWatch.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/CallingThreadWatch.h"
#include "runner/PairTeam.h"
#include "runner/ParallelUnits.h"
#include "runner/ScaledEngineWorker.h"
#include "runner/ScaledRows.h"
#include "runner/PairsChecks.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a team computes, per precision, for the pairs of one run: the
// threads' engine (Engine), the pool's records, the pair's running sums, and
//   StartPair(pair)                       the next pair, its sums from zero;
//   Record(engine, trial, buffer, stopping)
//                                         a trial's record into a buffer,
//                                         false when the run stopped it;
//   Add(buffer, trial, firstLag, endLag)  a record's bins of lag sizes
//                                         firstLag ... endLag - 1 into the
//                                         pair's sums, while other ranges add
//                                         theirs;
//   FinishPair(row, results, watch)       the pair's other trials and its
//                                         row of results, false (and no
//                                         row) when the watch stopped it.
// Both take a run whose plan found a team possible.

// A pool of records, refused like the engines when the memory budget has no
// room for it.
template <typename Value>
std::unique_ptr<Value[]> PoolOf(size_t values) {
  EnsureMemoryFor(values * sizeof(Value));
  return std::unique_ptr<Value[]>(new Value[values]);
}

// Single precision: records of pieces of trials, each piece's terms
// (ScaledCorrelogram::RecordFullPiece), added by the run's adding engine.
class SingleTrials {
 public:
  using Engine = ScaledCorrelogram;

  SingleTrials(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
               const ScaledRunPlan& plan)
      : signals(signals),
        fisherFlag(parameters.fisher ? 1 : 0),
        recordLength(plan.engine.recordLength),
        records(PoolOf<float>(plan.team.ringBytes / sizeof(float))),
        adder(parameters.segmentSize, parameters.window, parameters.trialLength, refused,
              plan.engine.path),
        sums(static_cast<size_t>(plan.bins)),
        counts(sums.size()) {
    RequireAccepted(refused);
  }

  void StartPair(ChannelPair pair) {
    a = signals.channels[pair.first];
    b = signals.channels[pair.second];
    countA = signals.CountOf(pair.first);
    countB = signals.CountOf(pair.second);
    std::fill(sums.begin(), sums.end(), 0.0f);
    std::fill(counts.begin(), counts.end(), 0);
  }
  // A piece is short: it is not watched.
  bool Record(ScaledCorrelogram& engine, int64_t piece, int64_t buffer,
              const std::function<bool()>& /*stopping*/) {
    engine.RecordFullPiece(a, countA, b, countB, fisherFlag, piece, Buffer(buffer));
    return true;
  }
  void Add(int64_t buffer, int64_t /*piece*/, int32_t firstLag, int32_t endLag) {
    adder.AddRecordedPiece(Buffer(buffer), firstLag, endLag, sums.data(), counts.data());
  }
  bool FinishPair(int64_t row, const ScaledPairsResults& results,
                  CallingThreadWatch& watch) {
    adder.WatchPieces(&watch);
    adder.ResumeAfterFullTrials(a, countA, b, countB, fisherFlag, sums.data(), counts.data());
    adder.WatchPieces(nullptr);
    if (watch.Stopped()) return false;
    PublishScaledRow(adder, row, BinRange{0, adder.BinCount()}, results);
    return true;
  }

 private:
  float* Buffer(int64_t buffer) const { return records.get() + buffer * recordLength; }

  const ChannelSamples& signals;
  const int32_t fisherFlag;
  const int64_t recordLength;
  const std::unique_ptr<float[]> records;  // the pool's buffers, one after another
  int32_t refused = 0;
  ScaledCorrelogram adder;
  std::vector<float> sums;
  std::vector<int32_t> counts;
  const float* a = nullptr;
  const float* b = nullptr;
  int32_t countA = 0;
  int32_t countB = 0;
};

// Stops an engine between its pieces once the run is stopping.
class StopWatch final : public PieceWatch {
 public:
  explicit StopWatch(const std::function<bool()>& stopping) : stopping(stopping) {}
  bool Continue(const PieceProgress& /*progress*/) override { return !stopping(); }

 private:
  const std::function<bool()>& stopping;
};

// Double precision: records of whole trials, each trial's sums and counts
// of every bin (ScaledCorrelogramDouble::RecordFullTrial), entered into the
// pair's running sums in trial order.
class DoubleTrials {
 public:
  using Engine = ScaledCorrelogramDouble;

  DoubleTrials(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
               const ScaledRunPlan& plan)
      : signals(signals),
        fisherFlag(parameters.fisher ? 1 : 0),
        window(parameters.window),
        all{0, plan.bins},
        recordSums(PoolOf<double>(RecordValues(plan))),
        recordCounts(PoolOf<int64_t>(RecordValues(plan))),
        adder(parameters.segmentSize, parameters.window, parameters.trialLength, refused,
              plan.engine.path),
        pairSums(plan.bins),
        counts(static_cast<size_t>(plan.bins)) {
    RequireAccepted(refused);
    RequireDoubleChannels(signals);
  }

  void StartPair(ChannelPair pair) {
    a = signals.doubleChannels[pair.first];
    b = signals.doubleChannels[pair.second];
    countA = signals.CountOf(pair.first);
    countB = signals.CountOf(pair.second);
    pairSums.Clear(all);
    std::fill(counts.begin(), counts.end(), int64_t{0});
  }
  // A whole trial, however long: watched between its pieces, so that the
  // run stops within it.
  bool Record(ScaledCorrelogramDouble& engine, int64_t trial, int64_t buffer,
              const std::function<bool()>& stopping) {
    StopWatch watch(stopping);
    engine.WatchPieces(&watch);
    const bool whole = engine.RecordFullTrial(a, countA, b, countB, fisherFlag, trial,
                                              SumsOf(buffer), CountsOf(buffer));
    engine.WatchPieces(nullptr);
    return whole;
  }
  // Lag size m is bins W - m and W + m.
  void Add(int64_t buffer, int64_t trial, int32_t firstLag, int32_t endLag) {
    const BinRange sides[2] = {{window - endLag + 1, window - firstLag + 1},
                               {window + std::max(firstLag, 1), window + endLag}};
    const int64_t* trialCounts = CountsOf(buffer);
    for (const BinRange side : sides) {
      if (side.first >= side.end) continue;
      pairSums.AddTrial(side, trial, SumsOf(buffer));
      for (int32_t k = side.first; k < side.end; ++k) counts[k] += trialCounts[k];
    }
  }
  bool FinishPair(int64_t row, const ScaledPairsResults& results,
                  CallingThreadWatch& watch) {
    adder.WatchPieces(&watch);
    const bool finished =
        adder.FinishAfterFullTrials(a, countA, b, countB, fisherFlag, all, pairSums,
                                    counts.data());
    adder.WatchPieces(nullptr);
    if (!finished) return false;
    PublishScaledRow(adder, row, all, results);
    return true;
  }

 private:
  static size_t RecordValues(const ScaledRunPlan& plan) {
    return static_cast<size_t>(plan.team.buffers) * static_cast<size_t>(plan.bins);
  }
  double* SumsOf(int64_t buffer) const { return recordSums.get() + buffer * all.end; }
  int64_t* CountsOf(int64_t buffer) const { return recordCounts.get() + buffer * all.end; }

  const ChannelSamples& signals;
  const int32_t fisherFlag;
  const int32_t window;
  const BinRange all;
  // The pool's buffers, 2W+1 values each.
  const std::unique_ptr<double[]> recordSums;
  const std::unique_ptr<int64_t[]> recordCounts;
  int32_t refused = 0;
  ScaledCorrelogramDouble adder;
  BlockedSums pairSums;
  std::vector<int64_t> counts;
  const double* a = nullptr;
  const double* b = nullptr;
  int64_t countA = 0;
  int64_t countB = 0;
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

// The pairs one after another, each pair's team on the plan's threads,
// each thread with its own engine of type Trials::Engine.
template <class Trials>
void RunTeams(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
              const ChannelPair* pairs, int64_t pairCount, const ScaledPairsResults& results,
              const RunControl& control, const ScaledRunPlan& plan) {
  const ScaledTrialTeamPlan& sizes = plan.team;
  Trials arithmetic(parameters, signals, plan);
  const Clock::time_point start = Clock::now();
  RunProgress latest{0, pairCount, 0.0, -1.0};
  for (int64_t p = 0; p < pairCount; ++p) {
    arithmetic.StartPair(pairs[p]);
    PairTeam<Trials> team(arithmetic, sizes.trialsPerPair, parameters.window + 1, sizes.slots,
                          sizes.buffers);
    RunControl pairControl = control;
    pairControl.threads = plan.threads;
    if (control.progress) {
      pairControl.progress = [&](const RunProgress& ofPair) {
        latest = OfWholeRun(ofPair, p, pairCount, start);
        return control.progress(latest);
      };
    }
    UnitRun run;
    run.units = sizes.trialsPerPair;
    run.pairs = 1;
    // Units may be pieces of trials; progress in trials counts the full ones.
    run.trials = std::min(signals.CountOf(pairs[p].first), signals.CountOf(pairs[p].second)) /
                 parameters.trialLength;
    run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
      return std::make_unique<ScaledEngineWorker<PairTeam<Trials>, typename Trials::Engine>>(
          parameters, plan.engine.path, team);
    };
    RunUnits(run, pairControl);
    team.Finish();
    // The pair's short last trial, if any, on this thread alone, reporting
    // the progress the team last reported.
    CallingThreadWatch watch(control, latest);
    if (!arithmetic.FinishPair(p, results, watch)) throw RunCancelled();
  }
}

}  // namespace

void RunScaledTrialTeam(const ScaledPairsParameters& parameters,
                        const ChannelSamples& signals, const ChannelPair* pairs,
                        int64_t pairCount, const ScaledPairsResults& results,
                        const RunControl& control, const ScaledRunPlan& plan) {
  if (!plan.team.Possible()) throw std::logic_error("trial team run without a plan for it");
  if (parameters.precision == Precision::Double)
    RunTeams<DoubleTrials>(parameters, signals, pairs, pairCount, results, control, plan);
  else
    RunTeams<SingleTrials>(parameters, signals, pairs, pairCount, results, control, plan);
}
