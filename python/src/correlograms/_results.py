"""What the functions return: small frozen records of numpy arrays."""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np

from ._matrix import PAIRS_FIELDS, PairsRecord
from ._record_fields import (Channels, ClassicParameters, Correlogram, Lags, LagTimes,
                             NanPolicy, PairsLags, PerTrial, Sampled, ScaledArrays,
                             ScaledParameters)
from ._records import COMMON_FIELDS, VALUE_NOTE, Record, recording_line


_PER_TRIAL = """
    trial_sums : float64, every trial's running sums (per_trial=True), shape
        (trials, 2*window+1), (P, trials, 2*window+1) for pairs; else None.
    trial_counts : int64, every trial's counts beside them; else None."""


def _brief(array, indent):
    text = np.array2string(array, threshold=8, edgeitems=2, precision=4,
                           separator=", ", max_line_width=88 - indent)
    return text.replace("\n", "\n" + " " * indent)


def _describe(name, head, arrays, recording=""):
    lines = [f"{name}({head},"]
    if recording:
        lines.append(f"    {recording},")
    for i, (field, array) in enumerate(arrays):
        start = f"    {field}="
        end = ")" if i == len(arrays) - 1 else ","
        lines.append(start + _brief(array, len(start)) + end)
    return "\n".join(lines)


def _omitting(result):
    return "nan_policy='omit', " if result.nan_policy == "omit" else ""


def _lag_range(lags):
    return f"lags={int(lags[0])}..{int(lags[-1])}" if lags.size else "lags=[]"


@dataclass(frozen=True, eq=False, repr=False)
class ScaledResult(PerTrial, LagTimes, Sampled, ScaledParameters, Lags, ScaledArrays,
                   Record):
    """The scaled correlogram of two signals (from `correlograms.scaled`).

    Each array has 2*window+1 entries, entry k for lag ``lags[k]``:

    correlogram : float64, the average coefficient of each lag; NaN where the
        lag has no valid coefficient.
    sums : float64, the sum of the coefficients (plain mode) or
        1.12*tanh(sum of the z values) (Fisher mode); NaN where correlogram is.
    counts : int64, the number of coefficients used; 0 where there are none.
    lags : int64, ``numpy.arange(-window, window + 1)``.
{common}{per_trial}{note}
    """

    def __repr__(self) -> str:
        head = (f"segment={self.segment}, window={self.window}, trial={self.trial}, "
                f"fisher={self.fisher}, precision={self.precision!r}, "
                f"{_lag_range(self.lags)}")
        return _describe(type(self).__name__, head, [
            ("correlogram", self.correlogram), ("sums", self.sums),
            ("counts", self.counts)], recording_line(self))


@dataclass(frozen=True, eq=False, repr=False)
class ClassicResult(PerTrial, LagTimes, NanPolicy, Sampled, ClassicParameters, Lags,
                    Correlogram, Record):
    """The classic cross-correlogram of two signals (from
    `correlograms.classic`).

    correlogram : float64, 2*window+1 entries, entry k for lag ``lags[k]``,
        normalized as `normalize` says; all NaN for an empty signal, NaN where
        NaN or infinite samples made a sum undefined (or, with
        ``nan_policy="omit"``, left a lag without pairs).
    lags : int64, ``numpy.arange(-window, window + 1)``.
{common}{per_trial}{note}
    """

    def __repr__(self) -> str:
        head = (f"window={self.window}, trial={self.trial}, "
                f"normalize={self.normalize}, precision={self.precision!r}, "
                f"{_omitting(self)}{_lag_range(self.lags)}")
        return _describe(type(self).__name__, head, [("correlogram", self.correlogram)],
                         recording_line(self))


@dataclass(frozen=True, eq=False, repr=False)
class ScaledPairsResult(PerTrial, Channels, LagTimes, Sampled, ScaledParameters, PairsLags,
                        ScaledArrays, PairsRecord):
    """The scaled correlograms of many channel pairs (from
    `correlograms.scaled_pairs`).

    Row p of each array is the result of ``scaled(signals[i], signals[j])``
    for ``i, j = pairs[p]``, to the bit:

    correlogram, sums : float64, shape (P, 2*window+1), as in `ScaledResult`.
    counts : int64, shape (P, 2*window+1).
    pairs : int64, shape (P, 2), the channels of each row.
    lags : int64, ``numpy.arange(-window, window + 1)``, one per column.
{common}{per_trial}{pairs}{note}
    """

    _ROWS = ("correlogram", "sums", "counts")

    def __repr__(self) -> str:
        head = (f"{len(self.pairs)} pairs, segment={self.segment}, window={self.window}, "
                f"trial={self.trial}, fisher={self.fisher}, precision={self.precision!r}, "
                f"{_lag_range(self.lags)}")
        return _describe(type(self).__name__, head, [
            ("pairs", self.pairs), ("correlogram", self.correlogram),
            ("sums", self.sums), ("counts", self.counts)], recording_line(self))


@dataclass(frozen=True, eq=False, repr=False)
class ClassicPairsResult(PerTrial, Channels, LagTimes, NanPolicy, Sampled,
                         ClassicParameters, PairsLags, Correlogram, PairsRecord):
    """The classic cross-correlograms of many channel pairs (from
    `correlograms.classic_pairs`).

    correlogram : float64, shape (P, 2*window+1); row p is the result of
        ``classic(signals[i], signals[j])`` for ``i, j = pairs[p]``, to the bit.
    pairs : int64, shape (P, 2), the channels of each row.
    lags : int64, ``numpy.arange(-window, window + 1)``, one per column.
{common}{per_trial}{pairs}{note}
    """

    def __repr__(self) -> str:
        head = (f"{len(self.pairs)} pairs, window={self.window}, trial={self.trial}, "
                f"normalize={self.normalize}, precision={self.precision!r}, "
                f"{_omitting(self)}{_lag_range(self.lags)}")
        return _describe(type(self).__name__, head, [
            ("pairs", self.pairs), ("correlogram", self.correlogram)], recording_line(self))


for _record in (ScaledResult, ClassicResult, ScaledPairsResult, ClassicPairsResult):
    _record.__doc__ = _record.__doc__.format(common=COMMON_FIELDS, pairs=PAIRS_FIELDS,
                                             note=VALUE_NOTE, per_trial=_PER_TRIAL)
del _record
