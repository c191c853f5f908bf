/*
 * Turns correlograms, per-trial sums, shift predictors and surrogates into one numbered list of
 * work units and runs it on worker threads. An entry function checks its input, builds a job, sets
 * the output pointers of the segments it wants and calls Execute, which numbers the units, plans
 * the prepared trials and starts the run. Workers share the job and write to disjoint slots, each
 * with an engine of its own. Predictors of several shifts are left as group sums, so
 * PoolPredictors has to follow Execute. The combined run then derives errors, bands and p-values
 * on the calling thread.
 */
#include "runner/Significance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "engines/base/MemoryBudget.h"
#include "engines/base/MemoryEstimate.h"
#include "runner/PairingEngine.h"
#include "runner/PairsChecks.h"
#include "runner/ParallelUnits.h"
#include "runner/SignificancePreparing.h"
#include "runner/SignificanceStatistics.h"
#include "runner/TrialPairings.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The units of one run, in segments: each pair's correlogram, each pair's
// trials, each pair's groups of predictor shifts, each pair's surrogates.
// Whatever a unit computes it writes to slots of its own.
struct SignificanceJob {
  CorrelogramParameters parameters;
  // The recording and the pair list are not copied, so both must outlive the job; the parameters
  // are a copy.
  const ChannelSamples& signals;
  const ChannelPair* pairs;
  int64_t pairCount;
  int32_t bins;

  // Per pair.
  std::vector<int64_t> fullTrials;
  // Sizes the trial segment, whereas fullTrials gives the length of the pairings.
  std::vector<int64_t> trialCounts;
  // Filled by the caller before Execute whenever predictor is set, with one list per pair, since
  // Lay and PoolPredictors index it by pair.
  std::vector<std::vector<int32_t>> shifts;

  // Which segments run, and where they write.
  double* correlograms = nullptr;  // [pair][bin]
  double* fullTrialCorrelograms = nullptr;  // [pair][bin]: every full trial with itself
  // A null pointer here leaves the trial segment empty. The counts layout must be set along with
  // it, because Lay tests this one alone and Run writes through both.
  const TrialResultLayout* trialSums = nullptr;
  const TrialResultLayout* trialCountsOut = nullptr;
  bool predictor = false;
  double* predictors = nullptr;           // [pair][bin]: for a single shift
  std::vector<double> groupSums;          // [group][bin], every pair's groups
  std::vector<double> groupCounts;
  int64_t surrogates = 0;
  int64_t firstSurrogate = 0;
  uint64_t seed = 0;
  double* surrogatesOut = nullptr;  // [pair][surrogate][bin]

  // First unit of each pair in the trial and shift segments (pairCount + 1).
  std::vector<int64_t> trialStart, groupStart;
  // Running ends, not lengths: a segment that is switched off has the same end as the one before
  // it, so no unit falls into it.
  int64_t segmentEnd[4] = {};  // correlograms, trials, shifts, surrogates

  // Trials prepared once for every pairing, in units of their own before
  // all others: unit u prepares the run's prepared trial u.
  SignificancePreparing preparing;
  std::vector<double> prepared;

  SignificanceJob(const CorrelogramParameters& parameters, const ChannelSamples& signals,
                  const ChannelPair* pairs, int64_t pairCount)
      : parameters(parameters),
        signals(signals),
        pairs(pairs),
        pairCount(pairCount),
        bins(parameters.Bins()) {
    for (int64_t p = 0; p < pairCount; ++p) {
      const PairSignals s = SignalsOf(signals, pairs[p]);
      fullTrials.push_back(SharedFullTrialCount(parameters, s.countA, s.countB));
      trialCounts.push_back(CorrelogramTrialCount(parameters, s.countA, s.countB));
    }
  }

  // The longest stretch of full trials in any pair, which is the size handed to each worker's
  // engine so that one engine can serve all pairs. With trials of 1000 samples and pairs of 10 and
  // 12 full trials it is 12000.
  int64_t PairedSamples() const {
    int64_t most = 0;
    for (const int64_t K : fullTrials) most = std::max(most, K * parameters.trialLength);
    return most;
  }

  // Rounds up, so a last partial group gets a unit too: 20 shifts make (20 + 7) / 8 = 3 groups,
  // and no shifts make none.
  static int64_t GroupsOf(size_t shiftCount) {
    return (static_cast<int64_t>(shiftCount) + PredictorShiftsPerUnit - 1) / PredictorShiftsPerUnit;
  }

  // Numbers the units from the outputs and shifts set so far, so these must be final by now. Two
  // pairs with 5 trials and 2 shift groups each and 100 surrogates, correlograms included, give
  // segment ends 2, 12, 16 and 216.
  void Lay() {
    trialStart.assign(1, 0);
    groupStart.assign(1, 0);
    for (int64_t p = 0; p < pairCount; ++p) {
      trialStart.push_back(trialStart.back() + (trialSums != nullptr ? trialCounts[p] : 0));
      groupStart.push_back(groupStart.back() +
                           (predictor ? GroupsOf(shifts[static_cast<size_t>(p)].size()) : 0));
    }
    // One unit per pair serves both kinds of correlogram, so either output is enough to open the
    // segment.
    segmentEnd[0] = correlograms != nullptr || fullTrialCorrelograms != nullptr ? pairCount : 0;
    segmentEnd[1] = segmentEnd[0] + trialStart.back();
    segmentEnd[2] = segmentEnd[1] + groupStart.back();
    segmentEnd[3] = segmentEnd[2] + pairCount * surrogates;
    const auto groups = static_cast<size_t>(groupStart.back()) * static_cast<size_t>(bins);
    // Covers the sums and the counts, and comes before either is allocated. The zero fill below
    // matters, as the shift groups add to their slots.
    EnsureMemoryFor(2 * groups * sizeof(double));
    groupSums.assign(groups, 0.0);
    groupCounts.assign(groups, 0.0);
  }

  int64_t PrepareUnits() const { return preparing.Trials(); }
  int64_t Units() const { return PrepareUnits() + segmentEnd[3]; }

  // Prepared trials where the run pairs trials at all.
  void PlanPreparing() {
    // Ordinary correlograms and per-trial sums go to the engine straight from the signals, so a
    // run of just those would prepare trials for nothing.
    if (surrogates == 0 && !predictor && fullTrialCorrelograms == nullptr) return;
    preparing = PlanSignificancePreparing(parameters, pairs, pairCount, fullTrials,
                                          signals.channelCount);
    prepared.resize(static_cast<size_t>(preparing.Trials()) *
                    static_cast<size_t>(preparing.length));
  }

  // A channel's prepared trials lie one after another from here, trial t at t * length. Prepare
  // writes by the same rule, its unit number being start[slot] + trial, so the two must change
  // together.
  const double* PreparedOf(int32_t channel) const {
    const auto slot = static_cast<size_t>(preparing.slotOf[static_cast<size_t>(channel)]);
    return prepared.data() + preparing.start[slot] * preparing.length;
  }

  // The correlogram under a pairing, from prepared trials where there are.
  void UnderPairing(PairingEngine& engine, int64_t p, const int32_t* pairing, bool rawSums) const {
    // The result stays in the engine, where the caller reads it through Value, Sum or Count before
    // the engine's next computation. The rawSums flag matters just to the unprepared branch; the
    // prepared call takes no such argument.
    const int64_t K = fullTrials[static_cast<size_t>(p)];
    const PairSignals pair = SignalsOf(signals, pairs[p]);
    if (preparing.length > 0)
      engine.UnderPairingPrepared(pair, pairing, K, PreparedOf(pairs[p].first),
                                  PreparedOf(pairs[p].second));
    else
      engine.UnderPairing(pair, pairing, K, rawSums);
  }

  void Prepare(PairingEngine& engine, int64_t unit) const {
    const int64_t slot = PairIn(preparing.start, unit);
    const int64_t trial = unit - preparing.start[static_cast<size_t>(slot)];
    const int32_t channel = preparing.channels[static_cast<size_t>(slot)];
    // The method is const because workers hold a const job, yet it has to fill the shared buffer.
    // Each unit writes its own stretch of length values, so no two preparing units touch the same
    // element.
    double* out = const_cast<double*>(prepared.data()) + unit * preparing.length;
    engine.PrepareTrial(signals.channels[channel], signals.CountOf(channel), trial, out);
  }

  // The pair whose units in `start` hold `index`.
  static int64_t PairIn(const std::vector<int64_t>& start, int64_t index) {
    // Finds the last start that is not above the index, which also steps over pairs without units.
    // With starts 0, 5, 5, 9, index 5 belongs to pair 2, as pair 1 is empty. The index must be
    // below the last start.
    return std::upper_bound(start.begin(), start.end(), index) - start.begin() - 1;
  }

  // Finds the unit's segment by comparing with the running ends, then its pair and place within
  // the segment. Preparing units come first and are taken off the number, so that the segment ends
  // can count from 0.
  void Run(PairingEngine& engine, int64_t unit) const {
    if (unit < PrepareUnits()) {
      Prepare(engine, unit);
      return;
    }
    unit -= PrepareUnits();
    if (unit < segmentEnd[0]) {
      const PairSignals pair = SignalsOf(signals, pairs[unit]);
      if (correlograms != nullptr) {
        // The values are copied out at once, since the full-trial correlogram below uses the same
        // engine.
        engine.Ordinary(pair, false);
        for (int32_t k = 0; k < bins; ++k) correlograms[unit * bins + k] = engine.Value(k);
      }
      if (fullTrialCorrelograms != nullptr) {
        const int64_t K = fullTrials[static_cast<size_t>(unit)];
        // Pairing trial i with trial i takes the full-trial correlogram through the same path as
        // the surrogates it is later compared with.
        std::vector<int32_t> identity(static_cast<size_t>(K));
        for (int64_t i = 0; i < K; ++i) identity[static_cast<size_t>(i)] = static_cast<int32_t>(i);
        UnderPairing(engine, unit, identity.data(), false);
        for (int32_t k = 0; k < bins; ++k) fullTrialCorrelograms[unit * bins + k] = engine.Value(k);
      }
    } else if (unit < segmentEnd[1]) {
      // With two pairs of 5 trials and a first segment ending at 2, unit 8 has index 6, which is
      // trial 1 of pair 1.
      const int64_t index = unit - segmentEnd[0];
      const int64_t p = PairIn(trialStart, index);
      const int64_t t = index - trialStart[static_cast<size_t>(p)];
      engine.Trial(SignalsOf(signals, pairs[p]), t);
      for (int32_t k = 0; k < bins; ++k) {
        trialSums->At(p, k, t) = engine.Sum(k);
        trialCountsOut->At(p, k, t) = static_cast<double>(engine.Count(k));
      }
    } else if (unit < segmentEnd[2]) {
      RunShiftGroup(engine, unit - segmentEnd[1]);
    } else {
      // Surrogates are laid out pair by pair, so division splits the index: with 100 surrogates,
      // index 250 is surrogate 50 of pair 2. The divisor cannot be 0 here, because the segment is
      // then empty.
      const int64_t index = unit - segmentEnd[2];
      const int64_t p = index / surrogates;
      const int64_t s = index % surrogates;
      const int64_t K = fullTrials[static_cast<size_t>(p)];
      // The pairing follows from the surrogate's absolute number, while the output row uses the
      // number within this run. A range split over several runs therefore gives the same rows as
      // one run.
      const std::vector<int32_t> pairing =
          SurrogatePairing(seed, firstSurrogate + s, static_cast<int32_t>(K));
      UnderPairing(engine, p, pairing.data(), false);
      double* row = surrogatesOut + (p * surrogates + s) * bins;
      for (int32_t k = 0; k < bins; ++k) row[k] = engine.Value(k);
    }
  }

  // Adds up one group of a pair's shifts in list order. The group's slots are indexed by its
  // number among all pairs' groups, the same number PoolPredictors reads them by.
  void RunShiftGroup(PairingEngine& engine, int64_t index) const {
    const int64_t p = PairIn(groupStart, index);
    const int64_t group = index - groupStart[static_cast<size_t>(p)];
    const std::vector<int32_t>& list = shifts[static_cast<size_t>(p)];
    const int64_t K = fullTrials[static_cast<size_t>(p)];
    // A lone shift takes its row directly from the engine's values; several shifts need raw sums
    // that can be pooled.
    const bool single = list.size() == 1;
    // Each group's slots are its own; the groups are pooled after the run.
    double* sums = const_cast<double*>(groupSums.data()) + index * bins;
    double* counts = const_cast<double*>(groupCounts.data()) + index * bins;
    const auto first = static_cast<size_t>(group * PredictorShiftsPerUnit);
    // The last group may be short: of 20 shifts, group 2 takes 16 to 19.
    const size_t end = std::min(list.size(), first + PredictorShiftsPerUnit);
    for (size_t i = first; i < end; ++i) {
      const std::vector<int32_t> pairing = ShiftPairing(static_cast<int32_t>(K), list[i]);
      UnderPairing(engine, p, pairing.data(), !single);
      for (int32_t k = 0; k < bins; ++k) {
        if (single) predictors[p * bins + k] = engine.Value(k);
        sums[k] += engine.Sum(k);
        counts[k] += static_cast<double>(engine.Count(k));
      }
    }
  }

  // After the run: each pair of several shifts pooled, group after group.
  void PoolPredictors() const {
    // Runs on the calling thread once all groups are complete. The two buffers are scratch space
    // for one pair at a time.
    std::vector<double> sums(static_cast<size_t>(bins)), counts(static_cast<size_t>(bins));
    for (int64_t p = 0; p < pairCount; ++p) {
      // RunShiftGroup has already written this row, and pooling would replace it.
      if (shifts[static_cast<size_t>(p)].size() == 1) continue;
      double* row = predictors + p * bins;
      // No group ran for this pair, so nothing else would fill its row.
      if (shifts[static_cast<size_t>(p)].empty()) {
        std::fill_n(row, bins, NaN);
        continue;
      }
      std::fill(sums.begin(), sums.end(), 0.0);
      std::fill(counts.begin(), counts.end(), 0.0);
      // Going through the groups in ascending order keeps the rounding the same, whichever thread
      // finished first.
      for (int64_t g = groupStart[static_cast<size_t>(p)]; g < groupStart[static_cast<size_t>(p) + 1]; ++g)
        for (int32_t k = 0; k < bins; ++k) {
          sums[static_cast<size_t>(k)] += groupSums[static_cast<size_t>(g * bins + k)];
          counts[static_cast<size_t>(k)] += groupCounts[static_cast<size_t>(g * bins + k)];
        }
      PooledCorrelogram(parameters, sums.data(), counts.data(), row);
    }
  }

  // The order of the first steps matters: Units needs the segment ends from Lay and the trial
  // count from PlanPreparing. An empty job returns before any worker is made.
  void Execute(const RunControl& control) {
    Lay();
    PlanPreparing();
    if (Units() == 0) return;
    const int64_t samples = PairedSamples();
    UnitRun run;
    run.units = Units();
    // Units differ in kind and cost, and a run may judge one pair: progress
    // counts units.
    run.pairs = Units();
    // Every other unit may use any prepared trial.
    const int64_t preparing = PrepareUnits();
    // Tells how many leading units must be done before a given unit may start. With 40 preparing
    // units, unit 39 waits for none and unit 40 waits for all 40. The count is captured by value,
    // from the local that hides the member of the same name.
    if (preparing > 0)
      run.unitsBefore = [preparing](int64_t unit) { return unit < preparing ? 0 : preparing; };
    run.makeWorker = [this, samples]() -> std::unique_ptr<UnitWorker> {
      return std::make_unique<Worker>(*this, samples);
    };
    RunUnits(run, control);
  }

  // Each worker has its own engine, because an engine holds the result of its latest computation.
  // The job is held by reference and must outlive the run.
  class Worker : public UnitWorker {
   public:
    Worker(const SignificanceJob& job, int64_t samples)
        : job(job), engine(job.parameters, samples) {}
    void Run(int64_t unit) override { job.Run(engine, unit); }

   private:
    const SignificanceJob& job;
    PairingEngine engine;
  };
};

void RequireRunnable(const CorrelogramParameters& parameters, const ChannelSamples& signals,
                     const ChannelPair* pairs, int64_t pairCount) {
  RequireUsableParameters(parameters);
  RequirePairsWithin(pairs, pairCount, signals.channelCount);
  const bool wide = parameters.precision == Precision::Double;
  // A recording without channels passes, since there is no data to miss; otherwise the channel
  // array of the chosen precision must be there.
  if (signals.channelCount > 0 && (wide ? signals.doubleChannels == nullptr : signals.channels == nullptr))
    throw std::invalid_argument(std::string("a ") + PrecisionName(parameters.precision) +
                                "-precision run needs the recording in that precision");
}

// Needs a constructed job, as the full-trial counts are worked out in its constructor. The message
// numbers pairs from 1, so index 0 is reported as pair 1.
void RequirePairableTrials(const SignificanceJob& job) {
  for (int64_t p = 0; p < job.pairCount; ++p)
    if (job.fullTrials[static_cast<size_t>(p)] < 3)
      throw std::invalid_argument(
          "pair " + std::to_string(p + 1) + " has " +
          std::to_string(job.fullTrials[static_cast<size_t>(p)]) +
          " full trials of " + std::to_string(job.parameters.trialLength) +
          " samples; trial shuffling needs at least 3");
}

// A count of 0 is accepted and simply leaves the surrogate segment empty.
void RequireSurrogateCount(int64_t first, int64_t count) {
  if (first < 0 || count < 0)
    throw std::invalid_argument("surrogates are numbered from 0 and counted from 0");
}

// Bytes of pairs x rows x bins doubles, saturating: a size no machine has
// stays one, which the memory budget refuses.
uint64_t RowBytes(int64_t pairs, int64_t rows, int32_t bins) {
  // For example, 10 pairs of 1000 rows with 201 bins take 16,080,000 bytes. Negative arguments
  // would turn into huge sizes in the casts, so counts are checked beforehand.
  return SaturatingProduct(
      SaturatingProduct(SaturatingProduct(static_cast<uint64_t>(pairs), static_cast<uint64_t>(rows)),
                        static_cast<uint64_t>(bins)),
      sizeof(double));
}

}  // namespace

void RunSurrogates(const CorrelogramParameters& parameters, const ChannelSamples& signals,
                   const ChannelPair* pairs, int64_t pairCount, uint64_t seed,
                   int64_t firstSurrogate, int64_t count, double* out,
                   const RunControl& control) {
  RequireRunnable(parameters, signals, pairs, pairCount);
  RequireSurrogateCount(firstSurrogate, count);
  SignificanceJob job(parameters, signals, pairs, pairCount);
  RequirePairableTrials(job);
  job.surrogates = count;
  job.firstSurrogate = firstSurrogate;
  job.seed = seed;
  job.surrogatesOut = out;
  job.Execute(control);
}

// Asks for no minimum of 3 full trials, unlike the shuffling runs, because each trial is paired
// with itself.
void RunFullTrialCorrelograms(const CorrelogramParameters& parameters,
                              const ChannelSamples& signals, const ChannelPair* pairs,
                              int64_t pairCount, double* out, const RunControl& control) {
  RequireRunnable(parameters, signals, pairs, pairCount);
  SignificanceJob job(parameters, signals, pairs, pairCount);
  job.fullTrialCorrelograms = out;
  job.Execute(control);
}

void RunShiftPredictor(const CorrelogramParameters& parameters,
                       const SignificanceOptions& options, const ChannelSamples& signals,
                       const ChannelPair* pairs, int64_t pairCount, double* out,
                       const RunControl& control) {
  RequireRunnable(parameters, signals, pairs, pairCount);
  SignificanceJob job(parameters, signals, pairs, pairCount);
  RequirePairableTrials(job);
  for (int64_t p = 0; p < pairCount; ++p)
    job.shifts.push_back(PredictorShifts(options, job.fullTrials[static_cast<size_t>(p)]));
  job.predictor = true;
  job.predictors = out;
  job.Execute(control);
  // Completes the rows of pairs with several shifts or none; until then those rows of out are
  // unset.
  job.PoolPredictors();
}

void RunTrialSums(const CorrelogramParameters& parameters, const ChannelSamples& signals,
                  const ChannelPair* pairs, int64_t pairCount, const TrialResultLayout& sums,
                  const TrialResultLayout& counts, const RunControl& control) {
  RequireRunnable(parameters, signals, pairs, pairCount);
  SignificanceJob job(parameters, signals, pairs, pairCount);
  // The job keeps pointers to the caller's layouts, which stay valid through Execute.
  job.trialSums = &sums;
  job.trialCountsOut = &counts;
  job.Execute(control);
}

std::vector<SignificanceResult> RunSignificance(const CorrelogramParameters& parameters,
                                                const SignificanceOptions& options,
                                                const ChannelSamples& signals,
                                                const ChannelPair* pairs, int64_t pairCount,
                                                const RunControl& control) {
  RequireRunnable(parameters, signals, pairs, pairCount);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(options.alpha > 0.0 && options.alpha < 1.0))
    throw std::invalid_argument("alpha must lie between 0 and 1 (exclusive)");
  RequireSurrogateCount(0, options.surrogates);
  SignificanceJob job(parameters, signals, pairs, pairCount);
  RequirePairableTrials(job);
  for (int64_t p = 0; p < pairCount; ++p)
    job.shifts.push_back(PredictorShifts(options, job.fullTrials[static_cast<size_t>(p)]));

  const int32_t bins = parameters.Bins();
  // All pairs get room for the largest trial count, so one fixed stride fits them all; the zero
  // fill below covers slots past a shorter pair's trials.
  int64_t mostTrials = 0;
  for (const int64_t trials : job.trialCounts) mostTrials = std::max(mostTrials, trials);
  // Two rows per pair, two of each trial, and the surrogates.
  EnsureMemoryFor(SaturatingSum(
      SaturatingSum(SaturatingProduct(RowBytes(pairCount, 1, bins), 2),
                    SaturatingProduct(RowBytes(pairCount, mostTrials, bins), 2)),
      RowBytes(pairCount, options.surrogates, bins)));
  std::vector<double> correlograms(static_cast<size_t>(pairCount * bins));
  std::vector<double> fullTrialCorrelograms(correlograms.size());
  std::vector<double> predictors(static_cast<size_t>(pairCount * bins), NaN);
  std::vector<double> sums(static_cast<size_t>(pairCount * mostTrials * bins), 0.0);
  std::vector<double> counts(sums.size(), 0.0);
  std::vector<double> surrogates(static_cast<size_t>(pairCount * options.surrogates * bins));
  // Strides for [pair][trial][bin], which keeps each trial's bins together for JackknifeError.
  // With 6 trials and 201 bins, bin 4 of trial 2 of pair 1 is at 1206 + 402 + 4 = 1612.
  const TrialResultLayout sumLayout{sums.data(), mostTrials * bins, 1, bins};
  const TrialResultLayout countLayout{counts.data(), mostTrials * bins, 1, bins};

  // All segments go into one job, so the full-trial correlograms, predictors and surrogates share
  // a single preparation of the trials.
  job.correlograms = correlograms.data();
  job.fullTrialCorrelograms = fullTrialCorrelograms.data();
  job.trialSums = &sumLayout;
  job.trialCountsOut = &countLayout;
  job.predictor = true;
  job.predictors = predictors.data();
  job.surrogates = options.surrogates;
  job.seed = options.seed;
  job.surrogatesOut = surrogates.data();
  job.Execute(control);
  job.PoolPredictors();

  std::vector<SignificanceResult> results;
  results.reserve(static_cast<size_t>(pairCount));
  for (int64_t p = 0; p < pairCount; ++p) {
    const double* observed = correlograms.data() + p * bins;
    // The surrogates are compared with the full-trial correlogram, not the observed one, because
    // they too are built from full trials alone.
    SurrogateSummary summary = SummarizeSurrogates(
        fullTrialCorrelograms.data() + p * bins, surrogates.data() + p * options.surrogates * bins,
        options.surrogates, parameters.window, options.alpha,
        job.fullTrials[static_cast<size_t>(p)]);
    SignificanceResult result;
    result.correlogram.assign(observed, observed + bins);
    result.predictor.assign(predictors.begin() + p * bins, predictors.begin() + (p + 1) * bins);
    result.corrected.resize(static_cast<size_t>(bins));
    // A NaN in either row carries over, so a pair without shifts has no corrected values.
    for (int32_t k = 0; k < bins; ++k)
      result.corrected[static_cast<size_t>(k)] =
          result.correlogram[static_cast<size_t>(k)] - result.predictor[static_cast<size_t>(k)];
    // The offset uses the common stride, but the trial count passed is the pair's own, so padding
    // rows are not counted as trials.
    result.stdErr = JackknifeError(parameters, sums.data() + p * mostTrials * bins,
                                   counts.data() + p * mostTrials * bins,
                                   job.trialCounts[static_cast<size_t>(p)]);
    result.surrogateMean = std::move(summary.mean);
    result.center = std::move(summary.center);
    result.lower = std::move(summary.lower);
    result.upper = std::move(summary.upper);
    result.globalLower = std::move(summary.globalLower);
    result.globalUpper = std::move(summary.globalUpper);
    result.pValue = summary.pValue;
    result.peakLag = summary.peakLag;
    result.fullTrials = job.fullTrials[static_cast<size_t>(p)];
    result.trials = job.trialCounts[static_cast<size_t>(p)];
    results.push_back(std::move(result));
  }
  return results;
}
