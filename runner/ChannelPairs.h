#pragma once

#include <cstdint>
#include <vector>

// One correlogram to compute: channel `first` is the first signal, `second`
// the second (0-based). A pair may repeat, and first == second gives an
// autocorrelogram.
struct ChannelPair {
  int32_t first;
  int32_t second;
};

// Every pair first < second of `channels` channels, ordered by first and then
// by second: (0,1), (0,2), ..., (0,C-1), (1,2), ... This is the order in which
// the hosts and Python list combinations of two.
std::vector<ChannelPair> AllChannelPairs(int32_t channels);

// C*(C-1)/2, the size of AllChannelPairs(C); 0 for fewer than two channels.
int64_t AllChannelPairCount(int32_t channels);
