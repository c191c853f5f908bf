#include "runner/ScaledPairs.h"

#include <memory>

#include "runner/PairUnits.h"
#include "runner/PairsChecks.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledRows.h"
#include "runner/ScaledTrialTeam.h"
#include "runner/SharedTrialSums.h"

namespace {

class ScaledPairWorker : public PairUnitWorker {
 public:
  ScaledPairWorker(const ScaledPairsParameters& parameters,
                   const ChannelSamples& signals, const ChannelPair* pairs,
                   const WorkSplit& split, const ScaledPairsResults& results)
      : PairUnitWorker(signals, pairs, split),
        engine(parameters.segmentSize, parameters.window, parameters.trialLength, refused),
        fisherFlag(parameters.fisher ? 1 : 0),
        results(results) {
    RequireAccepted(refused);
  }

  void Run(int64_t index) override {
    const Unit unit = UnitOf(index);
    engine.Compute(unit.a, unit.countA, unit.b, unit.countB, fisherFlag, unit.bins);
    PublishScaledRow(engine, unit.pair, unit.bins, results);
  }

 private:
  int32_t refused = 0;
  ScaledCorrelogram engine;
  const int32_t fisherFlag;
  const ScaledPairsResults& results;
};

}  // namespace

void RunScaledPairs(const ScaledPairsParameters& parameters,
                    const ChannelSamples& signals, const ChannelPair* pairs,
                    int64_t pairCount, const ScaledPairsResults& results,
                    const RunControl& control) {
  RequireNoProblem(ScaledParameterProblem(
      parameters.segmentSize, parameters.window, parameters.trialLength));
  RequirePairsWithin(pairs, pairCount, signals.channelCount);
  const int32_t threads = ThreadsFor(control.threads, UnlimitedUnits);
  // Many pairs: each channel's trials prepared once for all its pairs.
  if (SharedTrialSumsSuit(parameters, signals, pairs, pairCount, threads)) {
    RunScaledWithSharedTrialSums(parameters, signals, pairs, pairCount, results, control,
                                 threads);
    return;
  }
  // Few pairs on many threads: sharing out each pair's trials prepares every
  // trial once, where sharing out its lags prepares it once per range.
  if (pairCount > 0 && WorkSplit(pairCount, parameters.window, parameters.trialLength, threads)
                               .ChunksPerPair() > 1 &&
      ScaledTrialTeamSuits(parameters, signals, pairs, pairCount, threads)) {
    RunScaledTrialTeam(parameters, signals, pairs, pairCount, results, control, threads);
    return;
  }
  RunPairUnits(pairCount, parameters.window, parameters.trialLength, control,
               [&](const WorkSplit& split) {
                 return std::make_unique<ScaledPairWorker>(parameters, signals, pairs,
                                                           split, results);
               });
}
