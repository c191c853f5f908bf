#pragma once

// The benchmark workloads and their seeded data, shared by the benches of
// both engines. Data are sampled at 1 kHz and built in double precision, as a
// host would hand them over, then rounded to single precision.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct Workload {
  const char* name;
  int32_t segmentSize;  // S of the scaled correlogram
  int32_t window;       // W
  int32_t trialLength;  // T
  int32_t trials;       // full trials per channel
  bool spikes;          // 0/1 spike trains instead of field potentials
  int64_t Samples() const { return static_cast<int64_t>(trialLength) * trials; }
};

inline const Workload Workloads[] = {
    {"small", 10, 20, 200, 100, false},
    {"lfp", 25, 80, 1000, 1000, false},
    {"wide", 100, 500, 2000, 1000, false},
    {"spikes", 20, 100, 2000, 500, true},
};

// A continuous recording taken as one trial: a few pairs of channels of
// 2e7 samples (5.6 hours at 1 kHz). Not among Workloads, which every
// benchmark runs through by default together with the plain loop;
// continuous_bench runs it.
inline const Workload ContinuousWorkload = {"continuous", 25, 80, 20000000, 1, false};

struct TwoChannels {
  std::vector<float> a, b;
};

// Field potentials: a shared 30 Hz oscillation, B lagging A by 4 samples, on
// slow drifts that are partly shared, plus noise and a DC offset per channel;
// magnitudes of tens to hundreds. Spikes: about 20 Hz of 0/1 events in A,
// half of them echoed in B 4 samples later, plus B's own events.
inline TwoChannels GenerateChannels(const Workload& w, uint32_t seed = 1) {
  constexpr double Rate = 1000.0, Pi = 3.14159265358979323846;
  constexpr int Lag = 4;
  const int64_t n = w.Samples();
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  TwoChannels out{std::vector<float>(n), std::vector<float>(n)};

  if (w.spikes) {
    std::vector<int> spikeA(n);
    for (int64_t t = 0; t < n; ++t) spikeA[t] = unit(gen) < 20.0 / Rate;
    for (int64_t t = 0; t < n; ++t) {
      const bool echoed = t >= Lag && spikeA[t - Lag] && unit(gen) < 0.5;
      out.a[t] = static_cast<float>(spikeA[t]);
      out.b[t] = (echoed || unit(gen) < 10.0 / Rate) ? 1.0f : 0.0f;
    }
    return out;
  }

  // Slow drifts: a few sinusoids of 0.05 to 1 Hz with random phases.
  struct Slow { double amplitude, frequency, phase; };
  auto drift = [&](int count) {
    std::vector<Slow> parts(count);
    for (Slow& s : parts)
      s = {10.0 + 20.0 * unit(gen), 0.05 + 0.95 * unit(gen), 2 * Pi * unit(gen)};
    return parts;
  };
  const std::vector<Slow> shared = drift(3), ownA = drift(2), ownB = drift(2);
  auto value = [](const std::vector<Slow>& parts, double time) {
    double v = 0.0;
    for (const Slow& s : parts) v += s.amplitude * std::sin(2 * Pi * s.frequency * time + s.phase);
    return v;
  };
  const double phase = 2 * Pi * unit(gen);
  for (int64_t t = 0; t < n; ++t) {
    const double time = static_cast<double>(t) / Rate;
    const double lagged = static_cast<double>(t - Lag) / Rate;
    const double common = value(shared, time);
    out.a[t] = static_cast<float>(120.0 + 60.0 * std::sin(2 * Pi * 30.0 * time + phase) +
                                  common + value(ownA, time) + 15.0 * noise(gen));
    out.b[t] = static_cast<float>(-80.0 + 45.0 * std::sin(2 * Pi * 30.0 * lagged + phase) +
                                  0.7 * common + value(ownB, time) + 15.0 * noise(gen));
  }
  return out;
}
