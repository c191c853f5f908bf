#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Workloads.h"

// Wall-clock times of repeated runs, in milliseconds.
struct Timings {
  std::vector<double> ms;
  double Median() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
  }
  double Min() const { return *std::min_element(ms.begin(), ms.end()); }
  double Max() const { return *std::max_element(ms.begin(), ms.end()); }
  // "median [min-max]" with the given number of decimals.
  std::string Text(int decimals = 2) const {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, Median(),
                  decimals, Min(), decimals, Max());
    return text;
  }
};

// Times one Compute of either engine on a workload's two channels.
template <typename Engine>
double TimeCompute(Engine& engine, const TwoChannels& data, int32_t flag) {
  const auto start = std::chrono::steady_clock::now();
  engine.Compute(data.a.data(), static_cast<int32_t>(data.a.size()),
                 data.b.data(), static_cast<int32_t>(data.b.size()), flag);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}
