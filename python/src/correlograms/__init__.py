"""Scaled correlograms and classic cross-correlograms of signals cut into trials.

The same C++ engines as the toolbox's Octave and MATLAB functions, with the
same results to the bit:

- `scaled(a, b, segment=..., window=..., trial=...)`: the scaled
  correlogram (Velloric): per lag, Pearson coefficients of consecutive
  segments, averaged plainly or through the Fisher z transform;
- `classic(a, b, window=..., trial=...)`: the classic cross-correlogram
  (Ostrand), normalized in one of four ways;
- `scaled_pairs(signals, ...)` and `classic_pairs(signals, ...)`: the same
  for many channel pairs of a (C, N) recording, on every core;
- `correlograms.distributed.scaled_pairs(client, signals, ...)` and
  `classic_pairs(client, signals, ...)`: the pairs on a Dask cluster, with
  the same results (``import correlograms.distributed``; it needs Dask's
  distributed scheduler).
- `scaled_significance(a, b, ...)` and `classic_significance(a, b, ...)`
  (and `scaled_pairs_significance`, `classic_pairs_significance` for a
  recording): is the peak real? The correlogram with its shift predictor,
  jackknife error, and the bands and p-value of trial-shuffled surrogates;
  ``correlograms.distributed`` spreads the surrogates over a cluster.
- `plot(result)` and `plot_pairs(pairs_result)`: figures with matplotlib.

Every function takes the sampling rate as ``fs=`` (the results then have
their lags in seconds as ``lag_times``), and the pairs functions read an
``mne.Epochs`` (each epoch a trial) or ``mne.io.Raw`` as they read a (C, N)
array. A pairs result gives any pair by channel index or name,
``m.pair(i, j)``, and all of them as a (C, C, lags) array, ``m.matrix()``.

Example::

    import numpy as np
    import correlograms as cg

    r = cg.scaled(a, b, segment=25, window=20, trial=1000)
    r.lags[np.nanargmax(r.correlogram)]      # the lag of the peak

See ``help(correlograms.scaled)`` and the others for every argument and
result.
"""

from importlib.metadata import version as _installed_version

from ._functions import classic, classic_pairs, scaled, scaled_pairs
from ._plot import plot, plot_pairs
from ._results import ClassicPairsResult, ClassicResult, ScaledPairsResult, ScaledResult
from ._significance import (classic_pairs_significance, classic_significance,
                            scaled_pairs_significance, scaled_significance)
from ._significance_results import (ClassicPairsSignificanceResult,
                                    ClassicSignificanceResult,
                                    ScaledPairsSignificanceResult, ScaledSignificanceResult)

# The version the package was installed with, which setup.py takes from the
# repository's VERSION file: written in one place only.
__version__: str = _installed_version("correlograms")
del _installed_version

__all__ = [
    "scaled", "classic", "scaled_pairs", "classic_pairs", "plot", "plot_pairs",
    "scaled_significance", "classic_significance", "scaled_pairs_significance",
    "classic_pairs_significance",
    "ScaledResult", "ClassicResult", "ScaledPairsResult", "ClassicPairsResult",
    "ScaledSignificanceResult", "ClassicSignificanceResult",
    "ScaledPairsSignificanceResult", "ClassicPairsSignificanceResult",
]
