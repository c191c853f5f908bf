"""MNE input: an mne.Epochs (each epoch a trial) or an mne.io.Raw as the
(C, N) recording of the pairs functions, with its sampling rate and channel
names. Imported only when such an object is passed, so that mne stays
optional."""

from __future__ import annotations

import numpy as np

import mne

from . import _checks

try:  # where MNE keeps the channel selection its get_data applies
    from mne.io.pick import _picks_to_idx
except ImportError:  # pragma: no cover - MNE 1.6 and later
    from mne._fiff.pick import _picks_to_idx

# Epochs are copied into the recording this many samples at a time, so that
# reading them needs about this much memory beside the recording itself.
_CHUNK_SAMPLES = 2**21


def _read_epochs(epochs, channels):
    # Rejection and flat criteria drop epochs as they are read; dropping them
    # first fixes the epochs that the recording is made of.
    epochs.drop_bad(verbose=False)
    count, length = len(epochs), len(epochs.times)
    # One copy of the recording, filled a few epochs at a time: epoch e
    # becomes samples e*length ... (e+1)*length - 1 of every channel.
    out = np.empty((len(channels), count * length))
    by_epoch = out.reshape(len(channels), count, length)
    step = max(1, _CHUNK_SAMPLES // max(1, len(channels) * length))
    for start in range(0, count, step):
        stop = min(start + step, count)
        part = epochs.get_data(picks=channels, item=slice(start, stop))
        by_epoch[:, start:stop] = part.transpose(1, 0, 2)
    return out


def mne_recording(value, trial, fs, picks):
    """An mne.Epochs or mne.io.Raw as (trial, fs, channel names, read), the
    parts of a Recording."""
    info = value.info
    if isinstance(value, mne.BaseEpochs):
        # Epochs.get_data reads every channel for picks=None, and the data
        # channels without the bad ones for names or types; the indices are
        # resolved here once, so that names and rows are the same channels.
        channels = (np.arange(len(info["ch_names"])) if picks is None
                    else _picks_to_idx(info, picks, "data", exclude="bads"))
        length = len(value.times)
        if trial is not None and _checks.whole_number(trial, "trial") != length:
            raise ValueError(f"trial must be the epochs' length, {length} samples, or "
                             f"None, not {trial}: each epoch is a trial")
        trial = length

        def read():
            return _read_epochs(value, channels)
    elif isinstance(value, mne.io.BaseRaw):
        if trial is None:
            raise TypeError("trial (samples per trial) is required for an mne.io.Raw; "
                            "an mne.Epochs gives its own")
        # Raw.get_data reads every channel, bad ones too, for picks=None.
        channels = _picks_to_idx(info, picks, "all", exclude=())

        def read():
            return value.get_data(picks=channels)  # the one copy
    else:
        raise TypeError(f"signals must be an array, an mne.Epochs or an mne.io.Raw, "
                        f"not {type(value).__name__}")
    rate = float(info["sfreq"])
    if fs is not None and fs != rate:
        raise ValueError(f"fs is {fs:g}, but the recording's info['sfreq'] is {rate:g}; "
                         "leave fs out for MNE input")
    names = tuple(info["ch_names"][int(c)] for c in channels)
    return trial, rate, names, read
