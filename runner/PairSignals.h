#pragma once

#include <cstdint>
#include <type_traits>

#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"

// The two signals of one pair of a recording, in the run's precision: in
// single precision at a and b, in double precision at doubleA and doubleB
// (null in a run of the other).
struct PairSignals {
  const float* a;
  const float* b;
  const double* doubleA;
  const double* doubleB;
  int32_t countA;
  int32_t countB;

  // The signals in the precision of Sample (float or double).
  template <typename Sample>
  const Sample* SamplesA() const {
    if constexpr (std::is_same_v<Sample, double>) return doubleA;
    else return a;
  }
  template <typename Sample>
  const Sample* SamplesB() const {
    if constexpr (std::is_same_v<Sample, double>) return doubleB;
    else return b;
  }
};

inline PairSignals SignalsOf(const ChannelSamples& signals, ChannelPair pair) {
  const float* const* single = signals.channels;
  const double* const* wide = signals.doubleChannels;
  return {single != nullptr ? single[pair.first] : nullptr,
          single != nullptr ? single[pair.second] : nullptr,
          wide != nullptr ? wide[pair.first] : nullptr,
          wide != nullptr ? wide[pair.second] : nullptr,
          signals.CountOf(pair.first),
          signals.CountOf(pair.second)};
}
