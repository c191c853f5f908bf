#!/usr/bin/env bash
# The Python package from a clean start:
#   package_test.sh <python> <repository> <work folder> <plug-in folder>
# 1. a fresh virtual environment and `pip install --no-build-isolation
#    ./python` from the repository root, as the README says;
# 2. `pip wheel` of the same folder, installed into a second fresh
#    environment and imported there;
# 3. the package's pytest suite in the first environment, run from the work
#    folder so that only the installed package can be imported.
# pip is kept off the network (nothing may be fetched) and setuptools' build
# folder off the source tree.
set -euo pipefail
python=$1 root=$2 work=$3 plugins=$4
rm -rf "$work"
mkdir -p "$work"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1
export CORRELOGRAM_BUILD_BASE=$work/setuptools

echo "== pip install into a fresh environment"
"$python" -m venv --system-site-packages "$work/venv"
(cd "$root" && "$work/venv/bin/pip" install --no-build-isolation ./python)
(cd "$work" && venv/bin/python -c "import correlograms")

echo "== pip wheel, installed into another fresh environment"
"$python" -m venv --system-site-packages "$work/wheel-venv"
(cd "$root" && "$work/venv/bin/pip" wheel --no-build-isolation --no-deps -w "$work/dist" ./python)
"$work/wheel-venv/bin/pip" install "$work"/dist/correlograms-*.whl
(cd "$work" && wheel-venv/bin/python -c "
import numpy as np, correlograms as cg
r = cg.scaled(np.sin(np.arange(500.0)), np.cos(np.arange(500.0)), segment=10, window=5, trial=100)
assert r.counts.sum() > 0, r
from pathlib import Path
shipped = {p.name for p in Path(cg.__file__).parent.iterdir()}
assert {'py.typed', '_engines.pyi'} <= shipped, sorted(shipped)
print('wheel works:', cg.__file__, cg.__version__)")

echo "== pytest"
cd "$work"
CORRELOGRAM_PLUGIN_DIR=$plugins exec venv/bin/python -m pytest -p no:cacheprovider -rs "$root/python/tests"
