"""How soon Ctrl-C ends a long call, in Python and in Octave.

    /usr/bin/python3 bench/interrupt_latency.py [--plugins build/plugins]
        [--runs 5] [--after 1.0]

Every call shape the functions have, each on recordings long enough to take
many seconds: one pair of one trial of 4e6 samples, one pair of 200 trials,
and many pairs. Python: the call runs on the main thread, a timer thread
calls _thread.interrupt_main() `--after` seconds in (what Ctrl-C does), and
the time from that to KeyboardInterrupt is taken. Octave (with --plugins):
octave-cli runs the call inside an unwind_protect whose cleanup prints the
time; SIGINT is sent `--after` seconds after the script says the call has
started, and the time from the signal to the cleanup is taken: the moment
Octave has the command back. Each shape runs --runs times; the median and
the largest are printed, in seconds. Run it with the package importable
(the venv of python.md, or PYTHONPATH pointing at an installed copy).
"""

import _thread
import argparse
import os
import signal
import statistics
import subprocess
import tempfile
import threading
import time

import numpy as np

import correlograms as cg

N = 4_000_000
rng = np.random.default_rng(1)
LONG = rng.standard_normal((2, N))
MANY = rng.standard_normal((16, 200_000))

# (name, call): Python calls on the arrays above.
PYTHON_CALLS = [
    ("scaled, one trial, 1 thread", lambda: cg.scaled(LONG[0], LONG[1], segment=25, window=5000, trial=N)),
    ("scaled, one trial, every core", lambda: cg.scaled(
        LONG[0], LONG[1], segment=25, window=20000, trial=N, threads=None)),
    ("scaled single, one trial, 1 thread", lambda: cg.scaled(
        LONG[0], LONG[1], segment=25, window=5000, trial=N, precision="single")),
    ("scaled single, 200 trials, every core", lambda: cg.scaled(
        LONG[0], LONG[1], segment=25, window=5000, trial=N // 200, precision="single",
        threads=None)),
    ("classic, one trial, 1 thread", lambda: cg.classic(LONG[0], LONG[1], window=20000, trial=N)),
    ("classic, one trial, every core", lambda: cg.classic(
        LONG[0], LONG[1], window=50000, trial=N, threads=None)),
    ("classic single, one trial, 1 thread", lambda: cg.classic(
        LONG[0], LONG[1], window=20000, trial=N, precision="single")),
    ("scaled_pairs, 120 pairs, every core", lambda: cg.scaled_pairs(
        MANY, segment=25, window=2000, trial=1000 * 100)),
]

# (name, setup, call): Octave statements.
OCTAVE_CALLS = [
    ("Velloric, one trial", "x = randn(1, 4e6); y = randn(1, 4e6);",
     "Velloric(25, 5000, 4e6, x, y, 0)"),
    ("Velloric, 200 trials", "x = randn(1, 4e6); y = randn(1, 4e6);",
     "Velloric(25, 5000, 2e4, x, y, 0)"),
    ("Ostrand, one trial", "x = randn(1, 4e6); y = randn(1, 4e6);",
     "Ostrand(20000, 4e6, x, y, 0)"),
    ("VelloricPairs, one pair, one trial, 1 thread", "X = randn(2, 4e6);",
     "VelloricPairs(25, 5000, 4e6, X, [1 2], 0, 1)"),
    ("VelloricPairs, one pair, one trial, every core", "X = randn(2, 4e6);",
     "VelloricPairs(25, 20000, 4e6, X, [1 2], 0)"),
    ("OstrandPairs, one pair, one trial, every core", "X = randn(2, 4e6);",
     "OstrandPairs(50000, 4e6, X, [1 2], 0)"),
    ("VelloricPairs, 1128 pairs, 1 thread", "X = randn(48, 4e5);",
     "VelloricPairs(25, 80, 1000, X, [], 0, 1)"),
]


def python_latency(call, after):
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        _thread.interrupt_main()

    timer = threading.Timer(after, interrupt)
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        stopped = time.monotonic()
        timer.join()
        return stopped - sent[0]
    timer.join()
    time.sleep(0.5)
    raise RuntimeError("the call ended before the interrupt")


def octave_latency(plugins, setup, call, after):
    with tempfile.TemporaryDirectory() as scratch:
        marker = os.path.join(scratch, "started")
        script = (f"crash_dumps_octave_core(false); addpath('{plugins}'); {setup} "
                  f"fclose(fopen('{marker}', 'w')); unwind_protect R = {call}; "
                  "unwind_protect_cleanup printf('cleanup %.6f\\n', time()); end_unwind_protect")
        octave = subprocess.Popen(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", script],
                                  cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True)
        while not os.path.exists(marker):
            if octave.poll() is not None:
                raise RuntimeError("octave ended before the call: " + octave.stdout.read())
            time.sleep(0.01)
        time.sleep(after)
        sent = time.time()
        octave.send_signal(signal.SIGINT)
        out, _ = octave.communicate(timeout=600)
    for line in out.splitlines():
        if line.startswith("cleanup "):
            return float(line.split()[1]) - sent
    raise RuntimeError("no cleanup line: " + out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugins", help="the plug-in folder, for the Octave calls")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--after", type=float, default=1.0)
    args = parser.parse_args()
    shapes = [("Python", name, lambda call=call: python_latency(call, args.after))
              for name, call in PYTHON_CALLS]
    if args.plugins:
        plugins = os.path.abspath(args.plugins)
        shapes += [("Octave", name, lambda s=setup, c=call: octave_latency(plugins, s, c, args.after))
                   for name, setup, call in OCTAVE_CALLS]
    print(f"{'host':7} {'call':48} {'median s':>9} {'largest s':>10}")
    for host, name, measure in shapes:
        times = [measure() for _ in range(args.runs)]
        print(f"{host:7} {name:48} {statistics.median(times):9.3f} {max(times):10.3f}", flush=True)


if __name__ == "__main__":
    main()
