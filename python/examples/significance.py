"""The figure of the significance page (docs/significance.md): three pairs of
signals in 40 trials of 1 s at 1 kHz, each judged by scaled_significance.

- coupled: a shared 30-50 Hz band-limited noise in both, the second signal
  4 ms behind the first, each with slow waves and noise of its own. The
  coupling's phase changes from trial to trial, so the shift predictor is
  flat and the observed peak at +4 ms leaves the global band.
- independent: two signals of the same make without the shared part; the
  observed correlogram stays inside its band.
- locked rhythm: a 40 Hz oscillation starting with the same phase in every
  trial, in both signals, with independent noise; the predictor has it too
  (trial i of one signal against trial i + 1 of the other meets the same
  rhythm), so it is predicted away.

Usage: python significance.py [figure.png]   (needs matplotlib)
"""

import sys

import numpy as np

import correlograms as cg

FS = 1000                  # samples per second: one sample is 1 ms
TRIAL = 1000               # 1 s trials
TRIALS = 40
N = TRIAL * TRIALS
OPTIONS = dict(segment=25, window=20, trial=TRIAL, surrogates=1000, fs=FS)


def band_noise(rng, low, high, n):
    """Gaussian noise kept to the band low ... high Hz, unit variance."""
    spectrum = np.fft.rfft(rng.standard_normal(n))
    frequency = np.fft.rfftfreq(n, 1 / FS)
    spectrum[(frequency < low) | (frequency > high)] = 0
    x = np.fft.irfft(spectrum, n)
    return x / x.std()


def own_part(rng):
    """Slow waves and broadband noise of one signal alone."""
    t = np.arange(N) / FS
    slow = 2 * np.sin(2 * np.pi * rng.uniform(0.2, 0.8) * t + rng.uniform(0, 2 * np.pi))
    return slow + band_noise(rng, 1, 8, N) + 1.5 * rng.standard_normal(N)


def pairs():
    rng = np.random.default_rng(2024)
    shared = band_noise(rng, 30, 50, N + 4)
    coupled = (shared[4:] + own_part(rng), shared[:N] + own_part(rng))
    independent = (band_noise(rng, 30, 50, N) + own_part(rng),
                   band_noise(rng, 30, 50, N) + own_part(rng))
    within = np.arange(N) % TRIAL / FS
    rhythm = np.sin(2 * np.pi * 40 * within)
    locked = (rhythm + own_part(rng), np.roll(rhythm, 4) + own_part(rng))
    return {"coupled, 4 ms behind": coupled, "independent": independent,
            "locked to the trial onsets": locked}


def main(path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FuncFormatter

    figure, axes = plt.subplots(1, 3, figsize=(13.5, 4.2), sharey=True, layout="constrained")
    for ax, (name, (a, b)) in zip(axes, pairs().items()):
        r = cg.scaled_significance(a, b, **OPTIONS)
        cg.plot(r, ax=ax)
        ax.set_title(f"{name}\np = {r.p_value:.3g}, largest deviation at "
                     f"{r.peak_lag:g} ms", fontsize="medium")
        ax.xaxis.set_major_formatter(FuncFormatter(lambda v, _: f"{1000 * v:g}"))
        ax.set_xlabel("lag (ms); > 0: the first signal leads")
        if ax is not axes[0]:
            ax.set_ylabel("")
            ax.get_legend().remove()
        print(f"{name}: p = {r.p_value:.4f}, peak lag {r.peak_lag:g}, "
              f"peak {np.nanmax(r.correlogram):.3f}, "
              f"corrected peak {np.nanmax(np.abs(r.corrected)):.3f}")
    figure.suptitle("scaled correlogram (segments of 25 ms, 40 trials of 1 s) with its "
                    "shift predictor and 95 % bands from 1000 surrogates", fontsize="medium")
    figure.savefig(path, dpi=80)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "significance.png")
