/*
 * Makes the trial pairings of surrogates and shift predictors. A surrogate's pairing comes from
 * its own generator, started from the seed and the surrogate's number, so surrogates can be made
 * in any order.
 */
#include "runner/TrialPairings.h"

#include <numeric>
#include <stdexcept>
#include <utility>

uint64_t SplitMix64::Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t SplitMix64::Next() {
  state += 0x9E3779B97F4A7C15ULL;
  return Mix(state);
}

uint64_t UniformBelow(SplitMix64& generator, uint64_t bound) {
  // 2^64 mod bound, computed without 2^64: (2^64 - bound) mod bound.
  const uint64_t threshold = (0 - bound) % bound;
  for (;;) {
    const uint64_t r = generator.Next();
    // For bound = 3 the threshold is 1: only r = 0 is redrawn, leaving 2^64 - 1 values, a multiple
    // of 3.
    if (r >= threshold) return r % bound;
  }
}

std::vector<int32_t> SurrogatePairing(uint64_t seed, int64_t surrogate, int32_t trials) {
  if (trials < 2) throw std::invalid_argument("a derangement needs at least 2 trials");
  // Mixing the seed before adding keeps seed 5, surrogate 1 from starting like seed 6, surrogate
  // 0.
  SplitMix64 generator(SplitMix64::Mix(SplitMix64::Mix(seed) + static_cast<uint64_t>(surrogate)));
  std::vector<int32_t> pairing(static_cast<size_t>(trials));
  for (;;) {
    std::iota(pairing.begin(), pairing.end(), 0);
    for (int32_t i = trials - 1; i > 0; --i) {
      // j may equal i; excluding it would yield single cycles only and miss pairings such as 1 0 3
      // 2.
      const auto j = static_cast<int32_t>(UniformBelow(generator, static_cast<uint64_t>(i) + 1));
      std::swap(pairing[static_cast<size_t>(i)], pairing[static_cast<size_t>(j)]);
    }
    bool deranged = true;
    for (int32_t i = 0; i < trials && deranged; ++i) deranged = pairing[static_cast<size_t>(i)] != i;
    // About 1 shuffle in e is a derangement, whatever the trial count.
    if (deranged) return pairing;
  }
}

// Five trials shifted by 2 give 2 3 4 0 1.
std::vector<int32_t> ShiftPairing(int32_t trials, int32_t shift) {
  std::vector<int32_t> pairing(static_cast<size_t>(trials));
  for (int32_t i = 0; i < trials; ++i)
    pairing[static_cast<size_t>(i)] =
        static_cast<int32_t>((static_cast<int64_t>(i) + shift) % trials);
  return pairing;
}
