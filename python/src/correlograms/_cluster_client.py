"""What both kinds of cluster function ask of a client and its cluster:
that the client is one they can wait on, how many worker threads and how
much memory per thread the cluster has, and the type samples travel in."""
from __future__ import annotations

import numpy as np
from distributed import Client


def _check_client(client):
    if not isinstance(client, Client):
        raise TypeError("client must be a dask.distributed.Client, not "
                        f"{type(client).__name__}")
    if client.asynchronous:
        raise TypeError("client must be a synchronous dask.distributed.Client; "
                        "call the function from a thread of its own instead")


def _cluster_threads_and_memory(client):
    """The worker threads of the cluster, and the least memory a worker has
    per thread (None where no worker has a limit)."""
    workers = client.scheduler_info()["workers"]
    if not workers:
        client.wait_for_workers(1)
        workers = client.scheduler_info()["workers"]
    threads = max(1, sum(w["nthreads"] for w in workers.values()))
    per_thread = [w["memory_limit"] / w["nthreads"] for w in workers.values()
                  if w.get("memory_limit") and w["nthreads"]]
    return threads, min(per_thread) if per_thread else None


def _sent_dtype(dtype, precision):
    """The type blocks travel in: float64 rounded to the nearest float32 in
    single precision, as the engines would round it; every other type, and
    float64 in double precision, as it is."""
    return np.dtype(np.float32) if dtype == np.float64 and precision == "single" else dtype
