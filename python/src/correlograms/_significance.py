"""Is a correlogram's peak real? The significance functions: arguments
checked and named here, everything computed by the runner's significance run
(runner/Significance.h), which the Octave functions share."""

from __future__ import annotations

import math
import numbers
from typing import TYPE_CHECKING, Any, Optional, Sequence, Union

import numpy as np

from . import _checks, _engines, _inputs
from ._functions import _lags, _run
from ._records import owned
from ._significance_results import (ROWS, VALUES, ClassicPairsSignificanceResult,
                                    ClassicSignificanceResult, ScaledPairsSignificanceResult,
                                    ScaledSignificanceResult)

if TYPE_CHECKING:  # numpy.typing only for checkers: numpy before 1.20 lacks it
    import numpy.typing as npt

Shifts = Union[int, Sequence[int], str]

# Surrogates are numbered in 64 bits and counted with the pairs and lags in
# the buffers' sizes.
_SURROGATE_LIMIT = 2**31 - 1
_SEED_LIMIT = 2**64


def surrogate_count(value):
    count = _checks.whole_number(value, "surrogates")
    if not 0 <= count <= _SURROGATE_LIMIT:
        raise ValueError(f"surrogates must be 0 (none) ... {_SURROGATE_LIMIT}, not {count}")
    return count


def alpha_level(value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"alpha must be a real number, not {type(value).__name__}")
    alpha = float(value)
    if not (math.isfinite(alpha) and 0.0 < alpha < 1.0):
        raise ValueError(f"alpha must lie strictly between 0 and 1, not {value}")
    return alpha


def seed_value(value):
    seed = _checks.whole_number(value, "seed")
    if not 0 <= seed < _SEED_LIMIT:
        raise ValueError(f"seed must be 0 ... 2**64 - 1, not {seed}")
    return seed


def shift_list(value):
    """`shifts` as given: "all", or a tuple of distinct shifts of at least 1
    (an int is one shift); their upper bound, K - 1, is checked with K."""
    if isinstance(value, str):
        if value != "all":
            raise ValueError(f"shifts must be a whole number, a sequence of them, or "
                             f"'all', not {value!r}")
        return "all"
    if isinstance(value, (numbers.Integral, np.integer)) and not isinstance(
            value, (bool, np.bool_)):
        listed = [value]
    else:
        try:
            listed = list(value)
        except TypeError:
            raise TypeError(f"shifts must be a whole number, a sequence of them, or "
                            f"'all', not {type(value).__name__}") from None
    shifts = tuple(_checks.whole_number(k, "shifts") for k in listed)
    for k in shifts:
        if k < 1:
            raise ValueError(f"shifts must be at least 1 (trial i against trial i + k), "
                             f"not {k}")
    if len(set(shifts)) != len(shifts):
        raise ValueError(f"shifts lists a shift twice: {list(shifts)}")
    return shifts


def require_pairable(full_trials, trial, shifts, what):
    """The predictor and surrogates shuffle whole trials: at least 3 of them,
    and every shift below their number."""
    if full_trials < 3:
        raise ValueError(f"{what} {full_trials} full trials of {trial} samples; the "
                         "shift predictor and the surrogates pair trials with other "
                         "trials and need at least 3")
    if shifts != "all":
        outside = [k for k in shifts if k >= full_trials]
        if outside:
            raise ValueError(f"shifts must lie in 1 ... {full_trials - 1} for "
                             f"{full_trials} full trials, not {outside[0]}")


def _options(shifts, surrogates, alpha, seed):
    return shift_list(shifts), surrogate_count(surrogates), alpha_level(alpha), \
        seed_value(seed)


def _engine_shifts(shifts):
    return ([], True) if shifts == "all" else (list(shifts), False)


def _require_buffers(pairs, surrogates, window):
    # The surrogates are held for the bands: refuse sizes no machine holds
    # before any count of them can overflow.
    if pairs * (surrogates + 1) * (2 * window + 1) >= 2**59:
        raise MemoryError(f"{pairs} pairs x {surrogates} surrogates x {2 * window + 1} "
                          "lags need more memory than any machine has")


def _run_options(shifts, surrogates, alpha, seed, threads, progress, precision):
    """The options every function here takes, checked in this order: the
    result's fields among them (shifts, surrogates, alpha, seed, precision),
    the thread count, and whether to show progress."""
    shifts, surrogates, alpha, seed = _options(shifts, surrogates, alpha, seed)
    threads = _checks.thread_count(threads)
    progress = _checks.flag(progress, "progress")
    fields = dict(shifts=shifts, surrogates=surrogates, alpha=alpha, seed=seed,
                  precision=_checks.precision(precision))
    return fields, threads, progress


def _significance(signals, pairs, engine, fields, threads, progress, label):
    """The runner's significance run: `engine` is (kind, segment, mode), the
    rest of its parameters are the result's `fields`."""
    kind, segment, mode = engine
    window, surrogates = fields["window"], fields["surrogates"]
    _require_buffers(len(pairs), surrogates, window)
    listed, every = _engine_shifts(fields["shifts"])
    return _run(label, len(pairs), progress,
                lambda report: _engines.run_significance(
                    signals, pairs, kind, segment, window, fields["trial"], mode,
                    fields["precision"], listed, every, surrogates, fields["alpha"],
                    fields["seed"], threads, report), unit="unit")


def _single(values, result, parameters):
    rows = {name: values[name][0] for name in ROWS}
    owned(*rows.values())
    return result(**rows, p_value=float(values["p_value"][0]),
                  peak_lag=float(values["peak_lag"][0]), trials=int(values["trials"][0]),
                  correlogram_trials=int(values["correlogram_trials"][0]),
                  lags=owned(_lags(parameters["window"]))[0], **parameters)


def _two_signal_run(a, b, result, label, engine, fields, threads, progress):
    """`scaled_significance` and `classic_significance` once their arguments
    are checked: `fields` holds the result's parameters."""
    signals, pairs = _two_signals(a, b, fields["trial"], fields["shifts"])
    values = _significance(signals, pairs, engine, fields, threads, progress, label)
    return _single(values, result, fields)


def _recording_run(source, pairs, result, label, engine, fields, threads, progress):
    """The pairs functions once their arguments are checked, as
    `_two_signal_run`."""
    signals, pairs = _recording(source, pairs, fields["trial"], fields["shifts"])
    values = _significance(signals, pairs, engine, fields, threads, progress, label)
    return _pairs_result(values, result, signals, pairs, source, fields)


def _two_signals(a, b, trial, shifts):
    a = _checks.signal_array(_inputs.samples(a), "a", 1)
    b = _checks.signal_array(_inputs.samples(b), "b", 1)
    require_pairable(min(len(a), len(b)) // trial, trial, shifts, "a and b share")
    return (a, b), np.array([[0, 1]], dtype=np.int32)


def _recording(source, pairs, trial, shifts):
    signals = _checks.signal_array(source.read(), "signals", 2)
    pairs = _checks.channel_pairs(pairs, signals.shape[0])
    if len(pairs):
        require_pairable(signals.shape[1] // trial, trial, shifts, "the channels have")
    return signals, pairs


def _pairs_result(values, result, signals, pairs, source, parameters):
    arrays = {name: values[name] for name in ROWS + VALUES}
    owned(*arrays.values())
    return result(**arrays, pairs=owned(pairs.astype(np.int64))[0],
                  lags=owned(_lags(parameters["window"]))[0], **parameters, fs=source.fs,
                  channels=signals.shape[0], channel_names=source.names)


def scaled_significance(a: npt.ArrayLike, b: npt.ArrayLike, *, segment: int, window: int,
                        trial: int, fisher: bool = False, shifts: Shifts = 1,
                        surrogates: int = 1000, alpha: float = 0.05, seed: int = 0,
                        precision: str = "double", threads: Optional[int] = None,
                        progress: bool = False,
                        fs: Optional[float] = None) -> ScaledSignificanceResult:
    """Is the scaled correlogram's peak real? The correlogram of two signals
    cut into trials, with its shift predictor, jackknife error, and the bands
    and p-value of trial-shuffled surrogates.

    With K the full trials the signals share (a ragged last trial takes no
    part in pairings), the shift predictor is the correlogram with trial i
    of `a` paired with trial (i + k) mod K of `b`, pooled over the shifts k:
    what a rhythm or response locked to the trial onsets gives without any
    coupling within trials. Each surrogate is the correlogram under a random
    derangement of the trials (no trial paired with itself), drawn from a
    seeded generator, so that a seed gives the same surrogates on every
    thread count, in Octave and on a cluster. The definitions are in the
    numerics page of the documentation (docs/numerics.md).

    Parameters
    ----------
    a, b : 1-D arrays of samples, as for `scaled`; at least 3 full trials.
    segment, window, trial, fisher : as for `scaled`.
{options}

    Returns
    -------
    ScaledSignificanceResult: ``correlogram`` (the bits of `scaled`),
    ``predictor``, ``corrected``, ``std_err``, ``surrogate_mean``,
    ``center``, the pointwise band ``lower`` / ``upper`` and the global band
    ``global_lower`` / ``global_upper``, ``p_value``, ``peak_lag``,
    ``trials`` (K), ``correlogram_trials`` and ``lags``.

{common}
    """
    segment, window, trial = _checks.scaled_parameters(segment, window, trial)
    fisher = _checks.flag(fisher, "fisher")
    fields, threads, progress = _run_options(shifts, surrogates, alpha, seed, threads,
                                             progress, precision)
    fields.update(segment=segment, window=window, trial=trial, fisher=fisher,
                  fs=_inputs.sampling_rate(fs))
    return _two_signal_run(a, b, ScaledSignificanceResult, "scaled_significance",
                           ("scaled", segment, int(fisher)), fields, threads, progress)


def classic_significance(a: npt.ArrayLike, b: npt.ArrayLike, *, window: int, trial: int,
                         normalize: int = 3, shifts: Shifts = 1, surrogates: int = 1000,
                         alpha: float = 0.05, seed: int = 0, precision: str = "double",
                         threads: Optional[int] = None, progress: bool = False,
                         fs: Optional[float] = None) -> ClassicSignificanceResult:
    """Is the classic cross-correlogram's peak real? As `scaled_significance`
    for the correlogram of `classic`: its shift predictor, jackknife error,
    and the bands and p-value of trial-shuffled surrogates. NaN or infinite
    samples propagate as in `classic` with nan_policy="propagate" (there is
    no nan_policy here).

    Parameters
    ----------
    a, b : 1-D arrays of samples, as for `classic`; at least 3 full trials.
    window, trial, normalize : as for `classic`.
{options}

    Returns
    -------
    ClassicSignificanceResult, with the fields of ScaledSignificanceResult;
    ``correlogram`` has the bits of `classic`.

{common}
    """
    window, trial, normalize = _checks.classic_parameters(window, trial, normalize)
    fields, threads, progress = _run_options(shifts, surrogates, alpha, seed, threads,
                                             progress, precision)
    fields.update(window=window, trial=trial, normalize=normalize,
                  fs=_inputs.sampling_rate(fs))
    return _two_signal_run(a, b, ClassicSignificanceResult, "classic_significance",
                           ("classic", 0, normalize), fields, threads, progress)


def scaled_pairs_significance(signals: npt.ArrayLike, *, segment: int, window: int,
                              trial: Optional[int] = None,
                              pairs: Optional[npt.ArrayLike] = None, fisher: bool = False,
                              shifts: Shifts = 1, surrogates: int = 1000,
                              alpha: float = 0.05, seed: int = 0,
                              threads: Optional[int] = None, progress: bool = False,
                              fs: Optional[float] = None, picks: Any = None,
                              precision: str = "double") -> ScaledPairsSignificanceResult:
    """`scaled_significance` for many channel pairs of one recording, on
    every core.

    Entry p of the result is, to the bit, ``scaled_significance(signals[i],
    signals[j], ...)`` for ``i, j = pairs[p]``, which ``result.pair(i, j)``
    returns; the surrogates of every pair use the same trial pairings.
    Memory: about (surrogates + 2 x trials + 12) x P x (2*window+1) float64
    values while the run lasts.

    Parameters
    ----------
{signals}
    segment, window, trial, fisher : as for `scaled`; trial may be left out
        for an mne.Epochs.
    pairs : None or (P, 2) integer array of 0-based channel indices, as for
        `scaled_pairs`. None: every pair i < j.
{options}
{recording}

    Returns
    -------
    ScaledPairsSignificanceResult: (P, 2*window+1) rows and (P,) values of
    the fields of ScaledSignificanceResult, with ``pairs``.

{common}
    """
    source = _inputs.recording(signals, trial, fs, picks)
    segment, window, trial = _checks.scaled_parameters(segment, window, source.trial)
    fisher = _checks.flag(fisher, "fisher")
    fields, threads, progress = _run_options(shifts, surrogates, alpha, seed, threads,
                                             progress, precision)
    fields.update(segment=segment, window=window, trial=trial, fisher=fisher)
    return _recording_run(source, pairs, ScaledPairsSignificanceResult,
                          "scaled_pairs_significance", ("scaled", segment, int(fisher)),
                          fields, threads, progress)


def classic_pairs_significance(signals: npt.ArrayLike, *, window: int,
                               trial: Optional[int] = None,
                               pairs: Optional[npt.ArrayLike] = None, normalize: int = 3,
                               shifts: Shifts = 1, surrogates: int = 1000,
                               alpha: float = 0.05, seed: int = 0,
                               threads: Optional[int] = None, progress: bool = False,
                               fs: Optional[float] = None, picks: Any = None,
                               precision: str = "double") -> ClassicPairsSignificanceResult:
    """`classic_significance` for many channel pairs of one recording, on
    every core.

    Entry p of the result is, to the bit, ``classic_significance(signals[i],
    signals[j], ...)`` for ``i, j = pairs[p]``, which ``result.pair(i, j)``
    returns. Memory as for `scaled_pairs_significance`.

    Parameters
    ----------
{signals}
    window, trial, normalize : as for `classic`; trial may be left out for an
        mne.Epochs.
    pairs : None or (P, 2) integer array of 0-based channel indices, as for
        `classic_pairs`. None: every pair i < j.
{options}
{recording}

    Returns
    -------
    ClassicPairsSignificanceResult: (P, 2*window+1) rows and (P,) values of
    the fields of ClassicSignificanceResult, with ``pairs``.

{common}
    """
    source = _inputs.recording(signals, trial, fs, picks)
    window, trial, normalize = _checks.classic_parameters(window, source.trial, normalize)
    fields, threads, progress = _run_options(shifts, surrogates, alpha, seed, threads,
                                             progress, precision)
    fields.update(window=window, trial=trial, normalize=normalize)
    return _recording_run(source, pairs, ClassicPairsSignificanceResult,
                          "classic_pairs_significance", ("classic", 0, normalize), fields,
                          threads, progress)


_OPTIONS = """\
    shifts : int, sequence of ints, or "all": the predictor's shifts k, each
        1 <= k < K and listed once; 1 (the default) pairs each trial with the
        next; "all" every shift 1 ... K-1 (the all-ways predictor); an empty
        sequence computes no predictor (NaN).
    surrogates : int, the number of surrogates, 0 for none (1000).
    alpha : float, 0 < alpha < 1, the bands' level (0.05).
    seed : int, 0 ... 2**64-1: surrogate s of a seed is always the same.
    precision : "double" (the default) or "single", the arithmetic of the
        Octave functions to the bit.
    threads : None or int, None or 0 (the default): every core the process
        may use; 1: the calling thread alone; n: n threads, at most the
        usable cores. The correlogram, each trial, each group of shifts and
        each surrogate are units of work computed whole by one thread, so
        the results do not depend on it.
    progress : bool, show a progress bar on stderr, counted in units of
        work (the correlogram, each trial, each group of 8 shifts, each
        surrogate)."""

_COMMON = """\
    The pairings take the K full trials; the correlogram and the jackknife
    error take every trial, the ragged last one too. Entry k of every row is
    lag ``lags[k] = k - window``: it pairs sample s of the first signal with
    sample s + lag of the second, so a peak at a positive lag means the first
    signal leads. Samples are read as the ordinary functions read them
    (float64, float32, integers, bool; masked samples as NaN). The GIL is
    released while the engines compute; Ctrl-C (KeyboardInterrupt) stops the
    run within about a tenth of a second plus one unit of work, and every
    thread the run started has ended when the exception arrives.

    Raises
    ------
    TypeError, ValueError
        as the ordinary functions do; ValueError also for fewer than 3 full
        trials, a shift outside 1 ... K-1 or listed twice, a negative number
        of surrogates, alpha outside (0, 1), a seed outside 0 ... 2**64-1.
    MemoryError
        when the surrogates and sums do not fit the machine's memory."""

scaled_significance.__doc__ = scaled_significance.__doc__.format(
    options=_OPTIONS + "\n" + _inputs.FS, common=_COMMON)
classic_significance.__doc__ = classic_significance.__doc__.format(
    options=_OPTIONS + "\n" + _inputs.FS, common=_COMMON)
for _function in (scaled_pairs_significance, classic_pairs_significance):
    _function.__doc__ = _function.__doc__.format(
        signals=_inputs.SIGNALS, options=_OPTIONS, recording=_inputs.RECORDING,
        common=_COMMON)
del _function
