// Correlograms under trial pairings, the shift predictor, surrogates and the
// statistics of a significance run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/base/NoValue.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/Significance.h"
#include "runner/SignificanceStatistics.h"
#include "runner/TrialPairings.h"
#include "tests/runner/PairsFixtures.h"
#include "tests/runner/SignificanceFixtures.h"

namespace {

// Checks significance runs on small seeded recordings by rebuilding the expected rows with the
// plain engines and comparing lag by lag. MakePair supplies two coupled channels, Cases the
// settings to try, and EngineRows runs the engine a setting names on trials that a test has
// already cut, rotated or reordered. The runner's row for the same arrangement then goes through
// ExpectSameRow. Statistics that need no engine, such as quantiles, bands and jackknife errors,
// are tested on numbers small enough to work out by hand. The last test joins these parts and
// compares them with the result of one full run.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A correlogram's value row and running sums and counts, straight from the
// engines.
struct Rows {
  // For a classic correlogram, sums repeats values, so it holds raw sums only when EngineRows was
  // called with rawSums true or the mode is 0. For a scaled one, sums and counts come from the
  // engine's own accumulators.
  std::vector<double> values, sums, counts;
};

// Computes one pair directly, picking one of four engines by kind and precision. The signals
// arrive as doubles whatever the precision, and a ragged last trial may be included.
Rows EngineRows(const CorrelogramParameters& p, const std::vector<double>& a,
                const std::vector<double>& b, bool rawSums) {
  const int32_t bins = p.Bins();
  Rows rows{std::vector<double>(bins), std::vector<double>(bins), std::vector<double>(bins)};
  int32_t refused = 0;
  const auto na = static_cast<int32_t>(a.size()), nb = static_cast<int32_t>(b.size());
  // A classic engine exposes no separate running sums, so raw sums are had by computing in mode 0.
  // Scaled engines keep theirs beside the finished correlogram, so their mode stays as asked.
  const int32_t mode = p.kind == CorrelogramKind::Classic && rawSums ? 0 : p.mode;
  // Narrowed from double just as TwoPrecisionRecording::Add does it, so the single precision
  // engines see the same floats here as the runner reads from the recording.
  const std::vector<float> fa(a.begin(), a.end()), fb(b.begin(), b.end());
  if (p.kind == CorrelogramKind::Scaled && p.precision == Precision::Single) {
    ScaledCorrelogram e(p.segmentSize, p.window, p.trialLength, refused);
    e.Compute(fa.data(), na, fb.data(), nb, mode);
    for (int32_t k = 0; k < bins; ++k) {
      // The single precision engines' values pass through PublishedValue with NaN for a lag
      // without a value; the double engines' values below are taken as they are.
      rows.values[k] = PublishedValue(e.GetCorrelogram()[k], NaN);
      rows.sums[k] = e.GetRunningSums()[k];
      rows.counts[k] = e.GetCoefficientCounts()[k];
    }
  } else if (p.kind == CorrelogramKind::Scaled) {
    ScaledCorrelogramDouble e(p.segmentSize, p.window, p.trialLength, refused);
    e.Compute(a.data(), na, b.data(), nb, mode);
    for (int32_t k = 0; k < bins; ++k) {
      rows.values[k] = e.GetCorrelogram()[k];
      rows.sums[k] = e.GetRunningSums()[k];
      rows.counts[k] = static_cast<double>(e.GetCoefficientCounts()[k]);
    }
  } else if (p.precision == Precision::Single) {
    ClassicCorrelogram e(p.window, p.trialLength, refused);
    e.Compute(fa.data(), na, fb.data(), nb, mode);
    for (int32_t k = 0; k < bins; ++k) {
      rows.values[k] = rows.sums[k] = PublishedValue(e.GetCorrelogram()[k], NaN);
      rows.counts[k] = e.GetPairCounts()[k];
    }
  } else {
    ClassicCorrelogramDouble e(p.window, p.trialLength, refused);
    e.Compute(a.data(), na, b.data(), nb, mode);
    for (int32_t k = 0; k < bins; ++k) {
      rows.values[k] = rows.sums[k] = e.GetCorrelogram()[k];
      rows.counts[k] = static_cast<double>(e.GetPairCounts()[k]);
    }
  }
  // Checked once for all four branches. EXPECT rather than ASSERT, because a fatal assertion
  // cannot be used in a function that returns a value.
  EXPECT_EQ(refused, 0);
  return rows;
}

// The first K full trials of a, and of b with its trials rotated: trial i
// of the result is trial (i + shift) mod K of b.
std::vector<double> FullTrials(const std::vector<double>& x, int64_t K, int32_t T) {
  // K is 64 bits wide, so K * T is too. x must hold at least K * T samples; whatever follows them,
  // such as a ragged trial, is dropped.
  return {x.begin(), x.begin() + K * T};
}
// The ragged trial is cut off before rotating, or it would land in the middle and shift the trials
// after it off their boundaries. With K = 7 and shift = 3 the result holds b's trials 3, 4, 5, 6,
// 0, 1, 2.
std::vector<double> Rotated(const std::vector<double>& x, int64_t K, int32_t T, int32_t shift) {
  std::vector<double> y = FullTrials(x, K, T);
  std::rotate(y.begin(), y.begin() + static_cast<int64_t>(shift) * T, y.end());
  return y;
}

// The length is taken from expected, so actual must point to at least that many values. A failed
// ASSERT leaves this helper at the first differing bin but not the calling test, which goes on to
// its next case.
void ExpectSameRow(const std::vector<double>& expected, const double* actual,
                   const std::string& what) {
  for (size_t k = 0; k < expected.size(); ++k)
    ASSERT_TRUE(SameValue(expected[k], actual[k]))
        << what << " bin " << k << ": " << expected[k] << " vs " << actual[k];
}

// Every correlogram a significance run may judge, on a pair with a ragged
// last trial that pairings must leave out.
struct Case {
  // Not unique: the four classic modes share one name, which is why Describe adds mode and
  // precision.
  const char* name;
  CorrelogramParameters parameters;
};
// Twelve cases: for each precision two scaled ones (modes 0 and 1) and four classic ones (modes 0
// to 3). All have window 12 and trials of 60 samples, which the tests rely on when they cut trials
// by a literal 60. The classic cases carry a segment size of 0, since their engines take none.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Precision precision : {Precision::Single, Precision::Double}) {
    cases.push_back({"scaled plain", {CorrelogramKind::Scaled, 8, 12, 60, 0, precision}});
    cases.push_back({"scaled Fisher", {CorrelogramKind::Scaled, 8, 12, 60, 1, precision}});
    for (int32_t mode = 0; mode <= 3; ++mode)
      cases.push_back({"classic", {CorrelogramKind::Classic, 0, 12, 60, mode, precision}});
  }
  return cases;
}

// Owns the samples that a ChannelSamples from recording.View() points into, so it has to outlive
// the view, and adding a channel calls for a new view.
struct Pair {
  TwoPrecisionRecording recording;
  ChannelPair pair{0, 1};
};
// 7 full trials of 60 samples and a ragged one of 25: a shared wave that B
// repeats 3 samples later, and noise of each signal's own.
Pair MakePair(uint64_t seed = 7) {
  std::mt19937_64 generator(seed);
  const int32_t N = 7 * 60 + 25;
  // Three samples longer than the signals because a reads up to shared[N + 2].
  std::vector<double> shared = BandNoise(N + 3, 30, 50, 1000, 6, 1.0, generator);
  std::vector<double> a = WhiteNoise(N, generator), b = WhiteNoise(N, generator);
  for (int32_t t = 0; t < N; ++t) {
    // a at time t and b at time t + 3 both receive shared[t + 3], which makes b the later one.
    a[t] += shared[t + 3];
    b[t] += shared[t];
  }
  Pair pair;
  pair.recording.Add(std::move(a));
  pair.recording.Add(std::move(b));
  return pair;
}

std::string Describe(const Case& c) {
  return std::string(c.name) + " mode " + std::to_string(c.parameters.mode) + " " +
         PrecisionName(c.parameters.precision);
}

// Expected rows come from an engine that knows nothing of pairings: b is physically rotated and
// then correlated as an ordinary recording. Both signals are cut to the 7 full trials, because the
// ragged eighth has no full partner to rotate with.
TEST(Significance, ShiftPredictorIsTheCorrelogramAgainstRotatedTrials) {
  Pair pair = MakePair();
  const ChannelSamples view = pair.recording.View();
  const int64_t K = 7;
  for (const Case& c : Cases()) {
    const CorrelogramParameters& p = c.parameters;
    for (const int32_t shift : {1, 3}) {
      SignificanceOptions options;
      options.shifts = {shift};
      std::vector<double> predictor(p.Bins());
      RunShiftPredictor(p, options, view, &pair.pair, 1, predictor.data(), OnThreads(2));
      const Rows expected = EngineRows(p, FullTrials(pair.recording.wide[0], K, 60),
                                       Rotated(pair.recording.wide[1], K, 60, shift), false);
      ExpectSameRow(expected.values, predictor.data(), Describe(c) + " shift " + std::to_string(shift));
    }
  }
}

// The expected row adds up raw sums and counts over rotations 1 to 6 and finishes them once at the
// end. Averaging six finished correlograms would give another result wherever counts differ or the
// mode is not linear.
TEST(Significance, AllWaysPredictorPoolsEveryRotation) {
  Pair pair = MakePair();
  const ChannelSamples view = pair.recording.View();
  const int64_t K = 7;
  for (const Case& c : Cases()) {
    const CorrelogramParameters& p = c.parameters;
    std::vector<double> sums(p.Bins(), 0.0), counts(p.Bins(), 0.0), expected(p.Bins());
    // Starts at 1, as rotation 0 is the correlogram itself. The order matters as well:
    // floating-point sums depend on it, and the result is compared with the runner's value by
    // value.
    for (int32_t shift = 1; shift < K; ++shift) {
      const Rows rows = EngineRows(p, FullTrials(pair.recording.wide[0], K, 60),
                                   Rotated(pair.recording.wide[1], K, 60, shift), true);
      for (int32_t k = 0; k < p.Bins(); ++k) {
        sums[k] += rows.sums[k];
        counts[k] += rows.counts[k];
      }
    }
    // Needs raw sums, hence rawSums true above: the mode is applied here, and sums already
    // finished by the engine would have it applied twice.
    PooledCorrelogram(p, sums.data(), counts.data(), expected.data());
    SignificanceOptions options;
    options.allShifts = true;
    for (const int32_t threads : {1, 3}) {
      std::vector<double> predictor(p.Bins());
      RunShiftPredictor(p, options, view, &pair.pair, 1, predictor.data(), OnThreads(threads));
      ExpectSameRow(expected, predictor.data(), Describe(c) + " all ways");
    }
  }
}

TEST(Significance, PooledCorrelogramOfOneRunIsThatRunInDouble) {
  // In double precision the engines make their results with the arithmetic
  // of PooledCorrelogram, so pooling one computation changes no bit.
  Pair pair = MakePair();
  for (const Case& c : Cases()) {
    if (c.parameters.precision != Precision::Double) continue;
    // The same computation twice: unfinished sums to feed the pooling, and the engine's own
    // finished row to compare with. Whole signals are used, ragged trial included, since no
    // pairing is involved.
    const Rows raw = EngineRows(c.parameters, pair.recording.wide[0], pair.recording.wide[1], true);
    const Rows finished =
        EngineRows(c.parameters, pair.recording.wide[0], pair.recording.wide[1], false);
    std::vector<double> pooled(c.parameters.Bins());
    PooledCorrelogram(c.parameters, raw.sums.data(), raw.counts.data(), pooled.data());
    ExpectSameRow(finished.values, pooled.data(), Describe(c));
  }
}

TEST(Significance, PairsWhoseTrialsCannotAllBePreparedGiveTheirOwnRows) {
  // Channels of their own lengths: the pair with the 30-sample channel has
  // no full trial to prepare, so the run prepares none of either pair.
  Pair pair = MakePair();
  std::mt19937_64 generator(11);
  pair.recording.Add(WhiteNoise(30, generator));
  ChannelSamples view = pair.recording.View();
  const int32_t counts[] = {7 * 60 + 25, 7 * 60 + 25, 30};
  // Add leaves samples at the length of the last channel, here 30, so the view needs a length for
  // each channel to describe the two longer ones. The view keeps a pointer, so counts must live as
  // long as it does.
  view.sampleCounts = counts;
  const CorrelogramParameters p{CorrelogramKind::Scaled, 8, 12, 60, 0, Precision::Single};
  const ChannelPair pairs[] = {{0, 1}, {0, 2}};
  const int32_t bins = p.Bins();
  std::vector<double> together(2 * bins);
  RunFullTrialCorrelograms(p, view, pairs, 2, together.data(), OnThreads(2));
  // Pair {0, 1} alone has only full-length channels and can be prepared, while in the joint run it
  // was not. Equal rows therefore show that both ways give the same result. Row q starts at q *
  // bins.
  for (int64_t q = 0; q < 2; ++q) {
    std::vector<double> alone(bins);
    RunFullTrialCorrelograms(p, view, &pairs[q], 1, alone.data(), OnThreads(1));
    ExpectSameRow(alone, together.data() + q * bins, "pair " + std::to_string(q + 1));
  }
}

TEST(Significance, TrialSumsAreEachTrialAlone) {
  Pair pair = MakePair();
  const ChannelSamples view = pair.recording.View();
  for (const Case& c : Cases()) {
    const CorrelogramParameters& p = c.parameters;
    const int32_t bins = p.Bins();
    const int64_t trials = 8;  // the ragged one included
    std::vector<double> sums(bins * trials), counts(bins * trials);
    // The last two numbers are the steps from one lag to the next and from one trial to the next.
    // Here the trials of a lag lie side by side, so lag k of trial t is at k * trials + t.
    RunTrialSums(p, view, &pair.pair, 1, {sums.data(), 0, trials, 1},
                 {counts.data(), 0, trials, 1}, OnThreads(3));
    for (int64_t t = 0; t < trials; ++t) {
      // The last trial is clipped to the recording: t = 7 gives samples 420 to 444, 25 of them.
      const auto begin = t * 60, end = std::min<int64_t>(begin + 60, pair.recording.samples);
      const std::vector<double> a(pair.recording.wide[0].begin() + begin,
                                  pair.recording.wide[0].begin() + end);
      const std::vector<double> b(pair.recording.wide[1].begin() + begin,
                                  pair.recording.wide[1].begin() + end);
      const Rows rows = EngineRows(p, a, b, true);
      for (int32_t k = 0; k < bins; ++k) {
        ASSERT_TRUE(SameValue(rows.sums[k], sums[k * trials + t])) << Describe(c) << " trial " << t;
        ASSERT_EQ(rows.counts[k], counts[k * trials + t]) << Describe(c) << " trial " << t;
      }
    }
  }
}

TEST(Significance, SurrogatesAreDerangementsWhateverTheThreadsOrSplit) {
  Pair pair = MakePair();
  const ChannelSamples view = pair.recording.View();
  const CorrelogramParameters p{CorrelogramKind::Scaled, 8, 12, 60, 1, Precision::Single};
  const int32_t bins = p.Bins();
  const int64_t K = 7, n = 24;
  std::vector<double> whole(n * bins);
  // Arguments after the pair count are the seed, the first surrogate and how many to compute. This
  // run on one thread is the reference for the other thread counts and for the partial run.
  RunSurrogates(p, view, &pair.pair, 1, 42, 0, n, whole.data(), OnThreads(1));
  for (const int32_t threads : {2, 5, 0}) {
    std::vector<double> again(n * bins);
    RunSurrogates(p, view, &pair.pair, 1, 42, 0, n, again.data(), OnThreads(threads));
    ExpectSameRow(whole, again.data(), "threads " + std::to_string(threads));
  }
  // Surrogates 10 ... 15 alone, as one task of a cluster computes them.
  std::vector<double> part(6 * bins);
  // Matches rows 10 to 15 of the whole run only if a surrogate's pairing follows from the seed and
  // its own number, not from surrogates drawn before it.
  RunSurrogates(p, view, &pair.pair, 1, 42, 10, 6, part.data(), OnThreads(3));
  ExpectSameRow(std::vector<double>(whole.begin() + 10 * bins, whole.begin() + 16 * bins),
                part.data(), "surrogates 10 ... 15");

  std::vector<std::vector<int32_t>> seen;
  for (int64_t s = 0; s < n; ++s) {
    // Recomputes the pairing the runner must have used for surrogate s, so that the row can be
    // rebuilt from it below.
    const std::vector<int32_t> pairing = SurrogatePairing(42, s, static_cast<int32_t>(K));
    std::vector<int32_t> sorted = pairing;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> identity(K);
    std::iota(identity.begin(), identity.end(), 0);
    ASSERT_EQ(sorted, identity) << "surrogate " << s << " is no permutation";
    // Being a derangement is what makes it a surrogate: a trial paired with its own partner would
    // bring back the coupling that is to be destroyed.
    for (int32_t i = 0; i < K; ++i) ASSERT_NE(pairing[i], i) << "surrogate " << s;
    seen.push_back(pairing);
    // The surrogate is the correlogram against B's trials in that order.
    std::vector<double> b;
    // Entry i names the trial of b that meets trial i of a, so that trial is copied to position i.
    for (int32_t i = 0; i < K; ++i)
      b.insert(b.end(), pair.recording.wide[1].begin() + pairing[i] * 60,
               pair.recording.wide[1].begin() + (pairing[i] + 1) * 60);
    const Rows rows = EngineRows(p, FullTrials(pair.recording.wide[0], K, 60), b, false);
    ExpectSameRow(rows.values, whole.data() + s * bins, "surrogate " + std::to_string(s));
  }
  // Sorted because std::unique drops only neighbouring repeats. More than 12 of the 24 pairings
  // must differ, which a generator stuck on a few pairings would fail.
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), n / 2);
  EXPECT_NE(SurrogatePairing(42, 0, 7), SurrogatePairing(43, 0, 7));
}

TEST(Significance, DerangementsAreUniform) {
  // Of 3 trials the only derangements are the two rotations; of 4 there are
  // 9, each as likely.
  std::vector<int> rotations(2, 0);
  // The two derangements of three trials are {1, 2, 0} and {2, 0, 1}, so the first entry, 1 or 2,
  // tells them apart and less 1 serves as the index.
  for (int64_t s = 0; s < 2000; ++s) rotations[SurrogatePairing(5, s, 3)[0] - 1] += 1;
  // With fair draws the count has a standard deviation of about 22, so 120 is more than five of
  // them. The seed is fixed, so the outcome does not vary between runs.
  EXPECT_NEAR(rotations[0], 1000, 120);
  std::vector<std::vector<int32_t>> draws;
  for (int64_t s = 0; s < 9000; ++s) draws.push_back(SurrogatePairing(5, s, 4));
  // Sorting puts equal derangements next to each other; the loop then measures the length of each
  // run as j - i.
  std::sort(draws.begin(), draws.end());
  std::vector<int> counts;
  for (size_t i = 0; i < draws.size();) {
    size_t j = i;
    while (j < draws.size() && draws[j] == draws[i]) ++j;
    counts.push_back(static_cast<int>(j - i));
    i = j;
  }
  // Nine runs mean that every derangement of four trials came up and nothing else did. The
  // tolerance of 150 below is about five standard deviations of a count expected at 1000.
  ASSERT_EQ(counts.size(), 9u);
  for (const int c : counts) EXPECT_NEAR(c, 1000, 150);
}

TEST(SignificanceStatistics, QuantilesInterpolateAsNumpyDoes) {
  // numpy.quantile(x, q) by its default method: the virtual index (n-1)·q.
  struct Row {
    std::vector<double> sorted;
    double q;
    double expected;
  } rows[] = {
      {{3.0}, 0.3, 3.0},
      {{1, 2, 3, 4}, 0.0, 1.0},
      {{1, 2, 3, 4}, 1.0, 4.0},
      {{1, 2, 3, 4}, 0.5, 2.5},        // h = 1.5
      {{1, 2, 3, 4}, 0.25, 1.75},      // h = 0.75: 2 - 1·0.25
      {{1, 2, 3, 4, 5}, 0.3, 2.2},     // h = 1.2: 2 + 1·0.2
      {{10, 20, 40}, 0.9, 36.0},       // h = 1.8: 40 - 20·0.2
      {{-2, 0, 0, 2}, 0.25, -0.5},
      {{-2, 0, 0, 2}, 0.975, 1.85},    // h = 2.925: 2 - 2·0.075
  };
  // The notes in the table give h, the virtual index, and the interpolation between its two
  // neighbours. DOUBLE_EQ leaves a few units in the last place, as values of q such as 0.3 have no
  // exact binary form.
  for (const Row& row : rows)
    EXPECT_DOUBLE_EQ(LinearQuantile(row.sorted.data(), static_cast<int64_t>(row.sorted.size()), row.q),
                     row.expected)
        << "q " << row.q;
  // No values, no quantile: a length of 0 gives NaN, and a null pointer is accepted with it.
  EXPECT_TRUE(std::isnan(LinearQuantile(nullptr, 0, 0.5)));
}

TEST(SignificanceStatistics, BandsAndPValueOfAHandMadeCase) {
  // Window 1: three lags; 3 full trials. The surrogates' mean is 0 at every
  // lag, so the center is observed / 3 = 0, 0, 1; measured from it the
  // surrogates' largest deviations are 1, 1, 2, 2 and the observed one's 2
  // at lag +1.
  const std::vector<double> surrogates = {0, 1, 0, 0, -1, 0, 2, 0, 0, -2, 0, 0};
  const std::vector<double> observed = {0, 0, 3};
  // The last four arguments are the number of surrogates, the window, alpha and the number of full
  // trials. An alpha of 0.5 puts the quantiles where four surrogates are easy to interpolate by
  // hand.
  const SurrogateSummary s = SummarizeSurrogates(observed.data(), surrogates.data(), 4, 1, 0.5, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s.mean[k], 0.0);
  EXPECT_EQ(s.center[2], 1.0);
  EXPECT_DOUBLE_EQ(s.lower[0], -0.5);  // quantiles 0.25 and 0.75 of -2, 0, 0, 2
  EXPECT_DOUBLE_EQ(s.upper[0], 0.5);
  // The global band has one half width for all lags, laid around the center: 0 + 1.5 here, and 1 -
  // 1.5 = -0.5 at lag +1 in the next check.
  EXPECT_DOUBLE_EQ(s.globalUpper[1], 1.5);  // the 0.5 quantile of 1, 1, 2, 2
  EXPECT_DOUBLE_EQ(s.globalLower[2], -0.5);
  // The observed correlogram counts as one of the set, giving (1 + 2) / (1 + 4), so the p-value
  // cannot reach 0.
  EXPECT_DOUBLE_EQ(s.pValue, 3.0 / 5.0);  // two of four at least 2
  // In lags, not bins: bin 2 less the window of 1.
  EXPECT_EQ(s.peakLag, 1.0);

  // A lag without a value in one surrogate: the others make its statistics.
  std::vector<double> gap = surrogates;
  gap[0] = NaN;
  const SurrogateSummary g = SummarizeSurrogates(observed.data(), gap.data(), 4, 1, 0.5, 3);
  EXPECT_DOUBLE_EQ(g.mean[0], 0.0);  // (0 + 2 - 2) / 3
  // Three values are left at this lag, -2, 0 and 2. Their 0.25 quantile has h = 0.5, halfway
  // between -2 and 0.
  EXPECT_DOUBLE_EQ(g.lower[0], -1.0);

  // A run without surrogates is allowed; what would rest on them comes back as NaN rather than as
  // a band of zero width.
  const SurrogateSummary none = SummarizeSurrogates(observed.data(), nullptr, 0, 1, 0.05, 3);
  EXPECT_TRUE(std::isnan(none.pValue));
  EXPECT_TRUE(std::isnan(none.peakLag));
  EXPECT_TRUE(std::isnan(none.globalUpper[1]));
}

TEST(SignificanceStatistics, JackknifeOfEqualTrialsIsZeroAndOfTwoTrialsTheirSpread) {
  const CorrelogramParameters plain{CorrelogramKind::Scaled, 2, 1, 10, 0, Precision::Double};
  // Trials of equal averages: every leave-one-out average is the same.
  const std::vector<double> sums = {1, 2, 3, 2, 4, 6, 3, 6, 9};
  const std::vector<double> counts = {1, 2, 3, 2, 4, 6, 3, 6, 9};
  for (const double e : JackknifeError(plain, sums.data(), counts.data(), 3)) EXPECT_EQ(e, 0.0);
  // Two trials of averages 0 and 1: θ = 1 and 0, sqrt(1/2 · 2 · 0.25) = 0.5.
  const std::vector<double> two = {0, 0, 0, 4, 4, 4};
  const std::vector<double> four = {4, 4, 4, 4, 4, 4};
  for (const double e : JackknifeError(plain, two.data(), four.data(), 2)) EXPECT_DOUBLE_EQ(e, 0.5);
  // With a single trial, leaving it out leaves nothing to average, so the error is NaN and not 0.
  EXPECT_TRUE(std::isnan(JackknifeError(plain, two.data(), four.data(), 1)[0]));
}

TEST(Significance, RefusesWhatCannotBeJudged) {
  Pair pair = MakePair();
  const ChannelSamples view = pair.recording.View();
  const CorrelogramParameters p{CorrelogramKind::Scaled, 8, 12, 60, 0, Precision::Single};
  // Passes only if std::invalid_argument is thrown and its text contains the given words, so a
  // refusal for some other reason does not count. Options and parameters are taken by value, and
  // each call below spoils one thing.
  const auto refused = [&](CorrelogramParameters parameters, SignificanceOptions options,
                           const char* words) {
    try {
      RunSignificance(parameters, options, view, &pair.pair, 1, OnThreads(1));
      ADD_FAILURE() << "accepted, expected: " << words;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
    }
  };
  SignificanceOptions options;
  options.surrogates = 5;
  CorrelogramParameters longTrials = p;
  longTrials.trialLength = 200;  // 2 full trials
  refused(longTrials, options, "at least 3");
  // With 7 full trials, a rotation by 0 or by 7 would pair each trial with its own partner; 1 to 6
  // are the real shifts.
  for (const int32_t shift : {0, 7, -1}) {
    SignificanceOptions bad = options;
    bad.shifts = {shift};
    refused(p, bad, "from 1 to 6");
  }
  SignificanceOptions twice = options;
  twice.shifts = {2, 2};
  refused(p, twice, "twice");
  // NaN needs its own case: it is neither <= 0 nor >= 1, so a check for those two alone would let
  // it by.
  for (const double alpha : {0.0, 1.0, NaN, -0.1}) {
    SignificanceOptions bad = options;
    bad.alpha = alpha;
    refused(p, bad, "alpha");
  }
  SignificanceOptions negative = options;
  negative.surrogates = -1;
  refused(p, negative, "surrogates");
  CorrelogramParameters mode = p;
  // Mode 2 is among the classic cases above, so it is refused here because the kind is scaled.
  mode.mode = 2;
  refused(mode, options, "mode");
  // More surrogates than any memory holds: refused as too large, before the
  // buffers' sizes (surrogates x lags) overflow.
  SignificanceOptions huge = options;
  // About 2.3e18 surrogates, which still fit in 64 bits, but times 25 lags they do not. The
  // expected exception is std::bad_alloc, so this case cannot go through the lambda.
  huge.surrogates = std::numeric_limits<int64_t>::max() / 4;
  EXPECT_THROW(RunSignificance(p, huge, view, &pair.pair, 1, OnThreads(1)), std::bad_alloc);
}

TEST(Significance, RunJoinsThePieces) {
  Pair pair = MakePair();
  const ChannelSamples view = pair.recording.View();
  const CorrelogramParameters p{CorrelogramKind::Classic, 0, 12, 60, 3, Precision::Double};
  SignificanceOptions options;
  options.shifts = {1, 2, 4};
  options.surrogates = 30;
  options.seed = 9;
  // Three threads here against one or two for the pieces below, so agreement also covers
  // independence from the thread count.
  const SignificanceResult r = RunSignificance(p, options, view, &pair.pair, 1, OnThreads(3))[0];
  const int32_t bins = p.Bins();
  EXPECT_EQ(r.fullTrials, 7);
  EXPECT_EQ(r.trials, 8);
  // The reported correlogram uses the whole recording, with the ragged trial that makes trials 8
  // and fullTrials 7.
  const Rows observed = EngineRows(p, pair.recording.wide[0], pair.recording.wide[1], false);
  ExpectSameRow(observed.values, r.correlogram.data(), "correlogram");
  std::vector<double> predictor(bins), surrogates(30 * bins);
  RunShiftPredictor(p, options, view, &pair.pair, 1, predictor.data(), OnThreads(1));
  ExpectSameRow(r.predictor, predictor.data(), "predictor");
  RunSurrogates(p, view, &pair.pair, 1, 9, 0, 30, surrogates.data(), OnThreads(1));
  std::vector<double> full(bins);
  RunFullTrialCorrelograms(p, view, &pair.pair, 1, full.data(), OnThreads(2));
  ExpectSameRow(EngineRows(p, FullTrials(pair.recording.wide[0], 7, 60),
                           FullTrials(pair.recording.wide[1], 7, 60), false).values,
                full.data(), "full trials");
  // Bands and p-value judge the correlogram of the full trials, not the reported one: surrogates
  // leave out the ragged trial, and only like can be compared with like.
  const SurrogateSummary s =
      SummarizeSurrogates(full.data(), surrogates.data(), 30, p.window, options.alpha, 7);
  ExpectSameRow(s.globalUpper, r.globalUpper.data(), "global band");
  ExpectSameRow(s.lower, r.lower.data(), "pointwise band");
  EXPECT_EQ(s.pValue, r.pValue);
  std::vector<double> sums(bins * 8), counts(bins * 8);
  // Steps of 1 between lags and bins between trials, the transpose of the layout in
  // TrialSumsAreEachTrialAlone, because JackknifeError reads trial after trial.
  RunTrialSums(p, view, &pair.pair, 1, {sums.data(), 0, 1, bins}, {counts.data(), 0, 1, bins},
               OnThreads(1));
  ExpectSameRow(JackknifeError(p, sums.data(), counts.data(), 8), r.stdErr.data(), "error");
  // The predictor is subtracted from the reported correlogram, ragged trial included. EXPECT_EQ
  // also demands a value at every lag, as NaN does not equal itself.
  for (int32_t k = 0; k < bins; ++k) EXPECT_EQ(r.corrected[k], r.correlogram[k] - r.predictor[k]);
}

}  // namespace
