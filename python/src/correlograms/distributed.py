"""The pairs functions on a Dask cluster: `scaled_pairs(client, signals, ...)`
and `classic_pairs(client, signals, ...)` over a `dask.distributed.Client`,
with the results of `correlograms.scaled_pairs` and
`correlograms.classic_pairs` to the bit, in the same pair order; and
`scaled_significance(client, a, b, ...)` and `classic_significance(client,
a, b, ...)`, which spread the surrogates of one pair over the cluster with
the bits of the one-machine functions.

How a run goes:

- Every argument is checked here, by the package's own checks, before
  anything is sent: a refused parameter raises the ValueError or TypeError
  the one-machine function raises, and the cluster never sees the call.
- The channels are cut into blocks of `block` consecutive channels. The
  samples go to the workers once: `client.scatter` sends each block to one
  worker, in double precision in the samples' own type, in single precision
  float64 rounded to float32 as the engines round it (other sample types in
  their own type, which the engines convert on the worker), and Dask copies a block from worker to worker where a task
  needs it. A C-ordered `numpy.memmap` (``numpy.load(path, mmap_mode="r")``)
  is not sent at all: each task maps the file at the same path on its worker
  and reads the rows of its two blocks, so the file must be on a file system
  every worker sees.
- The pairs are grouped by the pair of blocks their channels lie in, and
  each group is cut into tasks that need only the rows of its two blocks:
  large tasks first, then smaller and smaller ones, each about 1/(2 x
  threads) of the pairs still to cut (from about 0.05 s to at most half a
  minute of one thread), so that every thread is busy until the end. A task
  computes its pairs with the package's own pairs function on one engine
  thread. Dask runs one task per worker thread (``dask worker --nthreads N``
  runs N at a time), so a worker uses exactly the cores it was given; see
  `scaled_pairs` for why. Results are copied into the result arrays as they
  arrive.
- A worker lost during the run costs only its tasks: Dask runs them again on
  the others; blocks that were held by that worker alone are scattered again
  from the calling process, and the tasks that needed them submitted again.
- Ctrl-C (KeyboardInterrupt), or any error, cancels every task not yet
  finished before the exception leaves the call. A task already running
  finishes its pairs (it cannot be stopped from outside), and its result is
  dropped.
"""

from __future__ import annotations

import math
import random
import string
import time
import uuid
from dataclasses import dataclass, replace
from typing import TYPE_CHECKING, Any, Callable, Optional, Tuple

import numpy as np

try:
    from distributed import Client, as_completed
except ImportError as error:  # pragma: no cover - depends on the machine
    raise ImportError(
        "correlograms.distributed needs Dask's distributed scheduler: install "
        "dask and distributed (Debian: python3-dask python3-distributed)") from error

from . import _checks, _engines, _inputs
from ._cluster_client import _check_client, _cluster_threads_and_memory, _sent_dtype
from ._functions import _lags
from ._functions import classic_pairs as _classic_pairs
from ._functions import scaled_pairs as _scaled_pairs
from ._progress import progress_display
from ._records import owned
from ._results import ClassicPairsResult, ScaledPairsResult

if TYPE_CHECKING:  # numpy.typing only for checkers: numpy before 1.20 lacks it
    import numpy.typing as npt

__all__ = ["scaled_pairs", "classic_pairs", "scaled_significance", "classic_significance"]

# Rough single-thread cost of one pair per sample and per lag, in seconds, of
# the vector paths on a current x86-64 server; only used to bound the tasks'
# sizes, so a slower machine just gets longer tasks.
_SECONDS_PER_SAMPLE_LAG = {"scaled": 2.2e-10, "fisher": 5.5e-10, "classic": 5e-11}

# Tasks: the pairs of each pair of blocks are cut into tasks of about
# 1/(2 x threads) of the pairs still to cut, so that the first tasks are
# large and the last ones small, and every thread is busy until the end;
# but no task shorter than a twentieth of a second (Dask spends about a
# millisecond on each) nor longer than half a minute (a lost worker costs
# little, and progress moves).
_SHORTEST_TASK = 0.05
_LONGEST_TASK = 30.0

# Automatic blocks: at least this many pairs of blocks per worker thread,
# so that the first, largest tasks need different blocks.
_BLOCK_PAIRS_PER_THREAD = 2

# The rows one running task needs (its two blocks, the two joined, and their
# single precision copy for samples that are not float32) are kept under
# this share of a worker's memory per thread.
_TASK_MEMORY_SHARE = 0.25

# Times one task is submitted again after its blocks were lost.
_RESUBMISSIONS = 3


@dataclass(frozen=True)
class _Kind:
    """What the scaled and the classic function differ in; the rest of a run
    is the same for both."""

    # The one-machine function's name: the progress bar's label, the prefix of
    # the tasks' keys, and the start of the run's messages.
    label: str
    # That function, which each task runs on its worker.
    run: Callable[..., Any]
    # Its result record.
    result: type
    # The result's per-pair arrays, as each task returns them, and their types.
    outputs: Tuple[Tuple[str, type], ...]


_SCALED = _Kind("scaled_pairs", _scaled_pairs, ScaledPairsResult,
                (("correlogram", np.float64), ("sums", np.float64), ("counts", np.int64)))
_CLASSIC = _Kind("classic_pairs", _classic_pairs, ClassicPairsResult,
                 (("correlogram", np.float64),))
# Tasks name their kind by its label: a string is all a worker is sent.
_KINDS = {kind.label: kind for kind in (_SCALED, _CLASSIC)}


@dataclass(frozen=True, eq=False)
class _BlockPairs:
    """Pairs whose channels lie in blocks `first` and `second` (first <=
    second): a group holds all the pairs of its two blocks, a task some of
    them."""

    first: int
    second: int
    # Where the pairs are in the call's pairs, and so in its results.
    rows: np.ndarray
    # Their channels as indices into the rows of block `first` followed by
    # those of block `second` (`first`'s alone when the two are one).
    local: np.ndarray


@dataclass(frozen=True)
class _Submitted:
    """A task as submitted: its number in the run (which names its key), and
    how many times it was submitted before, after its blocks were lost."""

    number: int
    task: _BlockPairs
    attempt: int


class _FileRows:
    """Rows lo ... hi-1 of a (C, N) C-ordered array in a file, which a worker
    maps itself."""

    def __init__(self, filename, dtype, offset, samples, lo, hi):
        self.filename = filename
        self.dtype = dtype
        self.offset = offset
        self.samples = samples
        self.lo = lo
        self.hi = hi

    def rows(self):
        if self.hi == self.lo or self.samples == 0:
            return np.empty((self.hi - self.lo, self.samples), self.dtype)
        row_bytes = self.samples * self.dtype.itemsize
        return np.memmap(self.filename, dtype=self.dtype, mode="r",
                         offset=self.offset + self.lo * row_bytes,
                         shape=(self.hi - self.lo, self.samples))


def _file_source(original, checked):
    """(filename, dtype, offset) of the file behind `original` when it is a
    C-ordered numpy.memmap the workers can map at the same place, else None."""
    if not isinstance(original, np.memmap) or checked.dtype != original.dtype:
        return None
    if not original.flags.c_contiguous:
        return None
    root = original
    while isinstance(root.base, np.memmap):
        root = root.base
    if getattr(root, "filename", None) is None or root._mmap is None:
        return None
    if root.mode == "c":
        return None  # changes made here are not in the file
    if root.mode != "r":
        root.flush()  # what was written reaches the file the workers read
    start = root.offset + (original.__array_interface__["data"][0]
                           - root.__array_interface__["data"][0])
    return root.filename, original.dtype, start


def _pairs_task(label, first, second, pairs, parameters):
    """Runs on a worker: `pairs` (indices into the rows of `first`, then
    those of `second`) by the package's pairs function of kind `label` on
    one thread; its per-pair arrays, in the order of the kind's outputs."""
    rows = [block.rows() if isinstance(block, _FileRows) else block
            for block in (first, second) if block is not None]
    signals = rows[0] if len(rows) == 1 else np.concatenate(rows)
    kind = _KINDS[label]
    result = kind.run(signals, pairs=pairs, threads=1, **parameters)
    return tuple(getattr(result, name) for name, _ in kind.outputs)


def _automatic_block(channels, samples, threads, memory_per_thread, bytes_per_sample):
    """Channels per block: enough blocks for the cluster's threads, and rows
    that fit the workers."""
    wanted = _BLOCK_PAIRS_PER_THREAD * threads
    blocks = math.ceil((math.sqrt(8 * wanted + 1) - 1) / 2)  # blocks*(blocks+1)/2 >= wanted
    size = math.ceil(channels / blocks)
    if memory_per_thread is not None and samples > 0:
        task_bytes_per_channel = 2 * samples * bytes_per_sample
        fits = int(memory_per_thread * _TASK_MEMORY_SHARE // task_bytes_per_channel)
        size = min(size, fits)
    return max(1, size)


def _block_pairs(pairs, size):
    """The pairs grouped by the blocks of their channels: for each pair of
    blocks (lo <= hi) that holds pairs, their rows in `pairs` and their
    channels as indices into the rows of block lo followed by those of block
    hi (lo's alone when lo == hi); the largest groups first."""
    blocks_of = pairs // size
    lo = blocks_of.min(axis=1)
    hi = blocks_of.max(axis=1)
    span = int(hi.max()) + 1
    group_of = lo.astype(np.int64) * span + hi
    order = np.argsort(group_of, kind="stable")
    ids, starts = np.unique(group_of[order], return_index=True)
    groups = []
    for id_, rows in zip(ids, np.split(order, starts[1:])):
        a, b = divmod(int(id_), span)
        local = pairs[rows] - a * size
        if a != b:
            in_b = blocks_of[rows] == b
            local[in_b] = pairs[rows][in_b] - b * size + size
        groups.append(_BlockPairs(a, b, rows, local.astype(np.int32)))
    groups.sort(key=lambda group: -len(group.rows))
    return groups


def _tasks(groups, threads, shortest, longest):
    """The groups cut into tasks of `shortest` to `longest` pairs, each
    about 1/(2 x threads) of the pairs still to cut: large tasks first,
    small ones last. What would be left of a group after a task, if less
    than half a task, goes with it."""
    left = sum(len(group.rows) for group in groups)
    tasks = []
    for group in groups:
        start = 0
        while start < len(group.rows):
            size = min(max(math.ceil(left / (2 * threads)), shortest), longest)
            end = start + size
            if len(group.rows) - end < size / 2:
                end = len(group.rows)
            tasks.append(_BlockPairs(group.first, group.second, group.rows[start:end],
                                     group.local[start:end]))
            left -= end - start
            start = end
    return tasks


class _Run:
    """One call on the cluster: blocks sent, tasks submitted, results in."""

    def __init__(self, client, kind, signals, source, size, parameters, outputs, progress):
        self.client = client
        self.kind = kind
        self.signals = signals
        self.source = source
        self.size = size
        self.parameters = parameters
        self.outputs = outputs
        self.progress = progress
        # Dask learns how long tasks take per key prefix (the words before the
        # first with a digit): a prefix of the call's own keeps what it learnt
        # from other calls, with their other sizes, out of this one's balancing.
        call = "".join(random.choice(string.ascii_lowercase[6:]) for _ in range(8))
        self.name = f"{kind.label}-{call}-{uuid.uuid4().hex}"
        self.blocks = {}
        self.futures = {}

    def _block_rows(self, b):
        channels, samples = self.signals.shape
        lo, hi = b * self.size, min((b + 1) * self.size, channels)
        if self.source is not None:
            filename, dtype, offset = self.source
            return _FileRows(filename, dtype, offset, samples, lo, hi)
        rows = self.signals[lo:hi]
        return np.ascontiguousarray(rows, dtype=_sent_dtype(rows.dtype,
                                                            self.parameters["precision"]))

    def _send_blocks(self, numbers):
        """Blocks `numbers` onto the cluster, all in one scatter."""
        if self.source is not None:
            for b in numbers:
                self.blocks[b] = self._block_rows(b)
            return
        # Straight to the workers, unless the client was told to reach them
        # only through the scheduler.
        futures = self.client.scatter([self._block_rows(b) for b in numbers], hash=False,
                                      direct=self.client.direct_to_workers is not False)
        self.blocks.update(zip(numbers, futures))

    def _lost_blocks(self, task):
        if self.source is not None:
            return []
        return [n for n in sorted({task.first, task.second})
                if self.blocks[n].status != "finished"]

    def _submit(self, submissions):
        """Futures of `submissions` (_Submitted each), in one graph: Dask
        starts the tasks of one graph in the order they are listed."""
        keys = [f"{self.name}-{s.number}" + (f"-{s.attempt}" if s.attempt else "")
                for s in submissions]
        tasks = [s.task for s in submissions]
        futures = self.client.map(
            _pairs_task, [self.kind.label] * len(tasks),
            [self.blocks[task.first] for task in tasks],
            [None if task.first == task.second else self.blocks[task.second]
             for task in tasks],
            [task.local for task in tasks], [self.parameters] * len(tasks),
            key=keys, pure=False)
        self.futures.update(zip(futures, submissions))
        return futures

    def execute(self, tasks):
        """Runs `tasks` (_BlockPairs each) in the order given."""
        total = int(sum(len(task.rows) for task in tasks))
        display = progress_display(self.kind.label, total) if self.progress else None
        start = time.monotonic()
        done = 0
        try:
            self._send_blocks(sorted({n for task in tasks
                                      for n in (task.first, task.second)}))
            first = [_Submitted(number, task, 0) for number, task in enumerate(tasks)]
            pending = as_completed(self._submit(first), loop=self.client.loop,
                                   with_results=True, raise_errors=False)
            for future, parts in pending:
                submitted = self.futures[future]
                if future.status == "error":
                    future.result()  # raises the task's exception
                if isinstance(parts, tuple):
                    rows = submitted.task.rows
                    for output, part in zip(self.outputs, parts):
                        output[rows] = part
                    done += len(rows)
                    if display is not None:
                        seconds = time.monotonic() - start
                        display.report(done, total, seconds,
                                       seconds * (total - done) / done)
                else:
                    # Dask drops the tasks whose inputs died with a worker.
                    if submitted.attempt >= _RESUBMISSIONS:
                        raise RuntimeError(
                            f"{self.kind.label}: a task was cancelled on the cluster "
                            f"{submitted.attempt + 1} times")
                    lost = self._lost_blocks(submitted.task)
                    if lost:
                        self._send_blocks(lost)
                    pending.update(self._submit(
                        [replace(submitted, attempt=submitted.attempt + 1)]))
                # Until here an interrupt cancels it with the others; past
                # here nothing of this process keeps it on the cluster.
                del self.futures[future]
                future = parts = None
        except BaseException:
            outstanding = [f for f in self.futures if f.status != "cancelled"]
            if outstanding:
                self.client.cancel(outstanding)
            raise
        finally:
            if self.source is None:
                for future in self.blocks.values():
                    future.release()
            self.blocks.clear()
            if display is not None:
                display.close()


def _signals_and_pairs(signals, pairs):
    checked = _checks.signal_array(signals, "signals", 2)
    pairs = _checks.channel_pairs(pairs, checked.shape[0])
    return checked, _file_source(signals, checked), pairs


def _task_bytes_per_sample(signals, precision, omit=False):
    """Bytes a running task needs on its worker per channel and sample of
    its two blocks: the blocks as sent, the two joined, the engines' copy
    of rows that are not already of the run's type, and, leaving out NaN
    samples, the copy of each row that holds one (at most every row; their
    finite runs are small beside it for any but the most scattered NaN)."""
    sent = _sent_dtype(signals.dtype, precision)
    own = np.dtype(np.float64 if precision == "double" else np.float32)
    return (2 * sent.itemsize + (0 if sent == own else own.itemsize) +
            (own.itemsize if omit else 0))


def _run_on(client, kind, signals, source, pairs, block, parameters, outputs, progress,
            cost):
    if len(pairs) == 0:
        return
    channels, samples = signals.shape
    bins = outputs[0].shape[1]
    threads, memory_per_thread = _cluster_threads_and_memory(client)
    size = block if block is not None else _automatic_block(
        channels, samples, threads, memory_per_thread,
        _task_bytes_per_sample(signals, parameters["precision"],
                               parameters.get("nan_policy") == "omit"))
    pair_seconds = max(samples * bins * cost, 1e-9)
    shortest = max(1, int(_SHORTEST_TASK / pair_seconds))
    longest = max(shortest, int(_LONGEST_TASK / pair_seconds))
    tasks = _tasks(_block_pairs(pairs, size), threads, shortest, longest)
    _Run(client, kind, signals, source, size, parameters, outputs, progress).execute(tasks)


def _cluster_pairs(client, kind, recording, pairs, block, progress, parameters, cost):
    """Both functions' call once the client and the parameters of their kind
    are checked (those first, in the order the one-machine functions check
    them): the checks they share, the run, and the result. `cost` is the
    seconds per sample and lag that bound the tasks' sizes."""
    block = _checks.task_size(block, "block", "channel")
    progress = _checks.flag(progress, "progress")
    signals, source, pairs = _signals_and_pairs(recording.read(), pairs)
    window = parameters["window"]
    # What this process gathers: the results, then the int64 pairs and the
    # lags (and lag_times); each worker checks its own tasks.
    _engines.require_results_memory(len(pairs), window, len(kind.outputs),
                                    (0, 1 + (recording.fs is not None), 1))
    outputs = {name: np.empty((len(pairs), 2 * window + 1), dtype)
               for name, dtype in kind.outputs}
    _run_on(client, kind, signals, source, pairs, block, parameters,
            tuple(outputs.values()), progress, cost)
    owned(*outputs.values())
    return kind.result(**outputs, pairs=owned(pairs.astype(np.int64))[0],
                       lags=owned(_lags(window))[0], **parameters, fs=recording.fs,
                       channels=signals.shape[0], channel_names=recording.names)


_SIGNALS = """\
    signals : 2-D array, one channel per row, shape (C, N), or an mne.Epochs
        or mne.io.Raw, read as the one-machine function reads it. The
        samples are scattered to the workers once, in blocks of channels: in
        double precision in their own type; in single precision float64 goes
        as float32 (rounded to the nearest, as the engines round it) and
        integer and bool samples in their own type, which the engines convert
        on the worker.
        A C-ordered numpy.memmap (``numpy.load(path, mmap_mode="r")``) is not
        sent: every task maps the file at the same path, which all workers
        must see."""

_BLOCK_AND_PROGRESS = """\
    block : None or int, channels per block. A task computes some of the
        pairs whose channels lie in one pair of blocks, and needs only the
        rows of those two blocks. None (the default): chosen from the
        cluster, at least two pairs of blocks per worker thread, and rows
        that fit the workers' memory (see Memory below). The tasks are cut
        the same way whatever the block: large ones first, then smaller
        ones, from about 0.05 s to at most half a minute of one thread.
    progress : bool, show the package's progress bar on stderr as tasks
        finish (the Dask dashboard and ``dask.distributed.progress`` show the
        tasks too)."""

_CLUSTER = """\
    Threads
    -------
    Each task runs the engines on one thread, and Dask runs as many tasks at
    a time on a worker as the worker has threads (``dask worker --nthreads
    N``). One engine thread per worker thread keeps a machine exactly as
    busy as its workers were told to be: Dask cannot give one task several
    cores short of resources that every worker would have to be started
    with, so a task on all the worker's cores would share them with the
    tasks Dask runs on the worker's other threads. It also lets the
    scheduler balance, steal and re-run the work task by task, and the tasks
    of a worker share the blocks it holds. The results do not depend on it.

    Memory
    ------
    With B channels per block and N samples, a worker holds the blocks
    scattered to it and the copies of those its running tasks read from
    other workers (4 x B x N bytes each for float32 signals, and for float64
    signals in single precision; twice that for float64 signals in double
    precision), and for each running task its two blocks joined (twice a
    block) and its results ({result_bytes} bytes per pair and lag, until
    they are fetched). Choose `block` so that ``nthreads x 16 x B x N``
    bytes (32 for float64 signals in double precision) stay well inside a
    worker's memory; the automatic choice keeps it within a quarter. This process holds the signals, the blocks until they are
    sent, and the result ({result_bytes} x P x (2*window+1) bytes).

    Faults and interrupts
    ---------------------
    A worker lost during the run costs only its tasks: Dask runs them again
    elsewhere, and the blocks lost with it are scattered again from this
    process. An error in a task (a MemoryError or an unreadable file on a
    worker, say) raises here at once and cancels the other tasks. Ctrl-C
    (KeyboardInterrupt) cancels every task not yet finished before it is
    raised; a task already running finishes its pairs on its worker, and its
    result is dropped. On the dashboard the tasks of a call are named
    ``{name}-<call>``.

    Raises
    ------
    TypeError, ValueError
        as `correlograms.{name}` does, with its messages, before anything is
        sent; also for a `client` that is not a synchronous Client, and a
        `block` that is not None or a whole number of at least 1."""


def scaled_pairs(client: Client, signals: npt.ArrayLike, *, segment: int, window: int,
                 trial: Optional[int] = None, pairs: Optional[npt.ArrayLike] = None,
                 fisher: bool = False, block: Optional[int] = None,
                 progress: bool = False, fs: Optional[float] = None,
                 picks: Any = None, precision: str = "double") -> ScaledPairsResult:
    """`correlograms.scaled_pairs` on a Dask cluster.

    The same result, to the bit and in the same pair order, as
    ``correlograms.scaled_pairs(signals, segment=..., window=..., trial=...,
    pairs=..., fisher=..., precision=...)`` on one machine, computed by the workers of
    `client`. The workers need this package (the same version) and numpy.

    Parameters
    ----------
    client : dask.distributed.Client (synchronous) of the cluster.
{signals}
    segment, window, trial, fisher, precision : as for `correlograms.scaled`;
        trial may be left out for an mne.Epochs.
    pairs : None or (P, 2) integer array of 0-based channel indices, as for
        `correlograms.scaled_pairs`. None: every pair i < j.
{block_and_progress}
{recording}

    Returns
    -------
    ScaledPairsResult, as `correlograms.scaled_pairs` returns it.

{cluster}
    """
    _check_client(client)
    recording = _inputs.recording(signals, trial, fs, picks)
    segment, window, trial = _checks.scaled_parameters(segment, window, recording.trial)
    fisher = _checks.flag(fisher, "fisher")
    precision = _checks.precision(precision)
    return _cluster_pairs(client, _SCALED, recording, pairs, block, progress,
                          dict(segment=segment, window=window, trial=trial, fisher=fisher,
                               precision=precision),
                          _SECONDS_PER_SAMPLE_LAG["fisher" if fisher else "scaled"])


def classic_pairs(client: Client, signals: npt.ArrayLike, *, window: int,
                  trial: Optional[int] = None,
                  pairs: Optional[npt.ArrayLike] = None, normalize: int = 3,
                  block: Optional[int] = None,
                  progress: bool = False, fs: Optional[float] = None,
                  picks: Any = None, precision: str = "double",
                  nan_policy: str = "propagate") -> ClassicPairsResult:
    """`correlograms.classic_pairs` on a Dask cluster.

    The same result, to the bit and in the same pair order, as
    ``correlograms.classic_pairs(signals, window=..., trial=..., pairs=...,
    normalize=..., precision=..., nan_policy=...)`` on one machine, computed by the
    workers of `client`.
    The workers need this package (the same version) and numpy.

    Parameters
    ----------
    client : dask.distributed.Client (synchronous) of the cluster.
{signals}
    window, trial, normalize, precision, nan_policy : as for
        `correlograms.classic`; trial may be left out for an mne.Epochs.
    pairs : None or (P, 2) integer array of 0-based channel indices, as for
        `correlograms.classic_pairs`. None: every pair i < j.
{block_and_progress}
{recording}

    Returns
    -------
    ClassicPairsResult, as `correlograms.classic_pairs` returns it.

{cluster}
    """
    _check_client(client)
    recording = _inputs.recording(signals, trial, fs, picks)
    window, trial, normalize = _checks.classic_parameters(window, recording.trial,
                                                          normalize)
    precision = _checks.precision(precision)
    nan_policy = _checks.nan_policy(nan_policy)
    return _cluster_pairs(client, _CLASSIC, recording, pairs, block, progress,
                          dict(window=window, trial=trial, normalize=normalize,
                               precision=precision, nan_policy=nan_policy),
                          _SECONDS_PER_SAMPLE_LAG["classic"])


for _function, _result_bytes in ((scaled_pairs, "24"), (classic_pairs, "8")):
    _function.__doc__ = _function.__doc__.format(
        signals=_SIGNALS, block_and_progress=_BLOCK_AND_PROGRESS,
        recording=_inputs.RECORDING,
        cluster=_CLUSTER.format(name=_function.__name__, result_bytes=_result_bytes))
del _function, _result_bytes


# The significance functions on the cluster; their module takes the checks
# above from this one, so it is imported once they are defined.
from ._cluster_significance import classic_significance, scaled_significance  # noqa: E402
