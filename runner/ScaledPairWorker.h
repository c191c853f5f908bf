#pragma once

#include <cstdint>

#include "engines/base/SimdPath.h"
#include "runner/EngineRefusal.h"
#include "runner/PairUnits.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRows.h"

// A thread's worker for the scaled correlogram of one range of one pair's
// bins a unit: Engine is ScaledCorrelogram on single-precision samples or
// ScaledCorrelogramDouble on double-precision ones (Sample float or
// double), made on the path the run's plan chose. Every path gives the same
// bits, so the rows do not depend on it.
template <class Engine, typename Sample>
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
    if (engine.Compute(unit.SamplesA<Sample>(), unit.countA, unit.SamplesB<Sample>(),
                       unit.countB, fisherFlag, unit.bins))
      PublishScaledRow(engine, unit.pair, unit.bins, results);
  }

 private:
  int32_t refused = 0;
  Engine engine;
  const int32_t fisherFlag;
  const ScaledPairsResults& results;
};
