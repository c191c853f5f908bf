"""What every result record shares: read-only arrays, equality by value, and
the lags in seconds when the sampling rate is known."""

from __future__ import annotations

import dataclasses

import numpy as np

from ._inputs import sampling_rate

# The fields every result adds to its own, and what holds for all of
# them, for the records' docstrings.
COMMON_FIELDS = """\
    precision : "double" or "single", the arithmetic of the call.
    fs : float or None, the sampling rate given (or an MNE recording's).
    lag_times : float64, ``lags / fs`` in seconds; None without fs."""

VALUE_NOTE = """

    The arrays are read-only, and results compare equal (==) when every
    field is, NaN equal to NaN."""


def recording_line(result):
    """The sampling rate and channels, where known: the repr's second line."""
    parts = [f"fs={result.fs:g}"] if result.fs is not None else []
    if getattr(result, "channel_names", None) is not None:
        names = result.channel_names
        shown = ", ".join(names[:4]) + (", ..." if len(names) > 4 else "")
        parts.append(f"channels={len(names)} ({shown})")
    elif hasattr(result, "channels"):
        parts.append(f"channels={result.channels}")
    return ", ".join(parts)


def owned(*arrays):
    """`arrays`, made read-only in place: for arrays a function has just
    computed and hands to a result, which nobody else holds, so freezing them
    costs no copy."""
    for array in arrays:
        array.flags.writeable = False
    return arrays


def _read_only(value):
    array = np.asarray(value)
    if array.flags.writeable:
        # Someone else's array: the result keeps a frozen copy, and theirs
        # stays theirs to change.
        array = array.copy()
        array.flags.writeable = False
    return array


def _same(a, b):
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        if not (isinstance(a, np.ndarray) and isinstance(b, np.ndarray)):
            return False
        return a.shape == b.shape and bool(np.array_equal(a, b, equal_nan=True))
    if isinstance(a, float) and isinstance(b, float) and a != a and b != b:
        return True  # NaN values (a p-value without surrogates) are equal
    return a == b


class Record:
    """Base of the result dataclasses (frozen, eq=False: the equality here).

    Every array field is read-only once the record is made: arrays that are
    still writeable are copied first. ``lag_times`` is ``lags / fs`` in
    seconds, or None without a sampling rate. Two records are equal when
    they are of one type and every field is: arrays of one shape with equal
    values, NaN equal to NaN."""

    def __post_init__(self):
        for field in dataclasses.fields(self):
            value = getattr(self, field.name)
            if isinstance(value, np.ndarray):
                object.__setattr__(self, field.name, _read_only(value))
        if getattr(self, "fs", None) is not None:
            object.__setattr__(self, "fs", sampling_rate(self.fs))
            times = np.asarray(self.lags) / self.fs
            times.flags.writeable = False
            object.__setattr__(self, "lag_times", times)
        else:
            object.__setattr__(self, "lag_times", None)

    def __setstate__(self, state):
        # Unpickled arrays are new and writeable: frozen again, as made.
        for name, value in state.items():
            if isinstance(value, np.ndarray):
                value.flags.writeable = False
            object.__setattr__(self, name, value)

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return all(_same(getattr(self, f.name), getattr(other, f.name))
                   for f in dataclasses.fields(self))

    # Equal by value, and the arrays can't be hashed.
    __hash__ = None
