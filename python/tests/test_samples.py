"""How samples are read: every accepted dtype as the hosts read it (value as
a double, then rounded to single precision), any memory layout, and a clear
refusal for everything else."""

import re

import numpy as np
import pytest

import correlograms as cg
from conftest import assert_same_bits, recording

SCALED = dict(segment=10, window=15, trial=120)
CLASSIC = dict(window=15, trial=120, normalize=3)


def _as_host_reads(x):
    """The single-precision samples the hosts compute with: value -> double
    -> float, each step rounded to nearest."""
    return np.asarray(x).astype(np.float64).astype(np.float32)


def _signal(dtype, n, seed):
    rng = np.random.default_rng(seed)
    if dtype == np.bool_:
        return rng.random(n) < 0.2
    if np.dtype(dtype).kind in "iu":
        info = np.iinfo(dtype)
        x = rng.integers(info.min, info.max, size=n, dtype=dtype, endpoint=True)
        if dtype == np.int64:
            # Rounds differently straight to float32 than through double.
            x[::3] = 2**60 + 2**36 + 1
        return x
    # float64 samples that float32 cannot hold exactly
    return (1 + 2.0**-30) * np.sin(0.3 * np.arange(n)) + rng.standard_normal(n) / 3


SAMPLE_DTYPES = [np.float64, np.float32, np.bool_, np.int8, np.uint8, np.int16,
                 np.uint16, np.int32, np.uint32, np.int64, np.uint64]


# How each precision reads a sample: single precision as the hosts do, double
# precision as its value as a float64.
READS = {"single": _as_host_reads, "double": lambda x: np.asarray(x).astype(np.float64)}


@pytest.mark.parametrize("precision", READS)
@pytest.mark.parametrize("dtype", SAMPLE_DTYPES, ids=lambda d: np.dtype(d).name)
def test_each_dtype_is_read_as_the_hosts_read_it(dtype, precision):
    a = _signal(dtype, 1300, 1)
    b = np.roll(a, 3)
    reads = READS[precision]
    expected = cg.scaled(reads(a), reads(b), **SCALED, precision=precision)
    r = cg.scaled(a, b, **SCALED, precision=precision)
    assert_same_bits(r.correlogram, expected.correlogram)
    assert_same_bits(r.sums, expected.sums)
    m = cg.classic_pairs(np.stack([a, b]), **CLASSIC, precision=precision)
    assert_same_bits(m.correlogram[0], cg.classic(reads(a), reads(b), **CLASSIC,
                                                  precision=precision).correlogram)


def _unaligned(x):
    raw = np.zeros(x.nbytes + 1, dtype=np.uint8)
    view = raw[1:].view(x.dtype)
    view[:] = x
    return view


LAYOUTS = {
    "every third sample": lambda x: np.repeat(x, 3)[::3],
    "reversed": lambda x: x[::-1].copy()[::-1],
    "big-endian": lambda x: x.astype(x.dtype.newbyteorder(">")),
    "unaligned": _unaligned,
    "list": lambda x: x.tolist(),
}


# A list of numbers becomes float64 (or int64), so only float64 lists.
@pytest.mark.parametrize("layout, dtype", [
    (layout, dtype) for layout in LAYOUTS for dtype in (np.float64, np.float32, np.int32)
    if layout != "list" or dtype == np.float64])
def test_any_layout_reads_the_same_samples(layout, dtype):
    a = _signal(dtype, 900, 2)
    b = _signal(dtype, 900, 3)
    expected = cg.scaled(a, b, **SCALED)
    r = cg.scaled(LAYOUTS[layout](a), LAYOUTS[layout](b), **SCALED)
    assert_same_bits(r.correlogram, expected.correlogram)


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.uint16])
def test_recordings_in_any_order_read_the_same_rows(order, dtype):
    signals = recording(4, 700, 4)
    if dtype == np.uint16:
        signals = np.nan_to_num(signals) * 100 + 1000
    signals = signals.astype(dtype)
    expected = cg.scaled_pairs(np.ascontiguousarray(signals), **SCALED)
    layouts = {
        "order": np.asarray(signals, order=order),
        "rows apart": np.repeat(signals, 2, axis=0)[::2],
        "columns apart": np.repeat(signals, 2, axis=1)[:, ::2],
    }
    for name, signals_in in layouts.items():
        m = cg.scaled_pairs(signals_in, **SCALED)
        assert_same_bits(m.correlogram, expected.correlogram, name)
        assert_same_bits(m.counts, expected.counts, name)


REFUSED = {
    "complex": np.ones(200, dtype=np.complex128),
    "object": np.array([1.0, None] * 100, dtype=object),
    "strings": np.array(["1.0"] * 200),
    "bytes": np.array([b"1"] * 200),
    "float16": np.ones(200, dtype=np.float16),
    "longdouble": np.ones(200, dtype=np.longdouble),
    "datetime": np.arange(200).astype("datetime64[s]"),
    "structured": np.zeros(200, dtype=[("x", np.float64)]),
}


@pytest.mark.parametrize("kind", REFUSED)
def test_samples_that_are_not_real_numbers_raise_type_error(kind):
    bad = REFUSED[kind]
    good = np.ones(200)
    with pytest.raises(TypeError, match=r"^a must hold real numbers"):
        cg.scaled(bad, good, **SCALED)
    with pytest.raises(TypeError, match=r"^b must hold real numbers"):
        cg.classic(good, bad, **CLASSIC)
    with pytest.raises(TypeError, match=r"^signals must hold real numbers"):
        cg.scaled_pairs(np.stack([bad, bad]), **SCALED)
    with pytest.raises(TypeError, match=r"^signals must hold real numbers"):
        cg.classic_pairs(np.stack([bad, bad]), **CLASSIC)


@pytest.mark.parametrize("shape", [(), (2, 100), (1, 1, 100)])
def test_single_pair_signals_must_be_one_dimensional(shape):
    with pytest.raises(ValueError, match=r"^a must be a 1-D array.*shape " + re.escape(str(shape))):
        cg.scaled(np.ones(shape), np.ones(100), **SCALED)
    with pytest.raises(ValueError, match=r"^b must be a 1-D array.*shape " + re.escape(str(shape))):
        cg.classic(np.ones(100), np.ones(shape), **CLASSIC)


@pytest.mark.parametrize("shape", [(), (100,), (2, 3, 100)])
def test_recordings_must_be_two_dimensional(shape):
    with pytest.raises(ValueError, match=r"^signals must be a 2-D array"):
        cg.scaled_pairs(np.ones(shape), **SCALED)
    with pytest.raises(ValueError, match=r"^signals must be a 2-D array"):
        cg.classic_pairs(np.ones(shape), **CLASSIC)


# (channels, samples): more channels than samples, as a recording stored one
# channel per column arrives; each also checks that the same samples on as
# many channels as there are samples are still a recording.
TRANSPOSED = [(2000, 4), (5, 4), (2, 1)]


@pytest.mark.parametrize("shape", TRANSPOSED)
def test_more_channels_than_samples_is_refused_as_transposed(shape, capfd):
    channels, samples = shape
    x = recording(channels, samples, 12)
    unit = "sample" if samples == 1 else "samples"
    message = (f"signals has shape {shape}: {channels} channels of {samples} {unit}; "
               "the recording may be transposed: pass one channel per row")
    for function, options in ((cg.scaled_pairs, SCALED), (cg.classic_pairs, CLASSIC)):
        with pytest.raises(ValueError) as refused:
            function(x, **options)
        assert str(refused.value) == message
        square = function(x[:samples], **options)
        assert square.correlogram.shape == (samples * (samples - 1) // 2, 31)
    assert capfd.readouterr() == ("", "")


def test_empty_channels_give_what_empty_signals_give():
    signals = np.zeros((3, 0))
    m = cg.scaled_pairs(signals, **SCALED)
    r = cg.scaled(signals[0], signals[1], **SCALED)
    assert m.correlogram.shape == (3, 31)
    for p in range(3):
        assert_same_bits(m.correlogram[p], r.correlogram)
        assert_same_bits(m.sums[p], r.sums)
        assert_same_bits(m.counts[p], r.counts)
    k = cg.classic_pairs(signals, **CLASSIC)
    assert_same_bits(k.correlogram[1], cg.classic(signals[0], signals[1],
                                                  **CLASSIC).correlogram)
