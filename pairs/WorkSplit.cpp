#include "WorkSplit.h"

#include <algorithm>

namespace {

// The block boundaries of 2W+1 bins: 0, then every bin W + 1 + 16 j inside
// 0 ... 2W+1, then 2W+1. Computed, not listed: a window may be huge.
class BlockGrid {
 public:
  explicit BlockGrid(int32_t window)
      : bins(2 * int64_t{window} + 1),
        first((int64_t{window} + 1) % WorkSplit::LagBlock == 0
                  ? WorkSplit::LagBlock
                  : (int64_t{window} + 1) % WorkSplit::LagBlock),
        inner(first < bins ? (bins - first + WorkSplit::LagBlock - 1) /
                                 WorkSplit::LagBlock
                           : 0) {}

  int64_t Cells() const { return inner + 1; }
  // Boundary i of 0 ... Cells().
  int32_t Boundary(int64_t i) const {
    if (i <= 0) return 0;
    if (i > inner) return static_cast<int32_t>(bins);
    return static_cast<int32_t>(first + (i - 1) * WorkSplit::LagBlock);
  }

 private:
  int64_t bins;
  int64_t first;
  int64_t inner;
};

}  // namespace

WorkSplit::WorkSplit(int64_t pairCount, int32_t window, int32_t threads)
    : pairs(pairCount) {
  const BlockGrid grid(window);
  int64_t chunks = 1;
  const int64_t wanted = UnitsPerThread * std::max(threads, 1);
  if (threads > 1 && pairs > 0 && pairs < wanted)
    chunks = std::min((wanted + pairs - 1) / pairs, grid.Cells());

  // Cells spread evenly over the chunks.
  boundaries.reserve(static_cast<std::size_t>(chunks) + 1);
  for (int64_t c = 0; c <= chunks; ++c)
    boundaries.push_back(grid.Boundary(c * grid.Cells() / chunks));
}
