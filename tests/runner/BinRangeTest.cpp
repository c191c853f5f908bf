// An engine computed in ranges of bins gives the bits of one computed whole,
// on every instruction-set path: what lets one pair's lags be spread over
// threads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "tests/runner/PairsFixtures.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/base/SimdPath.h"

namespace {

struct Shape {
  const char* name;
  int32_t S, W, T, N;
};
// Short last trials, lags as long as the trial, one-sample segments, a
// window wider than a few vector blocks, and lengths that leave odd tails.
const Shape Shapes[] = {
    {"short last trial", 10, 20, 100, 1037},
    {"W equals T", 5, 60, 60, 300},
    {"S of 1", 1, 30, 80, 400},
    {"S equals T", 40, 10, 40, 200},
    {"wide window", 9, 150, 400, 1700},
    {"one trial", 7, 33, 500, 500},
};

const SimdPath Paths[] = {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2,
                          SimdPath::Avx512};

// Range ends: the block edges of the split, single bins, and random cuts.
std::vector<BinRange> RangesOf(int32_t bins, uint32_t seed) {
  std::vector<BinRange> ranges;
  for (int32_t k = 0; k < bins; ++k) ranges.push_back({k, k + 1});
  std::mt19937 gen(seed);
  for (int i = 0; i < 20; ++i) {
    std::uniform_int_distribution<int32_t> at(0, bins);
    int32_t a = at(gen), b = at(gen);
    if (a > b) std::swap(a, b);
    ranges.push_back({a, b});
  }
  return ranges;
}

TEST(ScaledBinRange, RangesHaveTheBitsOfTheWholeCorrelogram) {
  const Recording rec = MakeRecording(5, 1700, 11);
  for (const Shape& shape : Shapes) {
    for (SimdPath path : Paths) {
      if (!SimdPathSupported(path)) continue;
      for (int32_t fisher : {0, 1}) {
        for (auto [a, b] : {std::pair{0, 2}, std::pair{3, 3}, std::pair{4, 1}}) {
          SCOPED_TRACE(testing::Message() << shape.name << ", " << SimdPathName(path)
                                          << ", fisher " << fisher << ", pair " << a << b);
          int32_t refused = 1;
          ScaledCorrelogram whole(shape.S, shape.W, shape.T, refused, path);
          ASSERT_EQ(refused, 0);
          ScaledCorrelogram part(shape.S, shape.W, shape.T, refused, path);
          whole.Compute(rec.rows[a], shape.N, rec.rows[b], shape.N, fisher);
          const int32_t bins = whole.BinCount();
          for (BinRange range : RangesOf(bins, static_cast<uint32_t>(shape.W))) {
            part.Compute(rec.rows[a], shape.N, rec.rows[b], shape.N, fisher, range);
            for (int32_t k = range.first; k < range.end; ++k) {
              ASSERT_EQ(std::memcmp(&whole.GetCorrelogram()[k], &part.GetCorrelogram()[k], 4), 0)
                  << "bin " << k << " of range " << range.first << "-" << range.end;
              ASSERT_EQ(std::memcmp(&whole.GetCoefficientSums()[k],
                                    &part.GetCoefficientSums()[k], 4), 0) << "bin " << k;
              ASSERT_EQ(whole.GetCoefficientCounts()[k], part.GetCoefficientCounts()[k])
                  << "bin " << k;
            }
          }
        }
      }
    }
  }
}

TEST(ClassicBinRange, RangesHaveTheBitsOfTheWholeCorrelogram) {
  const Recording rec = MakeRecording(5, 1700, 12);
  for (const Shape& shape : Shapes) {
    for (SimdPath path : Paths) {
      if (!SimdPathSupported(path)) continue;
      // Mode 2 and 1 need the lag-zero count also when lag zero is not in
      // the range.
      for (int32_t mode : {0, 1, 2, 3}) {
        for (auto [a, b] : {std::pair{0, 2}, std::pair{3, 3}, std::pair{4, 1}}) {
          SCOPED_TRACE(testing::Message() << shape.name << ", " << SimdPathName(path)
                                          << ", mode " << mode << ", pair " << a << b);
          int32_t refused = 1;
          ClassicCorrelogram whole(shape.W, shape.T, refused, path);
          ASSERT_EQ(refused, 0);
          ClassicCorrelogram part(shape.W, shape.T, refused, path);
          whole.Compute(rec.rows[a], shape.N, rec.rows[b], shape.N, mode);
          const int32_t bins = whole.BinCount();
          for (BinRange range : RangesOf(bins, static_cast<uint32_t>(shape.T))) {
            part.Compute(rec.rows[a], shape.N, rec.rows[b], shape.N, mode, range);
            for (int32_t k = range.first; k < range.end; ++k)
              ASSERT_EQ(std::memcmp(&whole.GetCorrelogram()[k], &part.GetCorrelogram()[k], 4), 0)
                  << "bin " << k << " of range " << range.first << "-" << range.end;
          }
        }
      }
    }
  }
}

}  // namespace
