// Plain against lane-parallel classic correlogram, side by side in one run.
//
//   classic_bench [--runs N] [--workload NAME] [--mode M]
//
// Each run times the plain reference and the path SelectedSimdPath() picks
// (CORRELOGRAM_SIMD overrides it) on the same data, alternating, and checks
// that both give the same bits. Reports per workload the median and min-max
// of each and the ratio of the medians. Exits 1 if any run differs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/base/SimdPath.h"
#include "bench/Timings.h"
#include "bench/Workloads.h"

namespace {

bool SameResults(const ClassicCorrelogram& x, const ClassicCorrelogram& y) {
  const size_t bins = static_cast<size_t>(x.BinCount());
  return std::memcmp(x.GetCorrelogram(), y.GetCorrelogram(), bins * sizeof(float)) == 0 &&
         std::memcmp(x.GetPairCounts(), y.GetPairCounts(), bins * sizeof(int32_t)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  int32_t mode = 3;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--workload") only = argv[i + 1];
    else if (flag == "--mode") mode = std::atoi(argv[i + 1]);
  }
  const SimdPath fastPath = SelectedSimdPath();
  std::printf("classic correlogram, mode %d, %d runs each, fast path %s\n", mode, runs,
              SimdPathName(fastPath));
  std::printf("%-8s %5s %5s %6s  %-24s %-24s %8s  %s\n", "workload", "W", "T", "trials",
              "plain ms median [min-max]", "fast ms median [min-max]", "ratio", "bits");

  bool allIdentical = true;
  for (const Workload& w : Workloads) {
    if (!only.empty() && only != w.name) continue;
    const TwoChannels data = GenerateChannels(w);
    int32_t refusedPlain = 0, refusedFast = 0;
    ClassicCorrelogram plain(w.window, w.trialLength, refusedPlain, SimdPath::Plain);
    ClassicCorrelogram fast(w.window, w.trialLength, refusedFast, fastPath);
    if (refusedPlain != 0 || refusedFast != 0) {
      std::printf("%-8s refused\n", w.name);
      return 1;
    }
    Timings plainTimes, fastTimes;
    int identicalRuns = 0;
    for (int r = 0; r < runs; ++r) {
      plainTimes.ms.push_back(TimeCompute(plain, data, mode));
      fastTimes.ms.push_back(TimeCompute(fast, data, mode));
      if (SameResults(plain, fast)) ++identicalRuns;
    }
    const bool identical = identicalRuns == runs;
    allIdentical = allIdentical && identical;
    std::printf("%-8s %5d %5d %6d  %-24s %-24s %7.1fx  %s (%d/%d runs)\n", w.name, w.window,
                w.trialLength, w.trials, plainTimes.Text(2).c_str(), fastTimes.Text(3).c_str(),
                plainTimes.Median() / fastTimes.Median(),
                identical ? "identical" : "DIFFERENT", identicalRuns, runs);
  }
  std::printf("%s\n", allIdentical ? "all results bit-identical to the plain reference"
                                   : "RESULTS DIFFER from the plain reference");
  return allIdentical ? 0 : 1;
}
