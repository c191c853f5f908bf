#pragma once

#include <cstdint>

// The recording a many-pairs run reads: `channelCount` channels of
// `sampleCount` samples each, channel c at channels[c] in single precision or
// at doubleChannels[c] in double precision; a run of one precision reads only
// its own, and the other may be null. Read by every thread at once, written
// by none.
struct ChannelSamples {
  const float* const* channels;
  int32_t channelCount;
  int32_t sampleCount;
  // Null for a recording. Otherwise channel c has sampleCounts[c] samples and
  // sampleCount is ignored: two separate signals of different lengths, which
  // the single-pair engines take as they are (the shorter one sets the
  // number of trials, but the longer one's last trial keeps its samples).
  const int32_t* sampleCounts = nullptr;
  const double* const* doubleChannels = nullptr;

  int32_t CountOf(int32_t channel) const {
    return sampleCounts != nullptr ? sampleCounts[channel] : sampleCount;
  }
};

// Where a many-pairs run writes one kind of result: the value of pair p at
// bin k goes to data[p * pairStride + k * binStride], so a host's
// column-major P x (2W+1) matrix and a row-major array are both written in
// place.
struct ResultMatrix {
  double* data;
  int64_t pairStride;
  int64_t binStride;
  double& At(int64_t pair, int32_t bin) const {
    return data[pair * pairStride + static_cast<int64_t>(bin) * binStride];
  }
};

// Column-major P x bins, as the hosts store matrices.
inline ResultMatrix ColumnMajorResult(double* data, int64_t pairs) {
  return {data, 1, pairs};
}
// Row-major P x bins, as numpy stores arrays by default.
inline ResultMatrix RowMajorResult(double* data, int32_t bins) {
  return {data, bins, 1};
}
