/*
 * Guards run before any work starts: each returns quietly on usable input and throws
 * std::invalid_argument otherwise.
 */
#include "runner/PairsChecks.h"

#include <stdexcept>
#include <string>

void RequireNoProblem(const std::optional<ParameterProblem>& problem) {
  if (problem)
    throw std::invalid_argument("parameter " + std::to_string(problem->value) +
                                " must be " + problem->accepted);
}

void RequirePairsWithin(const ChannelPair* pairs, int64_t pairCount,
                        int32_t channelCount) {
  // A null list is accepted when there are no pairs, because the loop below then reads nothing.
  if (pairCount > 0 && pairs == nullptr)
    throw std::invalid_argument("no pairs given");
  for (int64_t p = 0; p < pairCount; ++p) {
    const ChannelPair pair = pairs[p];
    // Both ends must lie in 0 ... channelCount - 1: with 4 channels, (3, 3) passes and (3, 4)
    // throws.
    if (pair.first < 0 || pair.first >= channelCount || pair.second < 0 ||
        pair.second >= channelCount)
      throw std::invalid_argument("pair " + std::to_string(p) +
                                  " names a channel outside 0 ... " +
                                  std::to_string(channelCount - 1));
  }
}

void RequireDoubleChannels(const ChannelSamples& signals) {
  if (signals.channelCount > 0 && signals.doubleChannels == nullptr)
    throw std::invalid_argument("a double-precision run needs the recording in double precision");
}
