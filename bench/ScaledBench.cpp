// Plain against vectorized scaled correlogram, side by side in one run.
//
//   scaled_bench [--runs N] [--workload NAME] [--path NAME] [--fisher F|both]
//
// Each run times the plain reference and every vectorized path this CPU has
// (or only --path NAME) on the same data, one after another, and checks that
// each gives the plain reference's bits in all three result rows. Reports per
// workload and path the median and min-max over the runs and the ratio of the
// medians. Exits 1 if any run differs.
//
// With --fisher both, each run times every vectorized path in plain mode and
// then in Fisher mode, and reports per path the ratio of the medians, Fisher
// mode to plain mode; the plain reference runs once per mode, for the check.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/base/SimdPath.h"
#include "bench/Timings.h"
#include "bench/Workloads.h"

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

// --fisher both: every path in both modes, alternating within each run.
int CompareModes(const std::vector<SimdPath>& paths, int runs,
                 const std::string& onlyWorkload) {
  std::printf("scaled correlogram, plain and Fisher mode, %d runs each, best path here: %s\n",
              runs, SimdPathName(BestSimdPath()));
  std::printf("%-8s %4s %4s %5s %6s  %-7s %-30s %-31s %8s  %s\n", "workload", "S", "W", "T",
              "trials", "path", "plain mode ms median [min-max]",
              "Fisher mode ms median [min-max]", "Fisher/plain", "bits");
  bool allIdentical = true;
  for (const Workload& w : Workloads) {
    if (!onlyWorkload.empty() && onlyWorkload != w.name) continue;
    const TwoChannels data = GenerateChannels(w);
    int32_t refused = 0;
    std::unique_ptr<ScaledCorrelogram> reference[2];
    for (int32_t mode : {0, 1}) {
      int32_t r = 0;
      reference[mode] = std::make_unique<ScaledCorrelogram>(w.segmentSize, w.window,
                                                            w.trialLength, r, SimdPath::Plain);
      refused |= r;
      if (r == 0) TimeCompute(*reference[mode], data, mode);
    }
    std::vector<Contender> fast[2];
    for (int32_t mode : {0, 1})
      for (SimdPath p : paths) {
        int32_t r = 0;
        Contender c;
        c.path = p;
        c.engine = std::make_unique<ScaledCorrelogram>(w.segmentSize, w.window,
                                                       w.trialLength, r, p);
        refused |= r;
        fast[mode].push_back(std::move(c));
      }
    if (refused != 0) {
      std::printf("%-8s refused\n", w.name);
      return 1;
    }
    for (int r = 0; r < runs; ++r)
      for (size_t k = 0; k < paths.size(); ++k)
        for (int32_t mode : {0, 1}) {
          Contender& c = fast[mode][k];
          c.times.ms.push_back(TimeCompute(*c.engine, data, mode));
          if (SameResults(*reference[mode], *c.engine)) ++c.identicalRuns;
        }
    for (size_t k = 0; k < paths.size(); ++k) {
      const Contender& plainMode = fast[0][k];
      const Contender& fisherMode = fast[1][k];
      const bool identical = plainMode.identicalRuns == runs && fisherMode.identicalRuns == runs;
      allIdentical = allIdentical && identical;
      std::printf("%-8s %4d %4d %5d %6d  %-7s %-30s %-31s %7.2fx  %s (%d+%d/%d runs)\n",
                  w.name, w.segmentSize, w.window, w.trialLength, w.trials,
                  SimdPathName(paths[k]), plainMode.times.Text().c_str(),
                  fisherMode.times.Text().c_str(),
                  fisherMode.times.Median() / plainMode.times.Median(),
                  identical ? "identical" : "DIFFERENT", plainMode.identicalRuns,
                  fisherMode.identicalRuns, runs);
    }
  }
  std::printf("%s\n", allIdentical ? "all results bit-identical to the plain reference"
                                   : "RESULTS DIFFER from the plain reference");
  return allIdentical ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int32_t fisherFlag = 0;
  bool bothModes = false;
  std::string onlyWorkload, onlyPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--workload") onlyWorkload = argv[i + 1];
    else if (flag == "--path") onlyPath = argv[i + 1];
    else if (flag == "--fisher") {
      bothModes = std::string(argv[i + 1]) == "both";
      fisherFlag = std::atoi(argv[i + 1]);
    }
  }
  std::vector<SimdPath> paths;
  for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512})
    if (SimdPathSupported(p) && (onlyPath.empty() || onlyPath == SimdPathName(p)))
      paths.push_back(p);
  if (paths.empty()) {
    std::printf("no vectorized path to compare (--path %s)\n", onlyPath.c_str());
    return 1;
  }

  if (bothModes) return CompareModes(paths, runs, onlyWorkload);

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
