"""What the functions accept beside plain arrays: a sampling rate, masked
arrays (masked samples read as NaN) and MNE recordings."""

from __future__ import annotations

import math
import numbers

import numpy as np


def sampling_rate(fs):
    """None, or `fs` as a positive finite float (samples per second)."""
    if fs is None:
        return None
    if isinstance(fs, (bool, np.bool_)) or not isinstance(fs, numbers.Real):
        raise TypeError(f"fs must be None or the sampling rate in samples per second "
                        f"(a real number), not {type(fs).__name__}")
    rate = float(fs)
    if not (math.isfinite(rate) and rate > 0):
        raise ValueError(f"fs must be a positive, finite number of samples per second, "
                         f"not {fs}")
    return rate


def samples(value):
    """A masked array as a plain one with NaN where samples are masked; any
    other value as it is (the checks of `_checks.signal_array` follow)."""
    if not np.ma.isMaskedArray(value):
        return value
    data = np.ma.getdata(value)
    if data.dtype.kind not in "biuf":
        return data  # refused by the sample checks, with their message
    mask = np.ma.getmaskarray(value)
    if not mask.any():
        return data
    # Integers and bool have no NaN: read through their float64 value, as
    # the engines read them anyway.
    dtype = data.dtype if data.dtype.kind == "f" else np.float64
    return np.where(mask, np.array(np.nan, dtype), data.astype(dtype, copy=False))


def _is_mne(value):
    return type(value).__module__.split(".")[0] == "mne"


class Recording:
    """A pairs function's `signals` before its samples are read: the trial
    length, sampling rate and channel names (None for arrays) are known at
    once, so that the parameters are checked before a large recording is
    read; `read()` gives the (C, N) samples."""

    def __init__(self, trial, fs, names, read):
        self.trial = trial
        self.fs = fs
        self.names = names
        self.read = read


def recording(signals, trial, fs, picks):
    """`signals` as a Recording: an array, a masked array (masked samples
    read as NaN), or an mne.Epochs or mne.io.Raw. A plain array is read as
    it is, so that a memmap stays one."""
    fs = sampling_rate(fs)
    if _is_mne(signals):
        from ._mne import mne_recording  # mne is imported only for MNE input

        return Recording(*mne_recording(signals, trial, fs, picks))
    if picks is not None:
        raise ValueError("picks selects the channels of an mne.Epochs or mne.io.Raw; "
                         "for an array, pass the rows wanted (or name them in pairs)")
    # A missing trial is refused by the parameter checks, as any other
    # value that is not a whole number.
    return Recording(trial, fs, None, lambda: samples(signals))


# The functions' help on these arguments, formatted into their docstrings.
FS = """\
    fs : None or float, the sampling rate in samples per second. With it the
        result's ``lag_times`` are the lags in seconds (``lags / fs``); the
        parameters stay in samples. The result keeps it as ``fs``."""

SIGNALS = """\
    signals : 2-D array, one channel per row, shape (C, N); or an mne.Epochs
        (each epoch a trial, the epochs one after the other, so
        ``trial = len(epochs.times)``), or an mne.io.Raw (trial required).
        For MNE input fs and the channels' names come from ``info``, and the
        samples (in MNE's units, volts for EEG) are read once into a (C, N)
        float64 array; bad epochs are dropped first (``drop_bad``)."""

RECORDING = """\
    fs : None or float, the sampling rate in samples per second, kept as the
        result's ``fs``, with the lags in seconds as ``lag_times``; the
        parameters stay in samples. For MNE input it is ``info['sfreq']``, and
        a different fs raises ValueError.
    picks : None, or the channels of MNE input, as its ``get_data`` takes
        them (names, types or indices); None: every channel. Only for MNE
        input. The result's ``channel_names`` are those channels' names, and
        ``pair("O1", "O2")`` finds a pair by them."""
