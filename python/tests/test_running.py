"""How runs behave in a Python program: the GIL released while computing,
Ctrl-C stopping a long run through the engines' cancel flag, no threads left
behind, and the progress display."""

import _thread
import os
import sys
import threading
import time

import numpy as np
import pytest

import correlograms as cg

LFP = dict(segment=25, window=80, trial=1000)


def _long_recording():
    rng = np.random.default_rng(7)
    return rng.standard_normal((2, 1_000_000)).astype(np.float32)


def _os_threads():
    return len(os.listdir("/proc/self/task"))


def _os_threads_settle_at(expected):
    """The thread count once threads that were joined have gone: a joined
    thread may still be listed for a moment while the kernel takes it down,
    one left behind stays."""
    deadline = time.monotonic() + 2
    while _os_threads() != expected and time.monotonic() < deadline:
        time.sleep(0.01)
    return _os_threads()


def _os_threads_settled():
    """The thread count once it has held still for a tenth of a second: the
    threads of a run that just ended may still be on their way out."""
    deadline = time.monotonic() + 2
    count = _os_threads()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = _os_threads()
        if now == count:
            break
        count = now
    return count


CALLS = {
    "scaled, one pair": lambda s: cg.scaled(s[0], s[1], segment=100, window=500, trial=2000),
    "scaled_pairs, one thread": lambda s: cg.scaled_pairs(
        s, pairs=np.tile([0, 1], (4, 1)), threads=1, **LFP),
    "classic_pairs, one thread": lambda s: cg.classic_pairs(
        s, pairs=np.tile([0, 1], (25, 1)), threads=1, window=80, trial=1000),
}


@pytest.mark.parametrize("call", CALLS)
def test_python_runs_on_while_another_thread_computes(call):
    signals = np.concatenate([_long_recording()] * 3, axis=1)
    span = []

    def work():
        start = time.monotonic()
        CALLS[call](signals)
        span.extend((start, time.monotonic()))

    worker = threading.Thread(target=work)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.monotonic())
        time.sleep(0.002)
    worker.join()
    start, end = span
    moments = [start] + [t for t in ticks if start < t < end] + [end]
    longest_pause = max(b - a for a, b in zip(moments, moments[1:]))
    # With the GIL held while computing, this thread would stand still for
    # the whole computation.
    assert longest_pause < 0.5 * (end - start), (
        f"this thread stood still {longest_pause:.3f} s of the {end - start:.3f} s call")


LONG_RUNS = {
    # Each takes seconds on every core of a fast machine; interrupted at 0.3 s.
    "scaled_pairs": lambda s: cg.scaled_pairs(s, pairs=np.tile([0, 1], (4000, 1)), **LFP),
    "classic_pairs": lambda s: cg.classic_pairs(
        s, pairs=np.tile([0, 1], (20000, 1)), window=80, trial=1000),
    "scaled_significance": lambda s: cg.scaled_significance(
        s[0], s[1], surrogates=20000, **LFP),
}


def _stop_on_ctrl_c(call, what, within):
    """Runs `call` with Ctrl-C sent 0.3 s in: it must raise KeyboardInterrupt
    less than `within` seconds after the interrupt and leave no thread."""
    python_threads, os_threads = threading.active_count(), _os_threads()
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        _thread.interrupt_main()

    timer = threading.Timer(0.3, interrupt)
    timer.start()
    try:
        call()
        finished = time.monotonic()
    except KeyboardInterrupt:
        finished = None
        stopped = time.monotonic()
    timer.join()
    if finished is not None:
        try:
            time.sleep(1)  # the interrupt still due must not hit pytest
        except KeyboardInterrupt:
            pass
        pytest.fail(f"the {what} ended {finished - sent[0]:+.2f} s after the interrupt "
                    "instead of raising KeyboardInterrupt")
    assert stopped - sent[0] < within, f"stopped {stopped - sent[0]:.2f} s after Ctrl-C"
    assert threading.active_count() == python_threads
    assert _os_threads_settle_at(os_threads) == os_threads


@pytest.mark.parametrize("run", LONG_RUNS)
def test_ctrl_c_stops_a_long_run_soon_and_leaves_no_threads(run):
    signals = _long_recording()
    cg.scaled(signals[0][:5000], signals[1][:5000], **LFP)  # anything lazily made
    _stop_on_ctrl_c(lambda: LONG_RUNS[run](signals), "run", 0.5)


SINGLE_CALLS = {
    # One trial of all 8e6 samples and a wide window: tens of seconds on one
    # thread, seconds on every core of a fast machine; interrupted at 0.3 s.
    "scaled, one thread": lambda a, b: cg.scaled(a, b, segment=25, window=20000, trial=a.size),
    "scaled, every core": lambda a, b: cg.scaled(
        a, b, segment=25, window=20000, trial=a.size, threads=None),
    "scaled, single precision": lambda a, b: cg.scaled(
        a, b, segment=25, window=20000, trial=a.size, precision="single"),
    "classic, one thread": lambda a, b: cg.classic(a, b, window=20000, trial=a.size),
    "classic, every core": lambda a, b: cg.classic(
        a, b, window=20000, trial=a.size, threads=None),
    "classic, single precision": lambda a, b: cg.classic(
        a, b, window=20000, trial=a.size, precision="single"),
}


@pytest.mark.parametrize("call", SINGLE_CALLS)
def test_ctrl_c_stops_a_single_call_in_the_middle_of_its_one_trial(call):
    a, b = np.random.default_rng(12).standard_normal((2, 8_000_000))
    # Far below what the call takes; the half-second target is measured apart
    # (docs/performance.md), not asserted on a machine that may be loaded.
    _stop_on_ctrl_c(lambda: SINGLE_CALLS[call](a, b), "call", 5)


def test_progress_moves_within_a_single_pair(capsys, monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)  # the text line
    a, b = np.random.default_rng(13).standard_normal((2, 1_000_000))
    reports = []
    from correlograms import _progress

    class Recording(_progress._TextLine):
        def report(self, done, total, seconds, left, share=None):
            reports.append((done, share))
            super().report(done, total, seconds, left, share)

    monkeypatch.setattr(_progress, "_TextLine", Recording)
    cg.classic_pairs(np.stack([a, b]), pairs=[[0, 1]], window=2000, trial=a.size,
                     threads=1, progress=True)
    assert reports[-1] == (1, 1.0)
    assert any(done == 0 and 0 < share < 1 for done, share in reports), reports
    assert capsys.readouterr().err.split("\r")[-1].startswith("classic_pairs: 1/1 pairs (100%)")


def test_a_run_on_every_core_leaves_no_threads():
    signals = np.random.default_rng(8).standard_normal((12, 4000))
    cg.scaled_pairs(signals[:2], **LFP)
    before = _os_threads_settled()
    cg.scaled_pairs(signals, threads=None, **LFP)
    cg.classic_pairs(signals, threads=3, window=80, trial=1000)
    assert _os_threads_settle_at(before) == before


@pytest.mark.parametrize("function, parameters", [
    (cg.scaled_pairs, LFP), (cg.classic_pairs, dict(window=80, trial=1000))])
def test_progress_shows_a_bar_from_tqdm(function, parameters, capsys):
    pytest.importorskip("tqdm")
    signals = np.random.default_rng(9).standard_normal((7, 3000))
    function(signals, progress=True, **parameters)
    captured = capsys.readouterr()
    assert captured.out == ""
    assert f"{function.__name__}: 100%" in captured.err
    assert "21/21" in captured.err


def test_progress_without_tqdm_is_a_text_line(capsys, monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)  # import tqdm now fails
    signals = np.random.default_rng(10).standard_normal((7, 3000))
    cg.scaled_pairs(signals, progress=True, **LFP)
    captured = capsys.readouterr()
    assert captured.out == ""
    last = captured.err.split("\r")[-1]
    assert last.startswith("scaled_pairs: 21/21 pairs (100%), ")
    assert last.endswith("\n")


def test_progress_of_a_significance_run_counts_its_units(capsys, monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)
    rng = np.random.default_rng(11)
    cg.scaled_significance(rng.standard_normal(5000), rng.standard_normal(5000),
                           surrogates=30, progress=True, **LFP)
    last = capsys.readouterr().err.split("\r")[-1]
    assert last.startswith("scaled_significance: ") and " units (100%)" in last
