/*
 * Numbers the work of a shared-sums run as one sequence of units and maps a unit back to its
 * phase. The constructor lays out the phases, StepOf decodes a unit, and UnitsBefore gives how
 * many leading units it depends on. That count doesn't cover an adder's own previous block, for
 * which WaitForBlocks watches the counters that Added raises.
 */
#include "runner/TrialBlockSchedule.h"

#include <algorithm>
#include <chrono>
#include <thread>

TrialBlockSchedule::TrialBlockSchedule(int64_t fullTrialCount, int64_t trialsInBlock,
                                       int64_t buffers, int64_t channels, int64_t adders)
    : fullTrials(fullTrialCount), trialsPerBlock(trialsInBlock), blockBuffers(buffers),
      blocksAdded(new std::atomic<int64_t>[static_cast<size_t>(adders)]) {
  for (int64_t a = 0; a < adders; ++a) blocksAdded[a].store(0, std::memory_order_relaxed);
  // Rounds up: 10 trials in blocks of 4 make 3 blocks, the last of 2 trials.
  const int64_t blocks = (fullTrials + trialsPerBlock - 1) / trialsPerBlock;
  auto add = [&](Kind kind, int64_t block, int64_t units) {
    phases.push_back({kind, block, starts.back()});
    starts.push_back(starts.back() + units);
    if (kind == Kind::Prepare) prepareEnds.push_back(starts.back());
    if (kind == Kind::Add) addEnds.push_back(starts.back());
  };
  // Must precede the first add(), which reads starts.back(). With those 3 blocks, 2 channels and 3
  // adders, starts becomes 0, 8, 16, 19, 23, 26, 29, 32.
  starts.push_back(0);
  add(Kind::Prepare, 0, channels * TrialsOf(0));
  for (int64_t k = 1; k < blocks; ++k) {
    add(Kind::Prepare, k, channels * TrialsOf(k));
    add(Kind::Add, k - 1, adders);
  }
  add(Kind::Add, blocks - 1, adders);
  add(Kind::Finish, blocks, adders);
}

int64_t TrialBlockSchedule::TrialsOf(int64_t block) const {
  return std::min(trialsPerBlock, fullTrials - block * trialsPerBlock);
}

size_t TrialBlockSchedule::PhaseOf(int64_t unit) const {
  // The last phase starting at or before the unit: unit 17 there falls in the phase from 16 to 18,
  // adding block 0, with index 1.
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), unit) -
                             starts.begin() - 1);
}

TrialBlockSchedule::Step TrialBlockSchedule::StepOf(int64_t unit) const {
  const size_t p = PhaseOf(unit);
  return {phases[p].kind, phases[p].block, unit - starts[p]};
}

int64_t TrialBlockSchedule::UnitsBefore(int64_t unit) const {
  const Phase& phase = phases[PhaseOf(unit)];
  const size_t block = static_cast<size_t>(phase.block);
  const size_t buffers = static_cast<size_t>(blockBuffers);
  switch (phase.kind) {
    // With 2 buffers, block 2 reuses block 0's, so it may only be overwritten after addEnds[0]
    // units.
    case Kind::Prepare: return block >= buffers ? addEnds[block - buffers] : 0;
    case Kind::Add: return prepareEnds[block];
    case Kind::Finish: return phase.start;
  }
  return phase.start;
}

bool TrialBlockSchedule::WaitForBlocks(int64_t adder, int64_t block,
                                       const std::function<bool()>& stopping) const {
  for (int spins = 0; blocksAdded[adder].load() < block; ++spins) {
    // Checked on each turn, since a stopped run may never raise the counter.
    if (stopping()) return false;
    if (spins < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}
