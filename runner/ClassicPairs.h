#pragma once

#include <cstdint>

#include "engines/base/Precision.h"
#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"

struct ClassicPairsParameters {
  int32_t window;
  int32_t trialLength;
  int32_t normalizeMode;  // 0 ... 3
  Precision precision = Precision::Single;
  // Leave out every sample pair with a NaN or infinite sample (in the run's
  // precision): the pair adds nothing and is not counted, so each bin is
  // normalized by the pairs it used (runner/ClassicOmitting.h).
  bool omitNonFinite = false;
};

// The classic correlogram of every pair, on the threads `control` asks for.
// Row p of `correlogram` has the bits of the single-pair engine's result for
// channels pairs[p].first and pairs[p].second, whatever the thread count;
// `missing` is written where the engine has no value. Throws as
// RunScaledPairs does.
void RunClassicPairs(const ClassicPairsParameters& parameters,
                     const ChannelSamples& signals, const ChannelPair* pairs,
                     int64_t pairCount, const ResultMatrix& correlogram,
                     double missing, const RunControl& control);
