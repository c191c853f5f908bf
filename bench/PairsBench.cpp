// Many pairs on many threads against a loop of single-pair calls, in one run.
//
//   pairs_bench [--runs N] [--threads LIST] [--only scaled|fisher|classic|wide]
//               [--trials N]
//
// Workload `array`: 32 channels of 200 trials of 1000 samples of the seeded
// 1 kHz field potentials of Workloads.h, all 496 pairs: the scaled
// correlogram (S = 25, W = 80) in plain and Fisher mode, the classic one
// (W = 80, mode 3). Then one pair of the `wide` workload (S = 100, W = 500,
// T = 2000, 1000 trials) spread over the threads. For each: the loop of
// single-pair engines (constructed and computed per pair, as a host loop of
// single calls does), and the runner on 1, 2, 4, 8 and all usable cores.
// Every runner result is checked against the loop's bits; the peak resident
// memory of each configuration is read from the kernel. Exits 1 on any
// difference.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "runner/ChannelPairs.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "runner/ClassicPairs.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledPairs.h"
#include "bench/Timings.h"
#include "runner/UsableCores.h"
#include "bench/Workloads.h"

namespace {

constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

struct Recording {
  int32_t samples = 0;
  std::vector<std::vector<float>> channels;
  std::vector<const float*> rows;
  ChannelSamples View() const {
    return {rows.data(), static_cast<int32_t>(rows.size()), samples};
  }
};

// 2 * pairsOfChannels channels; each seed gives a pair of related channels.
Recording MakeArray(int32_t pairsOfChannels, int32_t trials) {
  const Workload w{"array", 25, 80, 1000, trials, false};
  Recording r;
  r.samples = static_cast<int32_t>(w.Samples());
  for (int32_t s = 0; s < pairsOfChannels; ++s) {
    TwoChannels data = GenerateChannels(w, static_cast<uint32_t>(s + 1));
    r.channels.push_back(std::move(data.a));
    r.channels.push_back(std::move(data.b));
  }
  for (const auto& c : r.channels) r.rows.push_back(c.data());
  return r;
}

// Peak resident memory since the last ResetPeakMemory(), in MiB.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1.0;
}

bool Same(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!(std::isnan(x[i]) && std::isnan(y[i])) && std::memcmp(&x[i], &y[i], sizeof x[i]) != 0)
      return false;
  return true;
}

double Milliseconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Task {
  const char* name;
  int32_t S, W, T, mode;  // mode: Fisher flag, or the classic normalization
  bool classic;
};

// Row-major P x (2W+1): the correlogram rows (and for the scaled
// correlogram the sums and counts after them).
std::vector<double> LoopOfSingleCalls(const Task& t, const Recording& r,
                                      const std::vector<ChannelPair>& pairs) {
  const int32_t bins = 2 * t.W + 1;
  const size_t P = pairs.size();
  std::vector<double> out(P * bins * (t.classic ? 1 : 3));
  for (size_t p = 0; p < P; ++p) {
    const float* a = r.rows[pairs[p].first];
    const float* b = r.rows[pairs[p].second];
    int32_t refused = 0;
    if (t.classic) {
      ClassicCorrelogram engine(t.W, t.T, refused);
      engine.Compute(a, r.samples, b, r.samples, t.mode);
      for (int32_t k = 0; k < bins; ++k)
        out[p * bins + k] = PublishedValue(engine.GetCorrelogram()[k], Missing);
    } else {
      ScaledCorrelogram engine(t.S, t.W, t.T, refused);
      engine.Compute(a, r.samples, b, r.samples, t.mode);
      for (int32_t k = 0; k < bins; ++k) {
        out[p * bins + k] = PublishedValue(engine.GetCorrelogram()[k], Missing);
        out[(P + p) * bins + k] = PublishedValue(engine.GetCoefficientSums()[k], Missing);
        out[(2 * P + p) * bins + k] = engine.GetCoefficientCounts()[k];
      }
    }
  }
  return out;
}

std::vector<double> Runner(const Task& t, const Recording& r,
                           const std::vector<ChannelPair>& pairs, int32_t threads) {
  const int32_t bins = 2 * t.W + 1;
  const int64_t P = static_cast<int64_t>(pairs.size());
  std::vector<double> out(static_cast<size_t>(P * bins) * (t.classic ? 1 : 3));
  RunControl control;
  control.threads = threads;
  if (t.classic) {
    RunClassicPairs({t.W, t.T, t.mode}, r.View(), pairs.data(), P,
                    RowMajorResult(out.data(), bins), Missing, control);
  } else {
    const ScaledPairsResults results{RowMajorResult(out.data(), bins),
                                     RowMajorResult(out.data() + P * bins, bins),
                                     RowMajorResult(out.data() + 2 * P * bins, bins),
                                     Missing};
    RunScaledPairs({t.S, t.W, t.T, t.mode == 1}, r.View(), pairs.data(), P, results, control);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  int32_t trials = 200;
  std::string only;
  const int32_t cores = UsableCores();
  std::vector<int32_t> threadCounts = {1, 2, 4, 8, cores};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--only") only = argv[i + 1];
    else if (flag == "--trials") trials = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--threads") {
      threadCounts.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');)
        threadCounts.push_back(std::atoi(item.c_str()) > 0 ? std::atoi(item.c_str()) : cores);
    }
  }
  threadCounts.erase(std::remove_if(threadCounts.begin(), threadCounts.end(),
                                    [&](int32_t n) { return n > cores; }),
                     threadCounts.end());

  const Recording array = MakeArray(16, trials);
  const std::vector<ChannelPair> allPairs = AllChannelPairs(32);
  // The `wide` workload of the single-pair benchmarks: long enough that
  // starting the threads is a small part of it.
  const Workload& wideWorkload = Workloads[2];
  Recording widePair;
  {
    TwoChannels data = GenerateChannels(wideWorkload);
    widePair.samples = static_cast<int32_t>(wideWorkload.Samples());
    widePair.channels = {std::move(data.a), std::move(data.b)};
    for (const auto& c : widePair.channels) widePair.rows.push_back(c.data());
  }
  const std::vector<ChannelPair> onePair = {{0, 1}};
  const Task tasks[] = {
      {"scaled", 25, 80, 1000, 0, false},
      {"fisher", 25, 80, 1000, 1, false},
      {"classic", 0, 80, 1000, 3, true},
      {"wide", wideWorkload.segmentSize, wideWorkload.window, wideWorkload.trialLength, 0, false},
  };
  std::printf("many pairs on %d usable cores (path %s), %d runs each; times in ms, "
              "median [min-max]\n",
              cores, SimdPathName(SelectedSimdPath()), runs);
  std::printf("signals: %zu channels x %d samples (%.1f MiB as single precision)\n",
              array.rows.size(), array.samples,
              array.rows.size() * array.samples * 4.0 / (1 << 20));
  std::printf("%-8s %6s %-12s %-28s %9s %10s  %s\n", "task", "pairs", "run", "ms", "speedup",
              "peak MiB", "bits");
  bool allSame = true;
  for (const Task& t : tasks) {
    if (!only.empty() && only != t.name) continue;
    const bool wide = std::strcmp(t.name, "wide") == 0;
    const Recording& r = wide ? widePair : array;
    const std::vector<ChannelPair>& pairs = wide ? onePair : allPairs;
    std::vector<double> reference;
    Timings loop;
    ResetPeakMemory();
    for (int i = 0; i < runs; ++i)
      loop.ms.push_back(Milliseconds([&] { reference = LoopOfSingleCalls(t, r, pairs); }));
    std::printf("%-8s %6zu %-12s %-28s %8.2fx %10.1f\n", t.name, pairs.size(), "single loop",
                loop.Text(1).c_str(), 1.0, PeakMemoryMiB());
    for (int32_t threads : threadCounts) {
      Timings times;
      bool same = true;
      ResetPeakMemory();
      for (int i = 0; i < runs; ++i) {
        std::vector<double> out;
        times.ms.push_back(Milliseconds([&] { out = Runner(t, r, pairs, threads); }));
        same = same && Same(out, reference);
      }
      allSame = allSame && same;
      const std::string label = "threads " + std::to_string(threads);
      std::printf("%-8s %6zu %-12s %-28s %8.2fx %10.1f  %s\n", t.name, pairs.size(),
                  label.c_str(), times.Text(1).c_str(), loop.Median() / times.Median(),
                  PeakMemoryMiB(), same ? "identical" : "DIFFERENT");
    }
  }
  std::printf("%s\n", allSame ? "every runner result bit-identical to the single-pair loop"
                              : "RESULTS DIFFER from the single-pair loop");
  return allSame ? 0 : 1;
}
