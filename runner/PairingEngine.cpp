/*
 * Computes one correlogram at a time with a single engine, picked at construction by kind and
 * precision, and leaves the result to be read per bin through Value, Sum and Count. Ordinary,
 * Trial and UnderPairing all choose their samples and go through Run; UnderPairingPrepared instead
 * adds trials prepared beforehand and bypasses it. Every computation overwrites the last, so
 * results have to be read before the next call, and `empty` tells the readers to ignore what the
 * engine still holds.
 */
#include "runner/PairingEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engines/base/MemoryBudget.h"
#include "engines/base/NoValue.h"
#include "engines/base/TrialCounts.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/EngineRefusal.h"

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

PairingEngine::PairingEngine(const CorrelogramParameters& parameters, int64_t pairedSamples)
    : parameters(parameters) {
  int32_t refused = 0;
  const bool wide = parameters.precision == Precision::Double;
  const auto samples = static_cast<size_t>(std::max<int64_t>(pairedSamples, 0));
  // Checked before the resize, and only for the buffer of the run's precision; a negative
  // pairedSamples counts as 0.
  EnsureMemoryFor(samples * (wide ? sizeof(double) : sizeof(float)));
  if (wide)
    pairedDouble.resize(samples);
  else
    paired.resize(samples);
  const int32_t S = parameters.segmentSize, W = parameters.window, T = parameters.trialLength;
  if (parameters.kind == CorrelogramKind::Scaled) {
    if (wide)
      scaledDouble = std::make_unique<ScaledCorrelogramDouble>(S, W, T, refused);
    else
      scaled = std::make_unique<ScaledCorrelogram>(S, W, T, refused);
  } else {
    if (wide)
      classicDouble = std::make_unique<ClassicCorrelogramDouble>(W, T, refused);
    else
      classic = std::make_unique<ClassicCorrelogram>(W, T, refused);
  }
  // The engine constructors report a refusal through `refused` instead of throwing, so it has to
  // be looked at before the engine is used.
  RequireAccepted(refused);
}

// Defined here because the header only forward-declares the engines, and unique_ptr needs the
// complete types to delete them.
PairingEngine::~PairingEngine() = default;

void PairingEngine::Run(const float* a, int64_t countA, const float* b, const double* doubleA,
                        const double* doubleB, int64_t countB, bool rawSums) {
  empty = countA <= 0 || countB <= 0;
  if (empty) return;
  // Mode 0 leaves a classic correlogram as raw sums. The scaled engines ignore rawSums, as they
  // keep running sums beside the values in every mode.
  const int32_t mode = parameters.kind == CorrelogramKind::Classic && rawSums ? 0 : parameters.mode;
  // Single-precision signals are counted in 32 bits (ChannelSamples).
  const auto na = static_cast<int32_t>(countA), nb = static_cast<int32_t>(countB);
  if (scaled) scaled->Compute(a, na, b, nb, mode);
  if (scaledDouble) scaledDouble->Compute(doubleA, countA, doubleB, countB, mode);
  if (classic) classic->Compute(a, na, b, nb, mode);
  if (classicDouble) classicDouble->Compute(doubleA, countA, doubleB, countB, mode);
}

void PairingEngine::Ordinary(const PairSignals& s, bool rawSums) {
  Run(s.a, s.countA, s.b, s.doubleA, s.doubleB, s.countB, rawSums);
}

void PairingEngine::Trial(const PairSignals& s, int64_t trial) {
  const int64_t T = parameters.trialLength;
  const int64_t start = trial * T;
  // With T = 100 and 250 samples, trial 2 starts at 200 and takes the 50 left; trial 3 would get
  // -50 and is marked empty.
  const int64_t countA = std::min<int64_t>(T, s.countA - start);
  const int64_t countB = std::min<int64_t>(T, s.countB - start);
  const bool wide = parameters.precision == Precision::Double;
  if (countA <= 0 || countB <= 0) {
    empty = true;
    return;
  }
  // Only the pointers of the run's precision are moved to the trial's start, since the others may
  // be null.
  Run(wide ? nullptr : s.a + start, countA, wide ? nullptr : s.b + start,
      wide ? s.doubleA + start : nullptr, wide ? s.doubleB + start : nullptr, countB, true);
}

// With T = 100 and pairing {2, 0, 1}, samples 200 to 299 of the second signal are copied to 0 to
// 99, then 0 to 99 to 100 to 199, and so on. The first signal is read in place. trials * T must
// not exceed the pairedSamples given at construction, or the copies run past the buffer, and each
// pairing[i] must name a full trial of the second signal.
void PairingEngine::UnderPairing(const PairSignals& s, const int32_t* pairing, int64_t trials,
                                 bool rawSums) {
  const int64_t T = parameters.trialLength;
  const int64_t length = trials * T;
  if (parameters.precision == Precision::Double) {
    for (int64_t i = 0; i < trials; ++i)
      std::copy_n(s.doubleB + pairing[i] * T, T, pairedDouble.data() + i * T);
    Run(nullptr, length, nullptr, s.doubleA, pairedDouble.data(), length, rawSums);
  } else {
    for (int64_t i = 0; i < trials; ++i)
      std::copy_n(s.b + pairing[i] * T, T, paired.data() + i * T);
    Run(s.a, length, paired.data(), nullptr, nullptr, length, rawSums);
  }
}

int64_t PairingEngine::PreparedLengthFor(const CorrelogramParameters& p, int64_t fullTrials) {
  if (p.kind != CorrelogramKind::Scaled || p.precision != Precision::Single || fullTrials < 1)
    return 0;
  // The pairing's K full trials must be exactly the trials the ordinary
  // engine takes of K·T samples (single-precision counts past 2^24 may not).
  const int64_t samples = fullTrials * p.trialLength;
  // The single-precision engine takes 32-bit counts: with T = 1000, 2,147,483 trials still fit and
  // 2,147,484 do not.
  if (samples > INT32_MAX) return 0;
  const auto count = static_cast<int32_t>(samples);
  // And each trial must be prepared as one piece, as the engine takes
  // trials of up to 16,384 samples; longer ones, which it works through in
  // pieces, are computed pairing by pairing.
  const int32_t T = p.trialLength;
  if (SinglePrecisionTrialCount(count, T) != fullTrials ||
      ScaledCorrelogram::FullPieceCountFor(p.segmentSize, p.window, T, count, count) !=
          fullTrials)
    return 0;
  return ScaledCorrelogram::SizesFor(p.segmentSize, p.window, p.trialLength).preparedLength;
}

// Uses `scaled` without a check, so it may be called only where PreparedLengthFor gave a length
// above 0, and `prepared` needs room for that many doubles.
void PairingEngine::PrepareTrial(const float* samples, int32_t count, int64_t trial,
                                 double* prepared) {
  scaled->PrepareFullPiece(samples, count, trial, prepared);
}

void PairingEngine::UnderPairingPrepared(const PairSignals& s, const int32_t* pairing,
                                         int64_t trials, const double* preparedA,
                                         const double* preparedB) {
  const int32_t bins = parameters.Bins();
  const int64_t T = parameters.trialLength;
  const int64_t length = scaled->PreparedLength();
  // Cleared on each call, because AddPreparedPiece accumulates into both arrays over the loop.
  preparedSums.assign(static_cast<size_t>(bins), 0.0f);
  preparedCounts.assign(static_cast<size_t>(bins), 0);
  for (int64_t i = 0; i < trials; ++i) {
    // Trial i of the first signal meets trial j of the second. Moving both pointers to their
    // trial's start lets unequal i and j share the one trial number the engine takes, here 0; the
    // counts shrink by the same amount.
    const int64_t j = pairing[i];
    // Each trial as trial 0 of the signals from its start on.
    scaled->AddPreparedPiece(s.a + i * T, static_cast<int32_t>(s.countA - i * T), s.b + j * T,
                             static_cast<int32_t>(s.countB - j * T), parameters.mode, 0,
                             preparedA + i * length, preparedB + j * length,
                             preparedSums.data(), preparedCounts.data());
  }
  const auto count = static_cast<int32_t>(trials * T);
  // The reordered second signal was never assembled, so s.a stands in for it. The count is a whole
  // number of trials, which leaves no samples after the full ones.
  scaled->ResumeAfterFullTrials(s.a, count, s.a, count, parameters.mode, preparedSums.data(),
                                preparedCounts.data());
  // Run, which otherwise sets this, was not called, so a true left by an earlier call would hide
  // the new result.
  empty = false;
}

double PairingEngine::Value(int32_t bin) const {
  if (empty) return NaN;
  if (scaled) return PublishedValue(scaled->GetCorrelogram()[bin], NaN);
  if (scaledDouble) return scaledDouble->GetCorrelogram()[bin];
  if (classic) return PublishedValue(classic->GetCorrelogram()[bin], NaN);
  return classicDouble->GetCorrelogram()[bin];
}

// An empty call gives 0.0 here, where Value gives NaN, so a trial without samples adds nothing to
// a total.
double PairingEngine::Sum(int32_t bin) const {
  if (empty) return 0.0;
  if (scaled) return scaled->GetRunningSums()[bin];
  if (scaledDouble) return scaledDouble->GetRunningSums()[bin];
  // The classic engines have no separate running sum: their correlogram is one only if the last
  // call ran in mode 0, as rawSums makes it.
  if (classic) return PublishedValue(classic->GetCorrelogram()[bin], NaN);
  return classicDouble->GetCorrelogram()[bin];
}

int64_t PairingEngine::Count(int32_t bin) const {
  if (empty) return 0;
  if (scaled) return scaled->GetCoefficientCounts()[bin];
  if (scaledDouble) return scaledDouble->GetCoefficientCounts()[bin];
  if (classic) return classic->GetPairCounts()[bin];
  return classicDouble->GetPairCounts()[bin];
}
