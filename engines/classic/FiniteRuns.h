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

// The maximal finite runs of `count` samples, in order. A finite signal is
// one run; a signal without samples has none.
template <typename Sample>
std::vector<FiniteRun> FiniteRunsOf(const Sample* samples, int32_t count) {
  std::vector<FiniteRun> runs;
  int32_t i = 0;
  while (i < count) {
    while (i < count && !std::isfinite(samples[i])) ++i;
    const int32_t begin = i;
    while (i < count && std::isfinite(samples[i])) ++i;
    if (i > begin) runs.push_back({begin, i});
  }
  return runs;
}

// How many samples are not finite, to size a copy before making it.
template <typename Sample>
int64_t NonFiniteCount(const Sample* samples, int32_t count) {
  int64_t nonFinite = 0;
  for (int32_t i = 0; i < count; ++i) nonFinite += std::isfinite(samples[i]) ? 0 : 1;
  return nonFinite;
}

// The samples with every NaN and infinity replaced by 0, so that the
// products they are in add nothing to a sum.
template <typename Sample>
void CopyWithNonFiniteZeroed(const Sample* samples, int32_t count, Sample* out) {
  for (int32_t i = 0; i < count; ++i)
    out[i] = std::isfinite(samples[i]) ? samples[i] : Sample{0};
}
