#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/ChannelPairs.h"
#include "runner/PairSignals.h"
#include "runner/PairsData.h"
#include "runner/SignificanceParameters.h"

class ScaledCorrelogram;
class ScaledCorrelogramDouble;
class ClassicCorrelogram;
class ClassicCorrelogramDouble;

// One thread's engine for the correlograms of significance runs: the
// ordinary correlogram, one trial's alone, or the correlogram under a trial
// pairing. Each call leaves per bin a value, a running sum and a count:
// - Value: the correlogram as the ordinary one gives it (NaN where it has
//   none); for the classic correlogram computed with rawSums, the raw sums.
// - Sum: the running sum the value was made from, of coefficients or z terms
//   (scaled) or of products (classic, rawSums only).
// - Count: coefficients or sample pairs.
class PairingEngine {
 public:
  // `pairedSamples`: the most samples (K·T) a pairing of the run takes.
  PairingEngine(const CorrelogramParameters& parameters, int64_t pairedSamples);
  ~PairingEngine();
  PairingEngine(const PairingEngine&) = delete;
  PairingEngine& operator=(const PairingEngine&) = delete;

  // The ordinary correlogram of the whole signals.
  void Ordinary(const PairSignals& signals, bool rawSums);
  // Trial `trial` of the ordinary correlogram alone (the ragged last one as
  // it is); a trial without samples in either signal gives no terms. Always
  // raw sums.
  void Trial(const PairSignals& signals, int64_t trial);
  // Under a pairing of the first `trials` full trials: the ordinary engine
  // run on the first trials·T samples of the first signal against the
  // second signal's trials in the order pairing[0], pairing[1], ..., so the
  // result has the bits of the ordinary correlogram of those two signals.
  void UnderPairing(const PairSignals& signals, const int32_t* pairing, int64_t trials,
                    bool rawSums);

  // Reuse of what the scaled engine prepares once per trial of a signal
  // (its segments' sums and spreads, the same in every pairing): doubles of
  // one prepared trial, 0 where this engine cannot prepare (not the
  // single-precision scaled correlogram on a vector path, a window as long
  // as the trial, or a recording whose single-precision trial count is not
  // its full trials). Every engine of the run's sizes gives the same.
  static int64_t PreparedLengthFor(const CorrelogramParameters& parameters, int64_t fullTrials);
  // Prepares full trial `trial` of a signal into `prepared`.
  void PrepareTrial(const float* samples, int32_t count, int64_t trial, double* prepared);
  // UnderPairing from prepared trials (trial t of a signal at t times the
  // prepared length): the same bits.
  void UnderPairingPrepared(const PairSignals& signals, const int32_t* pairing, int64_t trials,
                            const double* preparedA, const double* preparedB);

  double Value(int32_t bin) const;
  double Sum(int32_t bin) const;
  int64_t Count(int32_t bin) const;

 private:
  void Run(const float* a, int64_t countA, const float* b, const double* doubleA,
           const double* doubleB, int64_t countB, bool rawSums);

  CorrelogramParameters parameters;
  bool empty = false;  // the last call had no samples to take
  std::unique_ptr<ScaledCorrelogram> scaled;
  std::unique_ptr<ScaledCorrelogramDouble> scaledDouble;
  std::unique_ptr<ClassicCorrelogram> classic;
  std::unique_ptr<ClassicCorrelogramDouble> classicDouble;
  std::vector<float> paired;        // the second signal's trials reordered
  std::vector<double> pairedDouble;
  std::vector<float> preparedSums;  // running sums from prepared trials
  std::vector<int32_t> preparedCounts;
};
