"""The four functions: arguments checked and named here, computing done by
the C++ engines through the many-pairs runner (the single-pair functions run
it with one pair)."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Optional

import numpy as np

from . import _checks, _engines, _inputs
from ._progress import progress_display
from ._records import owned
from ._results import ClassicPairsResult, ClassicResult, ScaledPairsResult, ScaledResult

if TYPE_CHECKING:  # numpy.typing only for checkers: numpy before 1.20 lacks it
    import numpy.typing as npt

_SAMPLES = """\
    Precision: with ``precision="double"`` (the default) samples are read as
    float64 (float32, integer and bool samples widened exactly; float64
    without a copy where each channel's samples lie one after the other), and
    every product, sum and coefficient is computed in double precision with
    sums whose error does not grow with the length of the recording, so the
    results agree with numpy's. With ``precision="single"`` samples are read
    in single precision, as the Octave and MATLAB functions read them:
    float32 as it is (without a copy where each channel's samples lie one
    after the other), float64 rounded to the nearest float32, integer and
    bool arrays through their value as a float64; the results then have the
    bits of the Octave and MATLAB functions. Any memory layout is accepted.
    A numpy masked array is read with its masked samples as NaN. Complex,
    object, string and other arrays raise TypeError. Trial i (from 0) holds
    samples i*trial ... (i+1)*trial - 1, so the last trial may be shorter;
    sample pairs never cross a trial boundary."""

_PRECISION = """\
    precision : "double" (the default) or "single". "single" is the
        arithmetic of the Octave and MATLAB functions, to the bit; see
        Precision below."""

_NAN_POLICY = """\
    nan_policy : "propagate" (the default) or "omit". "propagate": a NaN or
        infinite sample makes every sum it enters NaN (or infinite), as in
        Octave's ``Ostrand``. "omit": a sample pair with a NaN or infinite
        sample (as read in the precision of the call) adds nothing and is not
        counted, so n(lag) counts the pairs used and the normalizations
        divide by it; a lag whose every pair was left out is NaN, and with
        normalize 1 or 2 every lag is NaN when no lag-zero pair is left. Lags
        that no pair reaches hold 0 as with "propagate", so on finite samples
        both give the same bits. Marked artifacts (NaN samples, masked
        arrays) are then left out of the correlogram. The scaled correlogram
        needs no such option: it already skips each segment that holds a NaN
        or infinite sample."""

_PER_TRIAL = """\
    per_trial : bool, also give every trial's running sums and counts, the
        ragged last trial included: ``trial_sums`` (float64; the sums of the
        coefficients in plain mode, of their Fisher z terms in Fisher mode,
        of the products for the classic correlogram) and ``trial_counts``
        (int64; coefficients, or sample pairs), of shape (trials,
        2*window+1), (P, trials, 2*window+1) for the pairs functions, so
        that any statistic across trials can be computed. They cost one more
        run over the samples. Not with ``nan_policy="omit"``."""

_LAGS = """\
    Entry k is lag ``lags[k] = k - window``: it pairs sample s of the first
    signal with sample s + lag of the second. A peak at a positive lag means
    the first signal leads."""

_PAIRS_ARGUMENTS = """\
    pairs : None or (P, 2) integer array of 0-based channel indices. None:
        every pair i < j, in the order of ``itertools.combinations(range(C),
        2)``. A pair may repeat, and (i, i) gives an autocorrelogram.
    threads : None or int, None or 0 (the default): every core the process
        may use (its CPU affinity); 1: the calling thread alone, for callers
        with a worker pool of their own; n: n threads, at most the usable
        cores.
    progress : bool, show a progress bar on stderr (tqdm when it is
        installed, a plain text line otherwise)."""

_THREADS = """\
    The GIL is released while the engines compute. Results do not depend on
    the number of threads."""

_REFUSALS = """\
    Raises
    ------
    TypeError
        for samples that are not real numbers, and for parameters of the
        wrong type (a float where a whole number is asked for, say).
    ValueError
        for arrays with the wrong number of dimensions, and for parameters
        the engines cannot use; the message names the parameter and the
        accepted range.
    MemoryError
        for a call that would hold more than three quarters of the memory
        available at its peak (samples converted, engines and their scratch
        on every thread, results and the arrays made from them), before
        anything is allocated; the message names the argument that makes it
        large. Nothing is ever printed."""

_INTERRUPT = """\
    Ctrl-C (KeyboardInterrupt) stops the run within a fraction of a second,
    also in the middle of a long pair: the engines look for it between their
    pieces of work (trials, and pieces of a long trial). Every thread the run
    started has ended when the exception arrives."""

_INTERRUPT_SINGLE = """\
    Ctrl-C (KeyboardInterrupt) stops the computation within a fraction of a
    second, on one thread or many: the engines look for it between their
    pieces of work (trials, and pieces of a long trial)."""


def _lags(window):
    return np.arange(-window, window + 1)


def _made_after(counts, fs, pairs=False):
    """The arrays a function makes from the engines' results, for their memory
    check: (P x lags arrays, lag arrays, P x 2 arrays), all of 8-byte values:
    the counts as int64, the lags (and lag_times with fs), the pairs as
    int64."""
    return (int(counts), 1 + (fs is not None), int(pairs))


def _run(label, total, progress, run, unit="pair"):
    display = progress_display(label, total, unit) if progress else None
    try:
        return run(display.report if display is not None else None)
    finally:
        if display is not None:
            display.close()


def _trial_sums(per_trial, signals, pairs, kind, segment, window, trial, mode, precision,
                threads, nan_policy="propagate"):
    """{"trial_sums", "trial_counts"} of every pair for per_trial, else {}."""
    if not _checks.flag(per_trial, "per_trial"):
        return {}
    if nan_policy == "omit":
        raise ValueError("per_trial gives the trials' sums as the correlogram sums them; "
                         "with nan_policy='omit' leave it False")
    sums, counts = _engines.run_trial_sums(signals, pairs, kind, segment, window, trial,
                                           mode, precision, threads, None)
    counts = counts.astype(np.int64)
    if isinstance(signals, tuple):
        sums, counts = sums[0], counts[0]
    return dict(zip(("trial_sums", "trial_counts"), owned(sums, counts)))


def scaled(a: npt.ArrayLike, b: npt.ArrayLike, *, segment: int, window: int, trial: int,
           fisher: bool = False, threads: Optional[int] = 1,
           fs: Optional[float] = None, precision: str = "double",
           per_trial: bool = False) -> ScaledResult:
    """The scaled correlogram of two signals.

    For every lag the overlapping stretches of the two signals inside each
    trial are cut into consecutive segments of `segment` samples; the Pearson
    correlation coefficient of each pair of segments is computed, and the
    coefficients of all segments of all trials are averaged, plainly or
    through the Fisher z transform. Components slower than about one segment
    drop out. With ``precision="single"`` the results have the bits of
    ``Velloric(segment, window, trial, a, b, fisher)`` in Octave or MATLAB,
    NaN where it gives NaN.

    Parameters
    ----------
    a, b : 1-D arrays of samples; they may differ in length (the shorter one
        sets the number of trials).
    segment : int, samples per segment, 1 <= segment <= trial.
    window : int, the largest lag in samples, 1 <= window <= trial.
    trial : int, samples per trial, at least 1.
    fisher : bool, average through the Fisher z transform: the coefficients
        are divided by 1.12 before the transform and the back-transformed
        average multiplied by 1.12, so the transform never meets +-1.
    threads : None or int, 1 (the default): the calling thread alone; 0 or
        None: every core the process may use, each computing some of the
        trials (or, where there are too few, of the lags); n: n threads, at
        most the usable cores.
{fs}
{precision}
{per_trial}

    Returns
    -------
    ScaledResult with ``correlogram`` (the average coefficient of each lag),
    ``sums`` (plain: the sum of the coefficients; Fisher: 1.12*tanh of the
    sum of the z values), ``counts`` (int64, the number of coefficients) and
    ``lags``, each of length 2*window+1. ``correlogram`` and ``sums`` are NaN
    where a lag has no valid coefficient (``counts`` is 0 there): the overlap
    is shorter than one segment in every trial (|lag| > trial - segment for
    full trials), or every segment is flat or holds NaN or infinite samples,
    which are skipped. An empty signal gives NaN everywhere.

{lags}

{samples}

{threads}
{interrupt_single}

{refusals}
    """
    segment, window, trial = _checks.scaled_parameters(segment, window, trial)
    fisher = _checks.flag(fisher, "fisher")
    threads = _checks.thread_count(threads)
    precision = _checks.precision(precision)
    fs = _inputs.sampling_rate(fs)
    a = _checks.signal_array(_inputs.samples(a), "a", 1)
    b = _checks.signal_array(_inputs.samples(b), "b", 1)
    pair = np.array([[0, 1]], dtype=np.int32)
    trials = _trial_sums(per_trial, (a, b), pair, "scaled", segment, window, trial,
                         int(fisher), precision, threads)
    correlogram, sums, counts = _engines.run_scaled(
        (a, b), pair, segment, window, trial, fisher, precision, threads, None,
        _made_after(counts=True, fs=fs))
    return ScaledResult(*owned(correlogram[0], sums[0], counts[0].astype(np.int64),
                               _lags(window)), segment, window, trial, fisher,
                        precision=precision, fs=fs, **trials)


def classic(a: npt.ArrayLike, b: npt.ArrayLike, *, window: int, trial: int,
            normalize: int = 3, threads: Optional[int] = 1,
            fs: Optional[float] = None, precision: str = "double",
            nan_policy: str = "propagate", per_trial: bool = False) -> ClassicResult:
    """The classic cross-correlogram of two signals.

    For every lag the products of the sample pairs that lie that far apart
    inside one trial are summed over all trials and normalized. No mean is
    removed. With ``precision="single"`` the result has the bits of
    ``Ostrand(window, trial, a, b, normalize)`` in Octave or MATLAB, NaN
    where it gives NaN.

    Parameters
    ----------
    a, b : 1-D arrays of samples; they may differ in length (the shorter one
        sets the number of trials).
    window : int, the largest lag in samples, 1 <= window <= trial.
    trial : int, samples per trial, at least 1.
    normalize : int, with n(lag) the number of sample pairs summed at a lag:
        0 the raw sum; 1 sum / n(0); 2 (sum / n(lag)) * n(0); 3 (the default)
        sum / n(lag), the mean product per pair. Any other value raises
        ValueError.
    threads : None or int, 1 (the default): the calling thread alone; 0 or
        None: every core the process may use, each computing some of the
        lags; n: n threads, at most the usable cores.
{fs}
{precision}
{nan_policy}
{per_trial}

    Returns
    -------
    ClassicResult with ``correlogram`` and ``lags``, each of length
    2*window+1. ``correlogram`` is NaN everywhere when a signal is empty, and
    otherwise only where NaN or infinite samples made a sum undefined (or,
    with ``nan_policy="omit"``, left a lag without pairs); lags that no pair
    reaches hold 0.

{lags}

{samples}

{threads}
{interrupt_single}

{refusals}
    """
    window, trial, normalize = _checks.classic_parameters(window, trial, normalize)
    threads = _checks.thread_count(threads)
    precision = _checks.precision(precision)
    nan_policy = _checks.nan_policy(nan_policy)
    fs = _inputs.sampling_rate(fs)
    a = _checks.signal_array(_inputs.samples(a), "a", 1)
    b = _checks.signal_array(_inputs.samples(b), "b", 1)
    pair = np.array([[0, 1]], dtype=np.int32)
    trials = _trial_sums(per_trial, (a, b), pair, "classic", 0, window, trial, normalize,
                         precision, threads, nan_policy)
    correlogram = _engines.run_classic(
        (a, b), pair, window, trial, normalize, precision, nan_policy == "omit", threads,
        None, _made_after(counts=False, fs=fs))
    return ClassicResult(*owned(correlogram[0], _lags(window)), window, trial, normalize,
                         precision=precision, fs=fs, nan_policy=nan_policy, **trials)


def scaled_pairs(signals: npt.ArrayLike, *, segment: int, window: int,
                 trial: Optional[int] = None,
                 pairs: Optional[npt.ArrayLike] = None, fisher: bool = False,
                 threads: Optional[int] = None,
                 progress: bool = False, fs: Optional[float] = None,
                 picks: Any = None, precision: str = "double",
                 per_trial: bool = False) -> ScaledPairsResult:
    """Scaled correlograms of many channel pairs of one recording, on every core.

    Row p of each result has the bits of ``scaled(signals[i], signals[j],
    ...)`` for ``i, j = pairs[p]``, whatever the number of threads.

    Parameters
    ----------
{signals}
    segment, window, trial, fisher : as for `scaled`; trial may be left out
        for an mne.Epochs.
{pairs_arguments}
{recording}
{precision}
{per_trial}

    Returns
    -------
    ScaledPairsResult with ``correlogram``, ``sums`` (float64) and ``counts``
    (int64), each of shape (P, 2*window+1), ``pairs`` (int64, shape (P, 2))
    and ``lags``. NaN and 0 mean what they mean for `scaled`.

{lags}

{samples}

{threads}
{interrupt}

{refusals}
    """
    source = _inputs.recording(signals, trial, fs, picks)
    segment, window, trial = _checks.scaled_parameters(segment, window, source.trial)
    fisher = _checks.flag(fisher, "fisher")
    threads = _checks.thread_count(threads)
    progress = _checks.flag(progress, "progress")
    precision = _checks.precision(precision)
    signals = _checks.signal_array(source.read(), "signals", 2)
    pairs = _checks.channel_pairs(pairs, signals.shape[0])
    trials = _trial_sums(per_trial, signals, pairs, "scaled", segment, window, trial,
                         int(fisher), precision, threads)
    correlogram, sums, counts = _run(
        "scaled_pairs", len(pairs), progress,
        lambda report: _engines.run_scaled(
            signals, pairs, segment, window, trial, fisher, precision, threads, report,
            _made_after(counts=True, fs=source.fs, pairs=True)))
    return ScaledPairsResult(*owned(correlogram, sums, counts.astype(np.int64),
                                    pairs.astype(np.int64), _lags(window)),
                             segment, window, trial, fisher, precision=precision,
                             fs=source.fs, channels=signals.shape[0],
                             channel_names=source.names, **trials)


def classic_pairs(signals: npt.ArrayLike, *, window: int, trial: Optional[int] = None,
                  pairs: Optional[npt.ArrayLike] = None, normalize: int = 3,
                  threads: Optional[int] = None,
                  progress: bool = False, fs: Optional[float] = None,
                  picks: Any = None, precision: str = "double",
                  nan_policy: str = "propagate",
                  per_trial: bool = False) -> ClassicPairsResult:
    """Classic cross-correlograms of many channel pairs of one recording, on
    every core.

    Row p of the result has the bits of ``classic(signals[i], signals[j],
    ...)`` for ``i, j = pairs[p]``, whatever the number of threads.

    Parameters
    ----------
{signals}
    window, trial, normalize, nan_policy : as for `classic`; trial may be
        left out for an mne.Epochs.
{pairs_arguments}
{recording}
{precision}
{per_trial}

    Returns
    -------
    ClassicPairsResult with ``correlogram`` (float64, shape (P,
    2*window+1)), ``pairs`` (int64, shape (P, 2)) and ``lags``. NaN and 0
    mean what they mean for `classic`.

{lags}

{samples}

{threads}
{interrupt}

{refusals}
    """
    source = _inputs.recording(signals, trial, fs, picks)
    window, trial, normalize = _checks.classic_parameters(window, source.trial, normalize)
    threads = _checks.thread_count(threads)
    progress = _checks.flag(progress, "progress")
    precision = _checks.precision(precision)
    nan_policy = _checks.nan_policy(nan_policy)
    signals = _checks.signal_array(source.read(), "signals", 2)
    pairs = _checks.channel_pairs(pairs, signals.shape[0])
    omit = nan_policy == "omit"
    trials = _trial_sums(per_trial, signals, pairs, "classic", 0, window, trial, normalize,
                         precision, threads, nan_policy)
    correlogram = _run(
        "classic_pairs", len(pairs), progress,
        lambda report: _engines.run_classic(
            signals, pairs, window, trial, normalize, precision, omit, threads, report,
            _made_after(counts=False, fs=source.fs, pairs=True)))
    return ClassicPairsResult(*owned(correlogram, pairs.astype(np.int64), _lags(window)),
                              window, trial, normalize, precision=precision,
                              nan_policy=nan_policy,
                              fs=source.fs, channels=signals.shape[0],
                              channel_names=source.names, **trials)


for _function in (scaled, classic, scaled_pairs, classic_pairs):
    _function.__doc__ = _function.__doc__.format(
        lags=_LAGS, samples=_SAMPLES, threads=_THREADS, refusals=_REFUSALS,
        interrupt=_INTERRUPT, interrupt_single=_INTERRUPT_SINGLE,
        pairs_arguments=_PAIRS_ARGUMENTS, fs=_inputs.FS, signals=_inputs.SIGNALS,
        recording=_inputs.RECORDING, precision=_PRECISION, nan_policy=_NAN_POLICY,
        per_trial=_PER_TRIAL)
del _function
