"""The significance functions on a Dask cluster of worker processes on this
machine: the bits of the one-machine functions for any chunking, and
refusals before anything is sent."""

import numpy as np
import pytest

distributed = pytest.importorskip(
    "distributed", reason="dask.distributed is not installed (Debian: python3-distributed)")

import correlograms as cg  # noqa: E402
import correlograms.distributed as cgd  # noqa: E402
from conftest import local_client  # noqa: E402

pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

T = 150


@pytest.fixture(scope="module")
def client():
    yield from local_client(2)


def _signals():
    rng = np.random.default_rng(5)
    shared = rng.standard_normal(7 * T + 40 + 2)
    a = shared[2:] + rng.standard_normal(7 * T + 40)
    b = (shared[:-2] + rng.standard_normal(7 * T + 40)).astype(np.float32)
    return a, b


# id: (cluster function, one-machine function, parameters, chunk).
CASES = {
    "scaled, automatic chunks": (cgd.scaled_significance, cg.scaled_significance,
                                 dict(segment=15, window=10, shifts="all"), None),
    "scaled Fisher single, chunks of 7": (
        cgd.scaled_significance, cg.scaled_significance,
        dict(segment=15, window=10, fisher=True, precision="single", shifts=[1, 2]), 7),
    "classic, one chunk": (cgd.classic_significance, cg.classic_significance,
                           dict(window=10, normalize=2), 1000),
    "classic single, chunks of 1": (cgd.classic_significance, cg.classic_significance,
                                    dict(window=10, precision="single"), 1),
}


@pytest.mark.parametrize("case", CASES)
def test_the_cluster_gives_the_bits_of_one_machine(case, client):
    on_cluster, local, parameters, chunk = CASES[case]
    a, b = _signals()
    options = dict(trial=T, surrogates=45, seed=11, alpha=0.1, fs=50.0, **parameters)
    assert on_cluster(client, a, b, chunk=chunk, **options) == local(a, b, **options)


def test_without_surrogates_only_the_correlogram_and_predictor_are_computed(client):
    a, b = _signals()
    options = dict(segment=15, window=10, trial=T, surrogates=0)
    r = cgd.scaled_significance(client, a, b, **options)
    assert r == cg.scaled_significance(a, b, **options) and np.isnan(r.p_value)


@pytest.mark.parametrize("arguments, error", [
    (dict(chunk=0), ValueError), (dict(chunk=2.5), TypeError),
    (dict(surrogates=-3), ValueError), (dict(trial=3 * T), ValueError),
    # 10^6 surrogate rows gathered on the client, beyond 64 MiB.
    (dict(surrogates=10**6), MemoryError),
])
def test_refusals_come_before_anything_is_sent(arguments, error, client, monkeypatch):
    def refused(*args, **kwargs):
        raise AssertionError("sent to the cluster")

    monkeypatch.setattr(client, "scatter", refused)
    monkeypatch.setattr(client, "submit", refused)
    monkeypatch.setenv("CORRELOGRAM_AVAILABLE_MEMORY", "64M")
    a, b = _signals()
    with pytest.raises(error):
        cgd.classic_significance(client, a, b, **{"window": 10, "trial": T, **arguments})
