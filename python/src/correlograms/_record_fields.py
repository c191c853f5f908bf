"""The groups of fields the result records are made of, one dataclass each,
so that every record names its fields once.

A record lists its groups as bases in the reverse of its fields' order:
dataclasses collect the fields of the bases from the last base to the first,
so ``class R(Late, Early, Record)`` has Early's fields, then Late's. The
groups have no methods; Record and PairsRecord give the behaviour."""

from __future__ import annotations

import dataclasses
from dataclasses import dataclass
from typing import TYPE_CHECKING, Optional, Tuple

if TYPE_CHECKING:  # numpy.typing only for checkers: numpy before 1.20 lacks it
    import numpy as np
    import numpy.typing as npt

group = dataclass(frozen=True, eq=False, repr=False)


@group
class Correlogram:
    correlogram: npt.NDArray[np.float64]


@group
class ScaledArrays:
    correlogram: npt.NDArray[np.float64]
    sums: npt.NDArray[np.float64]
    counts: npt.NDArray[np.int64]


@group
class Lags:
    lags: npt.NDArray[np.int64]


@group
class PairsLags:
    pairs: npt.NDArray[np.int64]
    lags: npt.NDArray[np.int64]


@group
class ScaledParameters:
    segment: int
    window: int
    trial: int
    fisher: bool


@group
class ClassicParameters:
    window: int
    trial: int
    normalize: int


@group
class Sampled:
    precision: str = "double"
    fs: Optional[float] = None


@group
class NanPolicy:
    nan_policy: str = "propagate"


@group
class LagTimes:
    lag_times: Optional[npt.NDArray[np.float64]] = dataclasses.field(
        init=False, default=None)


@group
class Channels:
    channels: Optional[int] = None
    channel_names: Optional[Tuple[str, ...]] = None


@group
class PerTrial:
    trial_sums: Optional[npt.NDArray[np.float64]] = None
    trial_counts: Optional[npt.NDArray[np.int64]] = None
