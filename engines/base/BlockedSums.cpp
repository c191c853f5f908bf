#include "engines/base/BlockedSums.h"

#include <algorithm>

BlockedSums::BlockedSums(int64_t binCount)
    : bins(binCount), sums(new double[size_t(binCount) * LevelCount]()) {}

void BlockedSums::Clear(BinRange range) {
  for (int index = 0; index < LevelCount; ++index)
    std::fill(level(index) + range.first, level(index) + range.end, 0.0);
}

void BlockedSums::EndRun(BinRange range, int64_t run) {
  double* runs = level(RunLevel);
  double* group = level(Group);
  for (int32_t b = range.first; b < range.end; ++b) {
    group[b] += runs[b];
    runs[b] = 0.0;
  }
  if (run % GroupRuns != GroupRuns - 1) return;
  double* trial = level(Trial);
  for (int32_t b = range.first; b < range.end; ++b) {
    trial[b] += group[b];
    group[b] = 0.0;
  }
}

void BlockedSums::FoldIntoTrial(BinRange range) {
  double* runs = level(RunLevel);
  double* group = level(Group);
  double* trial = level(Trial);
  for (int32_t b = range.first; b < range.end; ++b) {
    // The run ends its group, the group its trial: two additions in this
    // order, as EndRun and a group's end would have made them.
    group[b] += runs[b];
    trial[b] += group[b];
    runs[b] = 0.0;
    group[b] = 0.0;
  }
}

void BlockedSums::EnterTrial(BinRange range, int64_t trialIndex) {
  double* trial = level(Trial);
  double* block = level(Block);
  for (int32_t b = range.first; b < range.end; ++b) {
    block[b] += trial[b];
    trial[b] = 0.0;
  }
  if (trialIndex % BlockTrials != BlockTrials - 1) return;
  double* span = level(Span);
  for (int32_t b = range.first; b < range.end; ++b) {
    span[b] += block[b];
    block[b] = 0.0;
  }
  // Without spans, short trials would make the total one long running sum
  // of blocks: 2^21 of them for 2^31 one-sample trials, whose roundings can
  // add up to some 10^-10 of the result.
  if ((trialIndex / BlockTrials) % SpanBlocks != SpanBlocks - 1) return;
  double* total = level(Total);
  for (int32_t b = range.first; b < range.end; ++b) {
    total[b] += span[b];
    span[b] = 0.0;
  }
}

void BlockedSums::EndTrial(BinRange range, int64_t trialIndex) {
  FoldIntoTrial(range);
  EnterTrial(range, trialIndex);
}

void BlockedSums::AddTrial(BinRange range, int64_t trialIndex, const double* trialSums) {
  double* trial = level(Trial);
  for (int32_t b = range.first; b < range.end; ++b) trial[b] = trialSums[b];
  EnterTrial(range, trialIndex);
}

void BlockedSums::TakeTrial(BinRange range, double* trialSums) {
  FoldIntoTrial(range);
  double* trial = level(Trial);
  for (int32_t b = range.first; b < range.end; ++b) {
    trialSums[b] = trial[b];
    trial[b] = 0.0;
  }
}
