#pragma once

#include <cstdint>

// The bins [first, end) of a correlogram that one Compute fills. Every bin's
// value depends only on its own sums, which run over the trials in order
// whatever other bins are computed beside it, so a correlogram computed in
// ranges (one pair's lags spread over threads) has the bits of one computed
// whole. Bins outside the range are left with meaningless values.
struct BinRange {
  int32_t first;
  int32_t end;
  bool Contains(int32_t bin) const { return bin >= first && bin < end; }
};
