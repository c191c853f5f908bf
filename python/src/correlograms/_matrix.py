"""Pairs results by channel: the row of one pair, and every pair as a
channel x channel x lag array.

The correlogram of (j, i) is that of (i, j) with its lags reversed, in both
kinds: lag L of (i, j) pairs sample s of i with sample s + L of j, which is
lag -L of (j, i), with the same samples in the same segments and the same
sums. So a pair computed in one order gives the other order too, exactly.
"""

from __future__ import annotations

import operator
from typing import Optional, Sequence, Union

import numpy as np

from ._records import Record

Channel = Union[int, str]

# The fields the pairs results add, for their docstrings.
PAIRS_FIELDS = """
    channels : int, C, the number of channels of the recording.
    channel_names : tuple of C str (from MNE input), or None.

    ``pair(i, j)`` is the row of pair (i, j), or that of (j, i) reversed,
    by channel index or name; ``matrix()``, all of them as a (C, C,
    2*window+1) array, NaN for pairs not computed."""


class PairsRecord(Record):
    """Base of the two pairs results: `pair` and `matrix` over their rows."""

    # The per-pair arrays that `what` may name, the first the default.
    _ROWS: Sequence[str] = ("correlogram",)

    def __post_init__(self):
        pairs = np.asarray(self.pairs)
        if self.channels is None:
            # Made by hand without it: the fewest channels that hold the pairs.
            object.__setattr__(self, "channels",
                               int(pairs.max()) + 1 if pairs.size else 0)
        else:
            object.__setattr__(self, "channels", operator.index(self.channels))
        if self.channel_names is not None:
            names = tuple(str(name) for name in self.channel_names)
            if len(names) != self.channels:
                raise ValueError(f"channel_names has {len(names)} names for "
                                 f"{self.channels} channels")
            object.__setattr__(self, "channel_names", names)
        super().__post_init__()

    def _channel(self, channel: Channel, name: str) -> int:
        if isinstance(channel, str):
            if self.channel_names is None:
                raise KeyError(f"{name} = {channel!r} names a channel, but this result "
                               "has no channel names (they come from MNE input); "
                               "give its index")
            try:
                return self.channel_names.index(channel)
            except ValueError:
                raise KeyError(f"{name} = {channel!r} is not one of the channels "
                               f"{list(self.channel_names)}") from None
        if isinstance(channel, (bool, np.bool_)):
            raise TypeError(f"{name} must be a channel index or name, not a bool")
        try:
            index = operator.index(channel)
        except TypeError:
            raise TypeError(f"{name} must be a channel index or name, not "
                            f"{type(channel).__name__}") from None
        if not 0 <= index < self.channels:
            raise IndexError(f"{name} = {index} is outside the channels 0 ... "
                             f"{self.channels - 1}")
        return index

    def _rows(self, what: Optional[str]) -> np.ndarray:
        what = self._ROWS[0] if what is None else what
        if what not in self._ROWS:
            raise ValueError(f"what must be one of {', '.join(map(repr, self._ROWS))}, "
                             f"not {what!r}")
        return getattr(self, what)

    def _first_row(self, i: int, j: int) -> Optional[int]:
        rows = np.flatnonzero((self.pairs[:, 0] == i) & (self.pairs[:, 1] == j))
        return int(rows[0]) if rows.size else None

    def pair(self, i: Channel, j: Channel, what: Optional[str] = None) -> np.ndarray:
        """The row of pair (i, j), one entry per lag (read-only).

        `i` and `j` are channel indices, or names where the result has
        ``channel_names``. When (i, j) was computed, its row (the first, if
        the pair repeats); otherwise, when (j, i) was, that row reversed,
        ``row[::-1]``, which is exactly what (i, j) gives. `what` names the
        array: ``"correlogram"`` (the default), or for the scaled result
        ``"sums"`` or ``"counts"``. KeyError when neither order was computed
        (or a name is unknown), IndexError for an index outside the
        channels."""
        a, b = self._channel(i, "i"), self._channel(j, "j")
        rows = self._rows(what)
        row = self._first_row(a, b)
        if row is not None:
            return rows[row]
        row = self._first_row(b, a)
        if row is not None:
            return rows[row][::-1]
        raise KeyError(f"pair ({i!r}, {j!r}) was computed in neither order")

    def matrix(self, what: Optional[str] = None) -> np.ndarray:
        """Every computed pair by channel: float64, shape (C, C, 2*window+1),
        entry [i, j] the row that ``pair(i, j, what)`` gives, NaN where
        neither (i, j) nor (j, i) was computed. A new, writeable array of
        C*C*(2*window+1) float64 values."""
        rows = self._rows(what)
        out = np.full((self.channels, self.channels, len(self.lags)), np.nan)
        if len(self.pairs) == 0:
            return out
        # The first row of each pair, as `pair` reads it: reversed rows first,
        # so that a pair computed in the order asked for wins.
        keys = self.pairs[:, 0] * self.channels + self.pairs[:, 1]
        _, first = np.unique(keys, return_index=True)
        i, j = self.pairs[first, 0], self.pairs[first, 1]
        out[j, i] = rows[first, ::-1]
        out[i, j] = rows[first]
        return out

    def _labels(self) -> Sequence[str]:
        """The channels' names, or their indices as text without names."""
        if self.channel_names is not None:
            return self.channel_names
        return tuple(str(c) for c in range(self.channels))


def peaks(matrix: np.ndarray, lags: np.ndarray):
    """Per channel pair of a (C, C, L) matrix: the lag of the largest value
    and that value, as ``lags[numpy.nanargmax(row)]`` finds it (NaN where a
    pair has no value at all)."""
    some = ~np.isnan(matrix).all(axis=2)
    at = np.where(np.isnan(matrix), -np.inf, matrix).argmax(axis=2)
    value = np.take_along_axis(matrix, at[..., None], axis=2)[..., 0]
    lag = np.asarray(lags, dtype=np.float64)[at]
    return np.where(some, lag, np.nan), np.where(some, value, np.nan)
