#pragma once

#include <cstdint>
#include <vector>

#include "runner/ChannelPairs.h"
#include "runner/SignificanceParameters.h"

// The trials a significance run that pairs trials (its surrogates, shift
// predictor or full trials' correlograms) prepares once for every pairing
// (PairingEngine::PrepareTrial): every channel of a pair, as many of its
// first full trials as the most any of its pairs pairs. Slot c holds channel
// channels[c]'s trials start[c] ... start[c+1]-1 of the run's prepared
// trials, each `length` doubles.
struct SignificancePreparing {
  int64_t length = 0;  // 0: nothing is prepared, and the vectors are empty
  std::vector<int32_t> channels;
  std::vector<int64_t> start;   // slots + 1
  std::vector<int32_t> slotOf;  // per channel of the recording; -1 for none

  int64_t Trials() const { return start.empty() ? 0 : start.back(); }
  uint64_t Bytes() const;
};

// What a run of these pairs prepares, pair p sharing fullTrials[p] full
// trials: nothing unless every pair's trials can be prepared, with one
// length (PairingEngine::PreparedLengthFor), and they take at most a
// quarter of the memory available (1 GiB where unknown). The run and its
// memory estimate both decide by this.
SignificancePreparing PlanSignificancePreparing(const CorrelogramParameters& parameters,
                                                const ChannelPair* pairs, int64_t pairCount,
                                                const std::vector<int64_t>& fullTrials,
                                                int32_t channelCount);
