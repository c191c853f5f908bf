// Plain against vectorized scaled correlogram, side by side in one run.
//
//   scaled_bench [--runs N] [--workload NAME] [--path NAME] [--fisher F|both]
//                [--precision single|double|both]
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

#include <chrono>

#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "engines/base/SimdPath.h"
#include "bench/Timings.h"
#include "bench/Workloads.h"

namespace {

// Either engine: all three rows, bit for bit.
template <class Engine>
bool SameResults(const Engine& x, const Engine& y) {
  // The bin count comes from x alone, so both engines must have been built with the same segment
  // size, window and trial length. Comparing bytes is stricter than == on zeros and looser on NaN:
  // 0.0 against -0.0 counts as different, while two NaNs with the same bits count as equal. The
  // element size is taken from each getter's pointer, so the one template serves float and double
  // rows.
  const size_t bins = static_cast<size_t>(x.BinCount());
  return std::memcmp(x.GetCorrelogram(), y.GetCorrelogram(),
                     bins * sizeof(*x.GetCorrelogram())) == 0 &&
         std::memcmp(x.GetCoefficientSums(), y.GetCoefficientSums(),
                     bins * sizeof(*x.GetCoefficientSums())) == 0 &&
         std::memcmp(x.GetCoefficientCounts(), y.GetCoefficientCounts(),
                     bins * sizeof(*x.GetCoefficientCounts())) == 0;
}

// A workload's channels widened to double, for the double-precision engine.
struct WideChannels {
  std::vector<double> a, b;
};
// Every float has an exact double equivalent, so the widening rounds nothing and both engines work
// on the same numbers.
WideChannels Widened(const TwoChannels& data) {
  // The inner braces pick the vector's iterator-range constructor, because iterators do not
  // convert to double; each sample is converted as it is copied.
  return {{data.a.begin(), data.a.end()}, {data.b.begin(), data.b.end()}};
}

// Counterpart of the TimeCompute template in Timings.h, which takes TwoChannels and passes 32-bit
// sample counts; this one passes 64-bit counts. The type of the data argument decides which of the
// two a call reaches.
double TimeCompute(ScaledCorrelogramDouble& engine, const WideChannels& data, int32_t flag) {
  const auto start = std::chrono::steady_clock::now();
  engine.Compute(data.a.data(), static_cast<int64_t>(data.a.size()), data.b.data(),
                 static_cast<int64_t>(data.b.size()), flag);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// One engine on one path with what its runs have gathered. The unique_ptr makes it move-only, so
// callers build it in place or move it into their vectors.
template <class Engine = ScaledCorrelogram>
struct Contender {
  // Has no initializer, so whoever creates a Contender must set it before it is read for the
  // report.
  SimdPath path;
  std::unique_ptr<Engine> engine;
  Timings times;
  // Goes up by one for each run whose rows match the reference; a path passes only if this ends
  // equal to the number of runs.
  int identicalRuns = 0;
};

// The data an engine runs on: the workload's floats, or them widened.
const TwoChannels& DataFor(const ScaledCorrelogram*, const TwoChannels& narrow,
                           const WideChannels&) {
  // The pointer parameter only selects the overload and is never dereferenced, so callers pass a
  // typed null. The result refers to the caller's own object, which must outlive its use.
  return narrow;
}
const WideChannels& DataFor(const ScaledCorrelogramDouble*, const TwoChannels&,
                            const WideChannels& wide) {
  return wide;
}

// --precision both: the two engines on each path, alternating within each
// run, in the modes asked for.
int ComparePrecisions(const std::vector<SimdPath>& paths, int runs,
                      const std::string& onlyWorkload, const std::vector<int32_t>& modes) {
  std::printf("scaled correlogram, double against single precision, %d runs each, best path "
              "here: %s\n",
              runs, SimdPathName(BestSimdPath()));
  std::printf("%-8s %4s %4s %5s %6s  %-7s %-6s %-26s %-26s %8s  %s\n", "workload", "S", "W",
              "T", "trials", "path", "mode", "single ms median [min-max]",
              "double ms median [min-max]", "double/single", "double bits");
  bool allIdentical = true;
  for (const Workload& w : Workloads) {
    if (!onlyWorkload.empty() && onlyWorkload != w.name) continue;
    // Generated once per workload from the default seed and shared by all modes, paths and runs
    // below, so differences in time or bits do not come from the input.
    const TwoChannels narrow = GenerateChannels(w);
    const WideChannels wide = Widened(narrow);
    for (int32_t mode : modes) {
      int32_t refused = 0;
      // A new reference for each mode, because its rows must hold that mode's result while the
      // runs are compared with it.
      ScaledCorrelogramDouble reference(w.segmentSize, w.window, w.trialLength, refused,
                                        SimdPath::Plain);
      if (refused != 0) {
        std::printf("%-8s refused\n", w.name);
        return 1;
      }
      // Called for the rows it leaves in the engine; the returned time is dropped, since the plain
      // path is not part of this table. It has to come before the first SameResults.
      TimeCompute(reference, wide, mode);
      std::vector<Contender<ScaledCorrelogram>> single;
      std::vector<Contender<ScaledCorrelogramDouble>> dual;
      // Fills both vectors in the order of paths, so index k means the same path in paths, single
      // and dual from here on.
      for (SimdPath p : paths) {
        int32_t r1 = 0, r2 = 0;
        single.emplace_back();
        single.back().path = p;
        single.back().engine =
            std::make_unique<ScaledCorrelogram>(w.segmentSize, w.window, w.trialLength, r1, p);
        dual.emplace_back();
        dual.back().path = p;
        dual.back().engine = std::make_unique<ScaledCorrelogramDouble>(
            w.segmentSize, w.window, w.trialLength, r2, p);
        if ((r1 | r2) != 0) {
          std::printf("%-8s refused\n", w.name);
          return 1;
        }
      }
      // Runs are the outer loop, so a slow spell of the machine is spread over the paths and both
      // precisions instead of falling on one of them.
      for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < paths.size(); ++k) {
          single[k].times.ms.push_back(TimeCompute(*single[k].engine, narrow, mode));
          dual[k].times.ms.push_back(TimeCompute(*dual[k].engine, wide, mode));
          // Only the double engine is checked here: single-precision rows have another element
          // type and other rounding, so they cannot match this reference bit for bit. The
          // comparison lies outside the timed span.
          if (SameResults(reference, *dual[k].engine)) ++dual[k].identicalRuns;
        }
      for (size_t k = 0; k < paths.size(); ++k) {
        const bool identical = dual[k].identicalRuns == runs;
        allIdentical = allIdentical && identical;
        // The ratio is double over single: medians of 6 ms and 3 ms print as 2.00x, meaning double
        // precision takes twice as long.
        std::printf("%-8s %4d %4d %5d %6d  %-7s %-6s %-26s %-26s %7.2fx  %s (%d/%d runs)\n",
                    w.name, w.segmentSize, w.window, w.trialLength, w.trials,
                    SimdPathName(paths[k]), mode == 1 ? "Fisher" : "plain",
                    single[k].times.Text().c_str(), dual[k].times.Text().c_str(),
                    dual[k].times.Median() / single[k].times.Median(),
                    identical ? "identical" : "DIFFERENT", dual[k].identicalRuns, runs);
      }
    }
  }
  std::printf("%s\n", allIdentical ? "all double results bit-identical to the double plain reference"
                                   : "DOUBLE RESULTS DIFFER from the double plain reference");
  return allIdentical ? 0 : 1;
}

// A name for the engine's arithmetic in the headings.
const char* PrecisionOf(const ScaledCorrelogram*) { return "single"; }
const char* PrecisionOf(const ScaledCorrelogramDouble*) { return "double"; }

// --fisher both: every path in both modes, alternating within each run.
template <class Engine>
int CompareModes(const std::vector<SimdPath>& paths, int runs,
                 const std::string& onlyWorkload) {
  std::printf("scaled correlogram, %s precision, plain and Fisher mode, %d runs each, best "
              "path here: %s\n",
              PrecisionOf(static_cast<Engine*>(nullptr)), runs, SimdPathName(BestSimdPath()));
  std::printf("%-8s %4s %4s %5s %6s  %-7s %-30s %-31s %8s  %s\n", "workload", "S", "W", "T",
              "trials", "path", "plain mode ms median [min-max]",
              "Fisher mode ms median [min-max]", "Fisher/plain", "bits");
  bool allIdentical = true;
  for (const Workload& w : Workloads) {
    if (!onlyWorkload.empty() && onlyWorkload != w.name) continue;
    const TwoChannels narrow = GenerateChannels(w);
    const WideChannels wide = Widened(narrow);
    // Binds to narrow or wide without a copy, and its type then selects the matching TimeCompute
    // overload.
    const auto& data = DataFor(static_cast<Engine*>(nullptr), narrow, wide);
    int32_t refused = 0;
    // Indexed by mode: the values 0 and 1 serve both as array index and as the flag given to
    // Compute.
    std::unique_ptr<Engine> reference[2];
    for (int32_t mode : {0, 1}) {
      int32_t r = 0;
      reference[mode] = std::make_unique<Engine>(w.segmentSize, w.window, w.trialLength, r,
                                                 SimdPath::Plain);
      refused |= r;
      // An engine that refused its parameters is not run. The refusal is kept in the combined flag
      // and reported once all engines are built, before any timing.
      if (r == 0) TimeCompute(*reference[mode], data, mode);
    }
    std::vector<Contender<Engine>> fast[2];
    for (int32_t mode : {0, 1})
      for (SimdPath p : paths) {
        int32_t r = 0;
        Contender<Engine> c;
        c.path = p;
        c.engine = std::make_unique<Engine>(w.segmentSize, w.window, w.trialLength, r, p);
        refused |= r;
        fast[mode].push_back(std::move(c));
      }
    if (refused != 0) {
      std::printf("%-8s refused\n", w.name);
      return 1;
    }
    // The mode is the innermost loop, so a path's plain and Fisher runs follow each other directly
    // and their ratio suffers least from drift in machine speed.
    for (int r = 0; r < runs; ++r)
      for (size_t k = 0; k < paths.size(); ++k)
        for (int32_t mode : {0, 1}) {
          Contender<Engine>& c = fast[mode][k];
          c.times.ms.push_back(TimeCompute(*c.engine, data, mode));
          // Each mode is checked against the reference of the same mode.
          if (SameResults(*reference[mode], *c.engine)) ++c.identicalRuns;
        }
    for (size_t k = 0; k < paths.size(); ++k) {
      const Contender<Engine>& plainMode = fast[0][k];
      const Contender<Engine>& fisherMode = fast[1][k];
      const bool identical = plainMode.identicalRuns == runs && fisherMode.identicalRuns == runs;
      allIdentical = allIdentical && identical;
      // With 5 runs and every one matching, the last column reads (5+5/5 runs): plain-mode
      // matches, Fisher-mode matches, runs.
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

// One mode: the plain reference against every vectorized path.
template <class Engine>
int ComparePaths(const std::vector<SimdPath>& paths, int runs,
                 const std::string& onlyWorkload, int32_t fisherFlag) {
  std::printf("scaled correlogram, %s precision, %s mode, %d runs each, best path here: %s\n",
              PrecisionOf(static_cast<Engine*>(nullptr)), fisherFlag == 1 ? "Fisher" : "plain",
              runs, SimdPathName(BestSimdPath()));
  std::printf("%-8s %4s %4s %5s %6s  %-26s %-7s %-24s %8s  %s\n", "workload", "S", "W", "T",
              "trials", "plain ms median [min-max]", "path", "fast ms median [min-max]",
              "ratio", "bits");

  bool allIdentical = true;
  for (const Workload& w : Workloads) {
    if (!onlyWorkload.empty() && onlyWorkload != w.name) continue;
    const TwoChannels narrow = GenerateChannels(w);
    const WideChannels wide = Widened(narrow);
    const auto& data = DataFor(static_cast<Engine*>(nullptr), narrow, wide);
    int32_t refused = 0;
    // This engine is both timed and used as the reference, so unlike in CompareModes it is
    // computed anew in every run.
    Engine plain(w.segmentSize, w.window, w.trialLength, refused, SimdPath::Plain);
    std::vector<Contender<Engine>> fast;
    for (SimdPath p : paths) {
      int32_t fastRefused = 0;
      Contender<Engine> c;
      c.path = p;
      c.engine = std::make_unique<Engine>(w.segmentSize, w.window, w.trialLength, fastRefused, p);
      fast.push_back(std::move(c));
      refused |= fastRefused;
    }
    if (refused != 0) {
      std::printf("%-8s refused\n", w.name);
      return 1;
    }
    Timings plainTimes;
    for (int r = 0; r < runs; ++r) {
      // Must come first in each run: the checks below read the rows this call leaves in the plain
      // engine.
      plainTimes.ms.push_back(TimeCompute(plain, data, fisherFlag));
      for (Contender<Engine>& c : fast) {
        c.times.ms.push_back(TimeCompute(*c.engine, data, fisherFlag));
        if (SameResults(plain, *c.engine)) ++c.identicalRuns;
      }
    }
    for (const Contender<Engine>& c : fast) {
      const bool identical = c.identicalRuns == runs;
      allIdentical = allIdentical && identical;
      // Here the ratio is plain over vectorized, so larger is better: 12 ms against 3 ms prints as
      // 4.0x. The plain timings are the same for all paths and repeat on each row of a workload.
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

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int32_t fisherFlag = 0;
  bool bothModes = false;
  std::string onlyWorkload, onlyPath, precision = "single";
  // Arguments are read as flag and value pairs. With argc 4 the loop handles argv[1] and argv[2]
  // and stops at i = 3, so a last flag without a value is ignored, as is an unknown flag together
  // with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    // atoi gives 0 for text that is not a number; the lower bound of 1 keeps at least one timing
    // per engine, which Median, Min and Max need.
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--workload") onlyWorkload = argv[i + 1];
    else if (flag == "--path") onlyPath = argv[i + 1];
    else if (flag == "--precision") precision = argv[i + 1];
    else if (flag == "--fisher") {
      bothModes = std::string(argv[i + 1]) == "both";
      // For "both" atoi yields 0, which does no harm because bothModes is tested before fisherFlag
      // is used.
      fisherFlag = std::atoi(argv[i + 1]);
    }
  }
  if (precision != "single" && precision != "double" && precision != "both") {
    std::printf("--precision takes single, double or both, not %s\n", precision.c_str());
    return 1;
  }
  std::vector<SimdPath> paths;
  // Plain is absent from the list because it is the reference. A path the CPU lacks is dropped
  // even when named with --path, which can leave the list empty.
  for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512})
    if (SimdPathSupported(p) && (onlyPath.empty() || onlyPath == SimdPathName(p)))
      paths.push_back(p);
  if (paths.empty()) {
    std::printf("no vectorized path to compare (--path %s)\n", onlyPath.c_str());
    return 1;
  }

  // Precision is decided first, then the mode. Only this comparison takes a list of modes; the
  // others have one function for both modes and one for a single mode. Their return value becomes
  // the exit code.
  if (precision == "both")
    return ComparePrecisions(paths, runs, onlyWorkload,
                             bothModes ? std::vector<int32_t>{0, 1}
                                       : std::vector<int32_t>{fisherFlag});
  if (precision == "double")
    return bothModes ? CompareModes<ScaledCorrelogramDouble>(paths, runs, onlyWorkload)
                     : ComparePaths<ScaledCorrelogramDouble>(paths, runs, onlyWorkload,
                                                             fisherFlag);
  return bothModes ? CompareModes<ScaledCorrelogram>(paths, runs, onlyWorkload)
                   : ComparePaths<ScaledCorrelogram>(paths, runs, onlyWorkload, fisherFlag);
}
