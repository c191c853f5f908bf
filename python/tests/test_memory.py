"""Memory checks: a call is refused with MemoryError, naming the argument
that makes it large, before it allocates, and a call that runs never holds
more than its estimate (measured as the peak resident memory of a fresh
process). CORRELOGRAM_AVAILABLE_MEMORY stands in for the machine's memory,
so that the refusals do not depend on the machine's size."""

import json
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import correlograms as cg

A = np.sin(0.1 * np.arange(3000))
B = np.cos(0.1 * np.arange(3000))
SIGNALS = np.stack([A, B, A + B])

MiB = 2**20
# Thread stacks, the allocator's own, numpy's small arrays.
SLACK = 16 * MiB


def estimate_of(call):
    """The peak the call's check counts, in bytes, read from its refusal
    when the memory available is said to be one byte."""
    previous = os.environ.get("CORRELOGRAM_AVAILABLE_MEMORY")
    os.environ["CORRELOGRAM_AVAILABLE_MEMORY"] = "1"
    try:
        with pytest.raises(MemoryError) as refusal:
            call()
    finally:
        if previous is None:
            del os.environ["CORRELOGRAM_AVAILABLE_MEMORY"]
        else:
            os.environ["CORRELOGRAM_AVAILABLE_MEMORY"] = previous
    return parsed_estimate(str(refusal.value))


def parsed_estimate(message):
    amount, unit = re.search(r"the call would hold ([\d.]+) (MiB|GiB) at its peak",
                             message).groups()
    return float(amount) * (MiB if unit == "MiB" else 2**30)


# (call, the argument the message names, the memory said to be available):
# shapes of the sizes users tried, refused as on a machine of 16 GiB.
LARGE = [
    (lambda: cg.classic(A, B, window=5 * 10**8, trial=10**9), "window = 500000000", "16G"),
    (lambda: cg.classic(A, B, window=5 * 10**8, trial=10**9, precision="single"),
     "window = 500000000", "16G"),
    (lambda: cg.scaled(A, B, segment=25, window=5 * 10**8, trial=10**9), "window = 500000000",
     "16G"),
    (lambda: cg.scaled_pairs(SIGNALS, segment=25, window=10**9, trial=10**9),
     "window = 1000000000", "16G"),
    (lambda: cg.classic_pairs(SIGNALS, window=10**9, trial=10**9, precision="single"),
     "window = 1000000000", "16G"),
    # 10^7 samples of float32, each read as a float64 (76.3 MiB).
    (lambda: cg.classic(np.zeros(10**7, np.float32), A, window=10, trial=100), "a and b", "64M"),
    (lambda: cg.classic_pairs(np.zeros((2, 10**7), np.float32), window=10, trial=100),
     "signals", "64M"),
    # Surrogate rows of 10^6 x 101 lags (770 MiB), for one pair and for three.
    (lambda: cg.scaled_significance(A, B, segment=25, window=50, trial=100, surrogates=10**6),
     "surrogates = 1000000", "64M"),
    (lambda: cg.classic_pairs_significance(SIGNALS, window=50, trial=100, surrogates=10**6),
     "surrogates = 1000000", "64M"),
]


@pytest.mark.parametrize("index", range(len(LARGE)))
def test_calls_beyond_the_memory_are_refused_naming_the_argument(index, monkeypatch):
    call, argument, available = LARGE[index]
    monkeypatch.setenv("CORRELOGRAM_AVAILABLE_MEMORY", available)
    with pytest.raises(MemoryError, match=rf"^out of memory for {re.escape(argument)}: the "
                                          r"call would hold .* at its peak \(.*\), more than "
                                          r"the .* it may take \(three quarters of the .* "
                                          r"available by CORRELOGRAM_AVAILABLE_MEMORY\)$"):
        call()


def test_a_call_is_refused_exactly_when_its_estimate_exceeds_three_quarters(monkeypatch):
    def call():
        return cg.scaled(A, B, segment=25, window=10**6, trial=10**6, fs=100.0)

    peak = estimate_of(call)
    monkeypatch.setenv("CORRELOGRAM_AVAILABLE_MEMORY", str(int(peak * 4 / 3 * 1.01)))
    assert call().counts.sum() > 0
    monkeypatch.setenv("CORRELOGRAM_AVAILABLE_MEMORY", str(int(peak * 4 / 3 * 0.99)))
    with pytest.raises(MemoryError, match="by CORRELOGRAM_AVAILABLE_MEMORY"):
        call()


_CHILD = """
import json, os, sys
import numpy as np
import correlograms as cg

def field(name):
    for line in open("/proc/self/status"):
        if line.startswith(name + ":"):
            return int(line.split()[1]) * 1024

shape = json.loads(sys.argv[1])
rng = np.random.default_rng(5)
samples = rng.standard_normal((shape["channels"], shape["samples"])).astype(shape["dtype"])
function = getattr(cg, shape["function"])
if "pairs" not in shape["function"]:
    call = lambda: function(samples[0], samples[1], **shape["arguments"])
else:
    call = lambda: function(samples, **shape["arguments"])
os.environ["CORRELOGRAM_AVAILABLE_MEMORY"] = "1"
try:
    call()
    message = ""
except MemoryError as refusal:
    message = str(refusal)
del os.environ["CORRELOGRAM_AVAILABLE_MEMORY"]
try:
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
except OSError:
    print(json.dumps(None))
    sys.exit(0)
before = field("VmRSS")
result = call()
print(json.dumps({"growth": field("VmHWM") - before, "message": message}))
"""

# Shapes that are large beside the slack: a window of 2 * 10^7 (results and
# engines of 4 * 10^7 lags), float32 samples read as float64, a trial of
# 10^6 samples shared out among four threads, and the ways the pairs
# functions go: the pieces of few pairs' long trials, the trial team's
# records of one pair on four threads, and trial sums shared by many pairs;
# and a significance run of many surrogates.
PEAK_SHAPES = [
    ("classic", 2, 1000, "float64", dict(window=2 * 10**7, trial=2 * 10**7, precision="single")),
    ("classic", 2, 1000, "float64", dict(window=5 * 10**6, trial=5 * 10**6)),
    ("scaled", 2, 1000, "float64",
     dict(segment=25, window=2 * 10**7, trial=2 * 10**7, precision="single", fs=1000.0)),
    ("scaled", 2, 1000, "float64", dict(segment=25, window=5 * 10**6, trial=5 * 10**6)),
    ("scaled", 2, 2 * 10**6, "float32",
     dict(segment=25, window=80, trial=10**6, threads=4, precision="single")),
    ("classic", 2, 10**7, "float32", dict(window=80, trial=1000)),
    ("scaled_pairs", 4, 2 * 10**6, "float64",
     dict(segment=25, window=80, trial=10**6, threads=4, precision="single")),
    ("scaled_pairs", 2, 40000, "float64",
     dict(segment=1, window=250, trial=1000, threads=4, precision="single")),
    ("scaled_pairs", 32, 20000, "float32",
     dict(segment=10, window=100, trial=1000, threads=4, precision="single")),
    ("classic_pairs", 8, 20000, "float32", dict(window=10**5, trial=10**5, threads=4)),
    # Many surrogates: their rows (77 MiB) beside every thread's engine and
    # the trials prepared for the pairings.
    ("scaled_significance", 2, 10000, "float64",
     dict(segment=10, window=100, trial=1000, surrogates=50000, threads=4, precision="single")),
]


@pytest.mark.parametrize("index", range(len(PEAK_SHAPES)))
def test_the_peak_stays_within_the_estimate(index):
    function, channels, samples, dtype, arguments = PEAK_SHAPES[index]
    shape = dict(function=function, channels=channels, samples=samples, dtype=dtype,
                 arguments=arguments)
    done = subprocess.run([sys.executable, "-c", _CHILD, json.dumps(shape)],
                          capture_output=True, text=True, check=True)
    measured = json.loads(done.stdout)
    if measured is None:
        pytest.skip("the peak resident memory cannot be reset here")
    estimate = parsed_estimate(measured["message"])
    growth = measured["growth"]
    assert growth <= estimate + SLACK, (growth / MiB, measured["message"])
    # Nor counted far beyond what is held: that would refuse calls that fit.
    assert growth + SLACK >= estimate / 2, (growth / MiB, measured["message"])
