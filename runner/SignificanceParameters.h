#pragma once

#include <cstdint>
#include <vector>

#include "engines/base/Precision.h"
#include "runner/ClassicPairs.h"
#include "runner/ScaledPairs.h"

enum class CorrelogramKind { Scaled, Classic };

// Which correlogram a significance run judges: the scaled one (plain or
// Fisher average) or the classic one (one of its four normalizations), in
// either precision.
struct CorrelogramParameters {
  CorrelogramKind kind;
  int32_t segmentSize;  // the scaled correlogram's S; unused by the classic one
  int32_t window;
  int32_t trialLength;
  // Scaled: 1 averages through the Fisher z transform, 0 plainly. Classic:
  // the normalization 0 ... 3.
  int32_t mode;
  Precision precision = Precision::Single;

  int32_t Bins() const { return 2 * window + 1; }
  bool Fisher() const { return kind == CorrelogramKind::Scaled && mode == 1; }
};

inline CorrelogramParameters ScaledCorrelogramParameters(const ScaledPairsParameters& p) {
  return {CorrelogramKind::Scaled, p.segmentSize, p.window, p.trialLength, p.fisher ? 1 : 0,
          p.precision};
}
inline CorrelogramParameters ClassicCorrelogramParameters(const ClassicPairsParameters& p) {
  return {CorrelogramKind::Classic, 0, p.window, p.trialLength, p.normalizeMode, p.precision};
}

// Throws std::invalid_argument for parameters the engines refuse, or a mode
// outside 0 ... 1 (scaled) or 0 ... 3 (classic).
void RequireUsableParameters(const CorrelogramParameters& parameters);

// The trials the ordinary correlogram of signals of these lengths takes
// (the ragged last one included): the single-precision ceiling of N / T in
// single precision, the exact one in double, for the shorter signal.
int64_t CorrelogramTrialCount(const CorrelogramParameters& parameters, int32_t countA,
                              int32_t countB);

// K, the full trials (of trialLength samples in both signals) the two signals
// share: the ones trial pairings, shift predictors and surrogates take.
int64_t SharedFullTrialCount(const CorrelogramParameters& parameters, int32_t countA,
                             int32_t countB);

// What a significance run computes besides the correlogram itself.
struct SignificanceOptions {
  // The shift predictor's shifts k, each 1 <= k < K and listed once; with
  // allShifts, every shift 1 ... K-1 instead (the all-ways predictor). No
  // shift at all: no predictor (NaN).
  std::vector<int32_t> shifts{1};
  bool allShifts = false;
  // Surrogates 0 ... surrogates-1 of this seed; 0 for none.
  int64_t surrogates = 1000;
  double alpha = 0.05;  // 0 < alpha < 1
  uint64_t seed = 0;
};

// The shifts of a predictor for K full trials: options.shifts checked
// (std::invalid_argument for a shift outside 1 ... K-1 or listed twice), or
// 1 ... K-1 for allShifts.
std::vector<int32_t> PredictorShifts(const SignificanceOptions& options, int64_t fullTrials);
