#include "engines/classic/FinitePairCounts.h"

#include <algorithm>

FinitePairCounts::FinitePairCounts(int32_t W, int32_t T)
    : window(W),
      trialLength(T),
      binCount(2 * W + 1),
      secondDifference(new uint64_t[static_cast<size_t>(binCount)]),
      counts(new int64_t[static_cast<size_t>(binCount)]) {}

uint64_t FinitePairCounts::BytesFor(int32_t W) {
  return (2 * static_cast<uint64_t>(W) + 1) * (sizeof(uint64_t) + sizeof(int64_t));
}

const int64_t* FinitePairCounts::Count(const FiniteRun* runsA, int64_t runCountA,
                                       int64_t countA, const FiniteRun* runsB,
                                       int64_t runCountB, int64_t countB, int64_t trials) {
  std::fill_n(secondDifference.get(), binCount, uint64_t{0});
  const int64_t T = trialLength;
  int64_t firstA = 0, firstB = 0;  // the first run that ends inside or after the trial
  for (int64_t i = 0; i < trials; ++i) {
    const int64_t start = i * T;
    const int64_t endA = std::min(countA, start + T);
    const int64_t endB = std::min(countB, start + T);
    if (endA <= start || endB <= start) continue;
    while (firstA < runCountA && runsA[firstA].end <= start) ++firstA;
    while (firstB < runCountB && runsB[firstB].end <= start) ++firstB;
    // B's runs from nearB on may still meet A's run within W; both move
    // forward only, as A's runs do.
    int64_t nearB = firstB;
    for (int64_t ra = firstA; ra < runCountA && runsA[ra].begin < endA; ++ra) {
      const int64_t a0 = std::max<int64_t>(runsA[ra].begin, start);
      const int64_t a1 = std::min<int64_t>(runsA[ra].end, endA) - 1;
      while (nearB < runCountB && runsB[nearB].begin < endB &&
             std::min<int64_t>(runsB[nearB].end, endB) - 1 < a0 - window)
        ++nearB;
      for (int64_t rb = nearB; rb < runCountB && runsB[rb].begin < endB; ++rb) {
        const int64_t b0 = std::max<int64_t>(runsB[rb].begin, start);
        if (b0 > a1 + window) break;
        AddMeeting(a0, a1, b0, std::min<int64_t>(runsB[rb].end, endB) - 1);
      }
    }
  }
  uint64_t slope = 0, value = 0;
  for (int32_t k = 0; k < binCount; ++k) {
    slope += secondDifference[k];
    value += slope;
    counts[k] = static_cast<int64_t>(value);
  }
  return counts.get();
}

// At lag d the runs share the t with a0 <= t <= a1 and b0 <= t + d <= b1:
// none up to d = b0 - a1 - 1, one more per lag up to the shorter run's
// length, flat, then one fewer per lag down to none at d = b1 - a0 + 1.
void FinitePairCounts::AddMeeting(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  AddRamp(b0 - a1 - 1, 1);
  AddRamp(b0 - a0, -1);
  AddRamp(b1 - a1, -1);
  AddRamp(b1 - a0 + 1, 1);
}

// Bin k holds lag k - W. A ramp that starts inside the window adds its slope
// at the bin after its corner; one that started before bin 0 has there the
// value -c (c its corner as a bin) and then rises by one per bin.
void FinitePairCounts::AddRamp(int64_t corner, int64_t sign) {
  const int64_t c = corner + window;
  if (c >= binCount - 1) return;
  if (c >= -1) {
    secondDifference[c + 1] += static_cast<uint64_t>(sign);
    return;
  }
  secondDifference[0] += static_cast<uint64_t>(sign * -c);
  secondDifference[1] += static_cast<uint64_t>(sign * (1 + c));
}
