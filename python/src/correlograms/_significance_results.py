"""What the significance functions return: frozen records of the observed
correlogram, its shift predictor, jackknife error, and the surrogates' bands
and p-value."""

from __future__ import annotations

import dataclasses
from dataclasses import dataclass
from typing import TYPE_CHECKING, Optional, Tuple, Union

from ._matrix import Channel, PairsRecord
from ._record_fields import (Channels, ClassicParameters, Lags, LagTimes, PairsLags,
                             Sampled, ScaledParameters, group)
from ._records import COMMON_FIELDS, VALUE_NOTE, Record, recording_line
from ._results import _describe, _lag_range

if TYPE_CHECKING:  # numpy.typing only for checkers: numpy before 1.20 lacks it
    import numpy as np
    import numpy.typing as npt

_FIELDS = """\
    correlogram : float64, the ordinary correlogram (every trial, the ragged
        last one included), the bits of `{function}` with the same
        arguments.
    predictor : float64, the shift predictor: the correlogram of the full
        trials with trial i of the first signal paired with trial (i + k)
        mod K of the second, pooled over the shifts k; NaN without shifts.
    corrected : float64, correlogram - predictor.
    std_err : float64, the jackknife standard error over every trial: from
        the correlograms that leave one trial out; NaN where one has no value.
    surrogate_mean : float64, the mean of the surrogates, the correlograms of
        the full trials under random derangements of the trials.
    center : float64, the global band's center: the mean a trial pairing's
        correlogram has without coupling, from all K x K pairs of trials,
        (full-trial correlogram + (K - 1) x surrogate_mean) / K.
    lower, upper : float64, the pointwise band: per lag, the alpha/2 and
        1 - alpha/2 quantiles of the surrogates (numpy's default method).
    global_lower, global_upper : float64, the global band, center -/+ the
        1 - alpha quantile of the surrogates' largest absolute deviation from
        center over all lags: without coupling the whole observed correlogram
        of the full trials leaves it with a probability of about alpha.
    p_value : (1 + the surrogates whose largest deviation from center is at
        least the observed one's) / (surrogates + 1); NaN without surrogates.
    peak_lag : float, the lag (samples) of the observed largest deviation;
        NaN without surrogates.
    trials : K, the full trials (of `trial` samples in both signals) the
        signals share, which the predictor and the surrogates pair (Trials of
        the Octave functions).
    correlogram_trials : the ordinary correlogram's trials, K or, with a
        ragged last trial, K + 1; correlogram and std_err take them all.
    lags : int64, ``numpy.arange(-window, window + 1)``.
    shifts, surrogates, alpha, seed : as given (shifts as a tuple, or "all").
    Without surrogates the bands, surrogate_mean and center are NaN.
"""


# The significance records' own groups of fields (see _record_fields).
@group
class _Bands:
    correlogram: npt.NDArray[np.float64]
    predictor: npt.NDArray[np.float64]
    corrected: npt.NDArray[np.float64]
    std_err: npt.NDArray[np.float64]
    surrogate_mean: npt.NDArray[np.float64]
    center: npt.NDArray[np.float64]
    lower: npt.NDArray[np.float64]
    upper: npt.NDArray[np.float64]
    global_lower: npt.NDArray[np.float64]
    global_upper: npt.NDArray[np.float64]


@group
class _Values:
    p_value: float
    peak_lag: float
    trials: int
    correlogram_trials: int


# The per-lag arrays of a result, in the order the records hold them, and
# the per-pair values beside them.
ROWS = tuple(field.name for field in dataclasses.fields(_Bands))
VALUES = tuple(field.name for field in dataclasses.fields(_Values))


@group
class _PairsValues:
    p_value: npt.NDArray[np.float64]
    peak_lag: npt.NDArray[np.float64]
    trials: npt.NDArray[np.int64]
    correlogram_trials: npt.NDArray[np.int64]


@group
class _Draws:
    shifts: Union[Tuple[int, ...], str]
    surrogates: int
    alpha: float
    seed: int


def _head(result, parameters):
    shifts = result.shifts if result.shifts == "all" else list(result.shifts)
    return (f"{parameters}, shifts={shifts}, surrogates={result.surrogates}, "
            f"alpha={result.alpha:g}, seed={result.seed}, precision={result.precision!r}, "
            f"{_lag_range(result.lags)}")


def _arrays(result):
    return [(name, getattr(result, name)) for name in
            ("correlogram", "predictor", "global_lower", "global_upper")]


class _Single(Record):
    def __repr__(self) -> str:
        values = (f"p_value={self.p_value:.4g}, peak_lag={self.peak_lag:g}, "
                  f"trials={self.trials}, correlogram_trials={self.correlogram_trials}")
        recording = ", ".join(part for part in (values, recording_line(self)) if part)
        return _describe(type(self).__name__, _head(self, self._parameters()),
                         _arrays(self), recording)


@dataclass(frozen=True, eq=False, repr=False)
class ScaledSignificanceResult(LagTimes, Sampled, _Draws, ScaledParameters, Lags, _Values,
                               _Bands, _Single):
    """Is the scaled correlogram's peak real? (from
    `correlograms.scaled_significance`)

    Each array has 2*window+1 entries, entry k for lag ``lags[k]``:

{fields}{common}{note}
    """

    def _parameters(self):
        return (f"segment={self.segment}, window={self.window}, trial={self.trial}, "
                f"fisher={self.fisher}")


@dataclass(frozen=True, eq=False, repr=False)
class ClassicSignificanceResult(LagTimes, Sampled, _Draws, ClassicParameters, Lags, _Values,
                                _Bands, _Single):
    """Is the classic cross-correlogram's peak real? (from
    `correlograms.classic_significance`)

    Each array has 2*window+1 entries, entry k for lag ``lags[k]``:

{fields}{common}{note}
    """

    def _parameters(self):
        return f"window={self.window}, trial={self.trial}, normalize={self.normalize}"


class _Pairs(PairsRecord):
    """Pairs of a recording: row p of every array (entry p of the values)
    for ``pairs[p]``; `pair(i, j)` gives one pair's result."""

    _SINGLE: type = Record

    def pair(self, i: Channel, j: Channel, what: Optional[str] = None):
        """The result of pair (i, j), as the two-signal function gives it
        for channels i and j, by channel index or name. Only the order
        computed: the predictor and the surrogates of (j, i) pair other
        trials than those of (i, j) reversed. KeyError when (i, j) was not
        computed."""
        if what is not None:
            raise TypeError("pair(i, j) of a significance result takes no `what`: it "
                            "returns the pair's whole result")
        a, b = self._channel(i, "i"), self._channel(j, "j")
        row = self._first_row(a, b)
        if row is None:
            raise KeyError(f"pair ({i!r}, {j!r}) was not computed in this order")
        values = {}
        for field in dataclasses.fields(self._SINGLE):
            if not field.init:
                continue
            value = getattr(self, field.name)
            if field.name in ROWS:
                value = value[row]
            elif field.name in VALUES:
                value = value[row].item()
            values[field.name] = value
        return self._SINGLE(**values)

    def matrix(self, what: Optional[str] = None):
        raise TypeError("a significance result has no channel x channel matrix: the "
                        "predictor and surrogates of (j, i) are not those of (i, j) "
                        "reversed; use pair(i, j)")

    def __repr__(self) -> str:
        return _describe(type(self).__name__,
                         f"{len(self.pairs)} pairs, " + _head(self, self._parameters()),
                         [("pairs", self.pairs), ("p_value", self.p_value)] + _arrays(self),
                         recording_line(self))


_PAIRS_NOTE = """
    pairs : int64, shape (P, 2), the channels of each row.
    channels : int, C, the number of channels of the recording.
    channel_names : tuple of C str (from MNE input), or None.

    ``pair(i, j)`` is the result of pair (i, j) alone, as the two-signal
    function returns it."""

# The pairs records' account of their rows, for the function of one pair.
_PAIRS_ROWS = """\
    Row p of each (P, 2*window+1) array, and entry p of p_value, peak_lag,
    trials and correlogram_trials (shape (P,)), are those of ``pairs[p]``, as
    `{function}_significance` gives them for its two channels:

"""


@dataclass(frozen=True, eq=False, repr=False)
class ScaledPairsSignificanceResult(Channels, LagTimes, Sampled, _Draws, ScaledParameters,
                                    PairsLags, _PairsValues, _Bands, _Pairs):
    """The significance of many pairs' scaled correlograms (from
    `correlograms.scaled_pairs_significance`).

{rows}{fields}{common}{pairs}{note}
    """

    _SINGLE = ScaledSignificanceResult
    _parameters = ScaledSignificanceResult._parameters


@dataclass(frozen=True, eq=False, repr=False)
class ClassicPairsSignificanceResult(Channels, LagTimes, Sampled, _Draws, ClassicParameters,
                                     PairsLags, _PairsValues, _Bands, _Pairs):
    """The significance of many pairs' classic cross-correlograms (from
    `correlograms.classic_pairs_significance`).

{rows}{fields}{common}{pairs}{note}
    """

    _SINGLE = ClassicSignificanceResult
    _parameters = ClassicSignificanceResult._parameters


for _record, _function in ((ScaledSignificanceResult, "scaled"),
                           (ClassicSignificanceResult, "classic"),
                           (ScaledPairsSignificanceResult, "scaled_pairs"),
                           (ClassicPairsSignificanceResult, "classic_pairs")):
    _record.__doc__ = _record.__doc__.format(
        fields=_FIELDS.format(function=_function), common=COMMON_FIELDS, pairs=_PAIRS_NOTE,
        rows=_PAIRS_ROWS.format(function=_function.split("_")[0]), note=VALUE_NOTE)
del _record, _function
