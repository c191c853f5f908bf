#pragma once

#include <cstdint>
#include <memory>

#include "engines/classic/FiniteRuns.h"

// Per bin of a classic correlogram, the number of sample pairs whose two
// samples are both finite: the pairs of the trials the correlogram has, with
// A's sample t in one of A's finite runs and B's sample t + (k - W) in one of
// B's. Counted exactly in integers from the runs: two runs meet over a
// range of lags in a trapezoid of counts, added as four ramps to a second
// difference, so the work grows with the runs that lie within W of each
// other, not with the samples. Knows nothing of the host.
class FinitePairCounts {
 public:
  // Needs 1 <= window and 1 <= trialLength, as the engines accept them.
  FinitePairCounts(int32_t window, int32_t trialLength);

  // The counts of the first `trials` trials of signals of countA and countB
  // samples with these finite runs (in order, within the signals). 2W+1
  // values, valid until the next call.
  const int64_t* Count(const FiniteRun* runsA, int64_t runCountA, int64_t countA,
                       const FiniteRun* runsB, int64_t runCountB, int64_t countB,
                       int64_t trials);

  // Every byte the object holds for a window of W.
  static uint64_t BytesFor(int32_t window);

 private:
  // Pairs of A's samples a0 ... a1 with B's b0 ... b1 (inclusive, one trial).
  void AddMeeting(int64_t a0, int64_t a1, int64_t b0, int64_t b1);
  // Adds sign * max(0, lag - corner) for every lag of the window.
  void AddRamp(int64_t corner, int64_t sign);

  int32_t window;
  int32_t trialLength;
  int32_t binCount;
  // Wrapping arithmetic: partial sums may leave 64 bits, the counts do not.
  std::unique_ptr<uint64_t[]> secondDifference;
  std::unique_ptr<int64_t[]> counts;
};
