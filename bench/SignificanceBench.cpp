// Surrogates of one pair on every core against single calls in a loop.
//
//   significance_bench [--surrogates N] [--loop N] [--trials N] [--threads LIST]
//                      [--fisher] [--precision single|double]
//
// Workload `lfp` of Workloads.h (S = 25, W = 80, T = 1000; 1000 trials, or
// --trials): RunSurrogates computes N surrogates (default 1000) of the pair
// on each thread count of LIST (default: all usable cores), against a loop
// of single-pair calls, each an engine constructed and computed on the two
// signals as a host loop of single calls does. The loop is timed over
// --loop calls (default 100) and its time for N calls is that times N /
// loop. The speed-up is the loop's time over the runner's, and its share of
// the thread count. Three surrogates are checked to the bit against the
// engine run on the second signal's trials in their order; exits 1 on any
// difference.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Timings.h"
#include "bench/Workloads.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/Significance.h"
#include "runner/TrialPairings.h"
#include "runner/UsableCores.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One single-pair call's correlogram row, in double.
std::vector<double> SingleCall(const CorrelogramParameters& p, const std::vector<float>& a,
                               const std::vector<float>& b, const std::vector<double>& wideA,
                               const std::vector<double>& wideB) {
  int32_t refused = 0;
  std::vector<double> row(static_cast<size_t>(p.Bins()));
  if (p.precision == Precision::Double) {
    ScaledCorrelogramDouble engine(p.segmentSize, p.window, p.trialLength, refused);
    engine.Compute(wideA.data(), static_cast<int64_t>(wideA.size()), wideB.data(),
                   static_cast<int64_t>(wideB.size()), p.mode);
    std::copy_n(engine.GetCorrelogram(), row.size(), row.begin());
  } else {
    ScaledCorrelogram engine(p.segmentSize, p.window, p.trialLength, refused);
    engine.Compute(a.data(), static_cast<int32_t>(a.size()), b.data(),
                   static_cast<int32_t>(b.size()), p.mode);
    for (size_t k = 0; k < row.size(); ++k)
      row[k] = PublishedValue(engine.GetCorrelogram()[k], std::nan(""));
  }
  return row;
}

bool Same(double x, double y) {
  return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t surrogates = 1000, loop = 100;
  int32_t trials = 1000;
  bool fisher = false;
  Precision precision = Precision::Single;
  std::vector<int32_t> threads;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--surrogates" && more) surrogates = std::atoll(argv[++i]);
    else if (arg == "--loop" && more) loop = std::atoll(argv[++i]);
    else if (arg == "--trials" && more) trials = std::atoi(argv[++i]);
    else if (arg == "--fisher") fisher = true;
    else if (arg == "--precision" && more)
      precision = std::string(argv[++i]) == "double" ? Precision::Double : Precision::Single;
    else if (arg == "--threads" && more) {
      for (char* t = std::strtok(argv[++i], ","); t != nullptr; t = std::strtok(nullptr, ","))
        threads.push_back(std::atoi(t));
    } else {
      std::fprintf(stderr, "usage: significance_bench [--surrogates N] [--loop N] [--trials N] "
                           "[--threads LIST] [--fisher] [--precision single|double]\n");
      return 2;
    }
  }
  const int32_t cores = UsableCores();
  if (threads.empty()) threads.push_back(cores);

  Workload lfp = Workloads[1];
  lfp.trials = trials;
  const TwoChannels data = GenerateChannels(lfp);
  const std::vector<double> wideA(data.a.begin(), data.a.end()), wideB(data.b.begin(), data.b.end());
  const CorrelogramParameters p{CorrelogramKind::Scaled, lfp.segmentSize, lfp.window,
                                lfp.trialLength, fisher ? 1 : 0, precision};
  const float* rows[] = {data.a.data(), data.b.data()};
  const double* wideRows[] = {wideA.data(), wideB.data()};
  ChannelSamples view{precision == Precision::Single ? rows : nullptr, 2,
                      static_cast<int32_t>(data.a.size())};
  view.doubleChannels = precision == Precision::Double ? wideRows : nullptr;
  const ChannelPair pair{0, 1};
  std::printf("lfp: S %d, W %d, T %d, %d trials, %s mode, %s precision; %lld surrogates; "
              "%d usable cores\n",
              lfp.segmentSize, lfp.window, lfp.trialLength, trials, fisher ? "Fisher" : "plain",
              PrecisionName(precision), static_cast<long long>(surrogates), cores);

  Timings calls;
  for (int64_t i = 0; i < loop; ++i) {
    const Clock::time_point start = Clock::now();
    SingleCall(p, data.a, data.b, wideA, wideB);
    calls.ms.push_back(1000.0 * Seconds(start));
  }
  double callSum = 0.0;
  for (const double ms : calls.ms) callSum += ms;
  const double loopSeconds = callSum / 1000.0 * static_cast<double>(surrogates) / static_cast<double>(loop);
  std::printf("single call: %s ms (median [min-max] of %lld); loop of %lld calls: %.2f s\n",
              calls.Text().c_str(), static_cast<long long>(loop),
              static_cast<long long>(surrogates), loopSeconds);

  const int32_t bins = p.Bins();
  std::vector<double> out(static_cast<size_t>(surrogates * bins));
  bool identical = true;
  for (const int32_t t : threads) {
    RunControl control;
    control.threads = t;
    const Clock::time_point start = Clock::now();
    RunSurrogates(p, view, &pair, 1, 0, 0, surrogates, out.data(), control);
    const double seconds = Seconds(start);
    const double speedUp = loopSeconds / seconds;
    std::printf("surrogates on %3d threads: %8.2f s   speed-up %6.2f = %.2f x threads\n", t,
                seconds, speedUp, speedUp / t);
  }
  const auto K = static_cast<int32_t>(data.a.size() / static_cast<size_t>(lfp.trialLength));
  for (const int64_t s : {int64_t{0}, surrogates / 2, surrogates - 1}) {
    if (s < 0 || s >= surrogates) continue;
    const std::vector<int32_t> pairing = SurrogatePairing(0, s, K);
    std::vector<float> b;
    std::vector<double> wide;
    for (const int32_t trial : pairing) {
      b.insert(b.end(), data.b.begin() + int64_t{trial} * lfp.trialLength,
               data.b.begin() + int64_t{trial + 1} * lfp.trialLength);
      wide.insert(wide.end(), wideB.begin() + int64_t{trial} * lfp.trialLength,
                  wideB.begin() + int64_t{trial + 1} * lfp.trialLength);
    }
    const std::vector<double> expected = SingleCall(p, data.a, b, wideA, wide);
    for (int32_t k = 0; k < bins; ++k) identical = identical && Same(expected[k], out[s * bins + k]);
  }
  std::printf("surrogates identical to the engine on reordered trials: %s\n",
              identical ? "yes" : "NO");
  return identical ? 0 : 1;
}
