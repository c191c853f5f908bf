# The compiled module correlograms._engines (python/ext/EnginesModule.cpp).
# Its callers are the package's own modules, which check every argument
# first; the types say what the binding converts and returns.

from typing import Callable, Dict, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

# Called on the calling thread as the run advances: (pairs done, pairs,
# seconds so far, seconds left, negative until something is done, share of
# the run done from 0 to 1, pieces of the pairs under way counted too).
_Reporter = Callable[[int, int, float, float, float], object]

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
# `after`: the arrays the caller makes from the results (P x lags, lags,
# P x 2, of 8-byte values), counted in the memory check.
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
    after: Tuple[int, int, int] = ...,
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
    after: Tuple[int, int, int] = ...,
) -> npt.NDArray[np.float64]: ...
def require_results_memory(
    pairs: int, window: int, arrays: int, after: Tuple[int, int, int]
) -> None: ...
# Every pair's significance: P x (2W+1) rows (correlogram, predictor,
# corrected, std_err, surrogate_mean, center, lower, upper, global_lower,
# global_upper) and P values (p_value, peak_lag, trials: K, correlogram_trials).
# kind "scaled" (mode 0 plain, 1 Fisher) or "classic" (mode: normalize).
def run_significance(
    signals: _Signals,
    pairs: npt.ArrayLike,
    kind: str,
    segment: int,
    window: int,
    trial: int,
    mode: int,
    precision: str,
    shifts: List[int],
    all_shifts: bool,
    surrogates: int,
    alpha: float,
    seed: int,
    threads: int,
    reporter: Optional[_Reporter],
) -> Dict[str, npt.NDArray[np.generic]]: ...
# (sums, counts), each P x trials x (2W+1), of every trial.
def run_trial_sums(
    signals: _Signals,
    pairs: npt.ArrayLike,
    kind: str,
    segment: int,
    window: int,
    trial: int,
    mode: int,
    precision: str,
    threads: int,
    reporter: Optional[_Reporter],
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
# P x (2W+1): the correlogram of each pair's full trials.
def run_full_trial_correlograms(
    signals: _Signals,
    pairs: npt.ArrayLike,
    kind: str,
    segment: int,
    window: int,
    trial: int,
    mode: int,
    precision: str,
    threads: int,
) -> npt.NDArray[np.float64]: ...
# P x count x (2W+1): surrogates first ... first+count-1 of seed.
def run_surrogates(
    signals: _Signals,
    pairs: npt.ArrayLike,
    kind: str,
    segment: int,
    window: int,
    trial: int,
    mode: int,
    precision: str,
    seed: int,
    first: int,
    count: int,
    threads: int,
) -> npt.NDArray[np.float64]: ...
# MemoryError when gathering the surrogates would exceed the memory budget.
def require_gathered_memory(surrogates: int, window: int) -> None: ...
# One pair's bands, p_value and peak_lag from its surrogates.
def summarize_surrogates(
    observed: npt.ArrayLike,
    surrogates: npt.ArrayLike,
    window: int,
    alpha: float,
    full_trials: int,
) -> Dict[str, Union[npt.NDArray[np.float64], float]]: ...
def all_pairs(channels: int) -> npt.NDArray[np.int32]: ...
def usable_cores() -> int: ...
def selected_simd_path() -> str: ...
