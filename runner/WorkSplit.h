#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engines/base/BinRange.h"

// How a many-pairs run is cut into units of work: each pair's 2W+1 bins in
// `chunksPerPair` consecutive ranges, unit u being chunk u % chunksPerPair of
// pair u / chunksPerPair. Many pairs make one unit each; when there are too
// few pairs to keep every thread busy, each pair's lags are spread over
// several units. Results do not depend on the split (see BinRange).
class WorkSplit {
 public:
  // `trialLength` weighs the lags: a lag of size m leaves T - m samples of
  // a trial to its segments, so chunks near lag zero take fewer lags.
  // `preparingBlocks` is what preparing a unit's trials costs, in blocks of
  // lags; 0 where the trials are prepared once for all units (shared trial
  // sums), and then of chunk counts that cost the same the most are taken,
  // which the threads share out more evenly.
  WorkSplit(int64_t pairs, int32_t window, int32_t trialLength, int32_t threads,
            double preparingBlocks = PreparingBlocks);

  int64_t Units() const { return pairs * ChunksPerPair(); }
  int64_t ChunksPerPair() const {
    return static_cast<int64_t>(boundaries.size()) - 1;
  }
  int64_t PairOf(int64_t unit) const { return unit / ChunksPerPair(); }
  BinRange BinsOf(int64_t unit) const {
    const std::size_t chunk = static_cast<std::size_t>(unit % ChunksPerPair());
    return {boundaries[chunk], boundaries[chunk + 1]};
  }

  // Units per thread the split aims at, so that threads finishing early find
  // work left.
  static constexpr int64_t UnitsPerThread = 4;
  // Chunks follow the engines' blocks of this many lags: on each side of lag
  // zero they start at lag sizes 16 j, so no block is shared by two chunks.
  static constexpr int32_t LagBlock = 16;
  // Every unit first prepares each trial (segment sums of both signals),
  // which costs about as much as three blocks of lags: a chunk holds at
  // least this many blocks, so that preparing stays a small part of it.
  static constexpr int64_t MinChunkBlocks = 4;
  static constexpr double PreparingBlocks = 3.0;

 private:
  int64_t pairs;
  std::vector<int32_t> boundaries;  // first bin of each chunk, then 2W+1
};
