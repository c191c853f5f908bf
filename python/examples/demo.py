"""Classic and scaled correlograms of a simulated two-channel recording.

    python demo.py [figure.png]      (default: correlogram_demo.png here)

Two channels sampled at 1 kHz share a fast 40 Hz oscillation, the second
channel 4 ms behind the first; each channel rides on its own offset, slow
wave and drift and has its own noise. The recording is cut into trials of
1 s. The demo computes the classic cross-correlogram (normalized and
unbiased: the mean product per pair) and the scaled correlogram (plain and
Fisher z average), prints the lag and value of each peak and plots them
against lag in ms. The Python version of demo/correlogram_demo.m; the noise
comes from numpy's generator, so the values differ a little from Octave's.
"""

import sys

import matplotlib

matplotlib.use("Agg")  # draws into the file, no window opens
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import correlograms as cg  # noqa: E402

FS = 1000             # samples per second: one sample is one millisecond
TRIAL = 1000          # samples per trial (1 s)
TRIALS = 60
WINDOW = 50           # lags -50 ... +50 ms
SEGMENT = 25          # 25 ms segments keep 40 Hz and drop the slow drifts
PLANTED_LAG = 4       # the second channel follows the first by 4 ms


def simulated_recording(seed=20240):
    rng = np.random.default_rng(seed)  # the same recording on every run
    n = TRIALS * TRIAL
    t = np.arange(n) / FS
    in_trial = (np.arange(n) % TRIAL) / FS  # time since the trial began

    # A 40 Hz oscillation whose phase wanders, so that it stays coherent over
    # a few cycles only and the correlogram has one main peak.
    phase = (2 * np.pi * 40 * np.arange(n + PLANTED_LAG) / FS
             + np.cumsum(0.18 * rng.standard_normal(n + PLANTED_LAG)))
    fast_a = np.sin(phase[PLANTED_LAG:])  # fast_a[s] = fast_b[s + lag]
    fast_b = np.sin(phase[:n])

    def bump(x, centre, width):
        return np.exp(-(((x - centre) / width) ** 2))

    # Slow components, different in the two channels: an offset, a slow wave
    # that follows each trial's start (later in the second channel) and a
    # free-running drift.
    slow_a = 2.0 + 4 * bump(in_trial, 0.30, 0.12) + 2 * np.sin(2 * np.pi * 0.3 * t + 1.0)
    slow_b = 1.5 + 4 * bump(in_trial, 0.45, 0.15) + 2 * np.sin(2 * np.pi * 0.7 * t + 2.0)
    a = fast_a + slow_a + 0.8 * rng.standard_normal(n)
    b = fast_b + slow_b + 0.8 * rng.standard_normal(n)
    return a, b


def print_peak(name, values, lags_ms):
    k = np.nanargmax(values)
    print(f"{name + ':':<30} peak {values[k]:8.4f} at lag {lags_ms[k]:+4g} ms")


def finish_panel(axes, lags_ms, planted_ms, y_label, title):
    bottom, top = axes.get_ylim()
    axes.axvline(planted_ms, color="k", linestyle="--",
                 label=f"planted lag {planted_ms:+g} ms")
    axes.set_ylim(bottom, top + 0.25 * (top - bottom))  # room for the legend
    axes.set_xlim(lags_ms[0], lags_ms[-1])
    axes.set_xlabel("lag (ms)")
    axes.set_ylabel(y_label)
    axes.set_title(title)
    axes.legend(loc="upper center", ncol=3, frameon=True)
    axes.grid(True)


def main(figure_path="correlogram_demo.png"):
    a, b = simulated_recording()
    classic = cg.classic(a, b, window=WINDOW, trial=TRIAL, normalize=3)
    plain = cg.scaled(a, b, segment=SEGMENT, window=WINDOW, trial=TRIAL)
    fisher = cg.scaled(a, b, segment=SEGMENT, window=WINDOW, trial=TRIAL, fisher=True)
    lags_ms = classic.lags * 1000 / FS
    planted_ms = PLANTED_LAG * 1000 / FS

    print(f"\nPlanted lag: {planted_ms:+g} ms (the first channel leads)")
    print_peak("classic, mean product", classic.correlogram, lags_ms)
    print_peak("scaled, plain average", plain.correlogram, lags_ms)
    print_peak("scaled, Fisher z average", fisher.correlogram, lags_ms)

    figure, (top, bottom) = plt.subplots(2, 1, figsize=(9, 8))
    top.plot(lags_ms, classic.correlogram, "-", linewidth=2, label="classic")
    finish_panel(top, lags_ms, planted_ms, "mean product per pair",
                 "Classic cross-correlogram (normalized, unbiased)")
    bottom.plot(lags_ms, plain.correlogram, "-", linewidth=2, label="plain average")
    bottom.plot(lags_ms, fisher.correlogram, "o", markersize=4, label="Fisher z average")
    finish_panel(bottom, lags_ms, planted_ms, "correlation coefficient",
                 f"Scaled correlogram ({SEGMENT * 1000 / FS:g} ms segments)")
    figure.tight_layout()
    figure.savefig(figure_path, dpi=100)
    plt.close(figure)
    print(f"Figure written to {figure_path}")


if __name__ == "__main__":
    main(*sys.argv[1:2])
