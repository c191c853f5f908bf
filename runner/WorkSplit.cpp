#include "runner/WorkSplit.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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

// Products a trial gives the lags of bins [first, end): T - |lag| each.
double LagWeight(int64_t first, int64_t end, int64_t window, int64_t trialLength) {
  double weight = 0.0;
  for (int64_t k = first; k < end; ++k) {
    const int64_t lag = k - window;
    weight += static_cast<double>(std::max<int64_t>(trialLength - (lag < 0 ? -lag : lag), 1));
  }
  return weight;
}

// Beyond this many cells the chunks take equal numbers of cells instead of
// equal weights: weighing would cost more than it saves.
constexpr int64_t WeighedCellLimit = 1 << 16;

}  // namespace

WorkSplit::WorkSplit(int64_t pairCount, int32_t window, int32_t trialLength,
                     int32_t threads, double preparingBlocks)
    : pairs(pairCount) {
  const BlockGrid grid(window);
  const int64_t cells = grid.Cells();
  int64_t chunks = 1;
  const int64_t wanted = UnitsPerThread * std::max(threads, 1);
  if (threads > 1 && pairs > 0 && pairs < wanted) {
    // The chunk count with the shortest estimated run: rounds of units
    // times the cost of one, which is its share of the blocks plus the
    // preparing that every unit repeats.
    const int64_t most = std::max<int64_t>(
        1, std::min((wanted + pairs - 1) / pairs, cells / MinChunkBlocks));
    double best = 0.0;
    for (int64_t c = 1; c <= most; ++c) {
      const int64_t rounds = (pairs * c + threads - 1) / threads;
      const double span = static_cast<double>(rounds) *
                          (preparingBlocks + static_cast<double>(cells) / static_cast<double>(c));
      if (c == 1 || span < best || (preparingBlocks == 0.0 && span <= best)) {
        best = span;
        chunks = c;
      }
    }
  }

  boundaries.reserve(static_cast<std::size_t>(chunks) + 1);
  boundaries.push_back(0);
  if (chunks > 1 && cells <= WeighedCellLimit) {
    // Each chunk ends at the first cell edge where the weight so far reaches
    // its share, leaving at least one cell for every chunk after it.
    std::vector<double> edgeWeight(static_cast<std::size_t>(cells) + 1, 0.0);
    for (int64_t i = 0; i < cells; ++i)
      edgeWeight[i + 1] = edgeWeight[i] + LagWeight(grid.Boundary(i), grid.Boundary(i + 1),
                                                    window, trialLength);
    int64_t edge = 0;
    for (int64_t c = 1; c < chunks; ++c) {
      const double share = edgeWeight[cells] * static_cast<double>(c) /
                           static_cast<double>(chunks);
      ++edge;
      while (edge < cells - (chunks - c) && edgeWeight[edge] < share) ++edge;
      boundaries.push_back(grid.Boundary(edge));
    }
  } else {
    for (int64_t c = 1; c < chunks; ++c)
      boundaries.push_back(grid.Boundary(c * cells / chunks));
  }
  boundaries.push_back(grid.Boundary(cells));
}
