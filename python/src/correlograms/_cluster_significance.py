"""The significance functions on a Dask cluster: the surrogates are cut into
chunks of consecutive surrogates, each chunk a task on one engine thread;
one more task computes the correlogram, the predictor and the per-trial
error. The client puts the chunks back in surrogate order and summarizes them
with the runner's own statistics (SummarizeSurrogates), which gives the bits
of the one-machine function: surrogate s depends only on the seed, s and
the number of trials, never on where or with how many threads it is made."""

from __future__ import annotations

import math
import uuid

import numpy as np

from . import _checks, _engines, _inputs
from ._cluster_client import _check_client, _cluster_threads_and_memory, _sent_dtype
from ._progress import progress_display
from ._significance import (_engine_shifts, _options, _require_buffers, _single,
                            _two_signals)
from ._significance_results import ROWS, ClassicSignificanceResult, ScaledSignificanceResult

# Chunks per worker thread where the chunk is chosen from the cluster: enough
# for the scheduler to balance, few enough that each task outlasts Dask's
# millisecond or so per task.
_CHUNKS_PER_THREAD = 4

_PAIR = np.array([[0, 1]], dtype=np.int32)


def _base_task(a, b, engine, shifts, alpha):
    """On a worker: everything but the surrogates, and the full trials'
    correlogram the surrogates are compared with."""
    listed, every = _engine_shifts(shifts)
    values = _engines.run_significance((a, b), _PAIR, *engine, listed, every, 0, alpha, 0,
                                       1, None)
    values["full_trial_correlogram"] = _engines.run_full_trial_correlograms(
        (a, b), _PAIR, *engine, 1)[0]
    return values


def _surrogates_task(a, b, engine, seed, first, count):
    """On a worker: surrogates first ... first+count-1, (count, 2W+1)."""
    return _engines.run_surrogates((a, b), _PAIR, *engine, seed, first, count, 1)[0]


def _chunks(surrogates, chunk, threads):
    if chunk is None:
        chunk = max(1, math.ceil(surrogates / (_CHUNKS_PER_THREAD * threads)))
    return [(first, min(chunk, surrogates - first)) for first in range(0, surrogates, chunk)]


def _on_cluster(client, label, a, b, engine, shifts, surrogates, alpha, seed, chunk,
                progress):
    """The values of `run_significance` for the pair (a, b), computed on the
    cluster."""
    # The surrogates are gathered here: refused before any task is sent.
    _engines.require_gathered_memory(surrogates, engine[2])
    threads, _ = _cluster_threads_and_memory(client)
    precision = engine[-1]
    name = f"{label}-{uuid.uuid4().hex}"
    futures = []
    display = progress_display(label, surrogates, unit="surrogate") \
        if progress and surrogates else None
    try:
        blocks = [np.ascontiguousarray(x, dtype=_sent_dtype(x.dtype, precision))
                  for x in (a, b)]
        sent = client.scatter(blocks, hash=False,
                              direct=client.direct_to_workers is not False)
        futures.extend(sent)
        base = client.submit(_base_task, *sent, engine, shifts, alpha, key=f"{name}-base",
                             pure=False)
        futures.append(base)
        parts = [client.submit(_surrogates_task, *sent, engine, seed, first, count,
                               key=f"{name}-{first}", pure=False)
                 for first, count in _chunks(surrogates, chunk, threads)]
        futures.extend(parts)
        rows = []
        done = 0
        for part in parts:  # in surrogate order: the mean is summed in that order
            rows.append(part.result())
            done += len(rows[-1])
            if display is not None:
                display.report(done, surrogates, 0.0, -1.0)
        values = base.result()
    except BaseException:
        client.cancel([f for f in futures if f.status != "finished"])
        raise
    finally:
        for future in futures:
            future.release()
        if display is not None:
            display.close()
    if surrogates:
        window = engine[2]
        summary = _engines.summarize_surrogates(
            values["full_trial_correlogram"], np.concatenate(rows), window, alpha,
            int(values["trials"][0]))
        for key, value in summary.items():
            values[key] = np.array([value]) if np.ndim(value) == 0 else value[None, :]
    return values


def _run(client, a, b, result, engine, fields, options):
    """Both functions once the engine's parameters are checked: `engine` is
    (kind, segment, mode) and `fields` the result's parameters; `options`,
    (shifts, surrogates, alpha, seed, precision, chunk, progress, fs) as
    given, are checked here in that order."""
    shifts, surrogates, alpha, seed, precision, chunk, progress, fs = options
    shifts, surrogates, alpha, seed = _options(shifts, surrogates, alpha, seed)
    precision = _checks.precision(precision)
    chunk = _checks.task_size(chunk, "chunk", "surrogate")
    progress = _checks.flag(progress, "progress")
    fs = _inputs.sampling_rate(fs)
    window, trial = fields["window"], fields["trial"]
    (a, b), _ = _two_signals(a, b, trial, shifts)
    _require_buffers(1, surrogates, window)
    kind, segment, mode = engine
    values = _on_cluster(client, f"{kind}_significance", a, b,
                         (kind, segment, window, trial, mode, precision), shifts,
                         surrogates, alpha, seed, chunk, progress)
    # The rows as float64 arrays of the result's own, whatever came back.
    values.update({name: np.array(values[name], dtype=np.float64) for name in ROWS})
    return _single(values, result, dict(fields, shifts=shifts, surrogates=surrogates,
                                        alpha=alpha, seed=seed, precision=precision, fs=fs))


_TASKS = """\
    chunk : None or int, surrogates per task.
    progress : bool, a progress bar of the surrogates as they arrive."""

_CLUSTER = """\
    The two signals are scattered to the cluster once. One task computes the
    correlogram, the predictor and the jackknife error; the surrogates are
    cut into chunks of `chunk` consecutive surrogates, each a task on one
    engine thread (None: about four chunks per worker thread). The client
    puts the chunks back in surrogate order and computes the bands and the
    p-value with the runner's statistics, so the result is identical, to the
    bit, to the one-machine function's whatever the chunks and the workers.
    The client holds surrogates x (2*window+1) float64 values at the end.
    Ctrl-C (KeyboardInterrupt) or an error cancels the tasks not yet finished.

    Raises
    ------
    TypeError, ValueError
        as `correlograms.{name}` does, before anything is sent; also for a
        `client` that is not a synchronous Client and a `chunk` that is not
        None or a whole number of at least 1."""


def scaled_significance(client, a, b, *, segment, window, trial, fisher=False, shifts=1,
                        surrogates=1000, alpha=0.05, seed=0, precision="double",
                        chunk=None, progress=False, fs=None):
    """`correlograms.scaled_significance` on a Dask cluster.

    The same result, to the bit, as ``correlograms.scaled_significance(a,
    b, ...)`` with the same arguments on one machine; the workers need this
    package (the same version).

    Parameters
    ----------
    client : dask.distributed.Client (synchronous) of the cluster.
    a, b, segment, window, trial, fisher, shifts, surrogates, alpha, seed,
    precision, fs : as for `correlograms.scaled_significance`.
{tasks}

    Returns
    -------
    ScaledSignificanceResult

{cluster}
    """
    _check_client(client)
    segment, window, trial = _checks.scaled_parameters(segment, window, trial)
    fisher = _checks.flag(fisher, "fisher")
    return _run(client, a, b, ScaledSignificanceResult, ("scaled", segment, int(fisher)),
                dict(segment=segment, window=window, trial=trial, fisher=fisher),
                (shifts, surrogates, alpha, seed, precision, chunk, progress, fs))


def classic_significance(client, a, b, *, window, trial, normalize=3, shifts=1,
                         surrogates=1000, alpha=0.05, seed=0, precision="double",
                         chunk=None, progress=False, fs=None):
    """`correlograms.classic_significance` on a Dask cluster.

    The same result, to the bit, as ``correlograms.classic_significance(a,
    b, ...)`` with the same arguments on one machine.

    Parameters
    ----------
    client : dask.distributed.Client (synchronous) of the cluster.
    a, b, window, trial, normalize, shifts, surrogates, alpha, seed,
    precision, fs : as for `correlograms.classic_significance`.
{tasks}

    Returns
    -------
    ClassicSignificanceResult

{cluster}
    """
    _check_client(client)
    window, trial, normalize = _checks.classic_parameters(window, trial, normalize)
    return _run(client, a, b, ClassicSignificanceResult, ("classic", 0, normalize),
                dict(window=window, trial=trial, normalize=normalize),
                (shifts, surrogates, alpha, seed, precision, chunk, progress, fs))


for _function in (scaled_significance, classic_significance):
    _function.__doc__ = _function.__doc__.format(
        tasks=_TASKS, cluster=_CLUSTER.format(name=_function.__name__))
del _function
