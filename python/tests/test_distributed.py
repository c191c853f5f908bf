"""The pairs functions on a Dask cluster of worker processes on this machine:
the bits of the one-machine functions, a worker killed in the middle of a
run, refusals before anything is sent, the samples sent once, errors on the
workers, Ctrl-C."""

import _thread
import os
import signal
import threading
import time

import numpy as np
import pytest

distributed = pytest.importorskip(
    "distributed", reason="dask.distributed is not installed (Debian: python3-distributed)")

import correlograms as cg  # noqa: E402
import correlograms.distributed as cgd  # noqa: E402
from conftest import assert_same_bits, local_client, recording  # noqa: E402

# Debian's tornado is newer than its distributed expects.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

SCALED = dict(segment=10, window=20, trial=100)
CLASSIC = dict(window=20, trial=100)


@pytest.fixture(scope="module")
def client():
    yield from local_client(3)


def _scheduler_keys(client):
    return client.run_on_scheduler(lambda dask_scheduler: list(dask_scheduler.tasks))


def _no_keys_left(client, seconds=10):
    """The scheduler's keys once it has forgotten the released ones."""
    deadline = time.monotonic() + seconds
    keys = _scheduler_keys(client)
    while keys and time.monotonic() < deadline:
        time.sleep(0.05)
        keys = _scheduler_keys(client)
    return keys


def _record_scatters(client, monkeypatch):
    """Every scatter the call makes: the list of arrays sent."""
    sent = []
    scatter = client.scatter

    def recorded(data, *args, **kwargs):
        sent.append(list(data))
        return scatter(data, *args, **kwargs)

    monkeypatch.setattr(client, "scatter", recorded)
    return sent


def _assert_same_result(actual, expected):
    assert type(actual) is type(expected)
    for field in ("correlogram", "sums", "counts"):
        if hasattr(expected, field):
            assert getattr(actual, field).dtype == getattr(expected, field).dtype
            assert_same_bits(getattr(actual, field), getattr(expected, field), field)
    assert actual.pairs.dtype == expected.pairs.dtype
    assert actual.pairs.tolist() == expected.pairs.tolist()
    assert actual.lags.tolist() == expected.lags.tolist()
    assert repr(actual) == repr(expected)


def _large_integers():
    """int64 samples whose float32 value differs between rounding once and
    rounding through float64, as the engines do."""
    x = np.random.default_rng(11).integers(-1000, 1000, size=(5, 900))
    x[1, ::3] = 2**60 + 2**36 + 1
    x[1, 1::3] = 2**60
    x[3, 100:400] = 2**60 + 2**36 + 1
    return x


def _memmap(tmp_path, signals):
    np.save(tmp_path / "signals.npy", signals)
    return np.load(tmp_path / "signals.npy", mmap_mode="r")


# (signals, pairs, block): every pair and a table of odd ones, blocks of one
# channel, of several and of more than there are, the samples in every form
# the package reads.
CASES = {
    "recording, every pair, automatic blocks": (lambda _: recording(9, 1037, 1), None, None),
    "recording, blocks of 1": (lambda _: recording(7, 1037, 2), None, 1),
    "odd pairs across blocks": (lambda _: recording(11, 900, 3),
                                [[10, 0], [0, 10], [4, 4], [4, 4], [3, 7], [9, 2], [1, 0]], 3),
    "one channel, its autocorrelogram": (lambda _: recording(1, 500, 4), [[0, 0]], None),
    "blocks larger than the recording": (lambda _: recording(5, 800, 5), None, 50),
    "float32, columns first": (
        lambda _: np.asfortranarray(recording(6, 700, 6).astype(np.float32)), None, 2),
    "int64 beyond float32": (lambda _: _large_integers(), None, 2),
    "int16": (lambda _: np.nan_to_num(recording(6, 700, 7) * 100).astype(np.int16), None, 4),
    "bool": (lambda _: recording(6, 700, 8) > 0.5, None, 2),
    "memmap, rows of it": (lambda tmp: _memmap(tmp, recording(8, 900, 9))[1:], None, 3),
    "no pairs": (lambda _: recording(4, 500, 10), [], None),
}


@pytest.mark.parametrize("case", CASES)
def test_results_have_the_bits_of_the_one_machine_functions(case, client, tmp_path):
    make, pairs, block = CASES[case]
    signals = make(tmp_path)
    for fisher in (False, True):
        actual = cgd.scaled_pairs(client, signals, pairs=pairs, fisher=fisher, block=block,
                                  **SCALED)
        _assert_same_result(actual, cg.scaled_pairs(signals, pairs=pairs, fisher=fisher,
                                                     **SCALED))
    for normalize in range(4):
        actual = cgd.classic_pairs(client, signals, pairs=pairs, normalize=normalize,
                                   block=block, **CLASSIC)
        _assert_same_result(actual, cg.classic_pairs(signals, pairs=pairs,
                                                     normalize=normalize, **CLASSIC))
    for normalize in (1, 3):
        actual = cgd.classic_pairs(client, signals, pairs=pairs, normalize=normalize,
                                   block=block, nan_policy="omit", **CLASSIC)
        _assert_same_result(actual, cg.classic_pairs(signals, pairs=pairs, normalize=normalize,
                                                     nan_policy="omit", **CLASSIC))


@pytest.mark.parametrize("precision, sent_type", [("double", np.float64),
                                                  ("single", np.float32)])
def test_the_samples_go_to_the_workers_once(client, monkeypatch, tmp_path, precision,
                                            sent_type):
    signals = recording(10, 4000, 12)  # float64: sent as float32 in single precision
    sent = _record_scatters(client, monkeypatch)
    cgd.scaled_pairs(client, signals, block=3, **SCALED, precision=precision)
    cgd.classic_pairs(client, signals, block=3, **CLASSIC, precision=precision)
    assert len(sent) == 2, "each call scatters its blocks in one go"
    for blocks in sent:
        assert [len(b) for b in blocks] == [3, 3, 3, 1]
        assert all(b.dtype == sent_type for b in blocks)
        assert sum(b.nbytes for b in blocks) == signals.size * np.dtype(sent_type).itemsize
    mapped = _memmap(tmp_path, signals)
    cgd.scaled_pairs(client, mapped, block=3, **SCALED)
    assert len(sent) == 2, "a memmap is read by the workers, not sent"


def test_an_error_on_a_worker_fails_the_call_and_cancels_the_rest(client, tmp_path):
    signals = recording(12, 3000, 13)
    mapped = _memmap(tmp_path, signals)
    os.remove(tmp_path / "signals.npy")  # still mapped here; the workers cannot open it
    with pytest.raises(FileNotFoundError):
        cgd.scaled_pairs(client, mapped, block=1, **SCALED)
    assert _no_keys_left(client) == []


_SENDING = ("scatter", "submit", "map", "compute", "persist", "run")


@pytest.fixture
def sending_refused(client, monkeypatch):
    """The client with every way of sending work replaced by a failure."""
    def refuse(*args, **kwargs):
        raise AssertionError("something was sent to the cluster")

    for name in _SENDING:
        monkeypatch.setattr(client, name, refuse)
    return client


REFUSED = {
    "segment 0": dict(segment=0),
    "window beyond the trial": dict(window=101),
    "trial not a whole number": dict(trial=100.5),
    "normalize 4": dict(normalize=4),
    "nan_policy 'raise'": dict(nan_policy="raise"),
    "fisher 2": dict(fisher=2),
    "complex samples": dict(signals=np.ones((3, 100), complex)),
    "one channel as 1-D": dict(signals=np.ones(100)),
    "more channels than samples": dict(signals=np.ones((300, 3))),
    "pair outside the channels": dict(pairs=[[0, 1], [2, 3]]),
    "pairs of three": dict(pairs=[[0, 1, 2]]),
    "pairs as floats": dict(pairs=[[0.0, 1.0]]),
}


@pytest.mark.parametrize("case", REFUSED)
def test_refusals_are_the_packages_and_nothing_is_sent(case, sending_refused):
    arguments = {"signals": recording(3, 300, 14), **REFUSED[case]}
    scaled_only, classic_only = {"segment", "fisher"}, {"normalize", "nan_policy"}
    for here, there, options, other in (
            (cg.scaled_pairs, cgd.scaled_pairs, SCALED, classic_only),
            (cg.classic_pairs, cgd.classic_pairs, CLASSIC, scaled_only)):
        if other & arguments.keys():
            continue
        call = {**options, **arguments}
        signals = call.pop("signals")
        with pytest.raises((TypeError, ValueError)) as expected:
            here(signals, **call)
        with pytest.raises(expected.type) as refused:
            there(sending_refused, signals, **call)
        assert str(refused.value) == str(expected.value)


def test_results_beyond_this_processs_memory_are_refused_and_nothing_is_sent(
        sending_refused, monkeypatch):
    monkeypatch.setenv("CORRELOGRAM_AVAILABLE_MEMORY", "64M")
    signals = recording(3, 20000, 17)
    for there, options in ((cgd.scaled_pairs, dict(segment=25)), (cgd.classic_pairs, {})):
        with pytest.raises(MemoryError, match=r"^out of memory for window = 1000000: the call "
                                              r"would hold .* \(the results"):
            there(sending_refused, signals, window=10**6, trial=10**6, **options)


@pytest.mark.parametrize("block, error", [(0, ValueError), (-3, ValueError),
                                          (2.0, TypeError), (True, TypeError)])
def test_a_block_must_be_a_whole_number_of_channels(block, error, sending_refused):
    for there, options in ((cgd.scaled_pairs, SCALED), (cgd.classic_pairs, CLASSIC)):
        with pytest.raises(error, match="block"):
            there(sending_refused, recording(3, 300, 15), block=block, **options)


def test_a_client_is_needed():
    with pytest.raises(TypeError, match="client"):
        cgd.scaled_pairs("tcp://127.0.0.1:8786", recording(3, 300, 16), **SCALED)
    with pytest.raises(TypeError, match="client"):
        cgd.classic_pairs(None, recording(3, 300, 16), window=20, trial=100)


def test_progress_counts_the_pairs_as_tasks_finish(client, capsys):
    pytest.importorskip("tqdm")
    cgd.classic_pairs(client, recording(7, 900, 17), block=2, progress=True, **CLASSIC)
    captured = capsys.readouterr()
    assert "classic_pairs: 100%" in captured.err and "21/21" in captured.err


# Long enough (seconds on the 6 threads) for the run to be caught with tasks
# in flight).
LONG = dict(segment=25, window=600, trial=2000)


def _long_recording():
    return np.random.default_rng(18).standard_normal((16, 200_000)).astype(np.float32)


_OURS = ("scaled_pairs-", "classic_pairs-")


def _run_state(dask_scheduler):
    """On the scheduler, of the run in progress: the tasks each worker
    computes, and the blocks each worker holds the only copy of that two or
    more unfinished tasks still need."""
    processing = {ws.address: sum(t.key.startswith(_OURS) for t in ws.processing)
                  for ws in dask_scheduler.workers.values()}
    sole = {address: 0 for address in processing}
    for ts in dask_scheduler.tasks.values():
        unfinished = [d for d in ts.dependents
                      if d.key.startswith(_OURS) and d.state not in ("memory", "erred")]
        if len(ts.who_has) == 1 and len(unfinished) >= 2:
            (holder,) = ts.who_has
            sole[holder.address] += 1
    return {"processing": processing, "sole copies": sole}


def _watch(client, condition, act, seconds=60):
    """A thread that calls act(state) as soon as condition(state) holds for
    the state _run_state reports."""
    done = []

    def watch():
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            state = client.run_on_scheduler(_run_state)
            if condition(state):
                done.append(act(state))
                return
            time.sleep(0.01)

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread, done


def test_a_worker_killed_during_a_run_costs_only_its_tasks(client, monkeypatch):
    signals = _long_recording()
    expected = cg.scaled_pairs(signals, **LONG)
    pids = client.run(os.getpid)
    sent = _record_scatters(client, monkeypatch)
    returned = []

    def victim(state):
        # A worker computing tasks of the run and holding the only copy of
        # blocks that other tasks still need.
        busy = [a for a, n in state["processing"].items()
                if n > 0 and state["sole copies"][a] > 0]
        return busy[0] if busy else None

    def kill(state):
        address = victim(state)
        os.kill(pids[address], signal.SIGKILL)
        return address, bool(returned)

    thread, killed = _watch(client, lambda state: victim(state) is not None, kill)
    actual = cgd.scaled_pairs(client, signals, block=2, **LONG)
    returned.append(True)
    thread.join()
    assert killed, "no worker was seen computing the run's tasks"
    address, after_the_run = killed[0]
    assert not after_the_run, "the worker was killed only after the run had ended"
    _assert_same_result(actual, expected)
    assert len(sent) >= 2, "the blocks lost with the worker were not sent again"
    assert address not in client.scheduler_info()["workers"]
    client.wait_for_workers(3, timeout=60)  # the nanny starts a new one


def test_ctrl_c_cancels_the_tasks_on_the_cluster(client):
    signals = _long_recording()
    interrupted_at = []

    def interrupt(state):
        interrupted_at.append(time.monotonic())
        _thread.interrupt_main()

    thread, _ = _watch(client, lambda state: sum(state["processing"].values()) > 0, interrupt)
    try:
        cgd.scaled_pairs(client, signals, block=1, **LONG)
    except KeyboardInterrupt as error:
        interrupted = error
    else:
        thread.join()
        try:
            time.sleep(1)  # the interrupt still due must not hit pytest
        except KeyboardInterrupt:
            pass
        pytest.fail("the run ended before it could be interrupted")
    stopped = time.monotonic()
    thread.join()
    assert stopped - interrupted_at[0] < 2, \
        f"KeyboardInterrupt came {stopped - interrupted_at[0]:.1f} s after Ctrl-C"
    # The run's futures live on in the traceback; its tasks and blocks must be
    # gone from the scheduler all the same.
    assert interrupted.__traceback__ is not None
    assert _no_keys_left(client) == []
