"""Double precision, the Python default: right against exact references on
long recordings where single precision drifts, and the same bits on every
path and thread count."""

import math

import numpy as np
import pytest

import correlograms as cg
from conftest import assert_same_bits, recording


def _dyadic(rng, n):
    """Samples whose products and sums of products are exact in double
    precision (multiples of 2^-10 below 2^4), so math.fsum over them is the
    exact sum."""
    return rng.integers(-2**14, 2**14, size=n) / 1024.0


def _exact_classic_sums(a, b, window, trial):
    """Per lag: the exact sum of the products a[t] * b[t + lag] within each
    trial, and the sum of their magnitudes."""
    sums, magnitudes = [], []
    n = min(len(a), len(b))
    for lag in range(-window, window + 1):
        terms = []
        for start in range(0, n, trial):
            end = min(start + trial, n)
            lo, hi = max(start, start - lag), min(end, end - lag)
            if hi > lo:
                terms.append(a[lo:hi] * b[lo + lag:hi + lag])
        terms = np.concatenate(terms) if terms else np.zeros(0)
        sums.append(math.fsum(terms))
        magnitudes.append(math.fsum(np.abs(terms)))
    return np.array(sums), np.array(magnitudes)


@pytest.mark.parametrize("samples, trial", [(400_000, 400_000), (300_000, 1000)])
def test_classic_sums_are_right_to_1e_12(samples, trial):
    rng = np.random.default_rng(5)
    a = _dyadic(rng, samples)
    b = 0.5 * a + _dyadic(rng, samples)
    window = 3
    exact, magnitude = _exact_classic_sums(a, b, window, trial)
    r = cg.classic(a, b, window=window, trial=trial, normalize=0)
    assert r.precision == "double"
    assert np.all(np.abs(r.correlogram - exact) <= 1e-12 * magnitude)
    single = cg.classic(a, b, window=window, trial=trial, normalize=0, precision="single")
    assert np.max(np.abs(single.correlogram - exact) / magnitude) > 1e-9, \
        "the fixture is too easy: single precision gets it right too"


def test_long_runs_of_ones_stay_exact():
    # A single-precision running sum of ones stops growing at 2^24.
    ones = np.ones(2**24 + 3000)
    r = cg.classic(ones, ones, window=2, trial=len(ones), normalize=3)
    assert_same_bits(r.correlogram, np.ones(5))
    s = cg.scaled(ones[:2**20], np.arange(2**20, dtype=np.float64), segment=4, window=1,
                  trial=2**20)
    assert np.all(s.counts == 0), "a constant segment has no coefficient"


def _segment_coefficients(a, b, segment, lag, trial):
    """Every coefficient of one lag, in long double, trial by trial."""
    out = []
    n = min(len(a), len(b))
    for start in range(0, n - trial + 1, trial):
        x = a[start:start + trial].astype(np.longdouble)
        y = b[start:start + trial].astype(np.longdouble)
        xa, yb = (x[lag:], y[:trial - lag]) if lag >= 0 else (x[:trial + lag], y[-lag:])
        k = len(xa) // segment
        xs = xa[:k * segment].reshape(k, segment)
        ys = yb[:k * segment].reshape(k, segment)
        xs = xs - xs.mean(axis=1, keepdims=True)
        ys = ys - ys.mean(axis=1, keepdims=True)
        r = (xs * ys).sum(axis=1) / np.sqrt((xs * xs).sum(axis=1) * (ys * ys).sum(axis=1))
        out.append(np.clip(r, -1, 1))
    return np.concatenate(out)


@pytest.mark.parametrize("fisher", [False, True])
def test_scaled_averages_are_right_to_1e_9(fisher):
    rng = np.random.default_rng(9)
    n, segment, window, trial = 200_000, 25, 4, 1000
    a = rng.standard_normal(n)
    b = 0.5 * a + rng.standard_normal(n)
    r = cg.scaled(a, b, segment=segment, window=window, trial=trial, fisher=fisher)
    for k, lag in enumerate(r.lags):
        # Bin k pairs sample s of a with sample s + lag of b.
        coefficients = _segment_coefficients(a, b, segment, -int(lag), trial)
        if fisher:
            z = np.arctanh(coefficients / np.longdouble(1.12))
            expected = float(np.tanh(z.mean()) * np.longdouble(1.12))
        else:
            expected = float(coefficients.mean())
        assert r.counts[k] == len(coefficients)
        assert abs(r.correlogram[k] - expected) <= 1e-9, (lag, r.correlogram[k], expected)


@pytest.mark.parametrize("segment", [2, 3, 25])
def test_a_signal_against_itself_gives_exactly_1_at_lag_0(segment):
    rng = np.random.default_rng(segment)
    a = rng.standard_normal(50_000) * 1e3 + 7
    r = cg.scaled(a, a, segment=segment, window=2, trial=10_000)
    assert r.correlogram[2] == 1.0
    assert r.counts[2] == 5 * (10_000 // segment)


def test_coefficients_past_one_are_clipped_and_counted():
    # Against a scaled copy, rounding carries some lag-0 coefficients past 1;
    # single precision drops them, double precision counts every one.
    rng = np.random.default_rng(3)
    a = rng.standard_normal(100_000)
    b = a * 3.3
    for segment in (2, 25):
        r = cg.scaled(a, b, segment=segment, window=1, trial=100_000)
        assert r.counts[1] == 100_000 // segment
        assert abs(r.correlogram[1] - 1.0) <= 1e-9
    single = cg.scaled(a, b, segment=2, window=1, trial=100_000, precision="single")
    assert single.counts[1] < 100_000 // 2, "the fixture no longer needs clipping"


def test_pairs_rows_equal_single_calls_on_every_thread_count():
    x = recording(5, 3000, seed=4)
    for threads in (1, 2, 3, 0):
        m = cg.scaled_pairs(x, segment=7, window=30, trial=400, fisher=True, threads=threads)
        k = cg.classic_pairs(x, window=30, trial=400, normalize=2, threads=threads)
        for p, (i, j) in enumerate(m.pairs):
            one = cg.scaled(x[i], x[j], segment=7, window=30, trial=400, fisher=True)
            assert_same_bits(m.correlogram[p], one.correlogram, f"scaled pair {p}")
            assert_same_bits(m.counts[p], one.counts, f"counts pair {p}")
            assert_same_bits(k.correlogram[p], cg.classic(x[i], x[j], window=30, trial=400,
                                                          normalize=2).correlogram)


def test_float32_samples_are_widened_exactly():
    rng = np.random.default_rng(1)
    a32 = rng.standard_normal(5000).astype(np.float32)
    b32 = rng.standard_normal(5000).astype(np.float32)
    assert_same_bits(cg.classic(a32, b32, window=5, trial=500).correlogram,
                     cg.classic(a32.astype(np.float64), b32.astype(np.float64),
                                window=5, trial=500).correlogram)


@pytest.mark.parametrize("bad, error", [("half", ValueError), (64, TypeError),
                                        ("Double", ValueError)])
def test_precision_is_checked(bad, error):
    with pytest.raises(error, match="precision"):
        cg.classic(np.ones(10), np.ones(10), window=1, trial=10, precision=bad)
