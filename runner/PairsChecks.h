#pragma once

#include <cstdint>
#include <optional>

#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/ParameterProblem.h"

// Throws std::invalid_argument naming the problem: the runners' last line of
// defence, for callers that did not check first.
void RequireNoProblem(const std::optional<ParameterProblem>& problem);
void RequirePairsWithin(const ChannelPair* pairs, int64_t pairCount,
                        int32_t channelCount);
// For a double-precision run: the recording's double channels are there.
void RequireDoubleChannels(const ChannelSamples& signals);
