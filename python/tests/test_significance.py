"""Significance: the observed correlogram and shift predictor against the
ordinary functions to the bit, the same surrogates on every thread count,
per-trial sums, the pairs functions against the two-signal ones, and every
refusal."""

import subprocess

import numpy as np
import pytest

import correlograms as cg
from conftest import assert_same_bits

T = 200


def _pair(trials=6, ragged=0, seed=0):
    """A coupled pair whose coupling's phase changes from trial to trial:
    shared noise, the second signal 3 samples behind, each with noise of its
    own; plus a rhythm locked to the trial onsets."""
    rng = np.random.default_rng(seed)
    n = trials * T + ragged
    shared = rng.standard_normal(n + 3)
    locked = np.sin(2 * np.pi * np.arange(n) / 25)
    a = shared[3:] + locked + rng.standard_normal(n)
    b = shared[:n] + locked + rng.standard_normal(n)
    return a, b


# id: (function of the correlogram, significance function, parameters).
KINDS = {
    "scaled plain": (cg.scaled, cg.scaled_significance, dict(segment=20, window=15)),
    "scaled Fisher": (cg.scaled, cg.scaled_significance,
                      dict(segment=20, window=15, fisher=True)),
    "classic mean product": (cg.classic, cg.classic_significance,
                             dict(window=15, normalize=3)),
    "classic by n(0)": (cg.classic, cg.classic_significance, dict(window=15, normalize=1)),
}


@pytest.mark.parametrize("precision", ["double", "single"])
@pytest.mark.parametrize("kind", KINDS)
def test_correlogram_and_shift_one_predictor_are_the_ordinary_correlograms(kind, precision):
    ordinary, significance, parameters = KINDS[kind]
    a, b = _pair(trials=6, ragged=57)
    r = significance(a, b, trial=T, surrogates=20, precision=precision, **parameters)
    observed = ordinary(a, b, trial=T, precision=precision, **parameters)
    assert_same_bits(r.correlogram, observed.correlogram, "correlogram")
    full = 6 * T
    rotated = ordinary(a[:full], np.roll(b[:full], -T), trial=T, precision=precision,
                       **parameters)
    assert_same_bits(r.predictor, rotated.correlogram, "predictor")
    assert_same_bits(r.corrected, r.correlogram - r.predictor, "corrected")
    assert (r.trials, r.correlogram_trials) == (6, 7)
    two = significance(a, b, trial=T, surrogates=0, shifts=[2], precision=precision,
                       **parameters)
    by_two = ordinary(a[:full], np.roll(b[:full], -2 * T), trial=T, precision=precision,
                      **parameters)
    assert_same_bits(two.predictor, by_two.correlogram, "predictor of shift 2")


@pytest.mark.parametrize("kind", KINDS)
def test_the_same_seed_gives_the_same_result_on_every_thread_count(kind):
    _, significance, parameters = KINDS[kind]
    a, b = _pair(trials=8)
    runs = [significance(a, b, trial=T, surrogates=60, seed=7, shifts="all",
                         threads=threads, **parameters) for threads in (1, 3, None)]
    assert runs[0] == runs[1] == runs[2]
    other = significance(a, b, trial=T, surrogates=60, seed=8, shifts="all", **parameters)
    assert not np.array_equal(other.global_upper, runs[0].global_upper)


def test_a_coupling_within_trials_is_found_and_a_locked_rhythm_predicted_away():
    a, b = _pair(trials=20)
    r = cg.scaled_significance(a, b, segment=25, window=15, trial=T, surrogates=199)
    assert r.p_value == pytest.approx(1 / 200)
    assert r.peak_lag == 3
    # The locked rhythm is in every pairing of trials: the predictor has it.
    lag = list(r.lags).index(-10)
    assert abs(r.corrected[lag]) < 0.5 * abs(r.correlogram[lag])
    assert np.all(r.lower <= r.upper) and np.all(r.global_lower <= r.global_upper)
    assert np.all(np.isfinite(r.std_err)) and np.all(r.std_err > 0)


def test_without_surrogates_or_shifts_the_statistics_are_nan():
    a, b = _pair()
    r = cg.classic_significance(a, b, window=5, trial=T, surrogates=0, shifts=[])
    for name in ("predictor", "corrected", "surrogate_mean", "lower", "global_upper"):
        assert np.isnan(getattr(r, name)).all(), name
    assert np.isnan(r.p_value) and np.isnan(r.peak_lag)
    assert r == cg.classic_significance(a, b, window=5, trial=T, surrogates=0, shifts=[])


def test_pairs_significance_gives_each_pair_its_two_signal_result():
    a, b = _pair(trials=5)
    signals = np.stack([a, b, a - b])
    options = dict(trial=T, surrogates=30, seed=3, shifts=[1, 3], precision="single")
    m = cg.scaled_pairs_significance(signals, segment=20, window=10,
                                     pairs=[[0, 1], [2, 0]], fs=100.0, **options)
    assert m.p_value.shape == (2,) and m.correlogram.shape == (2, 21)
    for i, j in ((0, 1), (2, 0)):
        assert m.pair(i, j) == cg.scaled_significance(signals[i], signals[j], segment=20,
                                                       window=10, fs=100.0, **options)
    with pytest.raises(KeyError):
        m.pair(1, 0)
    k = cg.classic_pairs_significance(signals, window=10, **options)
    assert k.pair(1, 2) == cg.classic_significance(signals[1], signals[2], window=10,
                                                    **options)
    assert k.correlogram.flags.writeable is False and "3 pairs" in repr(k)


@pytest.mark.parametrize("precision", ["double", "single"])
def test_per_trial_sums_and_counts_pool_to_the_ordinary_ones(precision):
    a, b = _pair(trials=4, ragged=77)
    r = cg.scaled(a, b, segment=20, window=10, trial=T, per_trial=True,
                  precision=precision)
    assert r.trial_sums.shape == r.trial_counts.shape == (5, 21)
    assert r.trial_counts.dtype == np.int64
    np.testing.assert_array_equal(r.trial_counts.sum(axis=0), r.counts)
    np.testing.assert_allclose(r.trial_sums.sum(axis=0), r.sums, rtol=1e-5)
    c = cg.classic(a, b, window=10, trial=T, normalize=0, per_trial=True,
                   precision=precision)
    np.testing.assert_allclose(c.trial_sums.sum(axis=0), c.correlogram, rtol=1e-5)
    signals = np.stack([a, b, a + b])
    m = cg.scaled_pairs(signals, segment=20, window=10, trial=T, per_trial=True,
                        fisher=True, precision=precision)
    assert m.trial_sums.shape == (3, 5, 21)
    single = cg.scaled(signals[1], signals[2], segment=20, window=10, trial=T,
                       fisher=True, per_trial=True, precision=precision)
    assert_same_bits(m.trial_sums[2], single.trial_sums, "trial sums of pair (1, 2)")
    np.testing.assert_array_equal(m.trial_counts.sum(axis=1), m.counts)
    k = cg.classic_pairs(signals, window=10, trial=T, per_trial=True, precision=precision)
    assert k.trial_counts.shape == (3, 5, 21) and m.trial_sums.flags.writeable is False
    assert cg.classic(a, b, window=10, trial=T).trial_sums is None


REFUSED = {
    "two full trials": (dict(trial=T * 3), ValueError, "2 full trials"),
    "a shift of K": (dict(shifts=6), ValueError, r"1 \.\.\. 5"),
    "a shift of 0": (dict(shifts=[0]), ValueError, "at least 1"),
    "a shift twice": (dict(shifts=[1, 1]), ValueError, "twice"),
    "shifts by name": (dict(shifts="every"), ValueError, "'all'"),
    "a float shift": (dict(shifts=1.5), TypeError, "shifts"),
    "negative surrogates": (dict(surrogates=-1), ValueError, "surrogates"),
    "alpha of 1": (dict(alpha=1.0), ValueError, "alpha"),
    "alpha as text": (dict(alpha="0.05"), TypeError, "alpha"),
    "negative seed": (dict(seed=-1), ValueError, "seed"),
    "a seed beyond 64 bits": (dict(seed=2**64), ValueError, "seed"),
}


@pytest.mark.parametrize("case", REFUSED)
def test_refusals_name_the_argument(case):
    arguments, error, message = REFUSED[case]
    a, b = _pair(trials=6, ragged=100)
    options = dict(trial=T, surrogates=10)
    options.update(arguments)
    with pytest.raises(error, match=message):
        cg.scaled_significance(a, b, segment=20, window=10, **options)
    with pytest.raises(error, match=message):
        cg.classic_pairs_significance(np.stack([a, b]), window=10, **options)


def test_per_trial_refuses_omitted_nan():
    a, b = _pair()
    with pytest.raises(ValueError, match="per_trial"):
        cg.classic(a, b, window=5, trial=T, nan_policy="omit", per_trial=True)


# Octave's fields and the Python ones, rows first.
_STATS = {"Correlogram": "correlogram", "Predictor": "predictor", "Corrected": "corrected",
          "StdErr": "std_err", "SurrogateMean": "surrogate_mean", "Center": "center",
          "Lower": "lower", "Upper": "upper", "GlobalLower": "global_lower",
          "GlobalUpper": "global_upper", "PValue": "p_value", "PeakLag": "peak_lag",
          "Trials": "trials"}

# id: (Octave call, Python function, its arguments).
HOSTS = {
    "VelloricSignificance, Fisher": (
        "VelloricSignificance(20, 12, 200, a, b, 1, 'Surrogates', 40, 'Seed', 9)",
        cg.scaled_significance,
        dict(segment=20, window=12, trial=200, fisher=True, surrogates=40, seed=9,
             precision="single")),
    "OstrandSignificance, double, two shifts": (
        "OstrandSignificance(12, 200, a, b, 2, 'Shifts', [1 3], 'Surrogates', 40, "
        "'Alpha', 0.1, 'Precision', 'double')",
        cg.classic_significance,
        dict(window=12, trial=200, normalize=2, shifts=[1, 3], surrogates=40, alpha=0.1)),
    "VelloricSignificance, all shifts": (
        "VelloricSignificance(20, 12, 200, a, b, 0, 'Shifts', 'all', 'Surrogates', 25, "
        "'Precision', 'double')",
        cg.scaled_significance,
        dict(segment=20, window=12, trial=200, shifts="all", surrogates=25)),
}


def test_the_octave_functions_give_the_same_bits(octave, tmp_path):
    if not (octave.plugins / "VelloricSignificance.mex").is_file():
        pytest.skip("VelloricSignificance.mex is not built")
    a, b = _pair(trials=6, ragged=31)
    a.tofile(tmp_path / "a.bin")
    b.tofile(tmp_path / "b.bin")
    lines = [f"addpath('{octave.plugins}');",
             *(f"f = fopen('{tmp_path / x}.bin'); {x} = fread(f, Inf, 'double')'; fclose(f);"
               for x in "ab")]
    for n, (call, _, _) in enumerate(HOSTS.values()):
        fields = ", ".join(f"S.{name}(:)'" for name in _STATS)
        lines += [f"S = {call};",
                  f"f = fopen('{tmp_path}/{n}.bin', 'w'); fwrite(f, [{fields}], 'double');"
                  " fclose(f);"]
    (tmp_path / "calls.m").write_text("\n".join(lines) + "\n")
    done = subprocess.run([octave.executable, "--norc", "--quiet", "--no-window-system",
                           str(tmp_path / "calls.m")], capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    for n, (call, function, arguments) in enumerate(HOSTS.values()):
        stats = np.fromfile(tmp_path / f"{n}.bin")
        r = function(a, b, **arguments)
        bins = len(r.lags)
        for i, (name, field) in enumerate(list(_STATS.items())[:10]):
            assert_same_bits(getattr(r, field), stats[i * bins:(i + 1) * bins],
                             f"{call}: {name}")
        assert_same_bits([r.p_value, r.peak_lag, r.trials], stats[10 * bins:],
                         f"{call}: PValue, PeakLag, Trials")


def test_plot_draws_the_observed_correlogram_predictor_and_bands():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    a, b = _pair(trials=8)
    r = cg.scaled_significance(a, b, segment=20, window=10, trial=T, surrogates=50, fs=1e3)
    figure = cg.plot(r)
    (ax,) = figure.axes
    lines = {line.get_label(): line for line in ax.get_lines()}
    assert_same_bits(lines["observed"].get_ydata(), r.correlogram)
    assert_same_bits(lines["shift predictor"].get_ydata(), r.predictor)
    assert_same_bits(lines["observed"].get_xdata(), r.lags / 1e3)
    (band,) = ax.collections
    assert band.get_label() == "global 95% band"
    assert "p = 0.0196" in ax.get_title()
    m = cg.classic_pairs_significance(np.stack([a, b]), window=10, trial=T, surrogates=5)
    with pytest.raises(TypeError, match="pair"):
        cg.plot(m)
    with pytest.raises(TypeError, match="pair"):
        cg.plot_pairs(m)
    cg.plot(m.pair(0, 1))
    plt.close("all")
