#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A stretch [begin, end) of a signal's samples that are all finite (neither
// NaN nor infinite), as the classic correlogram that leaves out pairs with
// such samples counts them.
struct FiniteRun {
  int32_t begin;
  int32_t end;
};

// How many maximal finite runs `count` samples hold, to size them before
// finding them.
template <typename Sample>
int64_t FiniteRunCount(const Sample* samples, int32_t count) {
  int64_t runs = 0;
  bool inRun = false;
  for (int32_t i = 0; i < count; ++i) {
    const bool finite = std::isfinite(samples[i]);
    runs += finite && !inRun ? 1 : 0;
    inRun = finite;
  }
  return runs;
}

// Whether all `count` samples are finite, from their run count.
template <typename Sample>
bool AllFinite(const Sample* samples, int32_t count, int64_t runs) {
  return count == 0 || (runs == 1 && std::isfinite(samples[0]) &&
                        std::isfinite(samples[count - 1]));
}

// The maximal finite runs of `count` samples, in order; `expected` of them
// are made room for at once. A finite signal is one run; a signal without
// samples has none.
template <typename Sample>
std::vector<FiniteRun> FiniteRunsOf(const Sample* samples, int32_t count,
                                    int64_t expected = 0) {
  std::vector<FiniteRun> runs;
  runs.reserve(static_cast<size_t>(expected));
  int32_t i = 0;
  while (i < count) {
    while (i < count && !std::isfinite(samples[i])) ++i;
    const int32_t begin = i;
    while (i < count && std::isfinite(samples[i])) ++i;
    if (i > begin) runs.push_back({begin, i});
  }
  return runs;
}

// The samples with every NaN and infinity replaced by 0, so that the
// products they are in add nothing to a sum.
template <typename Sample>
void CopyWithNonFiniteZeroed(const Sample* samples, int32_t count, Sample* out) {
  for (int32_t i = 0; i < count; ++i)
    out[i] = std::isfinite(samples[i]) ? samples[i] : Sample{0};
}
