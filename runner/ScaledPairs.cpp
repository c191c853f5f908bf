/*
 * Checks a scaled run's arguments, has it planned and passes it to the runner for the chosen
 * strategy. The checks come first, so planning only sees usable sizes and pairs whose channels
 * exist. Shared trial sums and trial teams return from inside the switch, while a lag split leaves
 * it and runs in the code below.
 */
#include "runner/ScaledPairs.h"

#include <memory>

#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/DoublePairs.h"
#include "runner/PairUnits.h"
#include "runner/PairsChecks.h"
#include "runner/ScaledPairWorker.h"
#include "runner/ScaledRunPlan.h"
#include "runner/ScaledTrialTeam.h"
#include "runner/SharedTrialSums.h"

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
    // No branch on precision here: it travels inside the parameters.
    case ScaledStrategy::TrialTeam:
      RunScaledTrialTeam(parameters, signals, pairs, pairCount, results, control, plan);
      return;
    case ScaledStrategy::LagSplit:
      break;
  }
  // The caller's control is const, so a copy takes the plan's thread count; progress callback,
  // interval and cancel flag stay the caller's.
  RunControl splitControl = control;
  splitControl.threads = plan.threads;
  if (parameters.precision == Precision::Double) {
    RunScaledPairsInDouble(parameters, signals, pairs, pairCount, results, splitControl,
                           plan.split, plan.engine.path);
    return;
  }
  // The lambda captures by reference and each worker keeps a reference to the results, so none may
  // outlive this call.
  RunPairUnits(plan.split, pairCount, splitControl, [&](const WorkSplit& split) {
    return std::make_unique<ScaledPairWorker<ScaledCorrelogram, float>>(
        parameters, plan.engine.path, signals, pairs, split, results);
  });
}
