/*
 * Checks the sizes and the mode of a run and returns the first value that cannot be used, together
 * with a text of what is accepted; nullopt means that all passed. The trial length is tested
 * before the rest, because it bounds the segment size and the window and is quoted in their
 * messages. The result is a plain value, which RequireNoProblem turns into an exception.
 */
#include "runner/ParameterProblem.h"

#include <algorithm>
#include <limits>

namespace {

// 2W+1 bins must be countable in a signed 32-bit value.
constexpr int64_t WindowLimit = (int64_t{1} << 30) - 1;
constexpr int64_t TrialLimit = std::numeric_limits<int32_t>::max();

std::string Between(int64_t low, int64_t high, const char* because = nullptr) {
  std::string text = "a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high);
  if (because != nullptr) text += std::string(" (") + because + ")";
  return text;
}

std::optional<ParameterProblem> TrialLengthProblem(int64_t trialLength) {
  if (trialLength >= 1 && trialLength <= TrialLimit) return std::nullopt;
  return ParameterProblem{PairsParameter::TrialLength, trialLength,
                          Between(1, TrialLimit)};
}

std::optional<ParameterProblem> WindowProblem(int64_t window,
                                              int64_t trialLength) {
  // The tighter bound wins: a trial length of 1000 allows windows up to 1000, while one of
  // 2000000000 allows only 1073741823, whose 2W+1 bins are exactly the largest int32_t.
  const int64_t largest = std::min(trialLength, WindowLimit);
  if (window >= 1 && window <= largest) return std::nullopt;
  // The reason in the message follows the bound that applied; when both are equal, the trial
  // length is named.
  return ParameterProblem{
      PairsParameter::Window, window,
      Between(1, largest, largest == trialLength ? "the trial length"
                                                 : "the largest window")};
}

}  // namespace

std::optional<ParameterProblem> ScaledParameterProblem(int64_t segmentSize,
                                                       int64_t window,
                                                       int64_t trialLength) {
  if (auto problem = TrialLengthProblem(trialLength)) return problem;
  // The trial length has passed by now, so it is at least 1 and the range quoted is never empty.
  if (segmentSize < 1 || segmentSize > trialLength)
    return ParameterProblem{PairsParameter::SegmentSize, segmentSize,
                            Between(1, trialLength, "the trial length")};
  return WindowProblem(window, trialLength);
}

std::optional<ParameterProblem> ClassicParameterProblem(int64_t window,
                                                        int64_t trialLength,
                                                        int64_t normalizeMode) {
  if (auto problem = TrialLengthProblem(trialLength)) return problem;
  if (auto problem = WindowProblem(window, trialLength)) return problem;
  if (normalizeMode < 0 || normalizeMode > 3)
    return ParameterProblem{PairsParameter::NormalizeMode, normalizeMode,
                            "0 (raw sums), 1 (sum / n(0)), 2 (sum / n(lag) * n(0)) "
                            "or 3 (sum / n(lag), the mean product per pair)"};
  return std::nullopt;
}
