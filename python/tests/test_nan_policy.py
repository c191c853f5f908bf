"""nan_policy="omit" of the classic correlogram: pairs with a NaN or
infinite sample left out of the sums and the counts, against a direct numpy
reference, in both precisions, single calls and pairs alike."""

import numpy as np
import pytest

import correlograms as cg
from conftest import assert_same_bits


def _reference(a, b, window, trial, normalize):
    """Each lag's products and counts over the finite pairs of every trial,
    in float64, then the normalization as the documentation defines it."""
    lags = np.arange(-window, window + 1)
    trials = min(-(-len(a) // trial), -(-len(b) // trial))
    sums = np.zeros(lags.size)
    valid = np.zeros(lags.size, dtype=np.int64)
    reached = np.zeros(lags.size, dtype=np.int64)
    for i in range(trials):
        start = i * trial
        end_a, end_b = min(len(a), start + trial), min(len(b), start + trial)
        for k, lag in enumerate(lags):
            t = np.arange(max(start, start - lag), min(end_a, end_b - lag))
            x, y = a[t], b[t + lag]
            ok = np.isfinite(x) & np.isfinite(y)
            sums[k] += np.sum(x[ok] * y[ok])
            valid[k] += ok.sum()
            reached[k] += t.size
    n0 = valid[window]
    with np.errstate(divide="ignore", invalid="ignore"):
        value = {0: sums, 1: sums / n0,
                 2: np.where(valid > 0, sums / np.maximum(valid, 1) * n0, sums),
                 3: np.where(valid > 0, sums / np.maximum(valid, 1), sums)}[normalize]
    value = np.where((valid == 0) & (reached > 0), np.nan, value)
    return np.full(lags.size, np.nan) if normalize in (1, 2) and n0 == 0 else value


def _with_artifacts(n, seed):
    """A wave with NaN runs (one across a trial end), infinities and
    scattered NaN samples."""
    rng = np.random.default_rng(seed)
    x = np.sin(0.07 * np.arange(n)) + rng.standard_normal(n)
    x[430:520] = np.nan
    x[rng.random(n) < 0.02] = np.nan
    x[seed * 37 % n::211] = np.inf
    x[-60:-20] = -np.inf
    return x


# id: (window, trial, lengths of a and b); the lengths leave short last
# trials, and differ.
LAYOUTS = {
    "short last trials": (40, 500, 2345, 2345),
    "a longer than b": (25, 300, 1789, 1500),
    "window equals trial": (50, 50, 777, 777),
}


@pytest.mark.parametrize("precision", ["double", "single"])
@pytest.mark.parametrize("normalize", range(4))
@pytest.mark.parametrize("layout", LAYOUTS)
def test_omit_sums_and_counts_only_the_finite_pairs(layout, normalize, precision):
    window, trial, na, nb = LAYOUTS[layout]
    a, b = _with_artifacts(na, 1), _with_artifacts(nb, 2)
    if precision == "single":  # the reference sees the samples the engine sees
        a, b = a.astype(np.float32), b.astype(np.float32)
    r = cg.classic(a, b, window=window, trial=trial, normalize=normalize,
                   precision=precision, nan_policy="omit")
    expected = _reference(a.astype(np.float64), b.astype(np.float64), window, trial,
                          normalize)
    np.testing.assert_array_equal(np.isnan(r.correlogram), np.isnan(expected))
    tolerance = 1e-12 if precision == "double" else 1e-4
    scale = np.nanmax(np.abs(expected))
    np.testing.assert_allclose(r.correlogram, expected, rtol=tolerance,
                               atol=tolerance * scale)
    assert r.nan_policy == "omit"


@pytest.mark.parametrize("precision", ["double", "single"])
def test_finite_samples_give_the_bits_of_propagate(precision):
    rng = np.random.default_rng(3)
    a, b = rng.standard_normal(2345), rng.standard_normal(2100)
    for normalize in range(4):
        kept = cg.classic(a, b, window=60, trial=700, normalize=normalize, precision=precision)
        left = cg.classic(a, b, window=60, trial=700, normalize=normalize, precision=precision,
                          nan_policy="omit")
        assert_same_bits(left.correlogram, kept.correlogram)


@pytest.mark.parametrize("precision", ["double", "single"])
def test_a_lag_without_a_finite_pair_is_nan(precision):
    # Per trial of 10, a is finite only at its first sample and b at its
    # first two: only lags 0 and +1 keep pairs.
    t = np.arange(200)
    a = np.where(t % 10 == 0, 2.0, np.nan)
    b = np.where(t % 10 < 2, 3.0, np.nan)
    for normalize in range(4):
        r = cg.classic(a, b, window=3, trial=10, normalize=normalize, precision=precision,
                       nan_policy="omit")
        kept = np.isin(r.lags, [0, 1])
        assert np.isnan(r.correlogram[~kept]).all(), r
        assert np.isfinite(r.correlogram[kept]).all(), r
    # With no finite lag-zero pair, modes 1 and 2 have nothing to divide by.
    for normalize in (1, 2):
        r = cg.classic(a, np.roll(b, 1), window=3, trial=10, normalize=normalize,
                       precision=precision, nan_policy="omit")
        assert np.isnan(r.correlogram).all(), r


@pytest.mark.parametrize("precision", ["double", "single"])
def test_pairs_rows_are_the_single_calls_on_every_thread_count(precision):
    signals = np.stack([_with_artifacts(3000, s) for s in range(1, 5)])
    signals[2] = np.nan  # a channel with nothing left
    signals[3] = np.sin(0.05 * np.arange(3000))  # and one without artifacts
    pairs = [[0, 1], [1, 0], [2, 0], [3, 3], [3, 1]]
    results = [cg.classic_pairs(signals, window=200, trial=1000, pairs=pairs, normalize=3,
                                precision=precision, nan_policy="omit", threads=threads)
               for threads in (1, 3, None)]
    for p, (i, j) in enumerate(pairs):
        single = cg.classic(signals[i], signals[j], window=200, trial=1000, normalize=3,
                            precision=precision, nan_policy="omit")
        for r in results:
            assert_same_bits(r.correlogram[p], single.correlogram, f"pair {p}")
    assert np.isnan(results[0].correlogram[2]).all()
    assert np.isnan(signals[2]).all(), "the caller's samples were changed"


def test_masked_samples_are_left_out():
    a = _with_artifacts(2000, 5)
    masked = np.ma.masked_invalid(a)
    masked.data[~np.isfinite(a)] = 7.0  # hidden behind the mask
    b = np.cos(0.03 * np.arange(2000))
    assert cg.classic(masked, b, window=30, trial=400, nan_policy="omit") == \
        cg.classic(a, b, window=30, trial=400, nan_policy="omit")
