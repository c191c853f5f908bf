"""The pairs functions on a Dask cluster of one machine against one process.

    /usr/bin/python3 bench/cluster_bench.py [--runs N] [--workers 1,2,4]
        [--channels 64] [--trials 400] [--function scaled|fisher|classic]

Workload `array` scaled up: 64 channels of 400 trials of 1000 samples (1 kHz
field potentials in related pairs of channels, as in bench/Workloads.h,
generated with numpy), all 2,016 pairs, the scaled correlogram with S = 25,
W = 80, T = 1000 (or the classic one, mode 3, with W = 80). First
`correlograms.scaled_pairs(signals, threads=None)` in this process on every
core it may use; then `correlograms.distributed.scaled_pairs(client,
signals)` on a LocalCluster of 1, 2 and 4 worker processes on 127.0.0.1
whose threads add up to the same cores (15 cores in 4 workers: 4+4+4+3).
Each timed call includes sending the samples and fetching the results; the
cluster is started and warmed up (the package imported on every worker)
before its runs, and each of its runs is followed by a one-process run, so
that both see the same load on a shared machine; the overhead is the ratio
of the two medians. Every cluster result is checked against the one-process
bits. Run it with Debian's /usr/bin/python3 and the package installed
(pip install --no-build-isolation ./python into a venv made with
--system-site-packages, then that venv's python). Exits 1 on any difference.
"""

import argparse
import contextlib
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import correlograms as cg
import correlograms.distributed as cgd
from distributed import Client, LocalCluster
from distributed.system import MEMORY_LIMIT

RATE = 1000.0
LAG = 4


def related_pair(samples, seed):
    """Two field-potential channels: a shared 30 Hz rhythm with the second 4
    samples behind, partly shared slow drifts (0.05 to 1 Hz), noise and DC
    offsets; built in float64, rounded to float32."""
    rng = np.random.default_rng(seed)
    t = np.arange(samples) / RATE
    lagged = (np.arange(samples) - LAG) / RATE

    def drift(count):
        amplitude = 10 + 20 * rng.random(count)
        frequency = 0.05 + 0.95 * rng.random(count)
        phase = 2 * np.pi * rng.random(count)
        return sum(a * np.sin(2 * np.pi * f * t + p)
                   for a, f, p in zip(amplitude, frequency, phase))

    shared, own_a, own_b = drift(3), drift(2), drift(2)
    phase = 2 * np.pi * rng.random()
    a = (120 + 60 * np.sin(2 * np.pi * 30 * t + phase) + shared + own_a
         + 15 * rng.standard_normal(samples))
    b = (-80 + 45 * np.sin(2 * np.pi * 30 * lagged + phase) + 0.7 * shared + own_b
         + 15 * rng.standard_normal(samples))
    return a.astype(np.float32), b.astype(np.float32)


def array_workload(channels, samples):
    rows = []
    for seed in range(1, channels // 2 + 1):
        rows.extend(related_pair(samples, seed))
    return np.stack(rows[:channels])


def split(cores, workers):
    """`cores` threads over `workers` workers, as evenly as they go."""
    return [cores // workers + (1 if w < cores % workers else 0) for w in range(workers)]


@contextlib.contextmanager
def local_cluster(threads):
    """A scheduler on 127.0.0.1 and len(threads) worker processes started the
    way a cluster is started by hand, with Dask's `dask worker` command:
    worker w with threads[w] threads and an equal share of the memory."""
    with LocalCluster(n_workers=0, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster:
        memory = str(MEMORY_LIMIT // len(threads))
        workers = [
            subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker",
                 cluster.scheduler_address, "--host", "127.0.0.1", "--nthreads", str(n),
                 "--memory-limit", memory, "--no-dashboard"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for n in threads]
        try:
            yield cluster
        finally:
            for worker in workers:
                worker.terminate()
            for worker in workers:
                worker.wait(timeout=60)


def timed(call, runs):
    """The seconds of each of `runs` calls, and the last result."""
    seconds, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        result = call()
        seconds.append(time.perf_counter() - start)
    return seconds, result


def same_bits(x, y):
    x, y = np.asarray(x, dtype=np.float64), np.asarray(y, dtype=np.float64)
    return x.shape == y.shape and np.array_equal(np.isnan(x), np.isnan(y)) and \
        np.array_equal(x[~np.isnan(x)].view(np.uint64), y[~np.isnan(y)].view(np.uint64))


def fields(result):
    return [result.correlogram] + ([result.sums, result.counts]
                                   if hasattr(result, "sums") else [])


def figures(seconds):
    return f"{statistics.median(seconds):7.2f} [{min(seconds):.2f}-{max(seconds):.2f}]"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--channels", type=int, default=64)
    parser.add_argument("--trials", type=int, default=400)
    parser.add_argument("--function", choices=["scaled", "fisher", "classic"],
                        default="scaled")
    options = parser.parse_args()

    cores = len(os.sched_getaffinity(0))
    signals = array_workload(options.channels, options.trials * 1000)
    if options.function == "classic":
        parameters = dict(window=80, trial=1000, normalize=3)
        here, there = cg.classic_pairs, cgd.classic_pairs
    else:
        parameters = dict(segment=25, window=80, trial=1000,
                          fisher=options.function == "fisher")
        here, there = cg.scaled_pairs, cgd.scaled_pairs
    pairs = options.channels * (options.channels - 1) // 2
    print(f"array: {options.channels} channels x {signals.shape[1]} samples (float32, "
          f"{signals.nbytes / 2**20:.0f} MiB), {pairs} pairs, {options.function} "
          f"{parameters}; {cores} cores; median [min-max] of {options.runs} runs in s")

    # The machine may be shared: each cluster run is paired with a
    # one-process run right after it, and the overhead is taken against
    # those.
    start = time.perf_counter()
    reference = here(signals, threads=None, **parameters)
    print(f"one process, threads=None ({cores} threads), first call: "
          f"{time.perf_counter() - start:.2f}")

    failed = False
    for workers in (int(w) for w in options.workers.split(",")):
        threads = split(cores, workers)
        started = time.perf_counter()
        with local_cluster(threads) as cluster, Client(cluster) as client:
            client.wait_for_workers(workers)
            there(client, signals[:2, :5000], **parameters)  # workers import the package
            ready = time.perf_counter() - started
            on_cluster, in_process = [], []
            for _ in range(options.runs):
                seconds, result = timed(lambda: there(client, signals, **parameters), 1)
                on_cluster += seconds
                in_process += timed(lambda: here(signals, threads=None, **parameters), 1)[0]
        same = all(same_bits(x, y) for x, y in zip(fields(result), fields(reference)))
        failed |= not same
        overhead = 100 * (statistics.median(on_cluster) / statistics.median(in_process) - 1)
        print(f"LocalCluster, {workers} worker{'s' if workers > 1 else ''} "
              f"({'+'.join(map(str, threads))} threads): {figures(on_cluster)}; "
              f"one process: {figures(in_process)}; overhead {overhead:+.1f} %; "
              f"cluster started in {ready:.1f} s; {'identical' if same else 'DIFFERENT'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
