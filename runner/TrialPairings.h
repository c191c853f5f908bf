#pragma once

#include <cstdint>
#include <vector>

// Trial pairings: trial i of the first signal is paired with trial
// pairing[i] of the second, for i = 0 ... K-1 over the K full trials the two
// signals share.

// SplitMix64 (Steele, Lea and Flood): a 64-bit state advanced by a fixed odd
// constant, each output the state through a bijective mixing function. Small,
// fast, and the same sequence on every compiler and machine.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t state) : state(state) {}
  uint64_t Next();
  // The mixing function alone (the finalizer of Next).
  static uint64_t Mix(uint64_t value);

 private:
  uint64_t state;
};

// An integer uniform on 0 ... bound-1 (bound >= 1), by rejection: outputs
// below 2^64 mod bound are drawn again, so every value is equally likely.
uint64_t UniformBelow(SplitMix64& generator, uint64_t bound);

// The pairing of surrogate `surrogate` of a run seeded with `seed`: a
// derangement of 0 ... trials-1 (no trial paired with itself), uniform over
// all derangements. Fisher-Yates shuffles of the identity, drawn from the
// generator SplitMix64(Mix(Mix(seed) + surrogate)), until one leaves no
// trial in place. It depends on (seed, surrogate, trials) alone, so any
// thread, process or machine makes the same one. Needs trials >= 2.
std::vector<int32_t> SurrogatePairing(uint64_t seed, int64_t surrogate, int32_t trials);

// i -> (i + shift) mod trials, the pairing of a shift predictor.
std::vector<int32_t> ShiftPairing(int32_t trials, int32_t shift);
