#include "runner/ScaledPairs.h"

#include <memory>

#include "runner/PairUnits.h"
#include "runner/PairsChecks.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledRows.h"
#include "runner/DoublePairs.h"
#include "runner/ScaledRunPlan.h"
#include "runner/ScaledTrialTeam.h"
#include "runner/SharedTrialSums.h"

namespace {

class ScaledPairWorker : public PairUnitWorker {
 public:
  ScaledPairWorker(const ScaledPairsParameters& parameters, SimdPath path,
                   const ChannelSamples& signals, const ChannelPair* pairs,
                   const WorkSplit& split, const ScaledPairsResults& results)
      : PairUnitWorker(signals, pairs, split),
        engine(parameters.segmentSize, parameters.window, parameters.trialLength, refused,
               path),
        fisherFlag(parameters.fisher ? 1 : 0),
        results(results) {
    RequireAccepted(refused);
  }

  void Run(int64_t index) override {
    const Unit unit = UnitOf(index);
    engine.WatchPieces(Pieces());
    if (!engine.Compute(unit.a, unit.countA, unit.b, unit.countB, fisherFlag, unit.bins))
      return;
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
  const ScaledRunPlan plan = PlanScaledRun(parameters, signals, pairs, pairCount, control);
  switch (plan.strategy) {
    case ScaledStrategy::SharedTrialSums:
      if (parameters.precision == Precision::Double) {
        RunScaledDoubleWithSharedTrialSums(parameters, signals, pairs, pairCount, results,
                                           control, plan);
        return;
      }
      RunScaledWithSharedTrialSums(parameters, signals, pairs, pairCount, results, control,
                                   plan);
      return;
    case ScaledStrategy::TrialTeam:
      RunScaledTrialTeam(parameters, signals, pairs, pairCount, results, control, plan);
      return;
    case ScaledStrategy::LagSplit:
      break;
  }
  RunControl splitControl = control;
  splitControl.threads = plan.threads;
  if (parameters.precision == Precision::Double) {
    RunScaledPairsInDouble(parameters, signals, pairs, pairCount, results, splitControl,
                           plan.split);
    return;
  }
  RunPairUnits(plan.split, pairCount, splitControl, [&](const WorkSplit& split) {
    return std::make_unique<ScaledPairWorker>(parameters, plan.engine.path, signals, pairs,
                                              split, results);
  });
}
