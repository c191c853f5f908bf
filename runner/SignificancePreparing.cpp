/*
 * Decides which channels' trials a significance run prepares once and shares between its pairings,
 * and lays them out one channel after another. The plan is all or nothing: one pair that can't be
 * prepared, a second length or too large a total gives an empty plan. Slots are numbered in the
 * order the pairs first name their channels.
 */
#include "runner/SignificancePreparing.h"

#include <algorithm>
#include <utility>

#include "engines/base/MemoryBudget.h"
#include "engines/base/MemoryEstimate.h"
#include "runner/PairingEngine.h"

uint64_t SignificancePreparing::Bytes() const {
  return SaturatingProduct(
      SaturatingProduct(static_cast<uint64_t>(Trials()), static_cast<uint64_t>(length)),
      sizeof(double));
}

SignificancePreparing PlanSignificancePreparing(const CorrelogramParameters& parameters,
                                                const ChannelPair* pairs, int64_t pairCount,
                                                const std::vector<int64_t>& fullTrials,
                                                int32_t channelCount) {
  SignificancePreparing plan;
  int64_t length = 0;
  std::vector<int32_t> slotOf(static_cast<size_t>(channelCount), -1);
  std::vector<int64_t> trials;  // per slot
  for (int64_t p = 0; p < pairCount; ++p) {
    const int64_t K = fullTrials[static_cast<size_t>(p)];
    const int64_t pairLength = PairingEngine::PreparedLengthFor(parameters, K);
    if (pairLength == 0 || (length != 0 && pairLength != length)) return {};
    length = pairLength;
    for (const int32_t channel : {pairs[p].first, pairs[p].second}) {
      int32_t& slot = slotOf[static_cast<size_t>(channel)];
      if (slot < 0) {
        slot = static_cast<int32_t>(plan.channels.size());
        plan.channels.push_back(channel);
        trials.push_back(0);
      }
      // A channel in several pairs keeps the largest count: pairs sharing 10 and 12 trials make it
      // hold 12, and the first pair uses the first 10.
      trials[static_cast<size_t>(slot)] = std::max(trials[static_cast<size_t>(slot)], K);
    }
  }
  plan.start.assign(1, 0);
  // Running totals: slots of 10 and 12 trials give start = 0, 10, 22.
  for (const int64_t slotTrials : trials) plan.start.push_back(plan.start.back() + slotTrials);
  // Bytes() multiplies this length by the total in start, so both must be set before the memory
  // check below.
  plan.length = length;
  const uint64_t available = AvailableMemoryBytes();
  if (length == 0 || plan.Bytes() > (available != 0 ? available / 4 : uint64_t{1} << 30))
    return {};
  plan.slotOf = std::move(slotOf);
  return plan;
}
