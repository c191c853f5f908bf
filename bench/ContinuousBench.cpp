// One long trial against trials of 1000 samples, on the same samples, in one
// run: the time per sample of the whole recording taken as one trial (a
// continuous recording) and cut into short trials.
//
//   continuous_bench [--runs N] [--lengths LIST] [--threads N]
//                    [--only velloric|ostrand] [--precision single|double]
//                    [--pairs 1|2|3]
//
// Workload `continuous` (Workloads.h): four channels of the seeded 1 kHz
// field potentials, 2e7 samples each, three pairs of them; S = 25, W = 80
// for Velloric (plain mode), W = 80 and mode 3 for Ostrand. For each length
// N of LIST (default 1000000,2000000,20000000) the first N samples of every
// channel are taken as one trial (T = N) and as trials of 1000, each way:
// - a single call: one engine on the first pair, as the Octave functions
//   make it (on the widest vector path; --precision double takes the
//   double-precision engine on the samples widened exactly);
// - the pairs: the runner on the three pairs (or the first --pairs of them),
//   on --threads threads (default every usable core).
// Every round times each way with both trial lengths one after another and
// reports the time per sample (per pair and sample for the pairs), and the
// median [quartiles] of the rounds' ratios of the one-trial time to the
// short-trial time. Each runner row is checked against the single call's
// bits of the same trial length on every round; exits 1 on any difference.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Timings.h"
#include "bench/Workloads.h"
#include "engines/base/NoValue.h"
#include "engines/base/Precision.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"
#include "runner/ScaledPairs.h"
#include "runner/UsableCores.h"

namespace {

constexpr double Missing = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t ShortTrial = 1000;

double Milliseconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

bool SameBits(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!(std::isnan(x[i]) && std::isnan(y[i])) && std::memcmp(&x[i], &y[i], sizeof x[i]) != 0)
      return false;
  return true;
}

struct Recording {
  std::vector<std::vector<float>> channels;
  std::vector<const float*> rows;
  // The channels widened exactly, for double precision; empty otherwise.
  std::vector<std::vector<double>> wideChannels;
  std::vector<const double*> wideRows;
};

double Published(double value) { return std::isnan(value) ? Missing : value; }

// The first pair's results of one single call: its rows one after another,
// as the runner writes them.
std::vector<double> SingleCall(bool velloric, const Recording& r, int32_t N, int32_t T,
                               Precision precision) {
  const Workload& w = ContinuousWorkload;
  const int32_t bins = 2 * w.window + 1;
  int32_t refused = 0;
  if (precision == Precision::Double) {
    const double* a = r.wideRows[0];
    const double* b = r.wideRows[1];
    if (!velloric) {
      ClassicCorrelogramDouble engine(w.window, T, refused);
      engine.Compute(a, N, b, N, 3);
      std::vector<double> out(bins);
      for (int32_t k = 0; k < bins; ++k) out[k] = Published(engine.GetCorrelogram()[k]);
      return out;
    }
    ScaledCorrelogramDouble engine(w.segmentSize, w.window, T, refused);
    engine.Compute(a, N, b, N, 0);
    std::vector<double> out(3 * static_cast<size_t>(bins));
    for (int32_t k = 0; k < bins; ++k) {
      out[k] = Published(engine.GetCorrelogram()[k]);
      out[bins + k] = Published(engine.GetCoefficientSums()[k]);
      out[2 * bins + k] = static_cast<double>(engine.GetCoefficientCounts()[k]);
    }
    return out;
  }
  if (!velloric) {
    ClassicCorrelogram engine(w.window, T, refused);
    engine.Compute(r.rows[0], N, r.rows[1], N, 3);
    std::vector<double> out(bins);
    for (int32_t k = 0; k < bins; ++k) out[k] = PublishedValue(engine.GetCorrelogram()[k], Missing);
    return out;
  }
  ScaledCorrelogram engine(w.segmentSize, w.window, T, refused);
  engine.Compute(r.rows[0], N, r.rows[1], N, 0);
  std::vector<double> out(3 * static_cast<size_t>(bins));
  for (int32_t k = 0; k < bins; ++k) {
    out[k] = PublishedValue(engine.GetCorrelogram()[k], Missing);
    out[bins + k] = PublishedValue(engine.GetCoefficientSums()[k], Missing);
    out[2 * bins + k] = engine.GetCoefficientCounts()[k];
  }
  return out;
}

// The runner on every pair; row-major, each kind of result after the other.
std::vector<double> Pairs(bool velloric, const Recording& r, int32_t N, int32_t T,
                          const std::vector<ChannelPair>& pairs, int32_t threads,
                          Precision precision) {
  const Workload& w = ContinuousWorkload;
  const int32_t bins = 2 * w.window + 1;
  const int64_t P = static_cast<int64_t>(pairs.size());
  ChannelSamples view{r.rows.data(), static_cast<int32_t>(r.rows.size()), N};
  if (precision == Precision::Double) view.doubleChannels = r.wideRows.data();
  RunControl control;
  control.threads = threads;
  std::vector<double> out(static_cast<size_t>(P * bins) * (velloric ? 3 : 1));
  if (!velloric) {
    RunClassicPairs({w.window, T, 3, precision}, view, pairs.data(), P,
                    RowMajorResult(out.data(), bins), Missing, control);
    return out;
  }
  const ScaledPairsResults results{RowMajorResult(out.data(), bins),
                                   RowMajorResult(out.data() + P * bins, bins),
                                   RowMajorResult(out.data() + 2 * P * bins, bins), Missing};
  RunScaledPairs({w.segmentSize, w.window, T, false, precision}, view, pairs.data(), P,
                 results, control);
  return out;
}

// The first pair's rows of the runner's result.
std::vector<double> FirstPair(const std::vector<double>& out, size_t pairs, int32_t bins,
                              bool velloric) {
  std::vector<double> first;
  for (size_t kind = 0; kind < (velloric ? 3u : 1u); ++kind)
    first.insert(first.end(), out.begin() + kind * pairs * bins,
                 out.begin() + kind * pairs * bins + bins);
  return first;
}

std::string Quartiles(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f [%.2f-%.2f]", median, v[n / 4], v[(3 * n) / 4]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  int32_t threads = UsableCores();
  std::string only, precisionName = "single";
  size_t pairCount = 3;
  std::vector<int32_t> lengths = {1000000, 2000000, ContinuousWorkload.trialLength};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--threads") threads = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--only") only = argv[i + 1];
    else if (flag == "--precision") precisionName = argv[i + 1];
    else if (flag == "--pairs")
      pairCount = static_cast<size_t>(std::clamp(std::atoi(argv[i + 1]), 1, 3));
    else if (flag == "--lengths") {
      lengths.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');) {
        const long n = std::atol(item.c_str());
        if (n >= ShortTrial && n <= ContinuousWorkload.trialLength)
          lengths.push_back(static_cast<int32_t>(n));
      }
    }
  }
  if (lengths.empty()) {
    std::fprintf(stderr, "--lengths takes lengths from %d to %d\n", ShortTrial,
                 ContinuousWorkload.trialLength);
    return 2;
  }
  if (precisionName != "single" && precisionName != "double") {
    std::fprintf(stderr, "--precision takes single or double\n");
    return 2;
  }
  const Precision precision =
      precisionName == "double" ? Precision::Double : Precision::Single;
  const Workload& w = ContinuousWorkload;
  Recording r;
  const int32_t longest = *std::max_element(lengths.begin(), lengths.end());
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    Workload part = w;
    part.trialLength = longest;
    TwoChannels data = GenerateChannels(part, seed);
    r.channels.push_back(std::move(data.a));
    r.channels.push_back(std::move(data.b));
  }
  for (const auto& c : r.channels) r.rows.push_back(c.data());
  if (precision == Precision::Double) {
    for (const auto& c : r.channels) r.wideChannels.emplace_back(c.begin(), c.end());
    for (const auto& c : r.wideChannels) r.wideRows.push_back(c.data());
  }
  std::vector<ChannelPair> pairs = {{0, 1}, {2, 3}, {0, 3}};
  pairs.resize(pairCount);
  const int32_t bins = 2 * w.window + 1;

  std::printf("workload %s: S = %d, W = %d; %zu channels, %zu pairs; %s precision, path %s; "
              "pairs on %d thread(s); %d rounds\n",
              w.name, w.segmentSize, w.window, r.rows.size(), pairs.size(),
              PrecisionName(precision), SimdPathName(SelectedSimdPath()), threads, runs);
  std::printf("%-9s %-7s %10s %-24s %-24s %s\n", "function", "call", "samples",
              "ns/sample, T = 1000", "ns/sample, one trial", "one trial / T = 1000");
  bool allSame = true;
  for (const bool velloric : {true, false}) {
    const char* name = velloric ? "Velloric" : "Ostrand";
    if (!only.empty() && only != (velloric ? "velloric" : "ostrand")) continue;
    for (const int32_t N : lengths) {
      for (const bool pairsCall : {false, true}) {
        Timings shortTimes, longTimes;
        std::vector<double> ratios;
        for (int i = 0; i < runs; ++i) {
          double times[2];
          for (int way = 0; way < 2; ++way) {
            const int32_t T = way == 0 ? ShortTrial : N;
            std::vector<double> out;
            if (pairsCall) {
              times[way] = Milliseconds([&] { out = Pairs(velloric, r, N, T, pairs, threads, precision); });
              const std::vector<double> single = SingleCall(velloric, r, N, T, precision);
              allSame = allSame && SameBits(FirstPair(out, pairs.size(), bins, velloric), single);
            } else {
              times[way] = Milliseconds([&] { out = SingleCall(velloric, r, N, T, precision); });
            }
          }
          const double perSample = 1e6 / (static_cast<double>(N) * (pairsCall ? pairs.size() : 1));
          shortTimes.ms.push_back(times[0] * perSample);
          longTimes.ms.push_back(times[1] * perSample);
          ratios.push_back(times[1] / times[0]);
        }
        std::printf("%-9s %-7s %10d %-24s %-24s %s\n", name, pairsCall ? "pairs" : "single", N,
                    shortTimes.Text(2).c_str(), longTimes.Text(2).c_str(),
                    Quartiles(ratios).c_str());
        std::fflush(stdout);
      }
    }
  }
  std::printf("%s\n", allSame ? "every runner row bit-identical to the single call"
                              : "RUNNER ROWS DIFFER from the single call");
  return allSame ? 0 : 1;
}
