"""What a scientist's session leans on: the sampling rate, pairs by channel,
MNE input, masked arrays, read-only results compared by value, figures."""

import dataclasses
import os
import pickle
import subprocess
import sys
import tracemalloc

import numpy as np
import pytest

import correlograms as cg
from conftest import REPOSITORY, assert_same_bits, recording

SCALED = dict(segment=10, window=15, trial=120)
CLASSIC = dict(window=15, trial=120)
FIELDS = ("correlogram", "sums", "counts")


def _assert_same_rows(actual, expected):
    for name in FIELDS:
        if hasattr(expected, name):
            assert_same_bits(getattr(actual, name), getattr(expected, name), name)


@pytest.fixture(scope="module")
def signals():
    return recording(6, 1200, seed=24)


def _all_functions(signals):
    """Each function's call on the recording (a pair of its rows for the
    single-pair ones), keyword arguments added by the caller."""
    a, b = signals[0], signals[2]
    return {
        "scaled": lambda **k: cg.scaled(a, b, **SCALED, **k),
        "classic": lambda **k: cg.classic(a, b, **CLASSIC, **k),
        "scaled_pairs": lambda **k: cg.scaled_pairs(signals, **SCALED, **k),
        "classic_pairs": lambda **k: cg.classic_pairs(signals, **CLASSIC, **k),
    }


NAMES = ["scaled", "classic", "scaled_pairs", "classic_pairs"]


# --- the sampling rate -----------------------------------------------------

@pytest.mark.parametrize("name", NAMES)
def test_fs_gives_lag_times_in_seconds_and_leaves_the_lags_in_samples(name, signals):
    call = _all_functions(signals)[name]
    plain, timed = call(), call(fs=250)
    assert plain.fs is None and plain.lag_times is None
    assert timed.fs == 250.0
    np.testing.assert_array_equal(timed.lags, np.arange(-15, 16))
    np.testing.assert_allclose(timed.lag_times, np.arange(-15, 16) * 0.004, rtol=1e-15)
    _assert_same_rows(timed, plain)
    assert "fs=250" in repr(timed)


@pytest.mark.parametrize("fs, error", [(0, ValueError), (-1.0, ValueError),
                                       (np.nan, ValueError), (np.inf, ValueError),
                                       ("250", TypeError), (True, TypeError)])
@pytest.mark.parametrize("name", NAMES)
def test_fs_must_be_a_positive_rate(name, fs, error, signals):
    with pytest.raises(error, match="fs"):
        _all_functions(signals)[name](fs=fs)


# --- pairs by channel ------------------------------------------------------

@pytest.mark.parametrize("kind", ["scaled", "fisher", "classic"])
def test_a_pair_computed_in_one_order_gives_the_other_exactly(kind, signals):
    def run(pairs):
        if kind == "classic":
            return cg.classic_pairs(signals, **CLASSIC, pairs=pairs)
        return cg.scaled_pairs(signals, **SCALED, fisher=kind == "fisher", pairs=pairs)

    ordered = [(0, 1), (0, 3), (2, 3), (4, 5), (3, 5)]
    one_way = run(ordered)
    other_way = run([(j, i) for i, j in ordered])
    for p, (i, j) in enumerate(ordered):
        for name in FIELDS:
            if hasattr(one_way, name):
                assert_same_bits(one_way.pair(j, i, name), getattr(other_way, name)[p],
                                 f"{name} of ({j}, {i})")
                assert_same_bits(one_way.pair(i, j, name), getattr(one_way, name)[p])


def test_matrix_holds_every_pair_both_ways_and_nan_elsewhere(signals):
    m = cg.scaled_pairs(signals, **SCALED, pairs=[(0, 2), (3, 1), (4, 4), (0, 2)])
    assert m.channels == 6
    for what in FIELDS:
        full = m.matrix(what)
        assert full.shape == (6, 6, 31) and full.dtype == np.float64
        rows = getattr(m, what)
        expected = np.full((6, 6, 31), np.nan)
        expected[0, 2], expected[2, 0] = rows[0], rows[0][::-1]
        expected[3, 1], expected[1, 3] = rows[1], rows[1][::-1]
        expected[4, 4] = rows[2]
        assert_same_bits(full, expected, what)
    with pytest.raises(KeyError, match="neither order"):
        m.pair(0, 1)
    with pytest.raises(IndexError):
        m.pair(0, 6)
    with pytest.raises(KeyError, match="no channel names"):
        m.pair("O1", "O2")
    with pytest.raises(ValueError, match="what"):
        cg.classic_pairs(signals, **CLASSIC).matrix("sums")


def test_the_channel_count_is_the_recordings_not_the_highest_pair(signals):
    m = cg.classic_pairs(signals, **CLASSIC, pairs=[(0, 1)])
    assert m.channels == 6 and m.matrix().shape == (6, 6, 31)
    assert np.isnan(m.matrix()[5]).all()
    empty = cg.classic_pairs(signals, **CLASSIC, pairs=np.empty((0, 2), int))
    assert empty.channels == 6 and np.isnan(empty.matrix()).all()


# --- masked arrays ---------------------------------------------------------

def _masked(signals):
    rng = np.random.default_rng(7)
    return np.ma.masked_array(signals, mask=rng.random(signals.shape) < 0.02)


@pytest.mark.parametrize("name", NAMES)
def test_masked_samples_are_read_as_nan(name, signals):
    masked = _masked(signals)
    filled = np.where(masked.mask, np.nan, masked.data)
    on_masked = _all_functions(masked)[name]()
    on_filled = _all_functions(filled)[name]()
    on_data = _all_functions(masked.data)[name]()
    _assert_same_rows(on_masked, on_filled)
    assert not np.array_equal(on_masked.correlogram, on_data.correlogram, equal_nan=True)


def test_masked_integers_are_read_through_float64_with_nan():
    rng = np.random.default_rng(3)
    data = rng.integers(-1000, 1000, size=(3, 600)).astype(np.int16)
    mask = np.zeros(data.shape, bool)
    mask[1, 100:140] = True
    masked = cg.scaled_pairs(np.ma.masked_array(data, mask=mask), **SCALED)
    expected = cg.scaled_pairs(np.where(mask, np.nan, data.astype(np.float64)), **SCALED)
    _assert_same_rows(masked, expected)
    assert (masked.counts < cg.scaled_pairs(data, **SCALED).counts).any()


# --- read-only results, equality by value ----------------------------------

@pytest.mark.parametrize("name", NAMES)
def test_results_hold_read_only_arrays_and_compare_by_value(name, signals):
    flat = signals.copy()
    flat[2] = np.nan  # so that the comparison meets NaN
    call = _all_functions(flat)[name]
    result = call(fs=100)
    arrays = [f.name for f in dataclasses.fields(result)
              if isinstance(getattr(result, f.name), np.ndarray)]
    assert {"correlogram", "lags", "lag_times"} <= set(arrays)
    for field in arrays:
        with pytest.raises(ValueError, match="read-only"):
            getattr(result, field)[0] = 0
    assert np.isnan(result.correlogram).any(), "the comparison must meet NaN"
    assert result == call(fs=100)
    assert result != call(fs=200)
    assert result != call()
    changed = dataclasses.replace(result, trial=result.trial + 1)
    assert changed != result
    restored = pickle.loads(pickle.dumps(result))
    assert restored == result and not restored.correlogram.flags.writeable


def test_a_result_made_by_hand_copies_writeable_arrays():
    correlogram, lags = np.zeros(3), np.arange(-1, 2)
    result = cg.ClassicResult(correlogram, lags, 1, 10, 3)
    correlogram[0] = 5.0  # the caller's array stays theirs
    assert correlogram.flags.writeable and result.correlogram[0] == 0.0
    assert not result.correlogram.flags.writeable
    other = cg.ClassicResult(np.array([0.0, 0.0, np.nan]), lags, 1, 10, 3)
    assert other != result and other == cg.ClassicResult(
        np.array([0.0, 0.0, np.nan]), lags, 1, 10, 3)


def test_pair_rows_are_read_only_and_the_matrix_is_the_callers(signals):
    m = cg.scaled_pairs(signals, **SCALED)
    for row in (m.pair(0, 1), m.pair(1, 0)):
        with pytest.raises(ValueError, match="read-only"):
            row[0] = 0
    full = m.matrix()
    full[0, 1] = 0.0
    assert not np.array_equal(m.pair(0, 1), full[0, 1])


def test_the_repr_stays_short_for_a_large_result():
    m = cg.classic_pairs(np.random.default_rng(1).standard_normal((60, 400)),
                         window=50, trial=200, fs=1000)
    text = repr(m)
    assert len(text.splitlines()) < 20 and len(text) < 1500
    assert "1770 pairs" in text and "channels=60" in text


# --- MNE input -------------------------------------------------------------

CHANNELS = ["Fp1", "Fp2", "O1", "O2", "Cz", "Pz"]


@pytest.fixture(scope="module")
def mne():
    return pytest.importorskip("mne", reason="mne is not installed (Debian: python3-mne)")


def _epochs_of(mne, signals, length, sfreq=200.0):
    """The recording cut into epochs of `length`, as an EpochsArray."""
    count = signals.shape[1] // length
    data = signals[:, :count * length].reshape(len(signals), count, length)
    info = mne.create_info(CHANNELS[:len(signals)], sfreq, "eeg")
    return mne.EpochsArray(data.transpose(1, 0, 2), info, verbose=False)


def test_epochs_are_trials_one_after_the_other(mne, signals):
    epochs = _epochs_of(mne, signals, 120)
    m = cg.scaled_pairs(epochs, segment=10, window=15)
    expected = cg.scaled_pairs(signals, **SCALED)
    _assert_same_rows(m, expected)
    assert m.trial == 120 and m.fs == 200.0
    assert m.channel_names == tuple(CHANNELS) and m.channels == 6
    assert_same_bits(m.pair("O2", "Fp1"), expected.correlogram[2][::-1])
    with pytest.raises(KeyError, match="T7"):
        m.pair("O1", "T7")
    c = cg.classic_pairs(epochs, window=15, trial=120)
    _assert_same_rows(c, cg.classic_pairs(signals, **CLASSIC))
    np.testing.assert_allclose(c.lag_times, np.arange(-15, 16) / 200.0)


def test_epochs_give_the_pairs_significance_by_channel_name(mne, signals):
    epochs = _epochs_of(mne, signals, 120)
    options = dict(window=15, surrogates=20, shifts="all")
    m = cg.classic_pairs_significance(epochs, picks=["O2", "Fp1", "Cz"], **options)
    assert m.channel_names == ("O2", "Fp1", "Cz") and m.fs == 200.0
    expected = cg.classic_significance(signals[0], signals[4], trial=120, fs=200.0,
                                       **options)
    assert m.pair("Fp1", "Cz") == expected


def test_picks_choose_the_channels_and_their_names(mne, signals):
    epochs = _epochs_of(mne, signals, 120)
    m = cg.classic_pairs(epochs, window=15, picks=["O2", "Fp2", "Pz"])
    assert m.channel_names == ("O2", "Fp2", "Pz")
    _assert_same_rows(m, cg.classic_pairs(signals[[3, 1, 5]], **CLASSIC))
    epochs.info["bads"] = ["Fp2"]
    typed = cg.classic_pairs(epochs, window=15, picks="eeg")
    assert "Fp2" not in typed.channel_names and typed.channels == 5
    _assert_same_rows(typed, cg.classic_pairs(signals[[0, 2, 3, 4, 5]], **CLASSIC))


def test_a_trial_other_than_the_epochs_length_is_refused(mne, signals):
    epochs = _epochs_of(mne, signals, 120)
    assert cg.classic_pairs(epochs, window=15, trial=120).trial == 120
    with pytest.raises(ValueError, match="epochs' length, 120"):
        cg.classic_pairs(epochs, window=15, trial=100)
    with pytest.raises(ValueError, match="sfreq"):
        cg.classic_pairs(epochs, window=15, fs=100)
    with pytest.raises(ValueError, match="picks"):
        cg.classic_pairs(signals, **CLASSIC, picks=[0, 1])


def test_epochs_read_from_a_raw_recording_in_several_pieces(mne, signals, monkeypatch):
    from correlograms import _mne

    monkeypatch.setattr(_mne, "_CHUNK_SAMPLES", 6 * 120 * 3)  # three epochs a piece
    raw = mne.io.RawArray(signals, mne.create_info(CHANNELS, 200.0, "eeg"), verbose=False)
    events = np.array([[s, 0, 1] for s in range(0, 1200, 120)])
    epochs = mne.Epochs(raw, events, tmin=0, tmax=119 / 200.0, baseline=None,
                        preload=False, verbose=False)
    m = cg.scaled_pairs(epochs, segment=10, window=15, fisher=True)
    _assert_same_rows(m, cg.scaled_pairs(signals, **SCALED, fisher=True))


def test_raw_needs_a_trial_and_gives_names_and_rate(mne, signals):
    raw = mne.io.RawArray(signals, mne.create_info(CHANNELS, 500.0, "eeg"), verbose=False)
    with pytest.raises(TypeError, match="trial"):
        cg.scaled_pairs(raw, segment=10, window=15)
    m = cg.scaled_pairs(raw, **SCALED, picks=["Cz", "O1"])
    assert m.fs == 500.0 and m.channel_names == ("Cz", "O1")
    _assert_same_rows(m, cg.scaled_pairs(signals[[4, 2]], **SCALED))


def test_epochs_are_copied_once(mne, monkeypatch):
    from correlograms import _inputs, _mne

    monkeypatch.setattr(_mne, "_CHUNK_SAMPLES", 8 * 1000 * 10)  # ten epochs a piece
    channels, count, length = 8, 200, 1000
    data = np.random.default_rng(0).standard_normal((count, channels, length))
    info = mne.create_info([f"E{c}" for c in range(channels)], 1000.0, "eeg")
    epochs = mne.EpochsArray(data, info, verbose=False)
    source = _inputs.recording(epochs, None, None, None)
    tracemalloc.start()
    try:
        samples = source.read()
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert samples.shape == (channels, count * length)
    assert_same_bits(samples[:, length:2 * length], data[1])
    # The recording (12.8 MB) once, and pieces of ten epochs (0.64 MB) beside.
    assert peak < 1.15 * samples.nbytes, (peak, samples.nbytes)


def test_numpy_input_and_results_import_neither_mne_nor_matplotlib():
    done = subprocess.run([sys.executable, "-c", """
import sys, numpy as np, correlograms as cg
m = cg.scaled_pairs(np.random.default_rng(0).standard_normal((3, 500)),
                    segment=10, window=5, trial=100, fs=100)
m.pair(1, 0), m.matrix(), m == m, repr(m)
print(sorted({'mne', 'matplotlib'} & set(sys.modules)))
"""], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "[]"


# --- the cluster functions -------------------------------------------------

@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed", reason="dask.distributed is missing")
    cluster = distributed.LocalCluster(n_workers=1, threads_per_worker=2, processes=False,
                                       dashboard_address=None)  # in-process, no sockets
    with cluster, distributed.Client(cluster) as client:
        yield client


@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_the_cluster_functions_take_fs_and_masks(client, signals):
    import correlograms.distributed as cgd

    masked = _masked(signals)
    local = cg.scaled_pairs(masked, **SCALED, fs=250)
    remote = cgd.scaled_pairs(client, masked, **SCALED, fs=250, block=2)
    assert remote == local and remote.lag_times is not None
    assert cgd.classic_pairs(client, signals, **CLASSIC, block=4) == \
        cg.classic_pairs(signals, **CLASSIC)


@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_the_cluster_functions_read_epochs(client, mne, signals):
    import correlograms.distributed as cgd

    epochs = _epochs_of(mne, signals, 120)
    remote = cgd.classic_pairs(client, epochs, window=15, picks=["O1", "Pz", "Fp1"])
    assert remote == cg.classic_pairs(epochs, window=15, picks=["O1", "Pz", "Fp1"])
    assert remote.channel_names == ("O1", "Pz", "Fp1") and remote.fs == 200.0
    with pytest.raises(ValueError, match="epochs' length"):
        cgd.scaled_pairs(client, epochs, segment=10, window=15, trial=60)


# --- figures ---------------------------------------------------------------

@pytest.fixture(scope="module")
def plt():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    yield plt
    plt.close("all")


def test_plot_draws_the_correlogram_against_seconds_with_gaps(plt, signals):
    # Lags past trial - segment have no segment: NaN at both ends.
    r = cg.scaled(signals[0], signals[3], segment=30, window=20, trial=40, fs=500)
    assert np.isnan(r.correlogram).any() and not np.isnan(r.correlogram).all()
    figure = cg.plot(r)
    (ax,) = figure.axes
    (line,) = [l for l in ax.get_lines() if len(l.get_xdata()) == 41]
    assert_same_bits(line.get_ydata(), r.correlogram)
    assert_same_bits(line.get_xdata(), r.lags / 500)
    assert ax.get_xlabel() == "lag (s)"
    _, ax = plt.subplots()
    assert cg.plot(cg.classic(signals[0], signals[1], **CLASSIC), ax=ax) is ax.figure
    assert ax.get_xlabel() == "lag (samples)"
    assert "product" in ax.get_ylabel()


def test_plot_pairs_draws_the_grid_and_the_peak_maps(plt, signals):
    m = cg.scaled_pairs(signals, **SCALED, fs=200, pairs=[(0, 1), (2, 0), (1, 2), (3, 2)])
    m = dataclasses.replace(m, channel_names=CHANNELS)  # as MNE input names them
    chosen = ["Fp1", "Fp2", "O1", "O2"]
    figure = cg.plot_pairs(m, channels=chosen)
    titled = {ax.get_title(): ax for ax in figure.get_axes()}
    pairs = [(a, b) for k, a in enumerate(chosen) for b in chosen[k + 1:]]
    assert {f"{a}\N{EN DASH}{b}" for a, b in pairs} <= set(titled)
    for a, b in pairs:
        ax = titled[f"{a}\N{EN DASH}{b}"]
        lines = [l for l in ax.get_lines() if len(l.get_xdata()) == 31]
        try:
            row = m.pair(a, b)
        except KeyError:
            assert not lines and "not computed" in [t.get_text() for t in ax.texts]
        else:
            assert_same_bits(lines[0].get_ydata(), row)
            assert_same_bits(lines[0].get_xdata(), m.lag_times)
    lag_map, value_map = titled["peak lag (> 0: row channel leads)"], titled["peak value"]
    for ax in (lag_map, value_map):
        assert [t.get_text() for t in ax.get_xticklabels()] == chosen
        assert [t.get_text() for t in ax.get_yticklabels()] == chosen
    lags = np.ma.filled(lag_map.images[0].get_array(), np.nan)
    values = np.ma.filled(value_map.images[0].get_array(), np.nan)
    for r, a in enumerate(chosen):
        for c, b in enumerate(chosen):
            try:
                row = m.pair(a, b)
            except KeyError:
                assert np.isnan(lags[r, c]) and np.isnan(values[r, c])
                continue
            k = np.nanargmax(row)
            assert lags[r, c] == m.lag_times[k] and values[r, c] == row[k]
    assert len(figure.get_axes()) == len(pairs) + 4  # the grid, two maps, two bars


def test_the_figures_example_writes_its_figure(tmp_path, mne, plt):
    figure = tmp_path / "figure.png"
    done = subprocess.run(
        [sys.executable, str(REPOSITORY / "python" / "examples" / "figures.py"),
         str(figure)], capture_output=True, text=True, timeout=300, cwd=tmp_path,
        env={**os.environ, "MPLCONFIGDIR": str(tmp_path / "matplotlib")})
    assert done.returncode == 0, done.stderr
    assert done.stdout.count(": peak ") == 6
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert 20_000 < figure.stat().st_size < 1024 * 1024
