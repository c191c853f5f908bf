"""Argument checks: every refusal names the argument and what it accepts."""

import operator

import numpy as np

from . import _engines

# The engines count samples, channels and lags in signed 32 bits.
_COUNT_LIMIT = 2**31 - 1
_INT64 = (-(2**63), 2**63 - 1)

_SAMPLE_TYPES = "float64, float32, an integer type or bool"


def signal_array(value, name, ndim):
    """`value` as an array of samples the engines read: float64, float32,
    integers or bool in native byte order, with `ndim` dimensions; a
    recording (ndim 2) with samples has no more channels than samples."""
    array = np.asarray(value)
    kind = array.dtype.kind
    if not (kind in "biu" or (kind == "f" and array.dtype.itemsize in (4, 8))):
        raise TypeError(f"{name} must hold real numbers ({_SAMPLE_TYPES}), "
                        f"not {array.dtype}")
    if array.ndim != ndim:
        what = "a 1-D array of samples" if ndim == 1 else \
            "a 2-D array with one channel per row, shape (C, N)"
        raise ValueError(f"{name} must be {what}, not an array of shape {array.shape}")
    if not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder("="))
    if array.shape[-1] > _COUNT_LIMIT:
        raise ValueError(f"{name} has {array.shape[-1]} samples per channel; "
                         f"the engines count at most {_COUNT_LIMIT}")
    if ndim == 2 and array.shape[0] > _COUNT_LIMIT:
        raise ValueError(f"{name} has {array.shape[0]} channels; "
                         f"the engines count at most {_COUNT_LIMIT}")
    # More channels than samples is a recording with one channel per column:
    # each "pair" would be two instants, millions of meaningless rows for a
    # long recording. One without samples stays empty, whatever its channels.
    if ndim == 2 and 1 <= array.shape[1] < array.shape[0]:
        channels, samples = array.shape
        unit = "sample" if samples == 1 else "samples"
        raise ValueError(f"{name} has shape {array.shape}: {channels} channels of "
                         f"{samples} {unit}; the recording may be transposed: pass one "
                         "channel per row")
    return array


def whole_number(value, name):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a whole number, not a bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be a whole number, not "
                        f"{type(value).__name__}") from None


def _engine_range(value):
    # Beyond 64 bits every parameter is refused; the engines' checks then see
    # the nearest 64-bit value and name the accepted range.
    return min(max(value, _INT64[0]), _INT64[1])


def _raise_problem(problem, values):
    if problem is not None:
        name, accepted = problem
        raise ValueError(f"{name} must be {accepted}, not {values[name]}")


def scaled_parameters(segment, window, trial):
    values = {"segment": whole_number(segment, "segment"),
              "window": whole_number(window, "window"),
              "trial": whole_number(trial, "trial")}
    _raise_problem(_engines.scaled_problem(
        *(_engine_range(values[k]) for k in ("segment", "window", "trial"))), values)
    return values["segment"], values["window"], values["trial"]


def classic_parameters(window, trial, normalize):
    values = {"window": whole_number(window, "window"),
              "trial": whole_number(trial, "trial"),
              "normalize": whole_number(normalize, "normalize")}
    _raise_problem(_engines.classic_problem(
        *(_engine_range(values[k]) for k in ("window", "trial", "normalize"))), values)
    return values["window"], values["trial"], values["normalize"]


def flag(value, name):
    """True or False; 1 and 0 count as those."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be True or False, not "
                        f"{type(value).__name__}") from None
    if number not in (0, 1):
        raise ValueError(f"{name} must be True or False, not {number}")
    return bool(number)


def _one_of(value, name, first, second):
    """`value`, a string that is `first` or `second`."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be {first!r} or {second!r}, not "
                        f"{type(value).__name__}")
    if value not in (first, second):
        raise ValueError(f"{name} must be {first!r} or {second!r}, not {value!r}")
    return value


def precision(value):
    """"double" or "single", the arithmetic a call asks for."""
    return _one_of(value, "precision", "double", "single")


def nan_policy(value):
    """"propagate" or "omit", what the classic correlogram does with pairs
    holding a NaN or infinite sample."""
    return _one_of(value, "nan_policy", "propagate", "omit")


def task_size(value, name, unit):
    """A cluster function's task size: None (the function chooses it from
    the cluster) or a whole number of at least 1 `unit`."""
    if value is None:
        return None
    size = whole_number(value, name)
    if size < 1:
        raise ValueError(f"{name} must be None (chosen from the cluster) or at least "
                         f"1 {unit}, not {size}")
    return size


def thread_count(value):
    """The runner's thread request: 0 for every usable core."""
    if value is None:
        return 0
    threads = whole_number(value, "threads")
    if threads < 0:
        raise ValueError("threads must be None or 0 (every core the process may "
                         f"use), or a positive number of threads, not {threads}")
    return min(threads, _COUNT_LIMIT)


def channel_pairs(pairs, channels):
    """(P, 2) int32 channel indices, every one inside 0 ... channels-1."""
    if pairs is None:
        return _engines.all_pairs(channels)
    array = np.asarray(pairs)
    if array.size == 0 and array.ndim == 1:
        array = array.reshape(0, 2)
    if array.dtype.kind not in "iu" and array.size > 0:
        raise TypeError(f"pairs must hold integer channel indices, not {array.dtype}")
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(f"pairs must have shape (P, 2), not {array.shape}")
    outside = np.flatnonzero(((array < 0) | (array >= channels)).any(axis=1))
    if outside.size > 0:
        p = int(outside[0])
        first, second = (int(i) for i in array[p])
        where = f"0 ... {channels - 1}" if channels > 0 else "nothing"
        raise ValueError(f"pairs[{p}] = ({first}, {second}) names a channel outside "
                         f"{where}: signals has {channels} channels")
    return np.ascontiguousarray(array, dtype=np.int32)
