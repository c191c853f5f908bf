/*
 * Builds the list of channel combinations of two, counting them first so that the vector is
 * allocated once.
 */
#include "runner/ChannelPairs.h"

#include <cstddef>

int64_t AllChannelPairCount(int32_t channels) {
  if (channels < 2) return 0;
  const int64_t c = channels;
  // Taken in 64 bits: 100000 channels give 4999950000 pairs, more than int32_t holds.
  return c * (c - 1) / 2;
}

std::vector<ChannelPair> AllChannelPairs(int32_t channels) {
  std::vector<ChannelPair> pairs;
  pairs.reserve(static_cast<std::size_t>(AllChannelPairCount(channels)));
  for (int32_t i = 0; i < channels; ++i)
    for (int32_t j = i + 1; j < channels; ++j) pairs.push_back({i, j});
  return pairs;
}
