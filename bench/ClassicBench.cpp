// Plain against lane-parallel classic correlogram, side by side in one run.
//
//   classic_bench [--runs N] [--workload NAME] [--mode M]
//                 [--precision single|double|both]
//
// Each run times the plain reference and the path SelectedSimdPath() picks
// (CORRELOGRAM_SIMD overrides it) on the same data, alternating, and checks
// that both give the same bits. Reports per workload the median and min-max
// of each and the ratio of the medians. With `both`, the single- and
// double-precision engines are timed in the same rounds, and the ratio of
// their fast paths is reported as the median and quartiles of the rounds'
// ratios, which a machine whose speed drifts between rounds disturbs less
// than a ratio of medians. The double-precision engine gets the workload's
// samples widened exactly. Exits 1 if any run differs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/base/SimdPath.h"
#include "bench/Timings.h"
#include "bench/Workloads.h"

namespace {

template <typename Engine, typename Count>
bool SameResults(const Engine& x, const Engine& y) {
  const size_t bins = static_cast<size_t>(x.BinCount());
  using Value = std::remove_pointer_t<decltype(x.GetCorrelogram())>;
  return std::memcmp(x.GetCorrelogram(), y.GetCorrelogram(), bins * sizeof(Value)) == 0 &&
         std::memcmp(x.GetPairCounts(), y.GetPairCounts(), bins * sizeof(Count)) == 0;
}

struct DoubleChannels {
  std::vector<double> a, b;
};

double TimeDoubleCompute(ClassicCorrelogramDouble& engine, const DoubleChannels& data,
                         int32_t mode) {
  const auto start = std::chrono::steady_clock::now();
  engine.Compute(data.a.data(), static_cast<int64_t>(data.a.size()), data.b.data(),
                 static_cast<int64_t>(data.b.size()), mode);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// One precision's plain and fast times on one workload.
struct Side {
  Timings plain, fast;
  int identicalRuns = 0;
};

void PrintSide(const Workload& w, const char* precision, const Side& side, int runs) {
  std::printf("%-8s %5d %5d %6d %-9s %-24s %-24s %7.1fx  %s (%d/%d runs)\n", w.name,
              w.window, w.trialLength, w.trials, precision, side.plain.Text(2).c_str(),
              side.fast.Text(3).c_str(), side.plain.Median() / side.fast.Median(),
              side.identicalRuns == runs ? "identical" : "DIFFERENT", side.identicalRuns,
              runs);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  int32_t mode = 3;
  std::string only, precision = "single";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--workload") only = argv[i + 1];
    else if (flag == "--mode") mode = std::atoi(argv[i + 1]);
    else if (flag == "--precision") precision = argv[i + 1];
  }
  if (precision != "single" && precision != "double" && precision != "both") {
    std::fprintf(stderr, "--precision takes single, double or both\n");
    return 2;
  }
  const bool single = precision != "double", wide = precision != "single";
  const SimdPath fastPath = SelectedSimdPath();
  std::printf("classic correlogram, mode %d, %d runs each, fast path %s, precision %s\n",
              mode, runs, SimdPathName(fastPath), precision.c_str());
  std::printf("%-8s %5s %5s %6s %-9s %-24s %-24s %8s  %s\n", "workload", "W", "T", "trials",
              "precision", "plain ms median [min-max]", "fast ms median [min-max]", "ratio",
              "bits");

  bool allIdentical = true;
  for (const Workload& w : Workloads) {
    if (!only.empty() && only != w.name) continue;
    const TwoChannels data = GenerateChannels(w);
    const DoubleChannels wideData{{data.a.begin(), data.a.end()},
                                  {data.b.begin(), data.b.end()}};
    int32_t refused[4] = {0, 0, 0, 0};
    ClassicCorrelogram plain(w.window, w.trialLength, refused[0], SimdPath::Plain);
    ClassicCorrelogram fast(w.window, w.trialLength, refused[1], fastPath);
    ClassicCorrelogramDouble plainDouble(w.window, w.trialLength, refused[2],
                                         SimdPath::Plain);
    ClassicCorrelogramDouble fastDouble(w.window, w.trialLength, refused[3], fastPath);
    if (refused[0] || refused[1] || refused[2] || refused[3]) {
      std::printf("%-8s refused\n", w.name);
      return 1;
    }
    Side singleSide, doubleSide;
    Timings ratios;  // double over single, fast paths, round by round
    for (int r = 0; r < runs; ++r) {
      if (single) {
        singleSide.plain.ms.push_back(TimeCompute(plain, data, mode));
        singleSide.fast.ms.push_back(TimeCompute(fast, data, mode));
        if (SameResults<ClassicCorrelogram, int32_t>(plain, fast)) ++singleSide.identicalRuns;
      }
      if (wide) {
        doubleSide.plain.ms.push_back(TimeDoubleCompute(plainDouble, wideData, mode));
        doubleSide.fast.ms.push_back(TimeDoubleCompute(fastDouble, wideData, mode));
        if (SameResults<ClassicCorrelogramDouble, int64_t>(plainDouble, fastDouble))
          ++doubleSide.identicalRuns;
      }
      if (single && wide) ratios.ms.push_back(doubleSide.fast.ms.back() / singleSide.fast.ms.back());
    }
    if (single) {
      PrintSide(w, "single", singleSide, runs);
      allIdentical = allIdentical && singleSide.identicalRuns == runs;
    }
    if (wide) {
      PrintSide(w, "double", doubleSide, runs);
      allIdentical = allIdentical && doubleSide.identicalRuns == runs;
    }
    if (single && wide) {
      std::vector<double> sorted = ratios.ms;
      std::sort(sorted.begin(), sorted.end());
      std::printf("%-8s double/single, fast paths: %.2f per round [quartiles %.2f-%.2f]\n",
                  w.name, ratios.Median(), sorted[sorted.size() / 4],
                  sorted[(3 * sorted.size()) / 4]);
    }
  }
  std::printf("%s\n", allIdentical ? "all results bit-identical to the plain reference"
                                   : "RESULTS DIFFER from the plain reference");
  return allIdentical ? 0 : 1;
}
