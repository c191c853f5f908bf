#pragma once

#include <cstdint>
#include <vector>

#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/SignificanceParameters.h"

// Is a correlogram's peak real? For every pair: its correlogram, the shift
// predictor, per-trial sums, their jackknife error, and correlograms under
// random trial pairings (surrogates) with the bands and p-value they give.
// Every thread count gives the same bits: the units of work (a pair's
// correlogram, one trial, a group of shifts, one surrogate) are each
// computed whole by one thread, and everything pooled is pooled in a fixed
// order afterwards. Progress (RunControl) counts these units: its pairs
// and pairsDone are units of work, not pairs.

// One pair's results; the rows have 2W+1 values, column k for lag k - W.
struct SignificanceResult {
  std::vector<double> correlogram;  // the ordinary correlogram (every trial)
  std::vector<double> predictor;    // the shift predictor (NaN without shifts)
  std::vector<double> corrected;    // correlogram - predictor
  std::vector<double> stdErr;       // jackknife over every trial
  std::vector<double> surrogateMean;
  // The global band's center (SummarizeSurrogates): the mean a trial
  // pairing's correlogram has without coupling, from all pairs of trials.
  std::vector<double> center;
  std::vector<double> lower, upper;              // pointwise band
  std::vector<double> globalLower, globalUpper;  // band over all lags at once
  double pValue;
  double peakLag;
  int64_t fullTrials;  // K, the trials predictor and surrogates pair
  int64_t trials;      // the ordinary correlogram's trials, the ragged one included
};

// Throws std::invalid_argument (before computing anything) for unusable
// parameters or options, a pair outside the recording, or a pair with
// fewer than 3 full trials; RunCancelled when cancelled; std::bad_alloc
// when the buffers do not fit.
std::vector<SignificanceResult> RunSignificance(const CorrelogramParameters& parameters,
                                                const SignificanceOptions& options,
                                                const ChannelSamples& signals,
                                                const ChannelPair* pairs, int64_t pairCount,
                                                const RunControl& control);

// The pieces RunSignificance is made of, for callers that spread the work
// themselves (a cluster): each gives the bits RunSignificance uses.

// The correlogram of every pair's K full trials, each paired with itself:
// the ordinary correlogram of the first K·T samples of both signals, which
// SummarizeSurrogates compares with the surrogates (the same as the ordinary
// correlogram where there is no ragged last trial).
void RunFullTrialCorrelograms(const CorrelogramParameters& parameters,
                              const ChannelSamples& signals, const ChannelPair* pairs,
                              int64_t pairCount, double* out, const RunControl& control);

// Surrogates first ... first+count-1 of `seed` for every pair: pair p's
// surrogate first+s goes to out[(p·count + s)·(2W+1) + k], NaN where it
// has no value. Surrogate s is the correlogram under SurrogatePairing(seed,
// s, K), whatever else is computed. Needs K >= 3 for every pair.
void RunSurrogates(const CorrelogramParameters& parameters, const ChannelSamples& signals,
                   const ChannelPair* pairs, int64_t pairCount, uint64_t seed,
                   int64_t firstSurrogate, int64_t count, double* out,
                   const RunControl& control);

// The shift predictor of every pair (PredictorShifts of `options` for its K),
// pair p's at out[p·(2W+1) + k]. One shift: the correlogram under the
// pairing i -> (i + k) mod K, to the bit. Several: each shift's running sums
// and counts, pooled in double in a fixed order (groups of
// PredictorShiftsPerUnit shifts in order, the groups in order), made into
// the correlogram by PooledCorrelogram.
constexpr int32_t PredictorShiftsPerUnit = 8;
void RunShiftPredictor(const CorrelogramParameters& parameters,
                       const SignificanceOptions& options, const ChannelSamples& signals,
                       const ChannelPair* pairs, int64_t pairCount, double* out,
                       const RunControl& control);

// Where per-trial results go: pair p's trial t at lag bin k is
// data[p·pairStride + k·binStride + t·trialStride].
struct TrialResultLayout {
  double* data;
  int64_t pairStride;
  int64_t binStride;
  int64_t trialStride;
  double& At(int64_t pair, int32_t bin, int64_t trial) const {
    return data[pair * pairStride + bin * binStride + trial * trialStride];
  }
};

// Each trial's running sums (coefficients or their z terms for the scaled
// correlogram, products for the classic one) and counts, for every trial of
// the ordinary correlogram, the ragged last one included (CorrelogramTrialCount
// of each pair; every pair of a recording has the same). Runs of pairs of
// different trial counts leave the slots past a pair's trials untouched.
void RunTrialSums(const CorrelogramParameters& parameters, const ChannelSamples& signals,
                  const ChannelPair* pairs, int64_t pairCount, const TrialResultLayout& sums,
                  const TrialResultLayout& counts, const RunControl& control);
