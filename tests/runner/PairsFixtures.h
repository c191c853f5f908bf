#pragma once

// Seeded recordings with the features that trip correlogram code: NaN
// samples, flat stretches (segments without spread), 0/1 spike trains,
// channels that copy or negate others (coefficients of exactly +-1), and a
// shared lagged wave so that values differ from lag to lag.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "runner/PairsData.h"
#include "runner/RunControl.h"

struct Recording {
  int32_t channels;
  int32_t samples;
  std::vector<std::vector<float>> data;
  std::vector<const float*> rows;
  ChannelSamples View() const {
    return {rows.data(), channels, samples};
  }
};

inline Recording MakeRecording(int32_t channels, int32_t samples, uint32_t seed) {
  Recording r{channels, samples, {}, {}};
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int32_t c = 0; c < channels; ++c) {
    std::vector<float> x(static_cast<size_t>(samples));
    const int kind = c % 5;
    for (int32_t t = 0; t < samples; ++t) {
      const float wave = std::sin(0.3f * static_cast<float>(t - 2 * c));
      switch (kind) {
        case 0: x[t] = 50.0f + 3.0f * wave + noise(gen); break;
        case 1: x[t] = unit(gen) < 0.05f ? 1.0f : 0.0f; break;  // spikes
        case 2: x[t] = (t / 7) % 3 == 0 ? 4.0f : wave + 0.5f * noise(gen); break;  // flat runs
        case 3: x[t] = unit(gen) < 0.01f ? std::numeric_limits<float>::quiet_NaN()
                                         : wave + noise(gen); break;
        default: x[t] = c >= 5 ? -r.data[static_cast<size_t>(c - 4)][t] : noise(gen); break;
      }
    }
    r.data.push_back(std::move(x));
  }
  for (const auto& x : r.data) r.rows.push_back(x.data());
  return r;
}

// The recording's channels as doubles, each sample moved off the single
// grid so that double precision has bits of its own to keep.
struct DoubleRecording {
  std::vector<std::vector<double>> data;
  std::vector<const double*> rows;
  ChannelSamples view;

  explicit DoubleRecording(const Recording& rec) {
    for (const std::vector<float>& x : rec.data) {
      std::vector<double> y(x.begin(), x.end());
      for (size_t t = 0; t < y.size(); ++t) y[t] += 1e-9 * std::sin(0.7 * static_cast<double>(t));
      data.push_back(std::move(y));
    }
    for (const std::vector<double>& y : data) rows.push_back(y.data());
    view = rec.View();  // its own lengths, if any, are set on the view afterwards
    view.doubleChannels = rows.data();
  }
  DoubleRecording(const DoubleRecording&) = delete;
  DoubleRecording& operator=(const DoubleRecording&) = delete;
};

inline uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Equal bits, or both NaN (placement is what counts, not the payload).
inline bool SameValue(double x, double y) {
  return (std::isnan(x) && std::isnan(y)) || Bits(x) == Bits(y);
}

// A run control asking for `threads` threads, nothing else.
inline RunControl OnThreads(int32_t threads) {
  RunControl control;
  control.threads = threads;
  return control;
}
