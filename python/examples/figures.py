"""The pairs of an EEG recording at a glance: mne.Epochs -> scaled_pairs ->
plot_pairs.

    python figures.py [figure.png]     (default: python-figures.png here)

The recording is the four-channel EEG sample that matplotlib ships
(eeg.dat: 800 samples per channel, 10 s at 80 Hz, channels PG3, PG5, PG7
and PG9, scaled to unit variance). It is cut into five epochs of 2 s, made
an mne.EpochsArray as an MNE pipeline would hand it over, and the scaled
correlogram of every pair of channels is computed with 0.2 s segments for
lags up to 0.2 s, each epoch a trial. The figure shows the six correlograms
and the lag and value of each pair's peak; the script prints the peaks too.
docs/python-figures.png is this script's figure.
"""

import sys

import matplotlib

matplotlib.use("Agg")  # draws into the file, no window opens
import matplotlib.cbook as cbook  # noqa: E402
import mne  # noqa: E402
import numpy as np  # noqa: E402

import correlograms as cg  # noqa: E402

FS = 80.0                   # samples per second
CHANNELS = ["PG3", "PG5", "PG7", "PG9"]
EPOCH = 160                 # samples per epoch (2 s), one trial each
SEGMENT = 16                # 0.2 s segments
WINDOW = 16                 # lags up to 0.2 s


def eeg_epochs():
    """matplotlib's sample EEG as an mne.EpochsArray, in volts."""
    with cbook.get_sample_data("eeg.dat") as file:
        samples = np.fromfile(file, dtype=np.float64).reshape(800, len(CHANNELS))
    recording = samples.T * 20e-6  # unit variance as 20 microvolts
    epochs = recording.reshape(len(CHANNELS), -1, EPOCH).transpose(1, 0, 2)
    info = mne.create_info(CHANNELS, sfreq=FS, ch_types="eeg")
    return mne.EpochsArray(epochs, info, verbose=False)


def main(path):
    epochs = eeg_epochs()
    m = cg.scaled_pairs(epochs, segment=SEGMENT, window=WINDOW)
    for i, j in m.pairs:
        row = m.pair(i, j)
        k = int(np.nanargmax(row))
        print(f"{m.channel_names[i]}-{m.channel_names[j]}: peak {row[k]:+.3f} "
              f"at {m.lag_times[k] * 1000:+.0f} ms")
    figure = cg.plot_pairs(m)
    figure.savefig(path, dpi=100)
    print(f"Figure written to {path}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "python-figures.png")
