#pragma once

#include <cstdint>

#include "engines/base/NoValue.h"
#include "runner/ClassicPairs.h"
#include "runner/EngineRefusal.h"
#include "runner/PairUnits.h"

// A thread's worker for the classic correlogram of one range of one pair's
// bins a unit: Engine is ClassicCorrelogram on single-precision samples or
// ClassicCorrelogramDouble on double-precision ones (Sample float or
// double), each publishing its own marker for a bin without a value as
// `missing`.
template <class Engine, typename Sample>
class ClassicPairWorker : public PairUnitWorker {
 public:
  ClassicPairWorker(const ClassicPairsParameters& parameters, const ChannelSamples& signals,
                    const ChannelPair* pairs, const WorkSplit& split,
                    const ResultMatrix& correlogram, double missing)
      : PairUnitWorker(signals, pairs, split),
        engine(parameters.window, parameters.trialLength, refused),
        normalizeMode(parameters.normalizeMode),
        correlogram(correlogram),
        missing(missing) {
    RequireAccepted(refused);
  }

  void Run(int64_t index) override {
    const Unit unit = UnitOf(index);
    engine.WatchPieces(Pieces());
    if (!engine.Compute(unit.SamplesA<Sample>(), unit.countA, unit.SamplesB<Sample>(),
                        unit.countB, normalizeMode, unit.bins))
      return;
    const Sample* values = engine.GetCorrelogram();
    for (int32_t k = unit.bins.first; k < unit.bins.end; ++k)
      correlogram.At(unit.pair, k) = PublishedValue(values[k], missing);
  }

 private:
  int32_t refused = 0;
  Engine engine;
  const int32_t normalizeMode;
  const ResultMatrix& correlogram;
  const double missing;
};
