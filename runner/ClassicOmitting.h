#pragma once

#include <cstdint>

#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"

// The classic run that leaves out pairs with a NaN or infinite sample, in
// either precision. Each channel holding such samples is copied once with
// them set to 0 (so their products add nothing) and its finite runs noted;
// each unit sums the products on the engine as usual (raw sums), counts the
// valid pairs of its pair exactly from the runs (FinitePairCounts) and
// normalizes with them (OmittingNormalizedSum). A pair of finite channels
// has the bits of the run without omission. The bits do not depend on the
// thread count: the sums are the engine's and the counts exact. The
// parameters were checked by RunClassicPairs, which hands such runs on to
// this.
void RunClassicPairsOmitting(const ClassicPairsParameters& parameters,
                             const ChannelSamples& signals, const ChannelPair* pairs,
                             int64_t pairCount, const ResultMatrix& correlogram,
                             double missing, const RunControl& control);

// The bytes such a run holds beyond the recording for it: the copies of the
// channels with non-finite samples, their runs, and each thread's counts.
// Known only once the samples were read, so the run checks it itself.
uint64_t OmittingBytes(int64_t copiedSamples, int64_t sampleBytes, int64_t runs,
                       int32_t window, int32_t threads);
