"""Shared by the package's tests: bit-for-bit comparison, seeded signals, and
the Octave plug-ins run as the reference the package must match."""

import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

REPOSITORY = Path(__file__).resolve().parents[2]

try:
    import tqdm
except ImportError:
    pass
else:
    # No monitor thread: it outlives the bars by up to ten seconds and would
    # end in the middle of a test that counts the process's threads.
    tqdm.tqdm.monitor_interval = 0


def local_client(workers):
    """A Dask client of `workers` worker processes of 2 threads on this
    machine, for a module's client fixture: loopback only, and no fixed port
    for the scheduler's web server."""
    import distributed

    cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=2,
                                       processes=True, host="127.0.0.1",
                                       dashboard_address="127.0.0.1:0")
    with cluster, distributed.Client(cluster) as client:
        client.wait_for_workers(workers)
        yield client


def assert_same_bits(actual, expected, what="result"):
    """NaN in the same places, every other value with the same bits (so
    -0.0 differs from 0.0)."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert actual.shape == expected.shape, f"{what}: shape {actual.shape} != {expected.shape}"
    nan = np.isnan(expected)
    wrong_nan = np.flatnonzero(np.isnan(actual) != nan)
    assert wrong_nan.size == 0, f"{what}: NaN placement differs at {wrong_nan[:10]}"
    differ = np.flatnonzero(actual[~nan].view(np.uint64) != expected[~nan].view(np.uint64))
    assert differ.size == 0, (
        f"{what}: {differ.size} values differ, first at {differ[0]}: "
        f"{actual[~nan][differ[0]]!r} != {expected[~nan][differ[0]]!r}")


def recording(channels, samples, seed):
    """Channels with what trips correlogram code: a lagged shared wave on an
    offset, 0/1 spikes, flat runs (segments without spread), NaN samples,
    and a negated copy of another channel (coefficients of exactly -1)."""
    rng = np.random.default_rng(seed)
    t = np.arange(samples)
    rows = []
    for c in range(channels):
        wave = np.sin(0.3 * (t - 2 * c))
        kind = c % 5
        if kind == 0:
            x = 50 + 3 * wave + rng.standard_normal(samples)
        elif kind == 1:
            x = (rng.random(samples) < 0.05).astype(np.float64)
        elif kind == 2:
            x = np.where((t // 7) % 3 == 0, 4.0, wave + 0.5 * rng.standard_normal(samples))
        elif kind == 3:
            x = wave + rng.standard_normal(samples)
            x[rng.random(samples) < 0.01] = np.nan
        else:
            x = -rows[c - 4] if c >= 5 else rng.standard_normal(samples)
        rows.append(x)
    return np.array(rows).reshape(channels, samples)


def plugin_folder():
    named = os.environ.get("CORRELOGRAM_PLUGIN_DIR")
    return Path(named) if named else REPOSITORY / "build" / "plugins"


# numpy dtype -> how Octave reads the same bytes into the same class.
_OCTAVE_READ = {
    "float64": "fread(f, Inf, 'double=>double')",
    "float32": "fread(f, Inf, 'single=>single')",
    "bool": "logical(fread(f, Inf, 'uint8=>uint8'))",
    **{t: f"fread(f, Inf, '{t}=>{t}')" for t in (
        "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64")},
}


class OctaveHost:
    """Runs Velloric and Ostrand calls in one octave-cli session."""

    def __init__(self, executable, plugins, folder):
        self.executable = executable
        self.plugins = plugins
        self.folder = folder
        self.calls = 0

    def run(self, calls):
        """calls: (function, scalar arguments before the samples, a, b,
        scalar arguments after them). A pairs function gets a and b as the
        rows of its Signals. Returns each call's result matrix."""
        lines = ["1;",
                 "function x = samples(path, how)",
                 "  f = fopen(path, 'r'); x = eval(how); fclose(f); x = reshape(x, 1, []);",
                 "end",
                 f"addpath('{self.plugins}');"]
        outputs = []
        for function, before, a, b, after in calls:
            stem = self.folder / f"call{self.calls}"
            self.calls += 1
            names = []
            for side, x in (("a", a), ("b", b)):
                path = f"{stem}_{side}.bin"
                np.ascontiguousarray(x).tofile(path)
                names.append(f"samples('{path}', \"{_OCTAVE_READ[x.dtype.name]}\")")
            if function.endswith("Pairs"):
                names = [f"[{names[0]}; {names[1]}]"]
            arguments = [str(v) for v in before] + names + [str(v) for v in after]
            outputs.append(f"{stem}_result.bin")
            lines += [f"R = {function}({', '.join(arguments)});",
                      f"f = fopen('{outputs[-1]}', 'w'); fwrite(f, R, 'double'); fclose(f);"]
        script = self.folder / f"calls{self.calls}.m"
        script.write_text("\n".join(lines) + "\n")
        done = subprocess.run(
            [self.executable, "--norc", "--quiet", "--no-window-system", str(script)],
            capture_output=True, text=True, timeout=600,
            env={**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"})
        assert done.returncode == 0, f"octave-cli failed:\n{done.stdout}\n{done.stderr}"
        results = []
        for (function, _, _, _, _), path in zip(calls, outputs):
            values = np.fromfile(path, dtype=np.float64)
            rows = 3 if function == "Velloric" else 1
            results.append(values.reshape(-1, rows).T)
        return results


@pytest.fixture(scope="session")
def octave(tmp_path_factory):
    executable = shutil.which("octave-cli")
    if executable is None:
        pytest.skip("octave-cli is not installed: no host to compare with")
    plugins = plugin_folder()
    for name in ("Velloric", "Ostrand"):
        if not (plugins / f"{name}.mex").is_file():
            pytest.skip(f"{name}.mex is not in {plugins}: build the plug-ins "
                        "(bash scripts/build.sh) or name their folder in "
                        "CORRELOGRAM_PLUGIN_DIR")
    return OctaveHost(executable, plugins, tmp_path_factory.mktemp("octave"))
