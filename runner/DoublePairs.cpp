#include "runner/DoublePairs.h"

#include <memory>
#include <stdexcept>

#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ClassicPairWorker.h"
#include "runner/EngineRefusal.h"
#include "runner/PairUnits.h"
#include "runner/ScaledDoubleRows.h"

namespace {

class ScaledDoubleWorker : public PairUnitWorker {
 public:
  ScaledDoubleWorker(const ScaledPairsParameters& parameters, const ChannelSamples& signals,
                     const ChannelPair* pairs, const WorkSplit& split,
                     const ScaledPairsResults& results)
      : PairUnitWorker(signals, pairs, split),
        engine(parameters.segmentSize, parameters.window, parameters.trialLength, refused),
        fisherFlag(parameters.fisher ? 1 : 0),
        results(results) {
    RequireAccepted(refused);
  }

  void Run(int64_t index) override {
    const Unit unit = UnitOf(index);
    engine.WatchPieces(Pieces());
    if (!engine.Compute(unit.doubleA, unit.countA, unit.doubleB, unit.countB, fisherFlag,
                        unit.bins))
      return;
    PublishScaledDoubleRow(engine, unit.pair, unit.bins, results);
  }

 private:
  int32_t refused = 0;
  ScaledCorrelogramDouble engine;
  const int32_t fisherFlag;
  const ScaledPairsResults& results;
};


void RequireDoubleChannels(const ChannelSamples& signals) {
  if (signals.channelCount > 0 && signals.doubleChannels == nullptr)
    throw std::invalid_argument("a double-precision run needs the recording in double precision");
}

}  // namespace

void RunScaledPairsInDouble(const ScaledPairsParameters& parameters,
                            const ChannelSamples& signals, const ChannelPair* pairs,
                            int64_t pairCount, const ScaledPairsResults& results,
                            const RunControl& control, const WorkSplit& split) {
  RequireDoubleChannels(signals);
  RunPairUnits(split, pairCount, control, [&](const WorkSplit& units) {
    return std::make_unique<ScaledDoubleWorker>(parameters, signals, pairs, units, results);
  });
}

void RunClassicPairsInDouble(const ClassicPairsParameters& parameters,
                             const ChannelSamples& signals, const ChannelPair* pairs,
                             int64_t pairCount, const ResultMatrix& correlogram,
                             double missing, const RunControl& control) {
  RequireDoubleChannels(signals);
  RunPairUnits(pairCount, parameters.window, parameters.trialLength, control,
               [&](const WorkSplit& split) {
                 return std::make_unique<ClassicPairWorker<ClassicCorrelogramDouble, double>>(
                     parameters, signals, pairs, split, correlogram, missing);
               });
}
