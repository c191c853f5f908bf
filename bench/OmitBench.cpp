// What leaving out NaN and infinite samples costs the classic pairs run:
// the runner with and without omission on one recording with artifacts,
// side by side in one run.
//
//   omit_bench [--runs N] [--channels C] [--threads N]
//
// The recording is C channels of the lfp workload (W 80, T 1000, 1000
// trials), each with 40 runs of 50 to 500 NaN samples and 0.1% scattered
// ones. Each round runs the default and the omitting run, alternating, in
// both precisions; reported are the median and min-max times and, per
// precision, the median and quartiles of the rounds' omit/default ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/Timings.h"
#include "bench/Workloads.h"
#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"

namespace {

constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

struct Recording {
  std::vector<std::vector<float>> single;
  std::vector<std::vector<double>> wide;
  std::vector<const float*> rows;
  std::vector<const double*> wideRows;
  int32_t samples = 0;
  ChannelSamples View(Precision precision) const {
    ChannelSamples view{rows.data(), static_cast<int32_t>(rows.size()), samples};
    if (precision == Precision::Double) {
      view.channels = nullptr;
      view.doubleChannels = wideRows.data();
    }
    return view;
  }
};

Recording WithArtifacts(const Workload& w, int32_t channels) {
  Recording r;
  std::mt19937 gen(5);
  const int64_t n = w.Samples();
  std::uniform_int_distribution<int64_t> start(0, n - 500), length(50, 500);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t c = 0; c < channels; c += 2) {
    const TwoChannels two = GenerateChannels(w, static_cast<uint32_t>(c + 1));
    for (const std::vector<float>* x : {&two.a, &two.b})
      if (static_cast<int32_t>(r.single.size()) < channels) r.single.push_back(*x);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::vector<float>& x : r.single) {
    for (int i = 0; i < 40; ++i) {
      const int64_t first = start(gen);
      std::fill_n(x.begin() + first, length(gen), nan);
    }
    for (float& v : x)
      if (unit(gen) < 0.001) v = nan;
  }
  for (const std::vector<float>& x : r.single) r.wide.emplace_back(x.begin(), x.end());
  for (const auto& x : r.single) r.rows.push_back(x.data());
  for (const auto& x : r.wide) r.wideRows.push_back(x.data());
  r.samples = static_cast<int32_t>(n);
  return r;
}

double Run(const Workload& w, const Recording& r, const std::vector<ChannelPair>& pairs,
           Precision precision, bool omit, int32_t threads, std::vector<double>& out) {
  const int32_t bins = 2 * w.window + 1;
  out.assign(pairs.size() * static_cast<size_t>(bins), 0.0);
  ClassicPairsParameters parameters{w.window, w.trialLength, 3, precision};
  parameters.omitNonFinite = omit;
  RunControl control;
  control.threads = threads;
  const auto begin = std::chrono::steady_clock::now();
  RunClassicPairs(parameters, r.View(precision), pairs.data(), static_cast<int64_t>(pairs.size()),
                  RowMajorResult(out.data(), bins), Missing, control);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
      .count();
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int32_t channels = 16, threads = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--channels") channels = std::max(2, std::atoi(argv[i + 1]));
    else if (flag == "--threads") threads = std::max(0, std::atoi(argv[i + 1]));
  }
  const Workload& w = Workloads[1];  // lfp
  const Recording r = WithArtifacts(w, channels);
  const std::vector<ChannelPair> pairs = AllChannelPairs(channels);
  std::printf("classic pairs, normalize 3, on %s: %d channels x %d samples with NaN runs, "
              "%zu pairs, threads %d, %d runs\n",
              w.name, channels, r.samples, pairs.size(), threads, runs);
  std::vector<double> out;
  for (Precision precision : {Precision::Single, Precision::Double}) {
    Timings kept, left;
    std::vector<double> ratios;
    for (int k = 0; k < runs; ++k) {
      kept.ms.push_back(Run(w, r, pairs, precision, false, threads, out));
      left.ms.push_back(Run(w, r, pairs, precision, true, threads, out));
      ratios.push_back(left.ms.back() / kept.ms.back());
    }
    std::printf("%-6s  propagate %s ms  omit %s ms  omit/propagate %.2f [%.2f-%.2f]\n",
                PrecisionName(precision), kept.Text(1).c_str(), left.Text(1).c_str(),
                Quantile(ratios, 0.5), Quantile(ratios, 0.25), Quantile(ratios, 0.75));
  }
  return 0;
}
