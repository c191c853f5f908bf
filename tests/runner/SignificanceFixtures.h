#pragma once

// Recordings for the significance tests, held in both precisions.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "runner/PairsData.h"

struct TwoPrecisionRecording {
  int32_t samples = 0;
  std::vector<std::vector<double>> wide;
  std::vector<std::vector<float>> narrow;
  std::vector<const double*> wideRows;
  std::vector<const float*> narrowRows;

  void Add(std::vector<double> channel) {
    samples = static_cast<int32_t>(channel.size());
    narrow.emplace_back(channel.begin(), channel.end());
    wide.push_back(std::move(channel));
  }
  ChannelSamples View() {
    wideRows.clear();
    narrowRows.clear();
    for (const auto& x : wide) wideRows.push_back(x.data());
    for (const auto& x : narrow) narrowRows.push_back(x.data());
    ChannelSamples view{narrowRows.data(), static_cast<int32_t>(wide.size()), samples};
    view.doubleChannels = wideRows.data();
    return view;
  }
};

inline std::vector<double> WhiteNoise(int32_t samples, std::mt19937_64& generator) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(static_cast<size_t>(samples));
  for (double& v : x) v = noise(generator);
  return x;
}

// A sum of `waves` sines of random frequencies in low ... high Hz and random
// phases, at `rate` samples per second: continuous over the whole
// recording, so its phase at a trial's start changes from trial to trial.
inline std::vector<double> BandNoise(int32_t samples, double low, double high, double rate,
                                     int waves, double amplitude, std::mt19937_64& generator) {
  std::uniform_real_distribution<double> frequency(low, high), phase(0.0, 6.283185307179586);
  std::vector<double> x(static_cast<size_t>(samples), 0.0);
  for (int w = 0; w < waves; ++w) {
    const double f = frequency(generator), p = phase(generator);
    for (int32_t t = 0; t < samples; ++t)
      x[static_cast<size_t>(t)] += amplitude * std::sin(6.283185307179586 * f * t / rate + p);
  }
  return x;
}
