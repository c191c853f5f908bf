"""Many pairs against single calls, the default pair order, results that do
not depend on the threads or on the instruction-set path."""

import itertools
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import correlograms as cg
from conftest import assert_same_bits, recording

SIGNALS = recording(7, 1037, 1)

PAIR_LISTS = {
    "every pair": None,
    "repeats, reversed and autocorrelograms": [[2, 2], [0, 4], [0, 4], [4, 0], [6, 1], [3, 3]],
}
SCALED_OPTIONS = {
    "plain": dict(segment=10, window=20, trial=100),
    "Fisher": dict(segment=10, window=20, trial=100, fisher=True),
    "window equals trial": dict(segment=4, window=50, trial=50),
}
CLASSIC_OPTIONS = {f"normalize {m}": dict(window=40, trial=90, normalize=m) for m in range(4)}


def _expected_pairs(pairs):
    if pairs is None:
        return list(itertools.combinations(range(len(SIGNALS)), 2))
    return [tuple(p) for p in pairs]


@pytest.mark.parametrize("pairs", PAIR_LISTS)
@pytest.mark.parametrize("options", SCALED_OPTIONS)
def test_scaled_pairs_rows_are_single_calls(pairs, options):
    parameters = SCALED_OPTIONS[options]
    m = cg.scaled_pairs(SIGNALS, pairs=PAIR_LISTS[pairs], **parameters)
    expected = _expected_pairs(PAIR_LISTS[pairs])
    assert m.pairs.tolist() == [list(p) for p in expected]
    bins = 2 * parameters["window"] + 1
    assert m.correlogram.shape == m.sums.shape == m.counts.shape == (len(expected), bins)
    assert m.counts.dtype.kind == "i"
    for row, (i, j) in enumerate(expected):
        single = cg.scaled(SIGNALS[i], SIGNALS[j], **parameters)
        assert_same_bits(m.correlogram[row], single.correlogram, f"pair {i, j}")
        assert_same_bits(m.sums[row], single.sums, f"pair {i, j}")
        assert_same_bits(m.counts[row], single.counts, f"pair {i, j}")


@pytest.mark.parametrize("pairs", PAIR_LISTS)
@pytest.mark.parametrize("options", CLASSIC_OPTIONS)
def test_classic_pairs_rows_are_single_calls(pairs, options):
    parameters = CLASSIC_OPTIONS[options]
    m = cg.classic_pairs(SIGNALS, pairs=PAIR_LISTS[pairs], **parameters)
    expected = _expected_pairs(PAIR_LISTS[pairs])
    assert m.pairs.tolist() == [list(p) for p in expected]
    for row, (i, j) in enumerate(expected):
        single = cg.classic(SIGNALS[i], SIGNALS[j], **parameters)
        assert_same_bits(m.correlogram[row], single.correlogram, f"pair {i, j}")


@pytest.mark.parametrize("channels, pairs", [(1, None), (0, None), (5, []), (5, np.zeros((0, 2), int))])
def test_no_pairs_give_empty_results(channels, pairs):
    signals = SIGNALS[:channels]
    m = cg.scaled_pairs(signals, segment=10, window=20, trial=100, pairs=pairs, progress=True)
    assert m.correlogram.shape == m.counts.shape == (0, 41)
    assert m.pairs.shape == (0, 2)
    assert "0 pairs" in repr(m)
    k = cg.classic_pairs(signals, window=20, trial=100, pairs=pairs)
    assert k.correlogram.shape == (0, 41)


THREADS = [1, 2, 3, 0, None]


@pytest.mark.parametrize("threads", THREADS[1:])
def test_results_do_not_depend_on_the_threads(threads):
    # Few pairs and a wide window: the pairs' lags are spread over threads.
    signals = recording(3, 5000, 2)
    wide = dict(segment=20, window=333, trial=900)
    single = cg.scaled(signals[0], signals[1], threads=1, **wide)
    split = cg.scaled(signals[0], signals[1], threads=threads, **wide)
    for field in ("correlogram", "sums", "counts"):
        assert_same_bits(getattr(split, field), getattr(single, field), field)
    one = cg.scaled_pairs(signals, threads=1, fisher=True, **wide)
    many = cg.scaled_pairs(signals, threads=threads, fisher=True, **wide)
    for field in ("correlogram", "sums", "counts"):
        assert_same_bits(getattr(many, field), getattr(one, field), field)
    one = cg.classic_pairs(signals, threads=1, window=333, trial=900, normalize=2)
    many = cg.classic_pairs(signals, threads=threads, window=333, trial=900, normalize=2)
    assert_same_bits(many.correlogram, one.correlogram)
    assert_same_bits(cg.classic(signals[2], signals[0], window=333, trial=900,
                                threads=threads).correlogram,
                     cg.classic(signals[2], signals[0], window=333, trial=900).correlogram)


@pytest.mark.parametrize("path", ["sse2", "avx2", "avx512"])
def test_every_instruction_set_path_gives_the_bits_of_the_plain_loop(path, monkeypatch):
    # The engines read CORRELOGRAM_SIMD whenever they are made.
    monkeypatch.setenv("CORRELOGRAM_SIMD", path)
    if cg._engines.selected_simd_path() != path:
        pytest.skip(f"this CPU cannot run the {path} path")
    signals = recording(6, 3000, 3)
    fast = cg.scaled_pairs(signals, segment=25, window=80, trial=1000, fisher=True)
    fast_classic = cg.classic_pairs(signals, window=80, trial=1000, normalize=3)
    monkeypatch.setenv("CORRELOGRAM_SIMD", "plain")
    assert cg._engines.selected_simd_path() == "plain"
    plain = cg.scaled_pairs(signals, segment=25, window=80, trial=1000, fisher=True)
    plain_classic = cg.classic_pairs(signals, window=80, trial=1000, normalize=3)
    for field in ("correlogram", "sums", "counts"):
        assert_same_bits(getattr(fast, field), getattr(plain, field), field)
    assert_same_bits(fast_classic.correlogram, plain_classic.correlogram)


_ON_ANOTHER_CPU = """
import sys
import numpy as np
import correlograms as cg
signals = np.load(sys.argv[1])
m = cg.scaled_pairs(signals, segment=25, window=80, trial=1000, fisher=True, threads=2)
k = cg.classic_pairs(signals, window=80, trial=1000, normalize=2, threads=2)
np.save(sys.argv[2], np.concatenate([m.correlogram, m.sums, m.counts, k.correlogram]))
print(cg._engines.selected_simd_path())
"""


# The emulator stops at the first instruction the CPU lacks: code built for a
# wider instruction set must run only where the CPU reports it.
@pytest.mark.parametrize("cpu, path", [("qemu64", "sse2"), ("Nehalem", "sse2"),
                                       ("Haswell", "avx2")])
def test_older_cpus_run_their_own_path_to_the_same_bits(cpu, path, tmp_path):
    qemu = shutil.which("qemu-x86_64")
    if qemu is None:
        pytest.skip("qemu-x86_64 is not installed")
    signals = recording(5, 3000, 4)
    np.save(tmp_path / "signals.npy", signals)
    done = subprocess.run(
        [qemu, "-cpu", cpu, sys.executable, "-c", _ON_ANOTHER_CPU,
         str(tmp_path / "signals.npy"), str(tmp_path / "results.npy")],
        capture_output=True, text=True, timeout=600,
        env={k: v for k, v in os.environ.items() if k != "CORRELOGRAM_SIMD"})
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.split() == [path]
    m = cg.scaled_pairs(signals, segment=25, window=80, trial=1000, fisher=True)
    k = cg.classic_pairs(signals, window=80, trial=1000, normalize=2)
    assert_same_bits(np.load(tmp_path / "results.npy"),
                     np.concatenate([m.correlogram, m.sums, m.counts, k.correlogram]))
