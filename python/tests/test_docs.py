"""What a user reads and runs: the help texts and the demo."""

import inspect
import os
import re
import subprocess
import sys

import pytest

import correlograms as cg
from conftest import REPOSITORY

FUNCTIONS = [cg.scaled, cg.classic, cg.scaled_pairs, cg.classic_pairs,
             cg.scaled_significance, cg.classic_significance,
             cg.scaled_pairs_significance, cg.classic_pairs_significance]


@pytest.mark.parametrize("function", FUNCTIONS, ids=lambda f: f.__name__)
def test_help_describes_every_parameter_and_result(function):
    text = inspect.getdoc(function)
    parameters = text.split("Parameters\n----------\n")[1].split("Returns\n-------\n")[0]
    for name in inspect.signature(function).parameters:
        assert re.search(rf"(^|, ){name}\b.* :", parameters, re.M), \
            f"help({function.__name__}) does not describe {name}"
    for topic in ("lags[k] = k - window", "Raises", "float32", "NaN", "GIL"):
        assert topic in text, f"help({function.__name__}) says nothing of {topic!r}"


def test_demo_finds_the_planted_lag_and_writes_its_figure(tmp_path):
    figure = tmp_path / "demo.png"
    done = subprocess.run(
        [sys.executable, str(REPOSITORY / "python" / "examples" / "demo.py"), str(figure)],
        capture_output=True, text=True, timeout=300, cwd=tmp_path,
        env={**os.environ, "MPLCONFIGDIR": str(tmp_path / "matplotlib")})
    assert done.returncode == 0, done.stderr
    for name in ("scaled, plain average:", "scaled, Fisher z average:"):
        line = next((l for l in done.stdout.splitlines() if l.startswith(name)), None)
        assert line is not None, f"the demo printed no line for {name}\n{done.stdout}"
        assert line.endswith("at lag   +4 ms"), f"planted lag missed: {line}"
    assert f"Figure written to {figure}" in done.stdout
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert figure.stat().st_size > 10000


@pytest.mark.parametrize("name", ["scaled_pairs", "classic_pairs"])
def test_help_of_the_cluster_functions_describes_every_parameter(name):
    distributed = pytest.importorskip("correlograms.distributed",
                                      reason="dask.distributed is not installed")
    function = getattr(distributed, name)
    text = inspect.getdoc(function)
    parameters = text.split("Parameters\n----------\n")[1].split("Returns\n-------\n")[0]
    for parameter in inspect.signature(function).parameters:
        assert re.search(rf"(^|, ){parameter}\b.* :", parameters, re.M), \
            f"help(correlograms.distributed.{name}) does not describe {parameter}"
    for topic in ("to the bit", "memmap", "float32", "Raises", "KeyboardInterrupt"):
        assert topic in text, f"help(correlograms.distributed.{name}) says nothing of {topic!r}"
