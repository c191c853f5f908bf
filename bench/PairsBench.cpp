// Many pairs on many threads against a loop of single-pair calls, in one run.
//
//   pairs_bench [--runs N] [--threads LIST] [--only scaled|fisher|classic|wide]
//               [--trials N] [--precision single|double|both]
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
//
// --precision (default single) chooses the arithmetic: single runs the
// single-precision engines on the float channels; double runs the
// double-precision ones (the loop of ClassicCorrelogramDouble and
// ScaledCorrelogramDouble, the runner with .precision Double) on the same
// samples widened exactly; both times the two in the same rounds, single
// then double in each, and reports for the loop and every thread count the
// double/single ratio as the median and quartiles of the rounds' ratios,
// which a machine whose speed drifts between rounds disturbs less than a
// ratio of medians.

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
#include "engines/base/Precision.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "runner/ClassicPairs.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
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
  // The channels widened exactly, for double precision; empty otherwise.
  std::vector<std::vector<double>> wideChannels;
  std::vector<const double*> wideRows;
  ChannelSamples View() const {
    ChannelSamples view{rows.data(), static_cast<int32_t>(rows.size()), samples};
    if (!wideRows.empty()) view.doubleChannels = wideRows.data();
    return view;
  }
  void Widen() {
    for (const auto& c : channels) wideChannels.emplace_back(c.begin(), c.end());
    for (const auto& c : wideChannels) wideRows.push_back(c.data());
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

// NaN where a double-precision engine has no value, as the runner writes it.
double Published(double value) { return std::isnan(value) ? Missing : value; }

// Row-major P x (2W+1): the correlogram rows (and for the scaled
// correlogram the sums and counts after them).
std::vector<double> LoopOfSingleCalls(const Task& t, const Recording& r,
                                      const std::vector<ChannelPair>& pairs,
                                      Precision precision) {
  const int32_t bins = 2 * t.W + 1;
  const size_t P = pairs.size();
  std::vector<double> out(P * bins * (t.classic ? 1 : 3));
  if (precision == Precision::Double) {
    for (size_t p = 0; p < P; ++p) {
      const double* a = r.wideRows[pairs[p].first];
      const double* b = r.wideRows[pairs[p].second];
      int32_t refused = 0;
      if (t.classic) {
        ClassicCorrelogramDouble engine(t.W, t.T, refused);
        engine.Compute(a, r.samples, b, r.samples, t.mode);
        for (int32_t k = 0; k < bins; ++k)
          out[p * bins + k] = Published(engine.GetCorrelogram()[k]);
      } else {
        ScaledCorrelogramDouble engine(t.S, t.W, t.T, refused);
        engine.Compute(a, r.samples, b, r.samples, t.mode);
        for (int32_t k = 0; k < bins; ++k) {
          out[p * bins + k] = Published(engine.GetCorrelogram()[k]);
          out[(P + p) * bins + k] = Published(engine.GetCoefficientSums()[k]);
          out[(2 * P + p) * bins + k] = static_cast<double>(engine.GetCoefficientCounts()[k]);
        }
      }
    }
    return out;
  }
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
                           const std::vector<ChannelPair>& pairs, int32_t threads,
                           Precision precision) {
  const int32_t bins = 2 * t.W + 1;
  const int64_t P = static_cast<int64_t>(pairs.size());
  std::vector<double> out(static_cast<size_t>(P * bins) * (t.classic ? 1 : 3));
  RunControl control;
  control.threads = threads;
  if (t.classic) {
    RunClassicPairs({t.W, t.T, t.mode, precision}, r.View(), pairs.data(), P,
                    RowMajorResult(out.data(), bins), Missing, control);
  } else {
    const ScaledPairsResults results{RowMajorResult(out.data(), bins),
                                     RowMajorResult(out.data() + P * bins, bins),
                                     RowMajorResult(out.data() + 2 * P * bins, bins),
                                     Missing};
    RunScaledPairs({t.S, t.W, t.T, t.mode == 1, precision}, r.View(), pairs.data(), P,
                   results, control);
  }
  return out;
}

// One configuration (the loop or the runner on some threads) in one
// precision: its times, its largest peak memory and whether every result
// had the loop's bits.
struct Measured {
  Timings times;
  double peakMiB = 0.0;
  bool same = true;
};

// Times `run` once, with the peak resident memory of that run.
void MeasureOnce(Measured& m, const std::function<void()>& run) {
  ResetPeakMemory();
  m.times.ms.push_back(Milliseconds(run));
  m.peakMiB = std::max(m.peakMiB, PeakMemoryMiB());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  int32_t trials = 200;
  std::string only, precisionName = "single";
  const int32_t cores = UsableCores();
  std::vector<int32_t> threadCounts = {1, 2, 4, 8, cores};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--only") only = argv[i + 1];
    else if (flag == "--trials") trials = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--precision") precisionName = argv[i + 1];
    else if (flag == "--threads") {
      threadCounts.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');)
        threadCounts.push_back(std::atoi(item.c_str()) > 0 ? std::atoi(item.c_str()) : cores);
    }
  }
  if (precisionName != "single" && precisionName != "double" && precisionName != "both") {
    std::fprintf(stderr, "--precision takes single, double or both\n");
    return 2;
  }
  std::vector<Precision> precisions;
  if (precisionName != "double") precisions.push_back(Precision::Single);
  if (precisionName != "single") precisions.push_back(Precision::Double);
  const bool both = precisions.size() == 2;
  const bool anyDouble = precisionName != "single";
  threadCounts.erase(std::remove_if(threadCounts.begin(), threadCounts.end(),
                                    [&](int32_t n) { return n > cores; }),
                     threadCounts.end());
  // All usable cores may be one of the counts before it (taskset -c 0-7).
  threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());

  Recording array = MakeArray(16, trials);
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
  if (anyDouble) {
    array.Widen();
    widePair.Widen();
  }
  const std::vector<ChannelPair> onePair = {{0, 1}};
  const Task tasks[] = {
      {"scaled", 25, 80, 1000, 0, false},
      {"fisher", 25, 80, 1000, 1, false},
      {"classic", 0, 80, 1000, 3, true},
      {"wide", wideWorkload.segmentSize, wideWorkload.window, wideWorkload.trialLength, 0, false},
  };
  std::printf("many pairs on %d usable cores (path %s), %d runs each, precision %s; times "
              "in ms, median [min-max]\n",
              cores, SimdPathName(SelectedSimdPath()), runs, precisionName.c_str());
  std::printf("signals: %zu channels x %d samples (%.1f MiB as single precision%s)\n",
              array.rows.size(), array.samples,
              array.rows.size() * array.samples * 4.0 / (1 << 20),
              anyDouble ? ", twice that again as double" : "");
  std::printf("%-8s %6s %-6s %-12s %-28s %9s %10s  %s\n", "task", "pairs", "prec", "run", "ms",
              "speedup", "peak MiB", "bits");
  bool allSame = true;
  for (const Task& t : tasks) {
    if (!only.empty() && only != t.name) continue;
    const bool wide = std::strcmp(t.name, "wide") == 0;
    const Recording& r = wide ? widePair : array;
    const std::vector<ChannelPair>& pairs = wide ? onePair : allPairs;
    // Index 0 is the loop of single-pair engines, then one per thread count;
    // within each, one per precision asked for.
    const size_t configs = threadCounts.size() + 1;
    std::vector<std::vector<Measured>> measured(configs,
                                                std::vector<Measured>(precisions.size()));
    std::vector<std::vector<double>> reference(precisions.size());
    for (size_t c = 0; c < configs; ++c)
      for (int i = 0; i < runs; ++i)
        for (size_t q = 0; q < precisions.size(); ++q) {
          Measured& m = measured[c][q];
          if (c == 0) {
            MeasureOnce(m, [&] { reference[q] = LoopOfSingleCalls(t, r, pairs, precisions[q]); });
            continue;
          }
          std::vector<double> out;
          MeasureOnce(m, [&] { out = Runner(t, r, pairs, threadCounts[c - 1], precisions[q]); });
          m.same = m.same && Same(out, reference[q]);
        }
    for (size_t c = 0; c < configs; ++c) {
      const std::string label =
          c == 0 ? std::string("single loop") : "threads " + std::to_string(threadCounts[c - 1]);
      for (size_t q = 0; q < precisions.size(); ++q) {
        const Measured& m = measured[c][q];
        const Measured& loop = measured[0][q];
        std::printf("%-8s %6zu %-6s %-12s %-28s %8.2fx %10.1f  %s\n", t.name, pairs.size(),
                    PrecisionName(precisions[q]), label.c_str(), m.times.Text(1).c_str(),
                    loop.times.Median() / m.times.Median(), m.peakMiB,
                    c == 0 ? "" : m.same ? "identical" : "DIFFERENT");
        if (c > 0) allSame = allSame && m.same;
      }
      if (both) {
        Timings ratios;
        for (int i = 0; i < runs; ++i)
          ratios.ms.push_back(measured[c][1].times.ms[i] / measured[c][0].times.ms[i]);
        std::vector<double> sorted = ratios.ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-8s %6zu %-6s %-12s double/single %.2f per round [quartiles %.2f-%.2f]\n",
                    t.name, pairs.size(), "", label.c_str(), ratios.Median(),
                    sorted[sorted.size() / 4], sorted[(3 * sorted.size()) / 4]);
      }
    }
  }
  std::printf("%s\n", allSame ? "every runner result bit-identical to the single-pair loop"
                              : "RESULTS DIFFER from the single-pair loop");
  return allSame ? 0 : 1;
}
