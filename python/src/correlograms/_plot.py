"""Figures of results with matplotlib, which is imported only here and only
when a figure is asked for: `plot` for correlograms against lag,
`plot_pairs` for a recording's pairs at a glance."""

from __future__ import annotations

from typing import Optional, Sequence, Union

import numpy as np

from ._matrix import PairsRecord, peaks

_CLASSIC_QUANTITY = {
    0: "sum of products",
    1: "sum of products / n(0)",
    2: "sum / n(lag) \N{MULTIPLICATION SIGN} n(0)",
    3: "mean product per pair",
}

# Cells of the grid and maps, in inches.
_CELL = 1.55
_MAP = 3.0


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:  # pragma: no cover - depends on the machine
        raise ImportError("correlograms' figures need matplotlib (Debian: "
                          "python3-matplotlib)") from error
    return plt


def _is_scaled(result):
    return hasattr(result, "segment")


def _quantity(result):
    if _is_scaled(result):
        return ("correlation coefficient, Fisher z mean" if result.fisher
                else "correlation coefficient, mean")
    return _CLASSIC_QUANTITY.get(result.normalize, "correlogram")


def _lag_axis(result):
    """The lags to draw against, and their label with the unit."""
    if result.fs is not None:
        return result.lag_times, "lag (s)"
    return result.lags, "lag (samples)"


def _samples(result, count):
    """`count` samples, and their time where the sampling rate is known."""
    text = f"{count} samples"
    return text + f" ({count / result.fs:.3g} s)" if result.fs is not None else text


def _title(result):
    if _is_scaled(result):
        return (f"scaled correlogram: segment {_samples(result, result.segment)}, "
                f"trial {_samples(result, result.trial)}")
    return f"classic cross-correlogram: trial {_samples(result, result.trial)}"


def _zero_lines(ax):
    ax.axhline(0.0, color="0.75", linewidth=0.8, zorder=0)
    ax.axvline(0.0, color="0.75", linewidth=0.8, zorder=0)


def _is_significance(result):
    return hasattr(result, "global_upper")


def _draw_significance(ax, result, lags):
    """The global band shaded, the pointwise band dashed, the predictor and
    the observed correlogram on top, and the p-value in the title."""
    level = f"{1 - result.alpha:.0%}"
    ax.fill_between(lags, result.global_lower, result.global_upper, color="C0",
                    alpha=0.18, linewidth=0, label=f"global {level} band")
    ax.plot(lags, result.lower, color="C0", linewidth=0.8, linestyle="--",
            label=f"pointwise {level} band")
    ax.plot(lags, result.upper, color="C0", linewidth=0.8, linestyle="--")
    if not np.isnan(result.predictor).all():
        ax.plot(lags, result.predictor, color="C1", linewidth=1.2, label="shift predictor")
    ax.plot(lags, result.correlogram, color="k", linewidth=1.5, label="observed")
    ax.legend(fontsize="small", frameon=False)
    if not np.isnan(result.p_value):
        peak = result.peak_lag / result.fs if result.fs is not None else result.peak_lag
        unit = " s" if result.fs is not None else " samples"
        return (f"p = {result.p_value:.3g} ({result.surrogates} surrogates), "
                f"largest deviation at {peak:g}{unit}")
    return None


def plot(result, ax=None):
    """Draws a result's correlogram against lag and returns the Figure.

    Lags are in seconds when the result knows its sampling rate (``fs``),
    in samples otherwise, and the axes say which. Lags without a value (NaN)
    are left as gaps in the line. A pairs result draws one line per pair,
    labelled with its channels (and a legend for up to 12 pairs). A
    significance result draws the observed correlogram, its shift predictor,
    the pointwise band (dashed) and the global band (shaded), with the
    p-value in the title; for a pairs significance result, plot
    ``m.pair(i, j)``.

    Parameters
    ----------
    result : any result of the package's functions.
    ax : None or a matplotlib Axes to draw into; None: a new figure.

    Returns
    -------
    matplotlib.figure.Figure, the one `ax` is in.
    """
    if _is_significance(result) and isinstance(result, PairsRecord):
        raise TypeError("plot draws one pair's significance: plot(m.pair(i, j))")
    plt = _pyplot()
    if ax is None:
        _, ax = plt.subplots(figsize=(6.4, 4.0), layout="constrained")
    lags, label = _lag_axis(result)
    _zero_lines(ax)
    note = None
    if _is_significance(result):
        note = _draw_significance(ax, result, lags)
    elif isinstance(result, PairsRecord):
        names = result._labels()
        for (i, j), row in zip(result.pairs, result.correlogram):
            ax.plot(lags, row, linewidth=1.2, label=f"{names[i]}\N{EN DASH}{names[j]}")
        if 0 < len(result.pairs) <= 12:
            ax.legend(fontsize="small", frameon=False)
    else:
        ax.plot(lags, result.correlogram, linewidth=1.5)
    ax.set_xlabel(label)
    ax.set_ylabel(_quantity(result))
    title = _title(result)
    ax.set_title(title if note is None else f"{title}\n{note}", fontsize="medium")
    if len(lags) > 1:
        ax.set_xlim(lags[0], lags[-1])
    return ax.figure


def _selected(m, channels):
    if channels is None:
        return list(range(m.channels))
    if isinstance(channels, (str, int, np.integer)):
        raise TypeError("channels must be a sequence of channel indices or names")
    return [m._channel(c, "channels") for c in channels]


def _draw_grid(figure, m, chosen, names, lags):
    """The upper triangle of pairs: row i, column j for chosen[i] < chosen[j]
    in the order given, all on the same axes; the cells next to the diagonal
    carry the tick labels."""
    n = len(chosen)
    grid = figure.add_gridspec(n - 1, n - 1)
    first = None
    axes = []
    for i in range(n - 1):
        for j in range(i + 1, n):
            ax = figure.add_subplot(grid[i, j - 1], sharex=first, sharey=first)
            if first is None:
                first = ax
            axes.append(ax)
            a, b = chosen[i], chosen[j]
            _zero_lines(ax)
            try:
                row = m.pair(a, b)
            except KeyError:
                ax.text(0.5, 0.5, "not computed", transform=ax.transAxes,
                        ha="center", va="center", fontsize="x-small", color="0.5")
            else:
                ax.plot(lags, row, linewidth=1.0, color="C0")
            ax.set_title(f"{names[a]}\N{EN DASH}{names[b]}", fontsize="small", pad=3)
            ax.tick_params(labelsize="x-small", labelbottom=j == i + 1,
                           labelleft=j == i + 1)
    if len(lags) > 1:
        first.set_xlim(lags[0], lags[-1])
    return axes


def _draw_map(figure, ax, values, names, title, unit, annotate, fmt):
    plt = _pyplot()
    finite = values[np.isfinite(values)]
    limit = float(np.abs(finite).max()) if finite.size else 1.0
    limit = limit or 1.0
    colours = plt.get_cmap("RdBu_r").copy()
    colours.set_bad("0.92")  # pairs not computed
    image = ax.imshow(values, cmap=colours, vmin=-limit, vmax=limit)
    ticks = np.arange(len(names))
    ax.set_xticks(ticks, names, rotation=90, fontsize="small")
    ax.set_yticks(ticks, names, fontsize="small")
    ax.set_title(title, fontsize="small")
    bar = figure.colorbar(image, ax=ax, shrink=0.85)
    bar.set_label(unit, fontsize="small")
    bar.ax.tick_params(labelsize="x-small")
    if annotate:
        for (r, c), v in np.ndenumerate(values):
            if np.isfinite(v):
                ax.text(c, r, format(v, fmt), ha="center", va="center", fontsize=6.5,
                        color="white" if abs(v) > 0.6 * limit else "black")
    return image


def plot_pairs(m, channels: Optional[Sequence[Union[int, str]]] = None):
    """A recording's correlograms at a glance, as a Figure.

    Left: a grid of the correlograms of every pair of the chosen channels
    (the upper triangle, row channel before column channel, as
    ``m.pair(i, j)`` gives them), on shared axes, each titled with its two
    channels' names. Right: two channel x channel maps, entry [row, column]
    for ``m.pair(row, column)``: the lag of each pair's peak (its largest
    value, as ``numpy.nanargmax`` finds it; in seconds when the result knows
    fs) and the value there. Pairs computed in neither order are marked "not
    computed" and left grey, as the diagonal is unless autocorrelograms (i,
    i) were computed.

    Parameters
    ----------
    m : a ScaledPairsResult or ClassicPairsResult.
    channels : None (every channel) or a sequence of channel indices, or of
        names where `m` has ``channel_names``, in the order to draw them.
        The grid has one cell per pair, so keep it to a dozen or so
        channels; the maps read well up to a few dozen.

    Returns
    -------
    matplotlib.figure.Figure
    """
    if _is_significance(m):
        raise TypeError("plot_pairs draws correlograms, not their significance; "
                        "plot(m.pair(i, j)) draws one pair's")
    if not isinstance(m, PairsRecord):
        raise TypeError("plot_pairs draws the result of scaled_pairs or classic_pairs, "
                        f"not {type(m).__name__}; plot draws the others")
    chosen = _selected(m, channels)
    if len(chosen) < 2:
        raise ValueError("plot_pairs needs at least two channels")
    plt = _pyplot()
    n = len(chosen)
    names = m._labels()
    lags, lag_label = _lag_axis(m)
    grid_size = max((n - 1) * _CELL, 2 * _MAP)
    figure = plt.figure(figsize=(grid_size + _MAP + 1.6, grid_size + 0.7),
                        layout="constrained")
    left, right = figure.subfigures(1, 2, width_ratios=[grid_size, _MAP + 1.6],
                                    wspace=0.02)
    _draw_grid(left, m, chosen, names, lags)
    left.supxlabel(lag_label, fontsize="medium")
    left.supylabel(_quantity(m), fontsize="medium")
    left.suptitle(_title(m), fontsize="medium")

    full = m.matrix()[np.ix_(chosen, chosen)]
    peak_lag, peak_value = peaks(full, lags)
    chosen_names = [names[c] for c in chosen]
    top, bottom = right.subplots(2, 1)
    annotate = n <= 10
    unit = "s" if m.fs is not None else "samples"
    _draw_map(right, top, peak_lag, chosen_names, "peak lag (> 0: row channel leads)",
              f"lag ({unit})", annotate, ".3g")
    _draw_map(right, bottom, peak_value, chosen_names, "peak value",
              _quantity(m), annotate, ".2f")
    if np.isnan(peak_value).any():
        right.supxlabel("grey: pair not computed", fontsize="small", color="0.4")
    return figure
