# The compiled module correlograms._engines (python/ext/EnginesModule.cpp).
# Its callers are the package's own modules, which check every argument
# first; the types say what the binding converts and returns.

from typing import Callable, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

# Called on the calling thread as the run advances: (pairs done, pairs,
# seconds so far, seconds left, negative until something is done).
_Reporter = Callable[[int, int, float, float], object]

# A 2-D array, one channel per row, or a tuple of 1-D arrays that keep their
# own lengths.
_Signals = Union[npt.NDArray[np.generic], Tuple[npt.NDArray[np.generic], ...]]

class RunCancelled(RuntimeError): ...

# (name, accepted range) of the first parameter the engine refuses, or None.
def scaled_problem(
    segment: int, window: int, trial: int, /
) -> Optional[Tuple[str, str]]: ...
def classic_problem(
    window: int, trial: int, normalize: int, /
) -> Optional[Tuple[str, str]]: ...
# (correlogram, sums, counts) of every pair; the counts in float64 too.
def run_scaled(
    signals: _Signals,
    pairs: npt.ArrayLike,
    segment: int,
    window: int,
    trial: int,
    fisher: bool,
    precision: str,
    threads: int,
    reporter: Optional[_Reporter],
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def run_classic(
    signals: _Signals,
    pairs: npt.ArrayLike,
    window: int,
    trial: int,
    normalize: int,
    precision: str,
    omit: bool,
    threads: int,
    reporter: Optional[_Reporter],
) -> npt.NDArray[np.float64]: ...
def all_pairs(channels: int) -> npt.NDArray[np.int32]: ...
def usable_cores() -> int: ...
def selected_simd_path() -> str: ...
