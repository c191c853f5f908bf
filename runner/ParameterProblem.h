#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The parameters of the many-pairs functions, for messages: each front end
// names them its own way (ScaleSegmentSize in a host, segment in Python).
enum class PairsParameter { SegmentSize, Window, TrialLength, NormalizeMode };

// A parameter the engines cannot use, and what they accept instead, e.g.
// "a whole number from 1 to 1000 (the trial length)".
struct ParameterProblem {
  PairsParameter parameter;
  int64_t value;
  std::string accepted;
};

// The first unusable parameter, if any. Exactly the values the single-pair
// engines refuse are reported.
std::optional<ParameterProblem> ScaledParameterProblem(int64_t segmentSize,
                                                       int64_t window,
                                                       int64_t trialLength);
std::optional<ParameterProblem> ClassicParameterProblem(int64_t window,
                                                        int64_t trialLength,
                                                        int64_t normalizeMode);
