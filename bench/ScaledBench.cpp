// Plain against vectorized scaled correlogram, side by side in one run.
//
//   scaled_bench [--runs N] [--workload NAME] [--path NAME] [--fisher F]
//
// Each run times the plain reference and every vectorized path this CPU has
// (or only --path NAME) on the same data, one after another, and checks that
// each gives the plain reference's bits in all three result rows. Reports per
// workload and path the median and min-max over the runs and the ratio of the
// medians. Exits 1 if any run differs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ScaledCorrelogram.h"
#include "SimdPath.h"
#include "Timings.h"
#include "Workloads.h"

namespace {

bool SameResults(const ScaledCorrelogram& x, const ScaledCorrelogram& y) {
  const size_t bins = static_cast<size_t>(x.BinCount());
  return std::memcmp(x.GetCorrelogram(), y.GetCorrelogram(), bins * sizeof(float)) == 0 &&
         std::memcmp(x.GetCoefficientSums(), y.GetCoefficientSums(),
                     bins * sizeof(float)) == 0 &&
         std::memcmp(x.GetCoefficientCounts(), y.GetCoefficientCounts(),
                     bins * sizeof(int32_t)) == 0;
}

struct Contender {
  SimdPath path;
  std::unique_ptr<ScaledCorrelogram> engine;
  Timings times;
  int identicalRuns = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int32_t fisherFlag = 0;
  std::string onlyWorkload, onlyPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--workload") onlyWorkload = argv[i + 1];
    else if (flag == "--path") onlyPath = argv[i + 1];
    else if (flag == "--fisher") fisherFlag = std::atoi(argv[i + 1]);
  }
  std::vector<SimdPath> paths;
  for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512})
    if (SimdPathSupported(p) && (onlyPath.empty() || onlyPath == SimdPathName(p)))
      paths.push_back(p);
  if (paths.empty()) {
    std::printf("no vectorized path to compare (--path %s)\n", onlyPath.c_str());
    return 1;
  }

  std::printf("scaled correlogram, %s mode, %d runs each, best path here: %s\n",
              fisherFlag == 1 ? "Fisher" : "plain", runs, SimdPathName(BestSimdPath()));
  std::printf("%-8s %4s %4s %5s %6s  %-26s %-7s %-24s %8s  %s\n", "workload", "S", "W", "T",
              "trials", "plain ms median [min-max]", "path", "fast ms median [min-max]",
              "ratio", "bits");

  bool allIdentical = true;
  for (const Workload& w : Workloads) {
    if (!onlyWorkload.empty() && onlyWorkload != w.name) continue;
    const TwoChannels data = GenerateChannels(w);
    int32_t refused = 0;
    ScaledCorrelogram plain(w.segmentSize, w.window, w.trialLength, refused,
                            SimdPath::Plain);
    std::vector<Contender> fast;
    for (SimdPath p : paths) {
      int32_t fastRefused = 0;
      Contender c;
      c.path = p;
      c.engine = std::make_unique<ScaledCorrelogram>(w.segmentSize, w.window,
                                                     w.trialLength, fastRefused, p);
      fast.push_back(std::move(c));
      refused |= fastRefused;
    }
    if (refused != 0) {
      std::printf("%-8s refused\n", w.name);
      return 1;
    }
    Timings plainTimes;
    for (int r = 0; r < runs; ++r) {
      plainTimes.ms.push_back(TimeCompute(plain, data, fisherFlag));
      for (Contender& c : fast) {
        c.times.ms.push_back(TimeCompute(*c.engine, data, fisherFlag));
        if (SameResults(plain, *c.engine)) ++c.identicalRuns;
      }
    }
    for (const Contender& c : fast) {
      const bool identical = c.identicalRuns == runs;
      allIdentical = allIdentical && identical;
      std::printf("%-8s %4d %4d %5d %6d  %-26s %-7s %-24s %7.1fx  %s (%d/%d runs)\n", w.name,
                  w.segmentSize, w.window, w.trialLength, w.trials, plainTimes.Text().c_str(),
                  SimdPathName(c.path), c.times.Text().c_str(),
                  plainTimes.Median() / c.times.Median(),
                  identical ? "identical" : "DIFFERENT", c.identicalRuns, runs);
    }
  }
  std::printf("%s\n", allIdentical ? "all results bit-identical to the plain reference"
                                   : "RESULTS DIFFER from the plain reference");
  return allIdentical ? 0 : 1;
}
