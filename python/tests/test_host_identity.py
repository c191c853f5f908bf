"""The package against the Octave plug-ins: the same samples and parameters
must give the same bits, NaN where the host gives NaN."""

import numpy as np
import pytest

import correlograms as cg
from conftest import assert_same_bits


def _wave(n, seed, lag=0, offset=0.0):
    rng = np.random.default_rng(seed)
    t = np.arange(n) + lag
    return offset + np.sin(0.21 * t) + 0.4 * np.sin(0.013 * t) + 0.7 * rng.standard_normal(n)


def _broken(n, seed):
    """NaN, +-Inf and flat runs among ordinary samples."""
    x = _wave(n, seed)
    x[::97] = np.nan
    x[5::131] = np.inf
    x[7::211] = -np.inf
    x[300:700] = 3.0
    return x


# An int64 value that rounds one way straight to single precision and
# another way through double (as the hosts read it): 2^60 + 2^36 + 1.
_DOUBLE_ROUNDING = 2**60 + 2**36 + 1


def _integers(dtype, n, seed):
    info = np.iinfo(dtype)
    rng = np.random.default_rng(seed)
    x = rng.integers(info.min, info.max, size=n, dtype=dtype, endpoint=True)
    if dtype == np.int64:
        x[::5] = _DOUBLE_ROUNDING
        x[1::5] = _DOUBLE_ROUNDING - 2**37
    return x


def _strided(n, seed):
    return _wave(3 * n, seed)[::3]


# id: (parameters, a, b). Signals are made on demand, the same every time.
SCALED = {
    "plain average": (dict(segment=25, window=80, trial=1000),
                      lambda: _wave(6000, 1), lambda: _wave(6000, 2, lag=-3, offset=5)),
    "Fisher average": (dict(segment=25, window=80, trial=1000, fisher=True),
                       lambda: _wave(6000, 1), lambda: _wave(6000, 2, lag=-3, offset=5)),
    "a longer, short last trials": (dict(segment=10, window=40, trial=500),
                                    lambda: _wave(2345, 3), lambda: _wave(1789, 4)),
    "b longer, Fisher": (dict(segment=10, window=40, trial=500, fisher=True),
                         lambda: _wave(1789, 3), lambda: _wave(2345, 4)),
    "window equals trial": (dict(segment=30, window=50, trial=50),
                            lambda: _wave(420, 5), lambda: _wave(420, 6)),
    "segments of one sample": (dict(segment=1, window=5, trial=20),
                               lambda: _wave(200, 7), lambda: _wave(200, 8)),
    "NaN, Inf and flat runs": (dict(segment=20, window=60, trial=700),
                               lambda: _broken(5000, 9), lambda: _broken(5000, 10)),
    "NaN, Inf and flat runs, Fisher": (dict(segment=20, window=60, trial=700, fisher=True),
                                       lambda: _broken(5000, 9), lambda: _wave(5000, 10)),
    "empty a": (dict(segment=5, window=10, trial=100),
                lambda: np.zeros(0), lambda: _wave(500, 11)),
    "float32": (dict(segment=25, window=30, trial=300),
                lambda: _wave(3000, 12).astype(np.float32),
                lambda: _wave(3000, 13).astype(np.float32)),
    "int16 and uint8": (dict(segment=16, window=24, trial=400),
                        lambda: _integers(np.int16, 2000, 14),
                        lambda: _integers(np.uint8, 2000, 15)),
    "int64 and uint64": (dict(segment=8, window=12, trial=100),
                         lambda: _integers(np.int64, 1000, 16),
                         lambda: _integers(np.uint64, 1000, 17)),
    "int8 and uint32": (dict(segment=8, window=12, trial=100),
                        lambda: _integers(np.int8, 1000, 18),
                        lambda: _integers(np.uint32, 1000, 19)),
    "int32 and uint16, Fisher": (dict(segment=8, window=12, trial=100, fisher=True),
                                 lambda: _integers(np.int32, 1000, 20),
                                 lambda: _integers(np.uint16, 1000, 21)),
    "bool spike trains": (dict(segment=50, window=20, trial=500),
                          lambda: np.random.default_rng(22).random(3000) < 0.1,
                          lambda: np.random.default_rng(23).random(3000) < 0.1),
    "strided and reversed views": (dict(segment=12, window=30, trial=250),
                                   lambda: _strided(1500, 24),
                                   lambda: _wave(1500, 25).astype(np.float32)[::-1]),
}

CLASSIC = {
    **{f"normalize {mode}": (dict(window=80, trial=1000, normalize=mode),
                             lambda: _wave(6000, 31), lambda: _wave(6000, 32, lag=4))
       for mode in range(4)},
    "NaN and Inf, mean product": (dict(window=60, trial=700, normalize=3),
                                  lambda: _broken(5000, 33), lambda: _wave(5000, 34)),
    "NaN and Inf, raw sums": (dict(window=60, trial=700, normalize=0),
                              lambda: _broken(5000, 33), lambda: _broken(5000, 34)),
    "empty b": (dict(window=10, trial=100, normalize=3),
                lambda: _wave(500, 35), lambda: np.zeros(0, dtype=np.float32)),
    "unequal lengths": (dict(window=40, trial=500, normalize=2),
                        lambda: _wave(1789, 36), lambda: _wave(2345, 37)),
    "window equals trial": (dict(window=50, trial=50, normalize=1),
                            lambda: _wave(420, 38), lambda: _wave(420, 39)),
    "int64 and bool": (dict(window=12, trial=100, normalize=0),
                       lambda: _integers(np.int64, 1000, 40),
                       lambda: np.random.default_rng(41).random(1000) < 0.3),
    "int16 and float32 view": (dict(window=30, trial=250, normalize=3),
                               lambda: _integers(np.int16, 1500, 42),
                               lambda: _wave(3000, 43).astype(np.float32)[::2]),
}


# OstrandPairs(..., 'NaN', 'omit') of the pair (a, b): two signals of one
# length, as the rows of one recording.
CLASSIC_OMIT = {
    **{f"omit, normalize {mode}": (dict(window=60, trial=700, normalize=mode),
                                   lambda: _broken(5000, 44), lambda: _broken(5000, 45))
       for mode in range(4)},
    "omit, NaN runs, short last trial": (
        dict(window=40, trial=500, normalize=3),
        lambda: np.where(np.arange(2345) % 300 < 40, np.nan, _wave(2345, 46)),
        lambda: _wave(2345, 47).astype(np.float32)),
}


def _host_arguments(function, p, a, b):
    if function == "Velloric":
        return (function, (p["segment"], p["window"], p["trial"]), a, b,
                (int(p.get("fisher", False)),))
    if function == "OstrandPairs":
        return (function, (p["window"], p["trial"]), a, b,
                ("[1 2]", p["normalize"], "'NaN'", "'omit'"))
    return function, (p["window"], p["trial"]), a, b, (p["normalize"],)


@pytest.fixture(scope="module")
def host_results(octave):
    calls, keys = [], []
    for function, table in (("Velloric", SCALED), ("Ostrand", CLASSIC),
                            ("OstrandPairs", CLASSIC_OMIT)):
        for name, (parameters, make_a, make_b) in table.items():
            calls.append(_host_arguments(function, parameters, make_a(), make_b()))
            keys.append((function, name))
    return dict(zip(keys, octave.run(calls)))


@pytest.mark.parametrize("name", SCALED)
def test_scaled_has_the_bits_of_velloric(name, host_results):
    parameters, make_a, make_b = SCALED[name]
    r = cg.scaled(make_a(), make_b(), **parameters, precision="single")
    host = host_results[("Velloric", name)]
    assert_same_bits(r.correlogram, host[0], "correlogram")
    assert_same_bits(r.sums, host[1], "sums")
    assert_same_bits(r.counts, host[2], "counts")
    np.testing.assert_array_equal(r.lags, np.arange(-r.window, r.window + 1))


@pytest.mark.parametrize("name", CLASSIC)
def test_classic_has_the_bits_of_ostrand(name, host_results):
    parameters, make_a, make_b = CLASSIC[name]
    c = cg.classic(make_a(), make_b(), **parameters, precision="single")
    assert_same_bits(c.correlogram, host_results[("Ostrand", name)][0], "correlogram")


@pytest.mark.parametrize("name", CLASSIC_OMIT)
def test_omitting_classic_pairs_have_the_bits_of_ostrand_pairs(name, host_results):
    parameters, make_a, make_b = CLASSIC_OMIT[name]
    a, b = make_a(), make_b()
    signals = np.stack([a.astype(np.float64), b.astype(np.float64)])
    m = cg.classic_pairs(signals, **parameters, pairs=[[0, 1]], precision="single",
                         nan_policy="omit")
    host = host_results[("OstrandPairs", name)][0]
    assert not np.isnan(host).all(), "the case leaves no lag with a value"
    assert_same_bits(m.correlogram[0], host, "correlogram")
    assert_same_bits(cg.classic(a, b, **parameters, precision="single",
                                nan_policy="omit").correlogram, host, "classic")
